/*
 * Implements the scripted server. An accepted socket goes through onNewConnection into
 * connections_, with its own index and input buffer. Each readyRead appends to that buffer, and
 * takeRequests cuts off complete requests, records them and picks an Answer: first the queue, then
 * the route for the path, then 404. answer() writes the status line and headers, sendBody() writes
 * the body at once or a byte per tick, and endAnswer() either closes the socket or clears the
 * answering flag and takes the next buffered request. So each connection answers one request at a
 * time, in the order they arrived.
 */
#include "testserver.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

namespace vantrel::test {

namespace {

// Codes not listed get the word "Status", e.g. 418 gives "HTTP/1.1 418 Status"; a non-empty
// Answer::reason replaces the phrase.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Bit by bit, without a table. `0u - (crc & 1)` is all ones when the low bit is set and zero
// otherwise, so the constant is XORed in only for a set bit. The register starts inverted and the
// result is inverted, as the gzip trailer expects.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

// Least significant byte first, the order of both gzip trailer fields.
QByteArray littleEndian(quint32 value) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Header names match in any case, so "content-length" finds "Content-Length".
bool sameName(QByteArrayView a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

Answer Answer::text(const QByteArray& body, int status) {
    Answer answer;
    answer.status = status;
    answer.body = body;
    answer.header("Content-Type", "text/html");
    return answer;
}

Answer Answer::redirect(int status, const QByteArray& location) {
    Answer answer;
    answer.status = status;
    answer.header("Location", location);
    return answer;
}

// For a zlib stream of n bytes, mid(2, n - 6) keeps the raw deflate data between the 2-byte head
// and the 4-byte checksum.
Answer Answer::compressed(const QByteArray& plain, const QByteArray& encoding) {
    // qCompress gives a 4-byte length, then a zlib stream: a 2-byte head, the
    // raw deflate data and a 4-byte checksum.
    const QByteArray zlib = qCompress(plain, 9).mid(4);
    // text() supplies the Content-Type, and the default contentLength announces whichever body is
    // set below.
    Answer answer = text({});
    answer.header("Content-Encoding", encoding);
    if (encoding == "gzip") {
        // gzip wraps the raw deflate data in its own fixed header, then a trailer holding the
        // checksum and the length of the uncompressed bytes. For example, 100 plain bytes end the
        // body with 64 00 00 00.
        answer.body = QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10) +
                      zlib.mid(2, zlib.size() - 6) + littleEndian(crc32(plain)) +
                      littleEndian(quint32(plain.size()));
    } else {
        // "deflate", and any other name, sends the zlib stream whole, head and checksum included.
        answer.body = zlib;
    }
    return answer;
}

// Appends and never replaces, so two cookie() calls send two Set-Cookie lines, in call order.
Answer& Answer::header(const QByteArray& name, const QByteArray& value) {
    headers.append(qMakePair(name, value));
    return *this;
}

Answer& Answer::cookie(const QByteArray& setCookie) {
    return header("Set-Cookie", setCookie);
}

// Only the first '?' splits: "/a?b?c" has the path "/a" and the query "b?c".
QByteArray RecordedRequest::path() const {
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

QByteArray RecordedRequest::query() const {
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

// The first header of that name wins when a request repeats one.
QByteArray RecordedRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            return value;
    return {};
}

bool RecordedRequest::hasHeader(QByteArrayView name) const {
    for (const auto& entry : headers)
        if (sameName(entry.first, name))
            return true;
    return false;
}

// The plain sendPostedEvents() leaves DeferredDelete events alone, so they are asked for by type;
// processEvents() then handles whatever those raised.
void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Port 0 lets the system pick a free port, which port() reads back; if listening fails,
// isListening() tells.
TestServer::TestServer(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &TestServer::onNewConnection);
    server_->listen(QHostAddress::LocalHost, 0);
}

TestServer::TestServer(const QSslConfiguration& tls, QObject* parent)
    : QObject(parent), tls_(true) {
    auto* server = new QSslServer(this);
    server->setSslConfiguration(tls);
    // Only a hung test should see a handshake run out of time.
    server->setHandshakeTimeout(HungMs);
    server_ = server;
    // A TLS connection is pending only once its handshake is done, after
    // newConnection() has already been sent.
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, &TestServer::onNewConnection);
    server_->listen(QHostAddress::LocalHost, 0);
}

// Sockets are children of this object and go with it; abort() drops them without a graceful close.
TestServer::~TestServer() {
    // Quietly: a socket's disconnected() must not reach a half-destroyed server.
    for (QTcpSocket* socket : connections_.keys()) {
        socket->disconnect(this);
        socket->abort();
    }
}

bool TestServer::isListening() const {
    return server_->isListening();
}

quint16 TestServer::port() const {
    return server_->serverPort();
}

QString TestServer::host() const {
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

QString TestServer::base() const {
    return (tls_ ? QStringLiteral("https://") : QStringLiteral("http://")) + host();
}

// In strict mode a pathAndQuery with characters that are not allowed, such as a raw space, gives
// an invalid QUrl instead of being fixed up.
QUrl TestServer::url(const QByteArray& pathAndQuery) const {
    return QUrl::fromEncoded(base().toLatin1() + pathAndQuery, QUrl::StrictMode);
}

// A second route for the same path replaces the first. Lookups use request.path(), so the query
// never selects a route.
void TestServer::route(const QByteArray& path, const Answer& answer) {
    routes_[path] = answer;
}

void TestServer::enqueue(const Answer& answer) {
    queue_.append(answer);
}

// Drains every pending connection. The index is counted over all connections ever accepted, not
// only the open ones.
void TestServer::onNewConnection() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        connections_.insert(socket, Connection{connectionCount_++, {}, false});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            connections_[socket].input += socket->readAll();
            takeRequests(socket);
        });
        // take() removes the entry, which stops any takeRequests loop for this socket; the socket
        // is deleted later because this runs inside its own signal.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            const int index = connections_.take(socket).index;
            socket->deleteLater();
            emit connectionClosed(index);
        });
    }
}

// Re-checked on every pass because answering may end the connection and remove its entry, and
// operator[] would otherwise create a new one.
void TestServer::takeRequests(QTcpSocket* socket) {
    while (connections_.contains(socket)) {
        Connection& connection = connections_[socket];
        // An answer that is still delayed, trickling or hanging holds back the next request;
        // endAnswer() resumes, but a hang never does.
        if (connection.answering)
            return;
        const qsizetype headEnd = connection.input.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;

        RecordedRequest request;
        request.connection = connection.index;
        // Splitting on '\n' and trimming also drops the '\r'. Lines with no colon, or one at the
        // start, are skipped, and the last Content-Length counts.
        const QList<QByteArray> lines = connection.input.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        request.version = requestLine.value(2);
        qint64 bodyLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            request.headers.append(qMakePair(line.left(colon), line.mid(colon + 1).trimmed()));
            if (sameName(request.headers.last().first, "Content-Length"))
                bodyLength = request.headers.last().second.toLongLong();
        }
        // For example, with a head of 40 bytes and "Content-Length: 3", the request takes 47
        // bytes; if fewer have arrived, the buffer stays as it is until more come.
        const qsizetype total = headEnd + 4 + bodyLength;
        if (connection.input.size() < total)
            return;
        request.raw = connection.input.left(total);
        request.body = request.raw.mid(headEnd + 4);
        connection.input.remove(0, total);
        connection.answering = true;

        Answer reply;
        // Queued answers take priority over routes, and each is used only once.
        if (!queue_.isEmpty())
            reply = queue_.takeFirst();
        else if (const auto route = routes_.constFind(request.path()); route != routes_.cend())
            reply = *route;
        else
            reply = Answer::text("Not Found", 404);

        // Recorded and signalled before any byte is written, so requestReceived fires even for
        // hang and drop; the index is the position in requests().
        requests_.append(request);
        emit requestReceived(int(requests_.size()) - 1);
        answer(socket, reply);
    }
}

// A hang returns with answering still true, so this connection never takes another request.
void TestServer::answer(QTcpSocket* socket, const Answer& answer) {
    if (answer.hang)
        return;
    if (answer.drop) {
        socket->disconnectFromHost();
        return;
    }
    // Re-enters with a copy whose delay is zero. Using the socket as the timer's context means the
    // callback does not run once the socket is gone.
    if (answer.delay.count() > 0) {
        Answer now = answer;
        now.delay = std::chrono::milliseconds(0);
        QTimer::singleShot(answer.delay, socket,
                           [this, socket, now] { this->answer(socket, now); });
        return;
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                      (answer.reason.isEmpty() ? reasonPhrase(answer.status) : answer.reason) +
                      "\r\n";
    for (const auto& [name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    if (answer.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    // Unchunked, the header goes out unless NoLength, and LengthOfBody becomes body.size();
    // chunked, it goes out only for an explicit count. A default "hello" announces 5 even when
    // closeAfter sends only 2.
    if (answer.chunked ? answer.contentLength >= 0 : answer.contentLength != Answer::NoLength)
        head += "Content-Length: " +
                QByteArray::number(answer.contentLength == Answer::LengthOfBody
                                       ? answer.body.size()
                                       : answer.contentLength) +
                "\r\n";
    if (answer.closeConnection)
        head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);
    // closeAfter cuts the body before chunk framing, so "hello" with closeAfter 3 sends
    // "3\r\nhel\r\n0\r\n\r\n" and then closes; the size is in hex, e.g. 26 bytes give "1a".
    QByteArray body = answer.closeAfter >= 0 ? answer.body.left(answer.closeAfter) : answer.body;
    if (answer.chunked && !body.isEmpty())
        body = QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n";
    if (answer.chunked)
        body += "0\r\n\r\n";
    sendBody(socket, answer, body);
}

void TestServer::sendBody(QTcpSocket* socket, const Answer& answer, QByteArray body) {
    // Without a Content-Length, only closing the connection marks where the body ends.
    const bool close = answer.closeAfter >= 0 || answer.closeConnection ||
                       answer.contentLength == Answer::NoLength;
    if (answer.trickle.count() <= 0 || body.isEmpty()) {
        socket->write(body);
        endAnswer(socket, close);
        return;
    }
    // The timer is a child of the socket, so it stops with it. With chunked framing, the framing
    // bytes trickle too.
    auto* timer = new QTimer(socket);
    timer->setInterval(answer.trickle);
    connect(timer, &QTimer::timeout, socket,
            [this, socket, timer, body, close, sent = qsizetype(0)]() mutable {
                socket->write(body.constData() + sent, 1);
                if (++sent < body.size())
                    return;
                timer->deleteLater();
                timer->stop();
                endAnswer(socket, close);
            });
    timer->start();
}

// find() rather than operator[], so a connection already removed is not brought back; takeRequests
// then handles anything that arrived while this answer was being sent.
void TestServer::endAnswer(QTcpSocket* socket, bool close) {
    if (close) {
        socket->disconnectFromHost();
        return;
    }
    if (const auto it = connections_.find(socket); it != connections_.end()) {
        it->answering = false;
        takeRequests(socket);
    }
}

} // namespace vantrel::test
