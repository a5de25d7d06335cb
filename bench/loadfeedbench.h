#pragma once

#include "app/messages.h"
#include "app/tform1.h"
#include "bench/feedserver.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QtGlobal>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>

namespace vantrel::bench {

// A server that answers every request with a feed, and what a load of it
// must show.
struct FeedTarget {
    quint16 port = 0;
    std::function<Clock::time_point()> lastByteSent;
    int records = 0;
    qint64 bytes = 0;    // the feed's size
    qint64 admitted = 0; // the records "All" puts on the board
    // Also count the process's resident memory at the last byte and at the
    // count label, and its peak at the label and after the window has shown
    // the rows.
    bool memory = false;
    // Load with the big board open beside the main board, following its rows.
    bool bigBoard = false;
};

// Feed loads in the real window, shown offscreen, against `target`. Manual
// time: from the server's last byte to the count label set. Counters: the
// same from the client's receipt of the last byte, the download (request
// start to that receipt), and the longest gap between two turns of the event
// loop (a 10 ms timer's ticks) over the whole load, from the request start
// (the old board's clear included) to 50 ms after the count label (the new
// rows painted), and over the download alone: the largest of all iterations;
// also the most CPU time the window's thread spent in one such gap, which
// other work on the machine does not lengthen. Both also apart for the
// window's first load and for the loads after it, as a radio change runs them.
void MeasureLoadFeed(benchmark::State& state, const FeedTarget& target);

// The real window, shown offscreen with its board page, loading from the
// service on 127.0.0.1:`port` without a sign-in (every answer of the bench's
// server is a feed); its settings and odds history in a folder of its own,
// not the user's.
struct SignedInWindow {
    explicit SignedInWindow(quint16 port);

    QTemporaryDir dir;
    RecordingMessageSink messages;
    std::unique_ptr<TForm1> form;
};

// The process's CPU time, every thread's, user and system.
std::chrono::nanoseconds ProcessCpu();
// Runs the event loop for `ms`: the window paints and the workers free.
void Settle(int ms);
// Runs the event loop until the process has been idle for a moment (the
// history's writes and the freeing of old rows done), or a minute passed.
void SettleUntilIdle();

// Waits, the event loop running, for the window's loads to end one at a time.
class LoadWaiter {
  public:
    explicit LoadWaiter(TForm1& form);
    // False when the next load did not end within two minutes.
    bool waitForLoad();

  private:
    QEventLoop loop_;
    QTimer limit_;
    bool finished_ = false;
};

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS"), 0 where there is none.
qint64 ProcessMemory(const char* field);

} // namespace vantrel::bench
