#include "bench/feedserver.h"

#include "base/platform.h"

#include <QByteArrayView>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace vantrel::bench {

namespace {

bool sendAll(int connection, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const ssize_t sent =
            send(connection, bytes.data(), std::size_t(bytes.size()), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes = bytes.sliced(sent);
    }
    return true;
}

} // namespace

FeedServer::FeedServer(const QByteArray& body, std::atomic<Clock::rep>* sent)
    : bodies_{&body}, sent_(sent ? sent : &ownSent_) {
    startListening();
}

FeedServer::FeedServer(std::vector<const QByteArray*> bodies)
    : bodies_(std::move(bodies)), sent_(&ownSent_) {
    startListening();
}

FeedServer::FeedServer(std::function<QByteArray()> makeBody)
    : makeBody_(std::move(makeBody)), sent_(&ownSent_) {
    startListening();
}

void FeedServer::startListening() {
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

FeedServer::~FeedServer() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        close(listener_);
}

// Waits until `fd` can be read, or the server is stopping.
bool FeedServer::readable(int fd) const {
    pollfd wait{fd, POLLIN, 0};
    while (!stop_)
        if (poll(&wait, 1, 100) > 0)
            return true;
    return false;
}

void FeedServer::run() {
    // The service answers from a machine of its own: here it takes what the
    // client's threads leave of the cores, not a share of the window's.
    LowerThisThreadPriority();
    while (readable(listener_)) {
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0)
            continue;
        answer(connection);
        close(connection);
    }
}

void FeedServer::answer(int connection) {
    QByteArray request;
    char buffer[4096];
    while (!request.contains("\r\n\r\n") && readable(connection)) {
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        request.append(buffer, got);
    }
    // A shared copy of a held body: no bytes are copied.
    const QByteArray body = makeBody_ ? makeBody_() : *bodies_[next_];
    if (!makeBody_)
        next_ = (next_ + 1) % bodies_.size();
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                            QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    const bool sent = sendAll(connection, head) && sendAll(connection, body);
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    cpu_ = std::int64_t(cpu.tv_sec) * 1'000'000'000 + cpu.tv_nsec;
    if (!sent)
        return;
    *sent_ = Clock::now().time_since_epoch().count();
    // Close once the client has: closing first could reset the connection
    // under bytes it has not read yet.
    shutdown(connection, SHUT_WR);
    while (readable(connection) && recv(connection, buffer, sizeof buffer, 0) > 0) {
    }
}

} // namespace vantrel::bench
