#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace vantrel::bench {

using Clock = std::chrono::steady_clock;

// Answers every request with the feed, one request per connection, with plain
// blocking sockets on its own thread: nothing of it runs in the window's
// event loop.
class FeedServer {
  public:
    // `sent` receives the time of each answer's last byte (steady clock ticks,
    // which every process of the machine shares); by default the server's own.
    explicit FeedServer(const QByteArray& body, std::atomic<Clock::rep>* sent = nullptr);
    // Answers with each body in turn, the first again after the last.
    explicit FeedServer(std::vector<const QByteArray*> bodies);
    // Answers each request with what `makeBody` makes for it, on the server's
    // thread: a market that moves on from one answer to the next, without
    // every answer held at once. Its CPU time counts in cpuTime().
    explicit FeedServer(std::function<QByteArray()> makeBody);
    ~FeedServer();

    // 0 when the server could not listen.
    quint16 port() const { return port_; }

    // When the last byte of the latest answer was handed to the system.
    Clock::time_point lastByteSent() const { return Clock::time_point(Clock::duration(*sent_)); }

    // The CPU time that the server's thread has used, as of its last answer:
    // what a measure of the whole process's CPU time takes off.
    std::chrono::nanoseconds cpuTime() const { return std::chrono::nanoseconds(cpu_); }

  private:
    void startListening();
    bool readable(int fd) const;
    void run();
    void answer(int connection);

    std::vector<const QByteArray*> bodies_;
    std::function<QByteArray()> makeBody_;
    std::size_t next_ = 0;
    std::atomic<std::int64_t> cpu_ = 0;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_ = false;
    std::atomic<Clock::rep> ownSent_ = 0;
    std::atomic<Clock::rep>* sent_;
    std::thread thread_;
};

} // namespace vantrel::bench
