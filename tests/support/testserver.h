#pragma once

// A scripted HTTP/1.1 server for network tests, on 127.0.0.1 and a free port.
//
// It records every request as it came off the wire and answers each with an
// `Answer`: the next one queued with enqueue() if any, else the one routed to
// the request's path with route(), else 404. An answer can misbehave on
// purpose: wait before answering, never answer, close at once or part-way
// through the body, trickle the body a byte at a time, send it chunked or
// compressed, or carry any header, however long.
// Connections are kept alive unless an answer closes them. Made with a TLS
// configuration, it speaks HTTPS: a connection counts once its handshake is done. The server runs
// on the test's thread: wait for it with QTRY_* or QSignalSpy::wait.
//
//     vantrel::test::TestServer server;
//     server.route("/login/vantrel.php", Answer::text("<match>...").cookie("sid=1; Path=/"));
//     server.enqueue(Answer::text("Login Failed"));   // the first request, whatever its path
//     client.get(server.url("/login/vantrel.php?login=a&pass=b"));
//     QTRY_COMPARE(server.requests().size(), 1);
//     QCOMPARE(server.requests()[0].header("User-Agent"), "...");

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>

class QSslConfiguration;
class QTcpServer;
class QTcpSocket;

namespace vantrel::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct Answer {
    // Content-Length values other than a byte count.
    static constexpr qint64 LengthOfBody = -1; // the length of `body` (the default)
    static constexpr qint64 NoLength = -2;     // no Content-Length: the close ends the body

    int status = 200;
    QByteArray reason;  // empty: the usual phrase for `status`
    HeaderList headers; // sent in this order, after the status line
    QByteArray body;
    qint64 contentLength = LengthOfBody;  // or any announced length, true or not
    std::chrono::milliseconds delay{0};   // wait this long before the status line
    bool hang = false;                    // take the request, never answer
    bool drop = false;                    // take the request, close without a byte
    qint64 closeAfter = -1;               // send this many body bytes, then close
    std::chrono::milliseconds trickle{0}; // send the body one byte per interval
    bool closeConnection = false;         // "Connection: close", then close
    // The body in one chunk and a closing empty one ("Transfer-Encoding:
    // chunked"); a Content-Length goes along only when contentLength is a number.
    bool chunked = false;

    static Answer text(const QByteArray& body, int status = 200);
    static Answer redirect(int status, const QByteArray& location);
    // `plain` compressed with "gzip" or "deflate" (zlib), announced with that
    // Content-Encoding and the compressed length.
    static Answer compressed(const QByteArray& plain, const QByteArray& encoding);
    Answer& header(const QByteArray& name, const QByteArray& value);
    Answer& cookie(const QByteArray& setCookie); // one "Set-Cookie" header
};

struct RecordedRequest {
    QByteArray raw;     // the bytes as they came: request line, headers, blank line, body
    QByteArray method;  // "GET"
    QByteArray target;  // path and query exactly as sent
    QByteArray version; // "HTTP/1.1"
    HeaderList headers; // as sent, in order
    QByteArray body;
    int connection = 0; // which TCP connection, counted from 0

    QByteArray path() const;  // target before "?"
    QByteArray query() const; // target after "?", still encoded
    // Value of the first header of that name (any case); empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

// How long a test waits for a mark before it gives up: long enough that only
// a hung test ever reaches it, however slow or busy the machine.
inline constexpr int HungMs = 60'000;
// A QTRY_* that fails has waited three times its time-out (it keeps watching
// to tell whether the condition came late) before it prints its comparison;
// that, and a clean-up that may wait once more, must end before QtTest's
// watchdog ends the test function with a bare "Timeout".
static_assert(4 * HungMs <= VANTREL_TEST_FUNCTION_TIMEOUT_MS,
              "a hung wait must end well before QtTest's watchdog");

// Runs everything already posted to run later, deferred deletions included:
// after a request has ended, what it left behind has run once this returns.
void settle();

class TestServer : public QObject {
    Q_OBJECT

  public:
    explicit TestServer(QObject* parent = nullptr);
    // HTTPS with this certificate and key (QSslServer).
    explicit TestServer(const QSslConfiguration& tls, QObject* parent = nullptr);
    ~TestServer() override;

    bool isListening() const;
    quint16 port() const;
    QString host() const; // "127.0.0.1:PORT"
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT" with TLS.
    QString base() const;
    QUrl url(const QByteArray& pathAndQuery) const;

    // Answer every request for `path` (the query does not count) like this.
    void route(const QByteArray& path, const Answer& answer);
    // Answer the next request, whatever its path, like this; queued answers
    // go first, in order.
    void enqueue(const Answer& answer);

    const QList<RecordedRequest>& requests() const { return requests_; }
    int connectionCount() const { return connectionCount_; }

  signals:
    void requestReceived(int index);
    // A connection ended, closed by either side; `index` counts from 0.
    void connectionClosed(int index);

  private:
    struct Connection {
        int index = 0;
        QByteArray input;
        bool answering = false;
    };

    void onNewConnection();
    void takeRequests(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Answer& answer);
    void sendBody(QTcpSocket* socket, const Answer& answer, QByteArray body);
    void endAnswer(QTcpSocket* socket, bool close);

    QTcpServer* server_;
    bool tls_ = false;
    QHash<QTcpSocket*, Connection> connections_;
    QHash<QByteArray, Answer> routes_;
    QList<Answer> queue_;
    QList<RecordedRequest> requests_;
    int connectionCount_ = 0;
};

} // namespace vantrel::test
