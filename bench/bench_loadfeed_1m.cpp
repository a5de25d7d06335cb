// A feed load of a million records (about 320 MB) in the real window: the
// time from the answer's last byte to the count label, and the process's peak
// resident memory over the feed's bytes. The process does nothing else, and
// the server, with its copy of the feed, runs in a child process forked before
// any thread starts, so the peak is the client's own.
#include "base/memory.h"
#include "bench/loadfeedbench.h"
#include "demo/feedgenerator.h"
#include "feed/dropfilter.h"
#include "feed/feedreader.h"

#include <QApplication>
#include <algorithm>
#include <array>
#include <new>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int FeedRecords = 1000000;

struct ServerProcess {
    pid_t pid = -1;
    int control = -1; // closing it tells the child to end
    FeedTarget target;
};

// What the child tells the parent once it listens: port, feed size, admitted.
using ServerInfo = std::array<qint64, 3>;

[[noreturn]] void serve(int info, int control, std::atomic<Clock::rep>* sent) {
    FeedOptions options;
    options.matches = FeedRecords;
    const QByteArray feed = GenerateFeed(options);
    const int all = DropThreshold(false, false, false);
    qint64 admitted = 0;
    for (const MatchRecordView& record : ReadFeed(feed))
        admitted += IsAdmitted(record, all) ? 1 : 0;
    {
        FeedServer server(feed, sent);
        const ServerInfo reply = {server.port(), feed.size(), admitted};
        if (write(info, reply.data(), sizeof reply) == sizeof reply) {
            char byte;
            while (read(control, &byte, 1) > 0) {
            }
        }
    }
    _exit(0);
}

ServerProcess startServer() {
    ServerProcess server;
    void* shared = mmap(nullptr, sizeof(std::atomic<Clock::rep>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    int info[2], control[2];
    if (shared == MAP_FAILED || pipe(info) != 0 || pipe(control) != 0)
        return server;
    static_assert(std::atomic<Clock::rep>::is_always_lock_free);
    auto* sent = new (shared) std::atomic<Clock::rep>(0);
    server.pid = fork();
    if (server.pid == 0) {
        close(info[0]);
        close(control[1]);
        serve(info[1], control[0], sent);
    }
    close(info[1]);
    close(control[0]);
    server.control = control[1];
    ServerInfo reply{};
    if (server.pid > 0 && read(info[0], reply.data(), sizeof reply) == sizeof reply) {
        server.target.port = quint16(reply[0]);
        server.target.bytes = reply[1];
        server.target.admitted = reply[2];
    }
    close(info[0]);
    server.target.records = FeedRecords;
    server.target.lastByteSent = [sent] { return Clock::time_point(Clock::duration(*sent)); };
    server.target.memory = true;
    return server;
}

void stopServer(const ServerProcess& server) {
    if (server.control >= 0)
        close(server.control);
    if (server.pid > 0)
        waitpid(server.pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
    // The allocator as the program's main sets it.
    SetAllocatorPolicy();
    // First: the child must be forked while this process has one thread.
    const ServerProcess server = startServer();
    int status = 1;
    {
        QApplication application(argc, argv);
        benchmark::Initialize(&argc, argv);
        if (!benchmark::ReportUnrecognizedArguments(argc, argv)) {
            // One load per repetition; the peak is the process's over all of
            // them, so its largest value counts.
            benchmark::RegisterBenchmark("BM_LoadFeedPeak",
                                         [&](benchmark::State& state) {
                                             if (server.target.port == 0)
                                                 state.SkipWithError("no local server");
                                             else
                                                 MeasureLoadFeed(state, server.target);
                                         })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->ComputeStatistics("max", [](const std::vector<double>& values) {
                    return *std::max_element(values.begin(), values.end());
                });
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            status = 0;
        }
    }
    stopServer(server);
    return status;
}
