// A long run: the real window refreshes the demo's drifting market of 5,000
// matches 500 times, each refresh started as soon as the one before has ended,
// with the odds history and the alerts on as a user has them. What it shows:
// whether the process's resident memory keeps growing (a leak anywhere, or a
// queue that falls behind), and what the refreshes cost in CPU time beside
// reading the same answers alone.
//
// The process's wall clock, and the alerts' clock, are moved on 30 s for each
// refresh, as the user who refreshes every 30 s sees them: the marks fade, the
// windows of the steam rule and of the recent falls slide, matches gone from
// the feed are let go and notices go out as they would over the four hours
// the market's 500 steps stand for, instead of all 500 loads falling within a
// minute or two of each other.
#include "alerts/alertwatch.h"
#include "alerts/steamrule.h"
#include "app/tform1.h"
#include "bench/feedserver.h"
#include "bench/loadfeedbench.h"
#include "board/boardmodel.h"
#include "demo/feedgenerator.h"
#include "feed/feedreader.h"
#include "history/historyrecorder.h"
#include "live/refreshschedule.h"
#include "session/boardsession.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <array>
#include <atomic>
#include <cstdint>
#include <dlfcn.h>
#include <malloc.h>
#include <memory>
#include <sys/time.h>
#include <time.h>

namespace {

// How far the process's wall clock runs ahead of the machine's, in ns.
std::atomic<std::int64_t> wallClockAhead = 0;

constexpr std::int64_t NsPerSecond = 1'000'000'000;

template <typename Function> Function* libcFunction(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

std::int64_t aheadNs(std::int64_t seconds, std::int64_t nanoseconds) {
    return seconds * NsPerSecond + nanoseconds + wallClockAhead.load(std::memory_order_relaxed);
}

} // namespace

// The wall clock as Qt (QDateTime) and SQLite read it: the machine's, moved
// on by wallClockAhead. The monotonic clocks, by which the timers and every
// measure here run, stay true.
extern "C" int clock_gettime(clockid_t clock, timespec* time) noexcept {
    static auto* const machine = libcFunction<int(clockid_t, timespec*)>("clock_gettime");
    const int result = machine(clock, time);
    if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) {
        const std::int64_t ns = aheadNs(time->tv_sec, time->tv_nsec);
        time->tv_sec = ns / NsPerSecond;
        time->tv_nsec = ns % NsPerSecond;
    }
    return result;
}

extern "C" int gettimeofday(timeval* __restrict time, void* __restrict zone) noexcept {
    static auto* const machine = libcFunction<int(timeval*, void*)>("gettimeofday");
    const int result = machine(time, zone);
    if (result == 0) {
        const std::int64_t ns = aheadNs(time->tv_sec, std::int64_t(time->tv_usec) * 1000);
        time->tv_sec = ns / NsPerSecond;
        time->tv_usec = ns % NsPerSecond / 1000;
    }
    return result;
}

using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int Matches = 5000;
constexpr int Refreshes = 500;
// The refresh the memory's growth is measured from: the first loads' own
// memory (the first board, the history's first sight of every match) is in
// place by then.
constexpr int SettledRefresh = 10;
// The user's refresh interval, by which the wall clock moves on at each refresh.
constexpr std::chrono::seconds RefreshEvery(30);

std::chrono::nanoseconds threadCpu() {
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return std::chrono::seconds(cpu.tv_sec) + std::chrono::nanoseconds(cpu.tv_nsec);
}

double milliseconds(std::chrono::nanoseconds duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Bytes malloc has handed out and not had back, in every arena: what the
// process holds, apart from what the allocator keeps of freed memory.
double heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// The market as the demo service serves it with drift: the first answer is
// the market's first list, every answer after it the list one step on.
FeedOptions marketOptions() {
    FeedOptions options;
    options.matches = Matches;
    options.firstDay = QDate::currentDate();
    return options;
}

void BM_LongRun(benchmark::State& state) {
    // No session bus: the alerts' notices go to the status strip, as where no
    // notification service answers, and a run on a desktop shows none of them.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Only the server's thread touches the market.
    auto market = std::make_shared<DriftingMarket>(marketOptions());
    bool first = true;
    FeedServer server([market, first]() mutable {
        if (!first)
            market->step();
        first = false;
        return market->feed();
    });
    if (server.port() == 0) {
        state.SkipWithError("no local server");
        return;
    }
    SignedInWindow window(server.port());
    TForm1& form = *window.form;
    const auto* countLabel = form.findChild<QLabel*>(QStringLiteral("fcount"));
    const auto* statusLabel = form.findChild<QLabel*>(QStringLiteral("status"));
    const auto* board = form.findChild<BoardModel*>(QStringLiteral("board"));
    auto* session = form.findChild<BoardSession*>(QStringLiteral("boardSession"));
    // As a user who keeps the board live has it: refreshed every 30 s, alerts
    // on a fall of 10 %, the steam rule on every match.
    emit form.findChild<QComboBox*>(QStringLiteral("refreshInterval"))
        ->activated(RefreshChoiceIndex(30));
    form.setAlertLevel(10);
    session->setSteam({true, 5, 15, false});
    // The alerts keep a minute between two notices by a steady clock of their
    // own: here it moves on with the wall clock, so that a notice goes out
    // every other refresh, as for the user, and the alerts of hundreds of
    // loads never wait together for one.
    session->alerts()->setClock(
        [] { return AlertWatch::Clock::now() + std::chrono::nanoseconds(wallClockAhead.load()); });

    // The loads the odds history has written. At a reading every load is, so
    // that no answer a busy machine kept the history's thread from writing is
    // still held: the process looks idle while that thread, at a lower
    // priority, waits for a core.
    int recorded = 0;
    QObject::connect(session->history(), &HistoryRecorder::loadRecorded, &form,
                     [&recorded] { ++recorded; });
    const auto settleRecorded = [&recorded](int loads) {
        for (int rounds = 0; rounds < 600 && recorded < loads; ++rounds)
            Settle(100);
        SettleUntilIdle();
    };

    LoadWaiter loads(form);
    const auto fail = [&](const char* what) {
        state.SkipWithError(
            (QString::fromUtf8(what) + u' ' + countLabel->text() + u' ' + statusLabel->text())
                .toStdString()
                .c_str());
    };

    form.LoadFeed();
    if (!loads.waitForLoad()) {
        fail("the first load never ended:");
        return;
    }
    settleRecorded(1);

    // The process's memory after some of the refreshes, each read once the
    // process is idle (the history's thread done with the load, the old rows
    // freed): at any other moment it holds a load's passing memory as well.
    struct Reading {
        int refresh = 0;
        double resident = 0;
        double heap = 0;
    };
    std::array<Reading, 4> readings = {
        {{SettledRefresh}, {Refreshes / 2}, {Refreshes * 4 / 5}, {Refreshes}}};
    std::chrono::nanoseconds cpu{}, serverCpu{};
    Clock::duration refreshing{};
    // The client's CPU time so far: the process's less the server thread's.
    const auto clientCpu = [&] { return ProcessCpu() - server.cpuTime(); };
    // The CPU time of Stretch refreshes after the 10th and of the last ones:
    // a refresh that costs more as the run goes on shows there.
    constexpr int Stretch = 50;
    std::chrono::nanoseconds stretchStart{}, earlyCpu{}, lateCpu{};
    for (auto _ : state) {
        const auto cpuBefore = ProcessCpu();
        const auto serverBefore = server.cpuTime();
        const Clock::time_point start = Clock::now();
        const QDateTime wallStart = QDateTime::currentDateTimeUtc();
        auto next = readings.begin();
        for (int refresh = 1; refresh <= Refreshes; ++refresh) {
            // Each refresh RefreshEvery after the one before by the wall clock.
            wallClockAhead =
                std::chrono::nanoseconds(start + refresh * RefreshEvery - Clock::now()).count();
            if (refresh == SettledRefresh + 1 || refresh == Refreshes - Stretch + 1)
                stretchStart = clientCpu();
            const Clock::time_point refreshStart = Clock::now();
            form.RefreshFeed();
            // A whole refresh tells what moved; a failed one says "Failed at".
            if (!loads.waitForLoad() || !statusLabel->text().contains(QLatin1String(" moved")) ||
                board->rows() == 0) {
                fail(("refresh " + std::to_string(refresh) + " ended with").c_str());
                return;
            }
            refreshing += Clock::now() - refreshStart;
            if (refresh == SettledRefresh + Stretch)
                earlyCpu = clientCpu() - stretchStart;
            else if (refresh == Refreshes)
                lateCpu = clientCpu() - stretchStart;
            if (next != readings.end() && next->refresh == refresh) {
                settleRecorded(1 + refresh);
                next->resident = double(ProcessMemory("VmRSS"));
                next->heap = heapInUse();
                ++next;
            }
        }
        // The clock the window reads has moved on with the refreshes.
        if (wallStart.secsTo(QDateTime::currentDateTimeUtc()) < Refreshes * RefreshEvery.count()) {
            state.SkipWithError("the process's wall clock could not be moved on");
            return;
        }
        // The last refresh's work on the history's thread and the freeing of
        // its rows, waited for above, belong to the run's cost.
        serverCpu = server.cpuTime() - serverBefore;
        cpu = ProcessCpu() - cpuBefore - serverCpu;
        state.SetIterationTime(std::chrono::duration<double>(cpu).count());
    }

    // The same answers read alone: remade beforehand one at a time (making
    // them is not timed, and they are never all held at once).
    DriftingMarket again(marketOptions());
    std::chrono::nanoseconds readingAlone{};
    qint64 bytes = 0;
    for (int refresh = 1; refresh <= Refreshes; ++refresh) {
        again.step();
        const QByteArray body = again.feed();
        bytes += body.size();
        const auto before = threadCpu();
        auto records = ReadFeed(body);
        benchmark::DoNotOptimize(records.data());
        readingAlone += threadCpu() - before;
    }

    for (const Reading& reading : readings) {
        const std::string at = std::to_string(reading.refresh);
        state.counters["resident_" + at] = reading.resident;
        state.counters["heap_" + at] = reading.heap;
    }
    state.counters["cpu_ms"] = milliseconds(cpu);
    state.counters["server_cpu_ms"] = milliseconds(serverCpu);
    state.counters["early_cpu_ms"] = milliseconds(earlyCpu) / Stretch;
    state.counters["late_cpu_ms"] = milliseconds(lateCpu) / Stretch;
    state.counters["read_cpu_ms"] = milliseconds(readingAlone);
    state.counters["wall_ms"] = milliseconds(refreshing);
    state.counters["refreshes"] = Refreshes;
    state.counters["matches"] = Matches;
    state.counters["rows"] = board->rows();
    state.counters["bytes"] = double(bytes) / Refreshes;
}

} // namespace

// Manual time: the CPU time of the client's threads over the 500 refreshes.
// One run only: a second window in the same process would start from the
// memory the first one freed and hide its growth.
BENCHMARK(BM_LongRun)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1);
