#include "live/marketmemory.h"

#include "base/codepage.h"
#include "feed/dropfilter.h"
#include "feed/feedreader.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QStringList>
#include <algorithm>

namespace vantrel {

namespace {

// An odds value as a number: the service writes a point, a hand-made feed
// may write a comma.
std::optional<double> oddsNumber(QByteArrayView text) {
    std::array<char, 32> buffer;
    if (text.isEmpty() || text.size() > qsizetype(buffer.size()))
        return std::nullopt;
    std::replace_copy(text.begin(), text.end(), buffer.begin(), ',', '.');
    bool ok = false;
    const double value = QByteArrayView(buffer.data(), text.size()).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// A change of an odds value: a fall or a rise, or none where the two texts are
// the same number or either is no number (then no arrow can be right).
CellMove::Kind oddsChange(QByteArrayView before, QByteArrayView now) {
    const std::optional<double> a = oddsNumber(before);
    const std::optional<double> b = oddsNumber(now);
    if (!a || !b || *a == *b)
        return CellMove::Kind::None;
    return *b < *a ? CellMove::Kind::Fell : CellMove::Kind::Rose;
}

QString part(int count, const char* one, const char* many) {
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

} // namespace

bool MatchMoves::any() const {
    return newAt != 0 || score.moved() || status.moved() ||
           std::any_of(odds.cbegin(), odds.cend(), [](const CellMove& m) { return m.moved(); });
}

QString MovesSummary(const MoveCounts& counts) {
    QStringList parts;
    // "Odds" is the same word for one price and for many.
    if (counts.odds > 0)
        parts << part(counts.odds, "odds moved", "odds moved");
    if (counts.newMatches > 0)
        parts << part(counts.newMatches, "new match", "new matches");
    if (counts.scores > 0)
        parts << part(counts.scores, "score changed", "scores changed");
    if (counts.statuses > 0)
        parts << part(counts.statuses, "status changed", "statuses changed");
    if (parts.isEmpty())
        return QStringLiteral("Nothing moved");
    return parts.join(QStringLiteral(", "));
}

QString MoveTooltip(QStringView current, const CellMove& move) {
    return current.toString() + QStringLiteral(", was ") + fromCp1251(move.was) +
           QStringLiteral(" at ") +
           QDateTime::fromMSecsSinceEpoch(move.wasAt)
               .toLocalTime()
               .toString(QStringLiteral("HH:mm:ss"));
}

double MarkStrength(qint64 at, qint64 now) {
    const qint64 age = std::max<qint64>(now - at, 0);
    if (age >= MoveFadeMs)
        return 0.0;
    return 1.0 - double(age) / double(MoveFadeMs);
}

const MatchMoves* MarketMoves::find(const QByteArray& key) const {
    const auto it = matches.constFind(key);
    return it == matches.cend() ? nullptr : &*it;
}

QByteArrayView MarketMemory::Remembered::key() const {
    return QByteArrayView(texts).first(ends[0]);
}

QByteArrayView MarketMemory::Remembered::field(int k) const {
    const int start = ends[std::size_t(k)];
    return QByteArrayView(texts).sliced(start, ends[std::size_t(k + 1)] - start);
}

void MarketMemory::Remembered::set(QByteArrayView key,
                                   const std::array<QByteArrayView, Fields>& values) {
    qsizetype size = key.size();
    for (const QByteArrayView value : values)
        size += value.size();
    // Made anew rather than resized: `key` may point into the old buffer.
    QByteArray buffer(size, Qt::Uninitialized);
    char* out = std::copy(key.begin(), key.end(), buffer.data());
    ends[0] = int(key.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
        out = std::copy(values[k].begin(), values[k].end(), out);
        ends[k + 1] = int(out - buffer.constData());
    }
    texts = std::move(buffer);
}

MarketMemory::MarketMemory() = default;
MarketMemory::~MarketMemory() = default;

void MarketMemory::setDropThreshold(std::optional<int> threshold) {
    threshold_.store(threshold.value_or(0));
    filtered_.store(threshold.has_value());
}

void MarketMemory::beginLoad(const QDateTime& loadedAt) {
    ++loads_;
    loadedAt_ = loadedAt.toMSecsSinceEpoch();
    counts_ = {};
    expected_ = 0;
    filterThisLoad_ = filtered_.load();
    thresholdThisLoad_ = threshold_.load();
}

void MarketMemory::observe(std::span<const MatchRecordView> records) {
    // Room for every record of the batch: a first load of a large feed grows
    // the table a few times instead of once per doubling of small steps.
    const std::size_t wanted = (remembered_.size() + records.size()) * 2;
    if (table_.size() < wanted) {
        std::size_t size = std::max<std::size_t>(table_.size(), 1024);
        while (size < wanted)
            size *= 2;
        std::vector<Entry> old(size);
        old.swap(table_);
        for (const Entry& entry : old)
            if (entry.slot != 0)
                insert(entry.hash, std::size_t(entry.slot - 1));
        // Grown in the same steps: moving the remembered matches a batch at a
        // time would cost more than the batch.
        remembered_.reserve(size / 2);
    }
    for (const MatchRecordView& record : records)
        observeOne(record);
}

std::optional<std::size_t> MarketMemory::find(QByteArrayView key, quint64 hash) const {
    const std::size_t mask = table_.size() - 1;
    for (std::size_t at = std::size_t(hash) & mask;; at = (at + 1) & mask) {
        const Entry& entry = table_[at];
        if (entry.slot == 0)
            return std::nullopt;
        const std::size_t slot = std::size_t(entry.slot - 1);
        if (entry.hash == hash && remembered_[slot].key() == key)
            return slot;
    }
}

void MarketMemory::insert(quint64 hash, std::size_t slot) {
    const std::size_t mask = table_.size() - 1;
    std::size_t at = std::size_t(hash) & mask;
    while (table_[at].slot != 0)
        at = (at + 1) & mask;
    table_[at] = {hash, quint64(slot) + 1};
}

MatchMoves& MarketMemory::marksOf(std::size_t slot) {
    Remembered& match = remembered_[slot];
    if (match.mark < 0) {
        match.mark = int(marks_.size());
        marks_.emplace_back();
        markOwners_.push_back(slot);
        if (match.shownKey.isNull())
            match.shownKey = match.key().toByteArray();
    }
    return marks_[std::size_t(match.mark)];
}

void MarketMemory::dropMark(int mark) {
    // The last mark takes the place of the dropped one.
    const std::size_t at = std::size_t(mark);
    remembered_[markOwners_[at]].mark = -1;
    if (at + 1 != marks_.size()) {
        marks_[at] = std::move(marks_.back());
        markOwners_[at] = markOwners_.back();
        remembered_[markOwners_[at]].mark = mark;
    }
    marks_.pop_back();
    markOwners_.pop_back();
}

void MarketMemory::observeOne(const MatchRecordView& record) {
    // The key is the trimmed id as a view where there is one: no copy for the
    // usual record.
    const QByteArrayView id = TrimBlanks(record.id);
    const QByteArray composite = id.isEmpty() ? MatchKey(record) : QByteArray();
    const QByteArrayView key = id.isEmpty() ? QByteArrayView(composite) : id;
    const std::array<QByteArrayView, Remembered::Fields> values = {
        record.k1n, record.kxn, record.k2n, record.score, record.status};
    // Whether the record's row is on the board: read only for a change, as
    // most records bring none.
    const auto counted = [&] { return !filterThisLoad_ || IsAdmitted(record, thresholdThisLoad_); };

    // The feed lists its matches in much the same order every time, and they
    // were remembered in that order: the match after the last one found is
    // tried first, which spares most records a lookup at a random place.
    std::optional<std::size_t> found;
    quint64 hash = 0;
    if (expected_ < remembered_.size() && remembered_[expected_].key() == key) {
        found = expected_;
    } else {
        hash = qHash(key);
        found = find(key, hash);
    }
    if (!found) {
        const std::size_t slot = remembered_.size();
        Remembered& match = remembered_.emplace_back();
        match.set(key, values);
        match.seenAt = loadedAt_;
        match.seenInLoad = loads_;
        insert(hash, slot);
        expected_ = slot + 1;
        if (loads_ > 1) {
            marksOf(slot).newAt = loadedAt_;
            counts_.newMatches += counted();
        }
        return;
    }

    const std::size_t slot = *found;
    expected_ = slot + 1;
    // The same match twice in one load: the first record is the one compared.
    if (remembered_[slot].seenInLoad == loads_)
        return;
    bool changed = false;
    for (int k = 0; k < Remembered::Fields; ++k) {
        const QByteArrayView before = remembered_[slot].field(k);
        if (values[std::size_t(k)] == before)
            continue;
        changed = true;
        const CellMove::Kind kind =
            k < 3 ? oddsChange(before, values[std::size_t(k)]) : CellMove::Kind::Changed;
        if (kind == CellMove::Kind::None && remembered_[slot].mark < 0)
            continue;
        MatchMoves& moves = marksOf(slot);
        CellMove& move = k < 3 ? moves.odds[std::size_t(k)] : k == 3 ? moves.score : moves.status;
        // A later change replaces the mark of an earlier one, also one that
        // shows no direction.
        move = kind == CellMove::Kind::None
                   ? CellMove{}
                   : CellMove{kind, loadedAt_, before.toByteArray(), remembered_[slot].seenAt};
        if (kind == CellMove::Kind::None || !counted())
            continue;
        if (k < 3)
            ++counts_.odds;
        else if (k == 3)
            ++counts_.scores;
        else
            ++counts_.statuses;
    }
    Remembered& match = remembered_[slot];
    if (changed)
        match.set(match.key(), values);
    match.seenAt = loadedAt_;
    match.seenInLoad = loads_;
}

void MarketMemory::endLoad() {
    auto result = std::make_shared<MarketMoves>();
    result->loadedAt = loadedAt_;
    result->compared = loads_ > 1;
    result->counts = counts_;
    result->matches.reserve(qsizetype(marks_.size()));
    const qint64 fadedBefore = loadedAt_ - MoveFadeMs;
    for (std::size_t at = marks_.size(); at-- > 0;) {
        MatchMoves& moves = marks_[at];
        for (CellMove* move :
             {&moves.odds[0], &moves.odds[1], &moves.odds[2], &moves.score, &moves.status})
            if (move->moved() && move->at <= fadedBefore)
                *move = CellMove{};
        if (moves.newAt != 0 && moves.newAt <= fadedBefore)
            moves.newAt = 0;
        // From the back: the mark moved into a dropped one's place has been
        // looked at already.
        if (!moves.any())
            dropMark(int(at));
        else
            result->matches.insert(remembered_[markOwners_[at]].shownKey, moves);
    }

    std::shared_ptr<const MarketMoves> retired;
    {
        const QMutexLocker lock(&latestMutex_);
        retired = std::move(retired_);
        retired_ = std::move(latest_);
        latest_ = std::move(result);
    }
    // `retired` goes here, on this thread, unless the window still holds it.
}

std::shared_ptr<const MarketMoves> MarketMemory::latest() const {
    const QMutexLocker lock(&latestMutex_);
    return latest_;
}

} // namespace vantrel
