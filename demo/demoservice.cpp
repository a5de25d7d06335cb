#include "demo/demoservice.h"

#include "base/codepage.h"
#include "demo/feedgenerator.h"

#include <QDate>
#include <QDateTime>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace vantrel {

namespace {

// Bytes buffered without finding the blank line that ends the head; beyond this the answer is 431.
constexpr qsizetype MaxRequestHead = 64 * 1024;
// The body goes out in slices as the socket drains, so a feed of a million
// matches is not copied into the socket's buffer whole.
constexpr qsizetype Slice = 1024 * 1024;

// Only this release's probe file is served; any other path under /refresh/ gets 404.
const QByteArray ProbePath = QByteArrayLiteral("/refresh/vantrel" VANTREL_VERSION ".txt");
const QByteArray SessionCookie = QByteArrayLiteral("vsession");
// What a service gone wrong may send: a record cut short, then bytes that are
// no feed.
const QByteArray JunkFeed = QByteArrayLiteral("<matches><match><id>1</id><k1n>1.5\x01\xff#~junk~");

// Statuses with no case here are sent with the phrase "Error".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

// A query value as a PHP script reads it: "+" is a blank, then %XX.
QByteArray decodeQueryValue(QByteArray value) {
    // Pluses are replaced before percent-decoding, so an encoded %2B stays a literal plus. For
    // example, "a+b%2Bc" gives "a b+c".
    value.replace('+', ' ');
    return QByteArray::fromPercentEncoding(value);
}

QByteArray queryValue(const QByteArray& query, QByteArrayView key) {
    // Names are decoded too, and the first matching pair wins; a key with no '=' gives an empty
    // value, the same as an absent key.
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        if (decodeQueryValue(name) == key)
            return eq < 0 ? QByteArray() : decodeQueryValue(pair.mid(eq + 1));
    }
    return {};
}

// Names are compared byte for byte after trimming; eq > 0 skips pieces that have no name before
// the '='.
QByteArray cookieValue(const QByteArray& header, QByteArrayView name) {
    for (const QByteArray& part : header.split(';')) {
        const QByteArray cookie = part.trimmed();
        const qsizetype eq = cookie.indexOf('=');
        if (eq > 0 && cookie.left(eq) == name)
            return cookie.mid(eq + 1);
    }
    return {};
}

// Credentials arrive as Windows-1251 bytes, and the log is written in UTF-8.
QByteArray forLog(const QByteArray& cp1251) {
    return fromCp1251(cp1251).toUtf8();
}

} // namespace

DemoService::DemoService(DemoOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    if (!options_.tls) {
        server_ = new QTcpServer(this);
        connect(server_, &QTcpServer::newConnection, this, &DemoService::onNewConnection);
        return;
    }
    auto* server = new QSslServer(this);
    server->setSslConfiguration(*options_.tls);
    // A handshake the client gave up on is logged, like every request.
    connect(server, &QSslServer::errorOccurred, this,
            [](QSslSocket* socket, QAbstractSocket::SocketError) {
                std::fprintf(stderr, "TLS handshake failed: %s\n",
                             qPrintable(socket->errorString()));
            });
    server_ = server;
    // A TLS connection is pending once its handshake is done, which is after
    // newConnection() was sent.
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, &DemoService::onNewConnection);
}

DemoService::~DemoService() {
    // Signals to this object are cut before aborting, so the disconnected handler does not remove
    // entries from connections_ while they are being walked.
    for (QTcpSocket* socket : connections_.keys()) {
        socket->disconnect(this);
        socket->abort();
    }
}

bool DemoService::listen(quint16 port) {
    // Listens on loopback only.
    return server_->listen(QHostAddress::LocalHost, port);
}

quint16 DemoService::port() const {
    return server_->serverPort();
}

QString DemoService::errorString() const {
    return server_->errorString();
}

void DemoService::onNewConnection() {
    // Drains every pending socket. The disconnected handler both drops the entry and schedules the
    // socket's deletion.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        connections_.insert(socket, Connection{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { writeMore(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            connections_.remove(socket);
            socket->deleteLater();
        });
    }
}

void DemoService::onReadyRead(QTcpSocket* socket) {
    const auto it = connections_.find(socket);
    if (it == connections_.end())
        return;
    Connection& connection = *it;
    if (connection.answered) {
        // Anything that arrives after the request was taken is read and dropped.
        socket->readAll(); // one request per connection; the rest is not looked at
        return;
    }
    connection.input += socket->readAll();
    // Input accumulates across readyRead calls until the blank line that ends the head appears.
    const qsizetype headEnd = connection.input.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // Sent as if for GET so that the explanatory body goes out too.
        if (connection.input.size() > MaxRequestHead) {
            connection.answered = true;
            Answer tooLong{431, "text/plain", {}, "Request head too large\n", {}};
            log(socket, "(request head over 64 KB)", tooLong);
            send(socket, "GET", tooLong);
        }
        return;
    }
    // Marked as answered before parsing, so data that arrives during a delayed answer is ignored.
    connection.answered = true;

    // Splits on LF and trims, which drops each CR. Header names are compared without case, and the
    // last Cookie header wins.
    const QList<QByteArray> lines = connection.input.left(headEnd).split('\n');
    const QByteArray requestLine = lines.first().trimmed();
    QByteArray cookieHeader;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("Cookie", Qt::CaseInsensitive) == 0)
            cookieHeader = line.mid(colon + 1).trimmed();
    }
    connection.input.clear();

    // The request line must split into exactly three parts, such as "GET /x HTTP/1.1". A doubled
    // blank makes an empty part and a 400.
    const QList<QByteArray> parts = requestLine.split(' ');
    // Captures copies, because the input is cleared and the answer may run after a delay.
    const auto respond = [this, socket, requestLine, parts, cookieHeader] {
        const QByteArray method = parts.value(0);
        const Answer answer = parts.size() == 3
                                  ? answerFor(method, parts[1], cookieHeader)
                                  : Answer{400, "text/plain", {}, "Bad request line\n", {}};
        log(socket, requestLine, answer);
        send(socket, method, answer);
    };
    // With the socket as the timer's context, a socket destroyed before the delay runs out cancels
    // the answer.
    if (options_.delayMs > 0)
        QTimer::singleShot(options_.delayMs, socket, respond);
    else
        respond();
}

DemoService::Answer DemoService::answerFor(const QByteArray& method, const QByteArray& target,
                                           const QByteArray& cookieHeader) {
    if (method != "GET" && method != "HEAD")
        return {405, "text/plain", {}, "Only GET and HEAD\n", {}};
    // The path is split from the query at the first '?'.
    const qsizetype mark = target.indexOf('?');
    const QByteArray path = mark < 0 ? target : target.left(mark);
    const QByteArray query = mark < 0 ? QByteArray() : target.mid(mark + 1);

    // A withdrawn release's probe falls through to the /refresh/ 404, with a note saying it was
    // withdrawn.
    if (path == ProbePath && !options_.withdrawn)
        return {200, "text/plain", {}, VANTREL_VERSION "\n", "probe: served"};
    if (path.startsWith("/refresh/"))
        return {404,
                "text/plain",
                {},
                "Not Found\n",
                options_.withdrawn ? "probe: release withdrawn" : "probe: unknown release"};
    if (path == "/login/vantrel.php")
        return loginAnswer(query, cookieHeader);
    return {404, "text/plain", {}, "Not Found\n", {}};
}

DemoService::Answer DemoService::loginAnswer(const QByteArray& query,
                                             const QByteArray& cookieHeader) {
    // Login and password are matched byte for byte against the accounts, in Windows-1251.
    const QByteArray login = queryValue(query, "login");
    const QByteArray password = queryValue(query, "pass");
    const bool known = std::any_of(
        options_.accounts.cbegin(), options_.accounts.cend(),
        [&](const DemoAccount& a) { return a.login == login && a.password == password; });
    // A refusal is still status 200, with "Login Failed" as the body.
    if (!known)
        return {200,
                "text/html; charset=windows-1251",
                {},
                "Login Failed",
                "login \"" + forLog(login) + "\" refused"};

    Answer answer;
    // A known session cookie is kept. An absent or unknown one gets a new random 64-bit
    // hexadecimal id and a Set-Cookie header.
    QByteArray session = cookieValue(cookieHeader, SessionCookie);
    QByteArray sessionNote = "session kept";
    if (!sessions_.contains(session)) {
        session = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        sessions_.insert(session);
        answer.cookie = SessionCookie + '=' + session + "; Path=/; HttpOnly";
        sessionNote = "new session";
    }
    FeedOptions feed;
    feed.matches = options_.matches;
    feed.seed = options_.seed;
    // Counts from 0 across every accepted login, junk answers included. For example, junkFrom 2
    // makes the third accepted feed and every later one junk.
    feed.request = feedRequests_++;
    feed.firstDay = QDate::currentDate();
    if (options_.junkFrom && feed.request >= *options_.junkFrom) {
        answer.body = JunkFeed;
        answer.note = "login \"" + forLog(login) + "\" accepted, " + sessionNote + ", feed #" +
                      QByteArray::number(feed.request) + " junk";
        return answer;
    }
    // The first feed builds the market from these options, and each later feed steps it one move
    // on.
    if (options_.drift) {
        if (!market_)
            market_.emplace(feed);
        else
            market_->step();
        answer.body = market_->feed();
    } else {
        answer.body = GenerateFeed(feed);
    }
    answer.note = "login \"" + forLog(login) + "\" accepted, " + sessionNote + ", feed #" +
                  QByteArray::number(feed.request) + " of " + QByteArray::number(feed.matches) +
                  " matches" + (options_.drift ? ", drifting" : "");
    return answer;
}

void DemoService::send(QTcpSocket* socket, const QByteArray& method, const Answer& answer) {
    const auto it = connections_.find(socket);
    if (it == connections_.end())
        return;
    // Content-Length is the body's size even for HEAD, which announces the GET length without
    // sending the body.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                      reasonPhrase(answer.status) + "\r\nContent-Type: " + answer.contentType +
                      "\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    if (!answer.cookie.isEmpty())
        head += "Set-Cookie: " + answer.cookie + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // For HEAD, pending stays empty, so writeMore closes the connection after the head.
    if (method != "HEAD")
        it->pending = answer.body;
    it->sending = true;
    writeMore(socket);
}

void DemoService::writeMore(QTcpSocket* socket) {
    const auto it = connections_.find(socket);
    if (it == connections_.end() || !it->sending)
        return;
    // Writes only while less than one Slice is waiting in the socket; bytesWritten calls back in
    // for more. For example, a 2.5 MB body goes out as 1, 1 and 0.5 MB.
    while (it->sent < it->pending.size() && socket->bytesToWrite() < Slice) {
        const qsizetype size = qMin(Slice, it->pending.size() - it->sent);
        socket->write(it->pending.constData() + it->sent, size);
        it->sent += size;
    }
    // Once the whole body has been handed to a connected socket, disconnectFromHost closes the
    // connection after the buffered bytes are written.
    if (it->sent == it->pending.size() && socket->state() == QAbstractSocket::ConnectedState) {
        it->pending.clear();
        it->sending = false;
        socket->disconnectFromHost();
    }
}

void DemoService::log(QTcpSocket* socket, const QByteArray& requestLine,
                      const Answer& answer) const {
    // The password stays out of the log.
    QByteArray shown = requestLine;
    // Everything from "pass=" to the next blank becomes "***", so "pass=x&a=1 HTTP/1.1" is logged
    // as "pass=*** HTTP/1.1".
    if (const qsizetype pass = shown.indexOf("pass="); pass >= 0) {
        const qsizetype end = shown.indexOf(' ', pass);
        shown.replace(pass + 5, (end < 0 ? shown.size() : end) - pass - 5, "***");
    }
    // Time, peer address and port, the masked request line, status, body size and note, on one
    // line.
    const QByteArray line =
        QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1() + ' ' +
        socket->peerAddress().toString().toLatin1() + ':' + QByteArray::number(socket->peerPort()) +
        " \"" + shown + "\" " + QByteArray::number(answer.status) + ' ' +
        QByteArray::number(answer.body.size()) +
        (answer.note.isEmpty() ? QByteArray() : " " + answer.note);
    std::fprintf(stderr, "%s\n", line.constData());
}

} // namespace vantrel
