// A feed load of a hundred thousand records in the real window, against a
// local server on a thread of its own: the time from the answer's last byte to
// the count label, and the longest the event loop went without turning while
// the answer came in.
#include "bench/benchfeeds.h"
#include "bench/loadfeedbench.h"
#include "feed/dropfilter.h"
#include "feed/feedreader.h"

#include <algorithm>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int FeedRecords = 100000;

void LoadFeed(benchmark::State& state, bool bigBoard) {
    const QByteArray& feed = benchFeed(FeedRecords);
    const int all = DropThreshold(false, false, false);
    const std::vector<MatchRecordView> records = ReadFeed(feed);
    FeedServer server(feed);
    if (server.port() == 0) {
        state.SkipWithError("no local server");
        return;
    }
    FeedTarget target;
    target.port = server.port();
    target.lastByteSent = [&] { return server.lastByteSent(); };
    target.records = FeedRecords;
    target.bytes = feed.size();
    target.admitted = std::count_if(records.begin(), records.end(),
                                    [&](const MatchRecordView& r) { return IsAdmitted(r, all); });
    target.bigBoard = bigBoard;
    MeasureLoadFeed(state, target);
}

void BM_LoadFeed(benchmark::State& state) {
    LoadFeed(state, false);
}

// The same with the big board open: its model follows every new board.
void BM_LoadFeedBigBoard(benchmark::State& state) {
    LoadFeed(state, true);
}

} // namespace

// The longest stall of all repetitions counts, not a typical one.
// Four loads in one window: its first, then three radio changes.
BENCHMARK(BM_LoadFeed)
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("max", [](const std::vector<double>& values) {
        return *std::max_element(values.begin(), values.end());
    });
BENCHMARK(BM_LoadFeedBigBoard)
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("max", [](const std::vector<double>& values) {
        return *std::max_element(values.begin(), values.end());
    });
