#pragma once

#include <QTimer>
#include <chrono>
#include <functional>

namespace vantrel::bench {

// The turns of the event loop of the thread that makes it, seen by a 10 ms
// timer: the longest gap between two turns on the wall clock (a window frozen
// that long, its wait for a core included) and the most CPU time the thread
// spent in one gap (its own work, which other work on the machine does not
// lengthen). A frame at 60 Hz lasts 16 ms: a gap longer than that drops one.
class LoopGaps {
  public:
    using Clock = std::chrono::steady_clock;

    struct Gap {
        double wallMs = 0;
        double cpuMs = 0;
    };

    // `onTurn`, if given, sees each gap as it ends, after it has been counted.
    explicit LoopGaps(std::function<void(const Gap&)> onTurn = {});

    // Measures from now, the longest gaps of an earlier measure forgotten.
    void start();
    // Ends the gap open now and the measure; `onTurn` may call it.
    void stop();
    // Ends the gap open now, as a turn of the loop would: for a moment that a
    // signal marks between two of the timer's ticks.
    void turn();

    double longestWallMs() const { return longestWallMs_; }
    double longestCpuMs() const { return longestCpuMs_; }

  private:
    // Counts the gap from the last turn to now and starts the next.
    Gap endGap();

    QTimer ticker_;
    std::function<void(const Gap&)> onTurn_;
    bool running_ = false;
    Clock::time_point lastTurn_;
    std::chrono::nanoseconds lastTurnCpu_{};
    double longestWallMs_ = 0;
    double longestCpuMs_ = 0;
};

// The CPU time of the calling thread, user and system.
std::chrono::nanoseconds ThreadCpu();

} // namespace vantrel::bench
