#include "bench/loadfeedbench.h"
#include "bench/loopgaps.h"

#include "service/httpclient.h"

#include "board/boardmodel.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <sys/resource.h>

namespace vantrel::bench {

namespace {

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Lets the window paint what the last load changed, outside every measure.
void settle() {
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

qint64 ProcessMemory(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        // "VmHWM:	  123456 kB"
        if (line.startsWith(key))
            return line.sliced(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

SignedInWindow::SignedInWindow(quint16 port) {
    qputenv("VANTREL_SERVICE_HOST", "127.0.0.1:" + QByteArray::number(port));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    form = std::make_unique<TForm1>(&messages, QDir(dir.path()));
    form->ShowBoardPage();
    form->show();
}

void MeasureLoadFeed(benchmark::State& state, const FeedTarget& target) {
    const QString expectedCount = QStringLiteral("Count: %1").arg(target.admitted);
    // The window's settings are the run's own: no refresh of the user's choice.
    SignedInWindow window(target.port);
    TForm1& form = *window.form;
    // The window's parts, by their names.
    const auto* countLabel = form.findChild<QLabel*>(QStringLiteral("fcount"));
    const auto* statusLabel = form.findChild<QLabel*>(QStringLiteral("status"));
    if (target.bigBoard)
        form.findChild<QAction*>(QStringLiteral("bigboard"))->trigger();
    settle();
    const qint64 residentAtStart = target.memory ? ProcessMemory("VmRSS") : 0;

    Clock::time_point lastByte, labelSet, loadFinished;
    bool downloading = false;
    double downloadStall = 0;
    qint64 residentAtLastByte = 0, residentAtLabel = 0, peakAtLabel = 0;
    QEventLoop loop;
    // The load ends for the stall's measure at the first turn of the loop
    // 50 ms after the count label: the view has painted the new rows by then.
    LoopGaps gaps([&](const LoopGaps::Gap& gap) {
        if (downloading)
            downloadStall = std::max(downloadStall, gap.wallMs);
        if (labelSet != Clock::time_point() && loadFinished != Clock::time_point() &&
            Clock::now() - labelSet >= std::chrono::milliseconds(50)) {
            gaps.stop();
            loop.quit();
        }
    });
    QObject::connect(form.findChild<HttpClient*>(QStringLiteral("IdHTTP1")), &HttpClient::progress,
                     [&](quint64, qint64 received, qint64 total) {
                         if (received == total && downloading) {
                             gaps.turn();
                             lastByte = Clock::now();
                             downloading = false;
                             if (target.memory)
                                 residentAtLastByte = ProcessMemory("VmRSS");
                         }
                     });
    // The window sets the count label from the same signals of the board,
    // connected before these: the first after the last byte is the new rows'.
    const auto rowsShown = [&] {
        if (downloading || labelSet != Clock::time_point())
            return;
        labelSet = Clock::now();
        if (target.memory) {
            residentAtLabel = ProcessMemory("VmRSS");
            peakAtLabel = ProcessMemory("VmHWM");
        }
    };
    const auto* board = form.findChild<BoardModel*>(QStringLiteral("board"));
    QObject::connect(board, &QAbstractItemModel::rowsInserted, rowsShown);
    QObject::connect(board, &QAbstractItemModel::modelReset, rowsShown);
    // What moved and the alerts are ready: the load's whole work is done.
    QObject::connect(&form, &TForm1::feedLoadFinished, [&] { loadFinished = Clock::now(); });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);

    double fromReceipt = 0, download = 0, toFinished = 0, first = 0, later = 0;
    // The longest gaps of the window's first load and of the loads after it.
    LoopGaps::Gap firstGaps, laterGaps;
    int loads = 0;
    for (auto _ : state) {
        labelSet = lastByte = loadFinished = {};
        downloading = true;
        const Clock::time_point start = Clock::now();
        gaps.start();
        limit.start(std::chrono::seconds(120));
        form.LoadFeed();
        loop.exec();
        gaps.stop();
        limit.stop();
        if (labelSet == Clock::time_point() || lastByte == Clock::time_point() ||
            loadFinished == Clock::time_point() || countLabel->text() != expectedCount) {
            state.SkipWithError(
                ("the load ended with " + countLabel->text() + u' ' + statusLabel->text())
                    .toStdString()
                    .c_str());
            return;
        }
        // The server's timestamp can trail the client's receipt by a moment
        // when its thread is descheduled; the earlier of the two is the
        // answer's last byte.
        const Clock::time_point answered = std::min(target.lastByteSent(), lastByte);
        state.SetIterationTime(std::chrono::duration<double>(labelSet - answered).count());
        // The window's first load finds no memory of an earlier one to build
        // into; the loads after it do.
        const bool firstLoad = loads++ == 0;
        (firstLoad ? first : later) += milliseconds(labelSet - answered);
        LoopGaps::Gap& longest = firstLoad ? firstGaps : laterGaps;
        longest.wallMs = std::max(longest.wallMs, gaps.longestWallMs());
        longest.cpuMs = std::max(longest.cpuMs, gaps.longestCpuMs());
        toFinished += milliseconds(loadFinished - answered);
        fromReceipt += milliseconds(labelSet - lastByte);
        download += milliseconds(lastByte - start);
        settle();
    }
    const auto perIteration = benchmark::Counter::kAvgIterations;
    state.counters["from_receipt_ms"] = benchmark::Counter(fromReceipt, perIteration);
    state.counters["download_ms"] = benchmark::Counter(download, perIteration);
    state.counters["finished_ms"] = benchmark::Counter(toFinished, perIteration);
    state.counters["first_load_ms"] = first;
    if (loads > 1)
        state.counters["later_loads_ms"] = later / (loads - 1);
    state.counters["stall_ms"] = std::max(firstGaps.wallMs, laterGaps.wallMs);
    state.counters["download_stall_ms"] = downloadStall;
    state.counters["stall_cpu_ms"] = std::max(firstGaps.cpuMs, laterGaps.cpuMs);
    state.counters["first_stall_ms"] = firstGaps.wallMs;
    state.counters["first_stall_cpu_ms"] = firstGaps.cpuMs;
    if (loads > 1) {
        state.counters["later_stall_ms"] = laterGaps.wallMs;
        state.counters["later_stall_cpu_ms"] = laterGaps.cpuMs;
    }
    state.counters["records"] = target.records;
    state.counters["rows"] = double(target.admitted);
    state.counters["bytes"] = double(target.bytes);
    if (target.memory) {
        state.counters["resident_start"] = double(residentAtStart);
        state.counters["resident_last_byte"] = double(residentAtLastByte);
        state.counters["resident_label"] = double(residentAtLabel);
        state.counters["peak_label"] = double(peakAtLabel);
        // Also what the window does with the new rows once they are on the board.
        state.counters["peak"] = double(ProcessMemory("VmHWM"));
    }
}

std::chrono::nanoseconds ProcessCpu() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto time = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    return time(usage.ru_utime) + time(usage.ru_stime);
}

void Settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void SettleUntilIdle() {
    for (int rounds = 0; rounds < 300; ++rounds) {
        const auto before = ProcessCpu();
        Settle(200);
        if (ProcessCpu() - before < std::chrono::milliseconds(5))
            return;
    }
}

LoadWaiter::LoadWaiter(TForm1& form) {
    QObject::connect(&form, &TForm1::feedLoadFinished, &loop_, [this] {
        finished_ = true;
        loop_.quit();
    });
    limit_.setSingleShot(true);
    QObject::connect(&limit_, &QTimer::timeout, &loop_, &QEventLoop::quit);
}

bool LoadWaiter::waitForLoad() {
    finished_ = false;
    limit_.start(std::chrono::seconds(120));
    loop_.exec();
    limit_.stop();
    return finished_;
}

} // namespace vantrel::bench
