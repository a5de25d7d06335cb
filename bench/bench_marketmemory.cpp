// The memory of what moved, on a board of 100k matches: the first load (every
// match remembered) and a refresh in which about one odds value in ten has
// moved since the load before, as the drifting demo market moves them.
#include "demo/feedgenerator.h"
#include "feed/feedreader.h"
#include "live/marketmemory.h"

#include <QDateTime>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

namespace {

using namespace vantrel;

constexpr int Matches = 100'000;

struct Feeds {
    QByteArray before;
    QByteArray after;
};

// The market's first list, then the list three steps on: each step moves
// about 4 % of the odds values, so three move about 11 %.
const Feeds& feeds() {
    static const Feeds made = [] {
        FeedOptions options;
        options.matches = Matches;
        DriftingMarket market(options);
        Feeds out;
        out.before = market.feed();
        for (int i = 0; i < 3; ++i)
            market.step();
        out.after = market.feed();
        return out;
    }();
    return made;
}

void load(MarketMemory& memory, const QByteArray& feed, const QDateTime& at) {
    memory.beginLoad({at, std::nullopt});
    // In the loader's batches.
    ReadFeed(feed, 4096, [&](std::span<MatchRecordView> batch) { memory.observe(batch); });
    // Handed over at once, as the loader does on its own thread.
    memory.endLoad()();
}

const QDateTime First = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

// Bytes malloc has handed out and not had back, the mapped blocks included.
std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void BM_MarketMemory_FirstLoad(benchmark::State& state) {
    const Feeds& f = feeds();
    long faults = 0;
    for (auto _ : state) {
        const long before = minorFaults();
        auto memory = std::make_unique<MarketMemory>();
        load(*memory, f.before, First);
        faults += minorFaults() - before;
        // Its freeing is not the load's.
        state.PauseTiming();
        memory.reset();
        state.ResumeTiming();
    }
    state.counters["page_faults"] =
        benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}

// What the memory keeps for the run, per match: the heap it holds after a
// first load of 100k matches and after ten refreshes (marks of the last five
// minutes included), beside the bytes of a match's key, which it must keep.
void BM_MarketMemory_BytesPerMatch(benchmark::State& state) {
    const Feeds& f = feeds();
    double firstLoad = 0;
    double refreshed = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const std::size_t before = heapInUse();
        auto memory = std::make_unique<MarketMemory>();
        load(*memory, f.before, First);
        firstLoad = double(heapInUse() - before) / Matches;
        for (int i = 1; i <= 10; ++i)
            load(*memory, i % 2 ? f.after : f.before, First.addSecs(30 * i));
        refreshed = double(heapInUse() - before) / Matches;
    }
    qsizetype keyBytes = 0;
    ReadFeed(f.before, 4096, [&](std::span<MatchRecordView> batch) {
        for (const MatchRecordView& record : batch)
            keyBytes += MatchKey(record).size();
    });
    state.counters["first_load"] = firstLoad;
    state.counters["after_refreshes"] = refreshed;
    state.counters["key"] = double(keyBytes) / Matches;
}

// Refreshes every 30 s, the market going back and forth between the two
// lists: each compares 100k matches, about 11 % of whose odds values moved,
// and the marks of the last 5 minutes stay.
void BM_MarketMemory_Refresh(benchmark::State& state) {
    const Feeds& f = feeds();
    MarketMemory memory;
    load(memory, f.before, First);
    qint64 seconds = 0;
    bool after = true;
    const long faults = minorFaults();
    for (auto _ : state) {
        seconds += 30;
        load(memory, after ? f.after : f.before, First.addSecs(seconds));
        after = !after;
    }
    state.counters["page_faults"] =
        benchmark::Counter(double(minorFaults() - faults), benchmark::Counter::kAvgIterations);
    const std::shared_ptr<const MarketMoves> result = memory.latest();
    state.counters["odds_moved"] = result->counts.odds;
    state.counters["marked_matches"] = double(result->size());
}

// Reading the feed alone, which the loader does anyway: what the memory adds
// is the refresh's time less this.
void BM_MarketMemory_ReadOnly(benchmark::State& state) {
    const Feeds& f = feeds();
    const long faults = minorFaults();
    for (auto _ : state) {
        qsizetype records = 0;
        ReadFeed(f.after, 4096, [&](std::span<MatchRecordView> batch) { records += batch.size(); });
        benchmark::DoNotOptimize(records);
    }
    state.counters["page_faults"] =
        benchmark::Counter(double(minorFaults() - faults), benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_MarketMemory_FirstLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarketMemory_Refresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarketMemory_BytesPerMatch)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MarketMemory_ReadOnly)->Unit(benchmark::kMillisecond);
