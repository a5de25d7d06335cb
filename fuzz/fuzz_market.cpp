// The memory of what moved over a run of loads, against a plain map of every
// match's last values: the input is the loads' feeds, separated by "\n--\n",
// each loaded a second after the one before (well inside the marks' fading).
// The open-addressed index it keeps its matches in is checked on its own
// too, against an unordered map, over the same keys and a hash cut to a few
// bits so that most of them collide.
#include "base/openindex.h"
#include "feed/feedreader.h"
#include "feed/matchrecord.h"
#include "live/marketmemory.h"

#include <QDateTime>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

using namespace vantrel;

namespace {

using Values = std::array<QByteArray, 5>; // the three current odds, the score, the status

Values valuesOf(const MatchRecordView& r) {
    return {r.k1n.toByteArray(), r.kxn.toByteArray(), r.k2n.toByteArray(), r.score.toByteArray(),
            r.status.toByteArray()};
}

void check(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    static constexpr QByteArrayView Separator("\n--\n");
    static constexpr int MostLoads = 12;

    MarketMemory memory;
    std::map<QByteArray, Values> last;
    OpenIndex index;
    std::vector<QByteArray> indexed;
    std::unordered_map<QByteArray, std::size_t> positions;
    const auto hashOf = [](QByteArrayView key) { return OpenIndex::hashOf(key) & 0x7; };
    const qint64 start = QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    qsizetype from = 0;
    for (int load = 1; load <= MostLoads && from <= input.size(); ++load) {
        qsizetype end = input.indexOf(Separator, from);
        if (end < 0)
            end = input.size();
        const QByteArrayView feed = input.sliced(from, end - from);
        from = end + Separator.size();

        const qint64 loadedAt = start + load * 1000;
        memory.beginLoad({QDateTime::fromMSecsSinceEpoch(loadedAt, Qt::UTC), std::nullopt});
        MoveCounts expected;
        // What this load must have marked: its first record of each match.
        std::map<QByteArray, Values> before;
        std::set<QByteArray> seen, added;
        ReadFeed(feed, 5, [&](std::span<MatchRecordView> batch) {
            memory.observe(batch);
            for (const MatchRecordView& r : batch) {
                const QByteArray key = MatchKey(r);
                const std::size_t at = index.find(
                    hashOf(key), [&](std::size_t position) { return indexed[position] == key; });
                const auto position = positions.find(key);
                check(position == positions.end() ? at == OpenIndex::NotFound
                                                  : at == position->second);
                if (position == positions.end()) {
                    index.insert(hashOf(key), indexed.size());
                    positions.emplace(key, indexed.size());
                    indexed.push_back(key);
                }
                if (!seen.insert(key).second)
                    continue;
                const Values now = valuesOf(r);
                const auto known = last.find(key);
                if (known == last.end()) {
                    if (load > 1) {
                        added.insert(key);
                        ++expected.newMatches;
                    }
                } else {
                    before[key] = known->second;
                    expected.scores += known->second[3] != now[3];
                    expected.statuses += known->second[4] != now[4];
                }
                last[key] = now;
            }
        });
        // Handed over at once, as the loader does on its own thread.
        memory.endLoad()();

        const std::shared_ptr<const MarketMoves> moves = memory.latest();
        check(moves && moves->loadedAt == loadedAt && moves->compared == (load > 1));
        check(moves->counts.newMatches == expected.newMatches &&
              moves->counts.scores == expected.scores &&
              moves->counts.statuses == expected.statuses);
        for (const QByteArray& key : added) {
            const MatchMoves* marks = moves->find(key);
            check(marks != nullptr && marks->newAt == loadedAt);
        }
        for (const auto& [key, was] : before) {
            const Values& now = last[key];
            const MatchMoves* marks = moves->find(key);
            const std::array<const CellMove*, 5> cells = {
                marks ? &marks->odds[0] : nullptr, marks ? &marks->odds[1] : nullptr,
                marks ? &marks->odds[2] : nullptr, marks ? &marks->score : nullptr,
                marks ? &marks->status : nullptr};
            for (std::size_t k = 0; k < cells.size(); ++k) {
                const CellMove* cell = cells[k];
                // A score or status that changed is marked, with what it was;
                // odds are marked where both values are numbers.
                if (k >= 3 && was[k] != now[k])
                    check(cell != nullptr && cell->kind == CellMove::Kind::Changed);
                if (cell != nullptr && cell->at == loadedAt)
                    check(was[k] != now[k] && cell->was == was[k].toStdString() &&
                          cell->wasAt < loadedAt);
            }
        }
        check(memory.footprint().matches == last.size());
    }
    return 0;
}
