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

QByteArrayView MarketMemory::Remembered::field(int k) const {
    const int start = k == 0 ? 0 : ends[std::size_t(k - 1)];
    return QByteArrayView(texts).sliced(start, ends[std::size_t(k)] - start);
}

void MarketMemory::Remembered::set(const std::array<QByteArrayView, Fields>& values) {
    qsizetype size = 0;
    for (const QByteArrayView value : values)
        size += value.size();
    // One buffer a match: a hundred thousand matches, five values each.
    texts.resize(size);
    char* out = texts.data();
    for (std::size_t k = 0; k < values.size(); ++k) {
        out = std::copy(values[k].begin(), values[k].end(), out);
        ends[k] = int(out - texts.constData());
    }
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
    filterThisLoad_ = filtered_.load();
    thresholdThisLoad_ = threshold_.load();
}

void MarketMemory::observe(std::span<const MatchRecordView> records) {
    for (const MatchRecordView& record : records)
        observeOne(record);
}

void MarketMemory::observeOne(const MatchRecordView& record) {
    // The key is the trimmed id as a view where there is one: no copy for the
    // usual record.
    const QByteArrayView id = TrimBlanks(record.id);
    const QByteArray composite = id.isEmpty() ? MatchKey(record) : QByteArray();
    const QByteArrayView key = id.isEmpty() ? QByteArrayView(composite) : id;
    const std::array<QByteArrayView, Remembered::Fields> values = {
        record.k1n, record.kxn, record.k2n, record.score, record.status};
    const bool counted = !filterThisLoad_ || IsAdmitted(record, thresholdThisLoad_);

    const auto found = slots_.find(key);
    if (found == slots_.end()) {
        const std::size_t slot = remembered_.size();
        Remembered& match = remembered_.emplace_back();
        match.key = id.isEmpty() ? composite : id.toByteArray();
        match.set(values);
        match.seenAt = loadedAt_;
        match.seenInLoad = loads_;
        slots_.emplace(match.key, slot);
        if (loads_ > 1) {
            marks_[slot].newAt = loadedAt_;
            counts_.newMatches += counted;
        }
        return;
    }

    const std::size_t slot = found->second;
    Remembered& match = remembered_[slot];
    // The same match twice in one load: the first record is the one compared.
    if (match.seenInLoad == loads_)
        return;
    bool changed = false;
    for (int k = 0; k < Remembered::Fields; ++k) {
        const QByteArrayView before = match.field(k);
        if (values[std::size_t(k)] == before)
            continue;
        changed = true;
        const CellMove::Kind kind =
            k < 3 ? oddsChange(before, values[std::size_t(k)]) : CellMove::Kind::Changed;
        const auto marked = marks_.find(slot);
        if (kind == CellMove::Kind::None && marked == marks_.end())
            continue;
        MatchMoves& moves = marked != marks_.end() ? marked->second : marks_[slot];
        CellMove& move = k < 3 ? moves.odds[std::size_t(k)] : k == 3 ? moves.score : moves.status;
        // A later change replaces the mark of an earlier one, also one that
        // shows no direction.
        move = kind == CellMove::Kind::None
                   ? CellMove{}
                   : CellMove{kind, loadedAt_, before.toByteArray(), match.seenAt};
        if (kind == CellMove::Kind::None || !counted)
            continue;
        if (k < 3)
            ++counts_.odds;
        else if (k == 3)
            ++counts_.scores;
        else
            ++counts_.statuses;
    }
    if (changed)
        match.set(values);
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
    for (auto it = marks_.begin(); it != marks_.end();) {
        MatchMoves& moves = it->second;
        for (CellMove* move :
             {&moves.odds[0], &moves.odds[1], &moves.odds[2], &moves.score, &moves.status})
            if (move->moved() && move->at <= fadedBefore)
                *move = CellMove{};
        if (moves.newAt != 0 && moves.newAt <= fadedBefore)
            moves.newAt = 0;
        if (!moves.any()) {
            it = marks_.erase(it);
            continue;
        }
        result->matches.insert(remembered_[it->first].key, moves);
        ++it;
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
