// The steam rule on a market of 100k matches drifting as the demo market
// drifts, a load every 30 s over a 15-minute window, beside the memory of
// what moved seeing the same loads in the same run: the rule's time per load
// and the heap it keeps per match.
#include "alerts/steamrule.h"
#include "demo/feedgenerator.h"
#include "feed/feedreader.h"
#include "live/marketmemory.h"

#include <QDateTime>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

using namespace vantrel;

constexpr int Matches = 100'000;
// The loads of one window: 15 minutes of a load every 30 s.
constexpr int WindowLoads = 30;

// The market's lists over a window and one more, each step moving about 4 %
// of the odds values.
const std::vector<QByteArray>& feeds() {
    static const std::vector<QByteArray> made = [] {
        FeedOptions options;
        options.matches = Matches;
        DriftingMarket market(options);
        std::vector<QByteArray> out;
        for (int i = 0; i <= WindowLoads; ++i) {
            out.push_back(market.feed());
            market.step();
        }
        return out;
    }();
    return made;
}

const QDateTime First = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

template <typename Observe> void read(const QByteArray& feed, Observe observe) {
    // In the loader's batches.
    ReadFeed(feed, 4096, [&](std::span<MatchRecordView> batch) { observe(batch); });
}

qint64 loadMs(int load) {
    return First.addSecs(30 * qint64(load)).toMSecsSinceEpoch();
}

void steamLoad(SteamRule& rule, int load) {
    rule.beginLoad(loadMs(load));
    read(feeds()[std::size_t(load) % feeds().size()],
         [&](std::span<const MatchRecordView> batch) { rule.observe(batch); });
    benchmark::DoNotOptimize(rule.takeLoadAlerts());
}

void memoryLoad(MarketMemory& memory, int load) {
    memory.beginLoad({First.addSecs(30 * qint64(load)), std::nullopt});
    read(feeds()[std::size_t(load) % feeds().size()],
         [&](std::span<const MatchRecordView> batch) { memory.observe(batch); });
    memory.endLoad()();
}

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A load once the window is full: every match compared with its points of
// the last 15 minutes, 5 % for a fall or a rise.
void BM_SteamRule_Load(benchmark::State& state) {
    malloc_trim(0);
    const std::size_t before = heapInUse();
    SteamRule rule;
    rule.setOptions({true, 5, 15, true});
    int load = 0;
    for (; load < WindowLoads; ++load)
        steamLoad(rule, load);
    state.counters["bytes_per_match"] = double(heapInUse() - before) / Matches;
    for (auto _ : state)
        steamLoad(rule, load++);
    state.counters["tracked"] = double(rule.trackedMatches());
}

// The peer: the memory of what moved over the same loads.
void BM_SteamRule_PeerMarketMemory(benchmark::State& state) {
    MarketMemory memory;
    int load = 0;
    for (; load < 2; ++load)
        memoryLoad(memory, load);
    for (auto _ : state)
        memoryLoad(memory, load++);
}

} // namespace

BENCHMARK(BM_SteamRule_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SteamRule_PeerMarketMemory)->Unit(benchmark::kMillisecond);
