/*
 * Times the turns of this thread's event loop: a precise 10 ms timer calls turn(), which closes
 * the gap since the previous turn, measured on the steady clock and in the thread's CPU time,
 * raises the longest of each and hands the gap to the callback. start() sets the baseline and
 * clears the maxima; stop() closes the open gap and halts the timer.
 */
#include "bench/loopgaps.h"

#include <algorithm>
#include <time.h>

namespace vantrel::bench {

namespace {

double milliseconds(std::chrono::nanoseconds duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

} // namespace

std::chrono::nanoseconds ThreadCpu() {
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return std::chrono::seconds(cpu.tv_sec) + std::chrono::nanoseconds(cpu.tv_nsec);
}

LoopGaps::LoopGaps(std::function<void(const Gap&)> onTurn) : onTurn_(std::move(onTurn)) {
    // A coarse timer may fire up to 5 % late: the gaps would hold its slack.
    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(10);
    QObject::connect(&ticker_, &QTimer::timeout, [this] { turn(); });
}

void LoopGaps::start() {
    longestWallMs_ = longestCpuMs_ = 0;
    running_ = true;
    lastTurn_ = Clock::now();
    lastTurnCpu_ = ThreadCpu();
    ticker_.start();
}

void LoopGaps::stop() {
    if (!running_)
        return;
    // The partial gap since the last tick counts too, so a freeze just before stop() still shows
    // in the maxima.
    endGap();
    ticker_.stop();
    running_ = false;
}

void LoopGaps::turn() {
    if (!running_)
        return;
    const Gap gap = endGap();
    if (onTurn_)
        onTurn_(gap);
}

LoopGaps::Gap LoopGaps::endGap() {
    const Clock::time_point now = Clock::now();
    const std::chrono::nanoseconds cpu = ThreadCpu();
    const Gap gap{milliseconds(now - lastTurn_), milliseconds(cpu - lastTurnCpu_)};
    lastTurn_ = now;
    lastTurnCpu_ = cpu;
    longestWallMs_ = std::max(longestWallMs_, gap.wallMs);
    longestCpuMs_ = std::max(longestCpuMs_, gap.cpuMs);
    return gap;
}

} // namespace vantrel::bench
