#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <thread>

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
    ~FeedServer();

    // 0 when the server could not listen.
    quint16 port() const { return port_; }

    // When the last byte of the latest answer was handed to the system.
    Clock::time_point lastByteSent() const { return Clock::time_point(Clock::duration(*sent_)); }

  private:
    bool readable(int fd) const;
    void run();
    void answer(int connection);

    const QByteArray& body_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_ = false;
    std::atomic<Clock::rep> ownSent_ = 0;
    std::atomic<Clock::rep>* sent_;
    std::thread thread_;
};

} // namespace vantrel::bench
