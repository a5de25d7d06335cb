#include "live/marketmemory.h"

#include "base/codepage.h"
#include "feed/dropfilter.h"
#include "feed/feedreader.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <limits>

namespace vantrel {

namespace {

// A change of an odds value: a fall or a rise, or none where the two texts are
// the same price or either is no price (then no arrow can be right).
CellMove::Kind oddsChange(QByteArrayView before, QByteArrayView now) {
    const std::optional<double> a = OddsValue(before);
    const std::optional<double> b = OddsValue(now);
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

namespace {

// Lengths in the blocks: 7 bits a byte, the high bit set on all but the last.
std::size_t lengthSize(std::size_t value) {
    std::size_t size = 1;
    for (; value >= 0x80; value >>= 7)
        ++size;
    return size;
}

char* putLength(char* out, std::size_t value) {
    for (; value >= 0x80; value >>= 7)
        *out++ = char(value | 0x80);
    *out++ = char(value);
    return out;
}

const char* getLength(const char* in, std::size_t& value) {
    value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*in++);
        value |= std::size_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return in;
    }
}

// Whether the bytes at `stored` are `text`'s: a loop rather than a call,
// as keys and values are a few bytes long.
bool sameText(const char* stored, QByteArrayView text) {
    for (const char c : text)
        if (*stored++ != c)
            return false;
    return true;
}

bool sameKey(QByteArrayView stored, QByteArrayView key) {
    return stored.size() == key.size() && sameText(stored.data(), key);
}

template <std::size_t N> std::size_t roomFor(const std::array<QByteArrayView, N>& values) {
    std::size_t size = 0;
    for (const QByteArrayView value : values)
        size += lengthSize(std::size_t(value.size())) + std::size_t(value.size());
    return size;
}

template <std::size_t N> void putValues(char* out, const std::array<QByteArrayView, N>& values) {
    for (const QByteArrayView value : values)
        out = putLength(out, std::size_t(value.size()));
    for (const QByteArrayView value : values)
        out = std::copy(value.begin(), value.end(), out);
}

// The fields of a match's marks, in the order of its values.
std::array<CellMove*, 5> cellsOf(MatchMoves& moves) {
    return {&moves.odds[0], &moves.odds[1], &moves.odds[2], &moves.score, &moves.status};
}

std::array<const CellMove*, 5> cellsOf(const MatchMoves& moves) {
    return {&moves.odds[0], &moves.odds[1], &moves.odds[2], &moves.score, &moves.status};
}

// Clears the marks made at or before `before`.
void fade(MatchMoves& moves, qint64 before) {
    for (CellMove* move : cellsOf(moves))
        if (move->moved() && move->at <= before)
            *move = CellMove{};
    if (moves.newAt != 0 && moves.newAt <= before)
        moves.newAt = 0;
}

// Whether any mark was made after `before`.
bool outlasts(const MatchMoves& moves, qint64 before) {
    const std::array<const CellMove*, 5> cells = cellsOf(moves);
    return moves.newAt > before ||
           std::any_of(cells.cbegin(), cells.cend(),
                       [&](const CellMove* m) { return m->moved() && m->at > before; });
}

// The earliest and the latest time among the marks.
std::pair<qint64, qint64> span(const MatchMoves& moves) {
    qint64 oldest = std::numeric_limits<qint64>::max();
    qint64 newest = 0;
    const auto take = [&](qint64 at) {
        oldest = std::min(oldest, at);
        newest = std::max(newest, at);
    };
    for (const CellMove* move : cellsOf(moves))
        if (move->moved())
            take(move->at);
    if (moves.newAt != 0)
        take(moves.newAt);
    return {oldest, newest};
}

} // namespace

const MatchMoves* MarketMoves::find(QByteArrayView key) const {
    const std::size_t at = index_.find(OpenIndex::hashOf(key), [&](std::size_t position) {
        return QByteArrayView(marked_[position]->key) == key;
    });
    return at == OpenIndex::NotFound ? nullptr : &marked_[at]->moves;
}

void MarketMoves::index() {
    if (marked_.empty())
        return;
    index_.reserve(marked_.size());
    for (std::size_t i = 0; i < marked_.size(); ++i)
        index_.insert(marked_[i]->hash, i);
}

namespace {

// Matches' slots come in pages, so that growing never moves them.
constexpr std::size_t SlotPageBits = 12;
constexpr std::size_t SlotPage = std::size_t(1) << SlotPageBits;
// Chunks of the texts grow to this size; a block larger than it gets a chunk
// of its own.
constexpr std::size_t FirstChunk = 64 * 1024;
constexpr std::size_t LargestChunk = 1024 * 1024;
// The room a block gets beyond its values when they outgrow it: a score or an
// odds value seldom grows by more.
constexpr std::size_t GrowthRoom = 4;

} // namespace

MarketMemory::MarketMemory() = default;
MarketMemory::~MarketMemory() = default;

MarketMemory::Footprint MarketMemory::footprint() const {
    return {matches_, textBytes_, wastedBytes_};
}

MarketMemory::Slot& MarketMemory::slot(std::size_t at) {
    return slotPages_[at >> SlotPageBits][at & (SlotPage - 1)];
}

const MarketMemory::Slot& MarketMemory::slot(std::size_t at) const {
    return slotPages_[at >> SlotPageBits][at & (SlotPage - 1)];
}

MarketMemory::Block MarketMemory::block(const Slot& slot) const {
    char* const start = chunks_[slot.chunk].bytes.get() + slot.offset;
    Block out;
    std::size_t length = 0;
    const char* in = getLength(start, length);
    out.key = QByteArrayView(in, qsizetype(length));
    in = getLength(in + length, out.roomSize);
    out.room = start + (in - start);
    out.size = std::size_t(in - start) + out.roomSize;
    return out;
}

bool MarketMemory::sameValues(const Block& block,
                              const std::array<QByteArrayView, Fields>& values) {
    const char* in = block.room;
    for (const QByteArrayView value : values) {
        std::size_t length = 0;
        in = getLength(in, length);
        if (length != std::size_t(value.size()))
            return false;
    }
    for (const QByteArrayView value : values) {
        if (!sameText(in, value))
            return false;
        in += value.size();
    }
    return true;
}

std::array<QByteArrayView, MarketMemory::Fields> MarketMemory::valuesOf(const Block& block) {
    std::array<std::size_t, Fields> lengths;
    const char* in = block.room;
    for (std::size_t& length : lengths)
        in = getLength(in, length);
    std::array<QByteArrayView, Fields> values;
    for (std::size_t k = 0; k < values.size(); ++k) {
        values[k] = QByteArrayView(in, qsizetype(lengths[k]));
        in += lengths[k];
    }
    return values;
}

void MarketMemory::append(Slot& slot, QByteArrayView key,
                          const std::array<QByteArrayView, Fields>& values, std::size_t room) {
    const std::size_t roomSize = roomFor(values) + room;
    const std::size_t keySize = std::size_t(key.size());
    const std::size_t size = lengthSize(keySize) + keySize + lengthSize(roomSize) + roomSize;
    if (chunks_.empty() || chunks_.back().size - chunkUsed_ < size) {
        const std::size_t grown =
            chunks_.empty() ? FirstChunk
                            : std::clamp(chunks_.back().size * 2, FirstChunk, LargestChunk);
        const std::size_t chunkSize = std::max(grown, size);
        chunks_.push_back({std::make_unique_for_overwrite<char[]>(chunkSize), chunkSize});
        chunkUsed_ = 0;
    }
    char* out = chunks_.back().bytes.get() + chunkUsed_;
    slot.chunk = quint32(chunks_.size() - 1);
    slot.offset = quint32(chunkUsed_);
    chunkUsed_ += size;
    textBytes_ += size;
    out = putLength(out, keySize);
    out = std::copy(key.begin(), key.end(), out);
    out = putLength(out, roomSize);
    putValues(out, values);
}

void MarketMemory::setValues(Slot& slot, const std::array<QByteArrayView, Fields>& values) {
    const Block old = block(slot);
    if (roomFor(values) <= old.roomSize) {
        putValues(old.room, values);
        return;
    }
    // A new block; the old one's chunk stays where it is, so its key may be
    // copied from it.
    append(slot, old.key, values, GrowthRoom);
    textBytes_ -= old.size;
    wastedBytes_ += old.size;
}

void MarketMemory::compact() {
    // Every match's block, in the order of the matches, into as few chunks as
    // offsets of 32 bits allow.
    constexpr std::size_t LargestPacked = std::size_t(1) << 30;
    std::vector<Chunk> packed;
    std::size_t used = 0;
    std::size_t left = textBytes_;
    for (std::size_t at = 0; at < matches_; ++at) {
        Slot& match = slot(at);
        const std::size_t size = block(match).size;
        if (packed.empty() || packed.back().size - used < size) {
            const std::size_t chunkSize = std::max(std::min(left, LargestPacked), size);
            packed.push_back({std::make_unique_for_overwrite<char[]>(chunkSize), chunkSize});
            used = 0;
        }
        const char* start = chunks_[match.chunk].bytes.get() + match.offset;
        std::copy(start, start + size, packed.back().bytes.get() + used);
        match.chunk = quint32(packed.size() - 1);
        match.offset = quint32(used);
        used += size;
        left -= size;
    }
    chunks_ = std::move(packed);
    chunkUsed_ = used;
    wastedBytes_ = 0;
}

void MarketMemory::forgetGone(qint64 loadedAt) {
    const qint64 goneBefore = loadedAt - OffFeedKeepMs;
    // A match with marks keeps them until they fade, long before this.
    const auto forgotten = [&](const Slot& match) {
        return match.mark < 0 && loadTimes_[match.seenInLoad - 1] <= goneBefore;
    };
    std::size_t count = 0;
    for (std::size_t at = 0; at < matches_; ++at)
        count += forgotten(slot(at));
    // The slots, the index and the texts are made anew: seldom, for many.
    if (count == 0 || count * 4 < matches_)
        return;
    // The rest keep their order, the feed's, which the lookups follow.
    std::vector<std::unique_ptr<Slot[]>> pages;
    std::size_t kept = 0;
    for (std::size_t at = 0; at < matches_; ++at) {
        const Slot& match = slot(at);
        if (forgotten(match)) {
            textBytes_ -= block(match).size;
            continue;
        }
        if ((kept & (SlotPage - 1)) == 0)
            pages.push_back(std::make_unique<Slot[]>(SlotPage));
        pages.back()[kept & (SlotPage - 1)] = match;
        if (match.mark >= 0)
            marks_[std::size_t(match.mark)].slot = kept;
        ++kept;
    }
    slotPages_ = std::move(pages);
    matches_ = kept;
    index_.rebuild(matches_,
                   [this](std::size_t at) { return OpenIndex::hashOf(block(slot(at)).key); });
    compact();
}

void MarketMemory::beginLoad(const LoadStart& load) {
    loadTimes_.push_back(load.loadedAt.toMSecsSinceEpoch());
    seenThisLoad_ = 0;
    counts_ = {};
    expected_ = 0;
    resume_ = 0;
    thresholdThisLoad_ = load.dropThreshold;
}

void MarketMemory::observe(std::span<const MatchRecordView> records) {
    for (const MatchRecordView& record : records)
        observeOne(record);
}

std::optional<std::size_t> MarketMemory::find(QByteArrayView key, quint32 hash) const {
    const std::size_t at = index_.find(
        hash, [&](std::size_t position) { return sameKey(block(slot(position)).key, key); });
    return at == OpenIndex::NotFound ? std::nullopt : std::optional<std::size_t>(at);
}

MatchMoves& MarketMemory::marksOf(std::size_t at, QByteArrayView key, quint32 hash) {
    Slot& match = slot(at);
    const quint32 load = quint32(loadTimes_.size());
    if (match.mark < 0) {
        match.mark = qint32(marks_.size());
        auto shown = std::make_shared<MarkedMatch>();
        shown->key.assign(key.begin(), key.end());
        shown->hash = hash;
        marks_.push_back({std::move(shown), at, load});
    }
    Mark& mark = marks_[std::size_t(match.mark)];
    // A result of an earlier load shares these marks: this load's are a copy.
    if (mark.madeInLoad != load) {
        mark.shown = std::make_shared<MarkedMatch>(*mark.shown);
        mark.madeInLoad = load;
    }
    return mark.shown->moves;
}

void MarketMemory::dropMark(std::size_t at) {
    // The last mark takes the place of the dropped one.
    slot(marks_[at].slot).mark = -1;
    if (at + 1 != marks_.size()) {
        marks_[at] = std::move(marks_.back());
        slot(marks_[at].slot).mark = qint32(at);
    }
    marks_.pop_back();
}

void MarketMemory::observeOne(const MatchRecordView& record) {
    // No copy of the key for the usual record, whose id is the key.
    QByteArray composite;
    const QByteArrayView key = MatchKeyView(record, composite);
    const std::array<QByteArrayView, Fields> values = {record.k1n, record.kxn, record.k2n,
                                                       record.score, record.status};
    const quint32 load = quint32(loadTimes_.size());
    const qint64 loadedAt = loadTimes_.back();
    // Whether the record's row is on the board: read only for a change, as
    // most records bring none.
    const auto counted = [&] {
        return !thresholdThisLoad_ || IsAdmitted(record, *thresholdThisLoad_);
    };

    // The feed lists its matches in much the same order every time, and they
    // were remembered in that order, the ones that came later at the end: the
    // match after the last one found is tried first, then where the order went
    // on before the last jump (or one further, the match there gone), which
    // spares most records a lookup at a random place.
    std::optional<std::size_t> found;
    std::optional<quint32> hash;
    Block before;
    const auto isAt = [&](std::size_t at) {
        return at < matches_ && sameKey((before = block(slot(at))).key, key);
    };
    if (isAt(expected_)) {
        found = expected_;
    } else {
        if (isAt(resume_)) {
            found = resume_;
        } else if (isAt(resume_ + 1)) {
            found = resume_ + 1;
        } else {
            hash = OpenIndex::hashOf(key);
            found = find(key, *hash);
            if (found)
                before = block(slot(*found));
        }
        resume_ = expected_;
    }
    const auto hashed = [&] { return hash ? *hash : OpenIndex::hashOf(key); };
    if (!found) {
        const std::size_t at = matches_;
        if ((at & (SlotPage - 1)) == 0)
            slotPages_.push_back(std::make_unique<Slot[]>(SlotPage));
        ++matches_;
        Slot& match = slot(at);
        append(match, key, values, 0);
        match.seenInLoad = load;
        ++seenThisLoad_;
        index_.insert(*hash, at);
        expected_ = at + 1;
        if (load > 1) {
            marksOf(at, key, *hash).newAt = loadedAt;
            counts_.newMatches += counted();
        }
        return;
    }

    const std::size_t at = *found;
    expected_ = at + 1;
    // The same match twice in one load: the first record is the one compared.
    if (slot(at).seenInLoad == load)
        return;
    ++seenThisLoad_;
    // Most matches bring no change: their values are compared with the stored
    // ones before any is looked at on its own.
    if (sameValues(before, values)) {
        slot(at).seenInLoad = load;
        return;
    }
    const std::array<QByteArrayView, Fields> was = valuesOf(before);
    const qint64 wasAt = loadTimes_[slot(at).seenInLoad - 1];
    bool changed = false;
    for (std::size_t k = 0; k < std::size_t(Fields); ++k) {
        if (values[k] == was[k])
            continue;
        changed = true;
        const CellMove::Kind kind = k < 3 ? oddsChange(was[k], values[k]) : CellMove::Kind::Changed;
        if (kind == CellMove::Kind::None && slot(at).mark < 0)
            continue;
        MatchMoves& moves = marksOf(at, key, hashed());
        // A later change replaces the mark of an earlier one, also one that
        // shows no direction.
        *cellsOf(moves)[k] =
            kind == CellMove::Kind::None
                ? CellMove{}
                : CellMove{kind, loadedAt, std::string(was[k].begin(), was[k].end()), wasAt};
        if (kind == CellMove::Kind::None || !counted())
            continue;
        if (k < 3)
            ++counts_.odds;
        else if (k == 3)
            ++counts_.scores;
        else
            ++counts_.statuses;
    }
    Slot& match = slot(at);
    if (changed)
        setValues(match, values);
    match.seenInLoad = load;
}

FeedObserver::OnLoaderThread MarketMemory::endLoad() {
    const quint32 load = quint32(loadTimes_.size());
    const qint64 loadedAt = loadTimes_.back();
    auto result = std::make_shared<MarketMoves>();
    result->loadedAt = loadedAt;
    result->compared = load > 1;
    result->counts = counts_;
    result->marked_.reserve(marks_.size());
    const qint64 fadedBefore = loadedAt - MoveFadeMs;
    for (std::size_t at = marks_.size(); at-- > 0;) {
        Mark& mark = marks_[at];
        if (mark.madeInLoad == load || mark.oldest <= fadedBefore) {
            // Marks all faded go without a copy; some faded, with one.
            if (mark.madeInLoad != load) {
                if (!outlasts(mark.shown->moves, fadedBefore)) {
                    dropMark(at);
                    continue;
                }
                mark.shown = std::make_shared<MarkedMatch>(*mark.shown);
                mark.madeInLoad = load;
            }
            fade(mark.shown->moves, fadedBefore);
            // From the back: the mark moved into a dropped one's place has
            // been looked at already.
            if (!mark.shown->moves.any()) {
                dropMark(at);
                continue;
            }
            std::tie(mark.oldest, mark.newest) = span(mark.shown->moves);
        }
        result->newestMarkAt = std::max(result->newestMarkAt, mark.newest);
        result->marked_.push_back(mark.shown);
    }
    result->index();
    // Matches off the feed as many as on it: some may have been away long.
    if (2 * (matches_ - seenThisLoad_) >= matches_)
        forgetGone(loadedAt);
    if (wastedBytes_ > textBytes_)
        compact();

    retired_ = std::exchange(made_, result);
    return [this, result = std::move(result)] { latest_ = result; };
}

} // namespace vantrel
