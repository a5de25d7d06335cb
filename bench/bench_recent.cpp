// The recent moves of 100k matches (last move, falls over 15 and 60 minutes,
// line), made after a load on the loader's observers' thread, beside the board
// fill of the same records in the same run. The market is the demo's feed of
// 100k matches after more than three hours of loads every 30 s, each load
// moving the three current odds of another tenth of the matches, so every
// match moves every 5 minutes and its line is full.
#include "bench/benchfeeds.h"
#include "board/boardmodel.h"
#include "feed/feedreader.h"
#include "live/recentodds.h"
#include "tests/support/boardfill.h"

#include <QDateTime>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int Matches = 100'000;
constexpr qint64 RefreshSeconds = 30;
// Loads before the measured ones: the line span and the longest window full.
constexpr int WarmUpLoads = int((RecentLineSpanMs / 1000 + 20 * 60) / RefreshSeconds);

const QDateTime First = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The market as the loads move it, and the recent moves of the loads so far.
struct Market {
    QByteArray feed = benchFeed(Matches);
    int loads = 0;
    std::unique_ptr<RecentOdds> recent = std::make_unique<RecentOdds>();
    // Per match after the warm-up: the heap it holds (its memory of the
    // matches and the last two results, the one handed over and the one
    // before), and what one result holds of its own.
    double heapBytes = 0;
    double resultBytes = 0;

    // The feed of the next load: another tenth of the matches moved.
    const QByteArray& next() {
        feed = movedFeed(feed, loads % 10);
        return feed;
    }
    void load(const std::vector<MatchRecordView>& records) {
        recent->beginLoad({First.addSecs(RefreshSeconds * loads++), std::nullopt});
        // In the loader's batches.
        const std::span<const MatchRecordView> all(records);
        for (std::size_t at = 0; at < all.size(); at += 4096)
            recent->observe(all.subspan(at, std::min<std::size_t>(4096, all.size() - at)));
        recent->endLoad()();
    }
};

Market& market() {
    static Market* made = [] {
        auto* out = new Market;
        malloc_trim(0);
        const std::size_t before = heapInUse() - std::size_t(out->feed.capacity());
        for (int i = 0; i < WarmUpLoads; ++i)
            out->load(ReadFeed(out->next()));
        out->heapBytes = double(heapInUse() - std::size_t(out->feed.capacity()) - before) / Matches;
        // A match of a result, and its entries in the result's index (at
        // most half full): keys, dates and lines are shared.
        out->resultBytes = double(sizeof(RecentMatch)) + 4 * sizeof(quint32);
        return out;
    }();
    return *made;
}

// One load of 100k matches, 10 % of them moved since the load before: every
// record seen, then the result made and handed over. Reading the feed, which
// the loader does for the board anyway, is not timed.
void BM_RecentOdds_Load(benchmark::State& state) {
    Market& m = market();
    std::vector<MatchRecordView> records;
    for (auto _ : state) {
        state.PauseTiming();
        records = ReadFeed(m.next());
        state.ResumeTiming();
        m.load(records);
    }
    const std::shared_ptr<const RecentMarket> result = m.recent->latest();
    if (!result || result->size() != std::size_t(Matches))
        state.SkipWithError("matches were left out");
    std::size_t linePoints = 0;
    std::size_t withFall = 0;
    for (const RecentMatch& match : result->matches()) {
        linePoints += match.line.size();
        withFall += match.hasFall(1);
    }
    state.counters["matches"] = double(result->size());
    state.counters["line_points"] = double(linePoints) / double(result->size());
    state.counters["kept_points"] = double(m.recent->pointCount()) / double(m.recent->matchCount());
    state.counters["with_60min"] = double(withFall);
    state.counters["heap_bytes"] = m.heapBytes;
    state.counters["result_bytes"] = m.resultBytes;
}

// The peer: the board filled with the same 100k records, as the loader builds
// a load's rows and hands them to the board.
void BM_RecentOdds_BoardFill(benchmark::State& state) {
    Market& m = market();
    const std::vector<MatchRecordView> records = ReadFeed(m.feed);
    BoardModel board;
    board.setDecimalSeparator(QLatin1Char('.'));
    std::size_t left = 0;
    for (auto _ : state) {
        board.clear();
        left = AddMatchRows(board, records).size();
    }
    state.counters["rows"] = double(board.rows());
    state.counters["left_off"] = double(left);
}

} // namespace

BENCHMARK(BM_RecentOdds_BoardFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecentOdds_Load)->Unit(benchmark::kMillisecond);
