// A feed load of a hundred thousand records in the real window, against a
// local server on a thread of its own: the time from the answer's last byte to
// the count label, and the longest the event loop went without turning while
// the answer came in.
#include "app/messages.h"
#include "app/tform1.h"
#include "bench/benchfeeds.h"
#include "feed/dropfilter.h"
#include "feed/feedreader.h"
#include "service/httpclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int FeedRecords = 100000;

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Answers every request with the feed, one request per connection, with plain
// blocking sockets on its own thread: nothing of it runs in the window's
// event loop.
class FeedServer {
  public:
    explicit FeedServer(const QByteArray& body) : body_(body) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }

    ~FeedServer() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            close(listener_);
    }

    quint16 port() const { return port_; }

    // When the last byte of the latest answer was handed to the system.
    Clock::time_point lastByteSent() const { return Clock::time_point(Clock::duration(sent_)); }

  private:
    // Waits until `fd` can be read, or the server is stopping.
    bool readable(int fd) const {
        pollfd wait{fd, POLLIN, 0};
        while (!stop_)
            if (poll(&wait, 1, 100) > 0)
                return true;
        return false;
    }

    void run() {
        while (readable(listener_)) {
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0)
                continue;
            answer(connection);
            close(connection);
        }
    }

    void answer(int connection) {
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n") && readable(connection)) {
            const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            request.append(buffer, got);
        }
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n";
        if (!sendAll(connection, head) || !sendAll(connection, body_))
            return;
        sent_ = Clock::now().time_since_epoch().count();
        // Close once the client has: closing first could reset the connection
        // under bytes it has not read yet.
        shutdown(connection, SHUT_WR);
        while (readable(connection) && recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
    }

    static bool sendAll(int connection, QByteArrayView bytes) {
        while (!bytes.isEmpty()) {
            const ssize_t sent =
                send(connection, bytes.data(), std::size_t(bytes.size()), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes = bytes.sliced(sent);
        }
        return true;
    }

    const QByteArray& body_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_ = false;
    std::atomic<Clock::rep> sent_ = 0;
    std::thread thread_;
};

// Lets the window paint what the last load changed, outside every measure.
void settle() {
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
}

// Manual time: from the server's last byte to the count label set. Counters:
// the same from the client's receipt of the last byte, the download (request
// start to that receipt), and the longest gap between two turns of the event
// loop from the request start to the last byte (a 10 ms timer's ticks), the
// largest of all iterations.
void BM_LoadFeed(benchmark::State& state) {
    const QByteArray& feed = benchFeed(FeedRecords);
    const int all = DropThreshold(false, false, false);
    const std::vector<MatchRecordView> records = ReadFeed(feed);
    const auto admitted =
        std::count_if(records.begin(), records.end(),
                      [&](const MatchRecordView& r) { return IsAdmitted(r, all); });
    const QString expectedCount = QStringLiteral("Count: %1").arg(admitted);

    FeedServer server(feed);
    if (server.port() == 0) {
        state.SkipWithError("no local server");
        return;
    }
    qputenv("VANTREL_SERVICE_HOST", "127.0.0.1:" + QByteArray::number(server.port()));
    QTemporaryDir dir;
    RecordingMessageSink messages;
    TForm1 form(&messages, QDir(dir.path()));
    form.UserLogin = "demo";
    form.UserPassword = "demo";
    form.ShowBoardPage();
    form.show();
    settle();

    Clock::time_point lastTick, lastByte, labelSet;
    bool downloading = false;
    double stall = 0;
    const auto turn = [&] {
        const Clock::time_point now = Clock::now();
        if (downloading)
            stall = std::max(stall, milliseconds(now - lastTick));
        lastTick = now;
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, turn);
    QObject::connect(form.IdHTTP1, &HttpClient::progress,
                     [&](quint64, qint64 received, qint64 total) {
                         if (received == total && downloading) {
                             turn();
                             lastByte = Clock::now();
                             downloading = false;
                         }
                     });
    QEventLoop loop;
    QObject::connect(&form, &TForm1::feedLoadFinished, [&] {
        labelSet = Clock::now();
        loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);

    double fromReceipt = 0, download = 0;
    for (auto _ : state) {
        labelSet = lastByte = {};
        downloading = true;
        lastTick = Clock::now();
        const Clock::time_point start = lastTick;
        ticker.start();
        limit.start(std::chrono::seconds(60));
        form.LoadFeed();
        loop.exec();
        ticker.stop();
        limit.stop();
        if (labelSet == Clock::time_point() || lastByte == Clock::time_point() ||
            form.fcount->text() != expectedCount) {
            state.SkipWithError(
                ("the load ended with " + form.fcount->text() + u' ' + form.status->text())
                    .toStdString()
                    .c_str());
            return;
        }
        // The server's timestamp can trail the client's receipt by a moment
        // when its thread is descheduled; the earlier of the two is the
        // answer's last byte.
        const Clock::time_point answered = std::min(server.lastByteSent(), lastByte);
        state.SetIterationTime(std::chrono::duration<double>(labelSet - answered).count());
        fromReceipt += milliseconds(labelSet - lastByte);
        download += milliseconds(lastByte - start);
        settle();
    }
    const auto perIteration = benchmark::Counter::kAvgIterations;
    state.counters["from_receipt_ms"] = benchmark::Counter(fromReceipt, perIteration);
    state.counters["download_ms"] = benchmark::Counter(download, perIteration);
    state.counters["stall_ms"] = stall;
    state.counters["records"] = FeedRecords;
    state.counters["rows"] = double(admitted);
    state.counters["bytes"] = double(feed.size());
}

} // namespace

// The longest stall of all repetitions counts, not a typical one.
BENCHMARK(BM_LoadFeed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("max", [](const std::vector<double>& values) {
        return *std::max_element(values.begin(), values.end());
    });
