// One refresh of a board of a hundred thousand matches, 10 % of whose current
// odds moved since the last load, in the real window against a local server
// on a thread of its own: the CPU time that the refresh costs the client, all
// its threads together (the download, the reading and building on the worker,
// the swap and the paint on the window's thread, the freeing of the old rows).
// Beside it, the longest gap between two turns of the window's event loop
// over the refresh and the CPU time its thread spent in one gap.
#include "app/tform1.h"
#include "bench/benchfeeds.h"
#include "bench/feedserver.h"
#include "bench/loadfeedbench.h"
#include "bench/loopgaps.h"
#include "board/boardmodel.h"
#include "live/refreshschedule.h"

#include <QComboBox>
#include <QLabel>
#include <algorithm>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int FeedRecords = 100000;
// Refreshes per window, each timed.
constexpr int Refreshes = 4;

void BM_Refresh(benchmark::State& state) {
    const QByteArray& feed = benchFeed(FeedRecords);
    // The first answer, then one per refresh, each with another tenth of the
    // matches moved since the answer before: the market never comes back to
    // where it was two loads ago.
    std::vector<QByteArray> answers = {feed};
    for (int refresh = 0; refresh < Refreshes; ++refresh)
        answers.push_back(movedFeed(answers.back(), refresh % 10));
    std::vector<const QByteArray*> bodies;
    for (const QByteArray& answer : answers)
        bodies.push_back(&answer);
    FeedServer server(bodies);
    if (server.port() == 0) {
        state.SkipWithError("no local server");
        return;
    }
    SignedInWindow window(server.port());
    TForm1& form = *window.form;
    // The window's parts, by their names.
    const auto* countLabel = form.findChild<QLabel*>(QStringLiteral("fcount"));
    const auto* statusLabel = form.findChild<QLabel*>(QStringLiteral("status"));
    const auto* board = form.findChild<BoardModel*>(QStringLiteral("board"));
    auto* refreshInterval = form.findChild<QComboBox*>(QStringLiteral("refreshInterval"));

    LoadWaiter loads(form);
    // Refreshed every 30 s, as the user who keeps the board live chooses it:
    // the loader then keeps the memory of one load for the next.
    emit refreshInterval->activated(RefreshChoiceIndex(30));
    // The board the refreshes replace: the first answer, in the feed's order.
    form.LoadFeed();
    if (!loads.waitForLoad()) {
        state.SkipWithError("the first load never ended");
        return;
    }
    // The first load's own work (the history's first sight of every match on
    // its thread, the old rows freed) must not count against the refreshes:
    // wait until the process has been idle for a moment.
    SettleUntilIdle();
    const int rows = board->rows();

    double wall = 0;
    LoopGaps gaps;
    LoopGaps::Gap longest;
    for (auto _ : state) {
        const auto cpuBefore = ProcessCpu();
        const auto serverBefore = server.cpuTime();
        const Clock::time_point start = Clock::now();
        gaps.start();
        form.RefreshFeed();
        // A whole refresh tells what moved; a failed one would say "Failed at".
        if (!loads.waitForLoad() || !statusLabel->text().contains(QLatin1String(" moved")) ||
            board->rows() == 0) {
            state.SkipWithError(
                ("the refresh ended with " + countLabel->text() + u' ' + statusLabel->text())
                    .toStdString()
                    .c_str());
            return;
        }
        wall += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // The old rows are freed on the worker after the count label, and the
        // view paints the new ones: both belong to the refresh's cost.
        Settle(300);
        gaps.stop();
        longest.wallMs = std::max(longest.wallMs, gaps.longestWallMs());
        longest.cpuMs = std::max(longest.cpuMs, gaps.longestCpuMs());
        const auto cpu = (ProcessCpu() - cpuBefore) - (server.cpuTime() - serverBefore);
        state.SetIterationTime(std::chrono::duration<double>(cpu).count());
    }
    state.counters["wall_ms"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
    // The largest of all refreshes, as the load's.
    state.counters["stall_ms"] = longest.wallMs;
    state.counters["stall_cpu_ms"] = longest.cpuMs;
    state.counters["records"] = FeedRecords;
    state.counters["rows"] = rows;
    state.counters["bytes"] = double(feed.size());
}

} // namespace

// Manual time: the CPU time of the client's threads, not the wall clock.
// The longest stall of all repetitions counts, not a typical one.
BENCHMARK(BM_Refresh)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Refreshes)
    ->ComputeStatistics("max", [](const std::vector<double>& values) {
        return *std::max_element(values.begin(), values.end());
    });
