/*
 * Exercises HttpClient against an in-process TestServer: the exact GET it puts on the wire for a
 * login address, cookies kept across connections, the host settings and address builders, TLS
 * trust with an extra CA file, and how each kind of failure maps to an HttpError and its text.
 * Most requests go through fetch, which starts one get and runs the event loop until that
 * request's callback fires or the wait runs out. The later tests pin lifetime rules: destroying
 * the client, deleting it from its own callback, or destroying the context object ends a request
 * without a callback. The last test checks when a body's memory is reused for the next answer.
 */
#include "base/codepage.h"
#include "service/config.h"
#include "service/httpclient.h"
#include "service/tls.h"
#include "testcertificates.h"
#include "testserver.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>
#include <memory>
#include <optional>

using namespace vantrel;
using namespace std::chrono_literals;
using vantrel::test::Answer;
using vantrel::test::HungMs;
using vantrel::test::settle;
using vantrel::test::TestCertificates;
using vantrel::test::TestServer;

// Registering Answer and HttpError as metatypes lets them serve as QTest data columns and be read
// back with QFETCH.
Q_DECLARE_METATYPE(vantrel::test::Answer)
Q_DECLARE_METATYPE(vantrel::HttpError)

namespace {

// Runs one GET and waits for its single result.
HttpResult fetch(HttpClient& client, const QUrl& url, int waitMs = HungMs) {
    // The request's context lives only for this call, so once fetch returns the callback can no
    // longer write into the local optional below.
    QObject context;
    std::optional<HttpResult> answer;
    // The callback only stores the result; the checks happen after the wait, once it is known
    // which request answered.
    const quint64 id = client.get(url, &context, [&answer](const HttpResult& r) { answer = r; });
    // qWaitFor keeps processing events until the predicate holds or waitMs passes; on time-out the
    // result carries status -1 and a non-empty errorText, so a test comparing errorText fails
    // instead of hanging.
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, waitMs))
        return {id, -1, {}, HttpError::None, QStringLiteral("no result")};
    HttpResult result = *answer;
    // A result whose id differs from the one get returned belongs to another request; marking
    // errorText makes any errorText comparison fail.
    if (result.id != id)
        result.errorText = QStringLiteral("result of another request");
    return result;
}

// Port 0 lets the system choose a free port; the listener closes when probe leaves scope, so the
// returned port normally has nobody listening and a connection to it is refused.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// QtTest runs each X_data slot first to build a table of rows, then runs X once per row, reading
// the columns with QFETCH.
class TestHttpClient : public QObject {
    Q_OBJECT

  private slots:
    void loginRequestOnTheWire_data();
    void loginRequestOnTheWire();
    void cookiesLastForTheClientsLife();
    void configuration();
    void hostSchemes_data();
    void hostSchemes();
    void tls_data();
    void tls();
    void caFileAddsToTheSystemCas();
    void failures_data();
    void failures();
    void timersFollowTheAnswer();
    void destroyedMidRequest_data();
    void destroyedMidRequest();
    void receiverMayDestroyTheClient();
    void contextEndsItsRequest();
    void bodyMemoryReused_data();
    void bodyMemoryReused();
};

// Each row pairs a login and password with the exact query the server must receive: reserved
// characters are percent-encoded so a value cannot end its parameter early, e.g. "a&pass=x"
// becomes "a%26pass%3Dx" and stays one login value.
void TestHttpClient::loginRequestOnTheWire_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("query");

    QTest::newRow("plain") << "demo"
                           << "demo" << QByteArray("login=demo&pass=demo");
    QTest::newRow("empty") << ""
                           << "" << QByteArray("login=&pass=");
    QTest::newRow("ampersand and hash") << "a&pass=x"
                                        << "p#q" << QByteArray("login=a%26pass%3Dx&pass=p%23q");
    QTest::newRow("plus, per cent, blank")
        << "a+b"
        << "100% sure" << QByteArray("login=a%2Bb&pass=100%25%20sure");
    // Each of these characters becomes one Windows-1251 byte and then one %XX escape: four
    // characters give four escapes, six give six.
    QTest::newRow("Cyrillic in Windows-1251")
        << QStringLiteral("Иван") << QStringLiteral("пароль")
        << QByteArray("login=%C8%E2%E0%ED&pass=%EF%E0%F0%EE%EB%FC");
    QTest::newRow("unreserved marks stay") << "a-b_c.d~e"
                                           << "x" << QByteArray("login=a-b_c.d~e&pass=x");
}

void TestHttpClient::loginRequestOnTheWire() {
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QByteArray, query);

    TestServer server;
    QVERIFY(server.isListening());
    server.route("/login/vantrel.php", Answer::text("<match><id>1</id></match>"));
    HttpClient client;
    // The spy records every progress emission; the checks below read its arguments 1 and 2.
    QSignalSpy progress(&client, &HttpClient::progress);

    const HttpResult result =
        fetch(client, LoginUrl(server.host(), toCp1251(login), toCp1251(password)));
    QCOMPARE(result.errorText, QString());
    QCOMPARE(result.error, HttpError::None);
    QCOMPARE(result.status, 200);
    QCOMPARE(result.body, QByteArray("<match><id>1</id></match>"));
    QVERIFY(!progress.isEmpty());
    // The last progress emission must report the whole body, both as received and as the total.
    QCOMPARE(progress.last().at(1).toLongLong(), result.body.size());
    QCOMPARE(progress.last().at(2).toLongLong(), result.body.size());

    // Exactly one request arrives: nothing is retried or sent ahead of the GET.
    QCOMPARE(server.requests().size(), 1);
    const auto& request = server.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.version, QByteArray("HTTP/1.1"));
    QCOMPARE(request.path(), QByteArray("/login/vantrel.php"));
    QCOMPARE(request.query(), query);
    QCOMPARE(request.header("Accept"), QByteArray("text/html, */*"));
    QCOMPARE(request.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    QCOMPARE(request.header("Content-Type"), QByteArray("text/html"));
    QCOMPARE(request.header("Host"), server.host().toLatin1());
    // A GET without a body carries no Content-Length, and a new client has no cookie to send.
    QVERIFY(!request.hasHeader("Content-Length"));
    QVERIFY(request.body.isEmpty());
    QVERIFY(!request.hasHeader("Cookie"));

    // What the service decodes is what was typed, byte for byte.
    const QList<QByteArray> pairs = request.query().split('&');
    // Because every '&' inside the values was escaped, splitting at '&' gives exactly the two
    // parameters.
    QCOMPARE(pairs.size(), 2);
    // sizeof on a string literal counts its terminating NUL, so sizeof("login=") - 1 is 6, the
    // length of the name and '='; mid(6) leaves only the encoded value, which must decode back to
    // the Windows-1251 bytes that were typed.
    QCOMPARE(QByteArray::fromPercentEncoding(pairs[0].mid(qsizetype(sizeof("login=") - 1))),
             toCp1251(login));
    QCOMPARE(QByteArray::fromPercentEncoding(pairs[1].mid(qsizetype(sizeof("pass=") - 1))),
             toCp1251(password));
}

// The four queued answers are served in order, one per request: the first sets sid, the second
// sets lang for Path=/login, the third closes the connection, and the fourth comes over a new one.
void TestHttpClient::cookiesLastForTheClientsLife() {
    TestServer server;
    server.enqueue(Answer::text("ok").cookie("sid=abc123; Path=/"));
    server.enqueue(Answer::text("ok").cookie("lang=ru; Path=/login"));
    Answer closing = Answer::text("ok");
    // Closing after the third answer forces the fourth request onto a new connection, showing the
    // cookies live in the client, not in the connection.
    closing.closeConnection = true;
    server.enqueue(closing);
    server.enqueue(Answer::text("ok"));
    HttpClient client;
    const QUrl url = LoginUrl(server.host(), "demo", "demo");

    for (int i = 0; i < 3; ++i)
        QCOMPARE(fetch(client, url).error, HttpError::None);
    // A fresh connection still carries what the jar holds.
    QCOMPARE(fetch(client, url).error, HttpError::None);

    const auto& requests = server.requests();
    QCOMPARE(requests.size(), 4);
    // The first request goes out before any cookie was set.
    QVERIFY(!requests[0].hasHeader("Cookie"));
    QCOMPARE(requests[1].header("Cookie"), QByteArray("sid=abc123"));
    // The more specific path first.
    QCOMPARE(requests[2].header("Cookie"), QByteArray("lang=ru; sid=abc123"));
    QCOMPARE(requests[3].header("Cookie"), QByteArray("lang=ru; sid=abc123"));
    // A higher connection number at the server means the fourth request did not reuse the third's
    // connection.
    QVERIFY(requests[3].connection > requests[2].connection);
}

// With neither variable set, the hosts fall back to the compiled-in defaults; when set, each value
// is used exactly as given, port included.
void TestHttpClient::configuration() {
    qunsetenv("VANTREL_SERVICE_HOST");
    qunsetenv("VANTREL_SITE_HOST");
    QCOMPARE(ServiceHost(), QStringLiteral(VANTREL_DEFAULT_SERVICE_HOST));
    QCOMPARE(SiteHost(), QStringLiteral(VANTREL_DEFAULT_SITE_HOST));

    qputenv("VANTREL_SERVICE_HOST", "127.0.0.1:8089");
    qputenv("VANTREL_SITE_HOST", "site.test:81");
    QCOMPARE(ServiceHost(), QStringLiteral("127.0.0.1:8089"));
    QCOMPARE(SiteHost(), QStringLiteral("site.test:81"));
    // Unset again so that later tests and rows see the defaults.
    qunsetenv("VANTREL_SERVICE_HOST");
    qunsetenv("VANTREL_SITE_HOST");

    // ProbeUrl returns a string, while UpdatePageUrl and SiteUrl return QUrl objects, hence the
    // toString calls on those two.
    QCOMPARE(ProbeUrl(QStringLiteral("odds.test:8089")),
             QStringLiteral("http://odds.test:8089/refresh/vantrel2.6.2.txt"));
    QCOMPARE(UpdatePageUrl(QStringLiteral("site.test")).toString(QUrl::FullyEncoded),
             QStringLiteral(
                 "http://site.test/index.php?option=com_content&view=article&id=170&Itemid=34"));
    QCOMPARE(SiteUrl(QStringLiteral("site.test")).toString(), QStringLiteral("http://site.test"));

    // A host that makes no URL fails the request, later, like any other failure.
    HttpClient client;
    const QUrl bad = LoginUrl(QStringLiteral("bad host"), "demo", "demo");
    QVERIFY(!bad.isValid());
    const HttpResult result = fetch(client, bad);
    // The invalid address surfaces as NoConnection with a text, the same way a refused connection
    // does.
    QCOMPARE(result.error, HttpError::NoConnection);
    QVERIFY(!result.errorText.isEmpty());
}

// A scheme prefix is matched without regard to case and comes out in lower case; a host without
// one means plain HTTP.
void TestHttpClient::hostSchemes_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("base"); // what every address on that host starts with
    QTest::newRow("bare host keeps plain HTTP") << "odds.test:8089"
                                                << "http://odds.test:8089";
    QTest::newRow("http:// is the same") << "http://odds.test:8089"
                                         << "http://odds.test:8089";
    QTest::newRow("HTTP:// in capitals") << "HTTP://odds.test"
                                         << "http://odds.test";
    QTest::newRow("https:// asks for TLS") << "https://odds.test:8443"
                                           << "https://odds.test:8443";
    QTest::newRow("HTTPS:// in capitals") << "HTTPS://odds.test"
                                          << "https://odds.test";
}

// Every address on a host, service or site, takes the host's scheme.
void TestHttpClient::hostSchemes() {
    QFETCH(QString, host);
    QFETCH(QString, base);
    // The escapes are the same whatever the scheme: '&' becomes %26 and the blank %20.
    QCOMPARE(LoginUrl(host, "a&b", "c d").toString(QUrl::FullyEncoded),
             base + QStringLiteral("/login/vantrel.php?login=a%26b&pass=c%20d"));
    QCOMPARE(ProbeUrl(host), base + QStringLiteral("/refresh/vantrel2.6.2.txt"));
    QCOMPARE(UpdatePageUrl(host).toString(QUrl::FullyEncoded),
             base + QStringLiteral("/index.php?option=com_content&view=article&id=170&Itemid=34"));
    QCOMPARE(SiteUrl(host).toString(), base);
}

// addRefusedRows adds the rows whose certificate must be refused, each with a piece of Qt's error
// text; the row added here has an empty text, meaning the request must succeed.
void TestHttpClient::tls_data() {
    TestCertificates::addRefusedRows();
    QTest::newRow("trusted through VANTREL_CA_FILE") << TestCertificates::Trusted << QString();
}

// An https:// request: the body of a trusted service, or a certificate error
// that ends it before a byte of the request is sent.
void TestHttpClient::tls() {
    QFETCH(TestCertificates::Kind, kind);
    QFETCH(QString, qtText);
    // Without a TLS backend every row would fail at the connection, so the test stops here with
    // the reason instead.
    QVERIFY2(QSslSocket::supportsSsl(), "no TLS backend: Qt's tls plugins are missing");
    const TestCertificates certificates;
    QVERIFY2(certificates.error().isEmpty(), qPrintable(certificates.error()));
    // The variable is set only around TrustCaFileFromEnvironment and removed at once, so no later
    // test inherits it; the trust installed by the call remains.
    qputenv("VANTREL_CA_FILE", certificates.caFile().toLocal8Bit());
    const Result<void> trusted = TrustCaFileFromEnvironment();
    qunsetenv("VANTREL_CA_FILE");
    QVERIFY2(trusted.ok(), qPrintable(trusted.error()));
    TestServer server(certificates.serverConfiguration(kind));
    server.route("/login/vantrel.php", Answer::text("<match>1</match>"));
    HttpClient client;

    const HttpResult result = fetch(client, LoginUrl(server.base(), "demo", "demo"));
    // An empty qtText marks the trusted row: the body arrives and the server counts one request.
    if (qtText.isEmpty()) {
        QCOMPARE(result.errorText, QString());
        QCOMPARE(result.body, QByteArray("<match>1</match>"));
        QCOMPARE(server.requests().size(), 1);
        return;
    }
    // For refused certificates the text is the client's fixed prefix followed by Qt's own wording,
    // the body is empty, and the server sees no request because the handshake failed before any
    // HTTP was sent.
    QCOMPARE(result.error, HttpError::Untrusted);
    QVERIFY2(result.errorText.startsWith(
                 QLatin1String("The odds service's certificate is not trusted: ")),
             qPrintable(result.errorText));
    QVERIFY2(result.errorText.contains(qtText), qPrintable(result.errorText));
    QCOMPARE(result.body, QByteArray());
    QCOMPARE(server.requests().size(), 0);
}

// The CAs of VANTREL_CA_FILE are trusted beside the system's, never instead
// of them: a service with a public certificate stays reachable.
void TestHttpClient::caFileAddsToTheSystemCas() {
    const TestCertificates certificates;
    QVERIFY2(certificates.error().isEmpty(), qPrintable(certificates.error()));
    // The system's CAs are read before the file's CA is added, to compare against afterwards.
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    // A root of the system's store that is valid today.
    const auto root = std::find_if(system.cbegin(), system.cend(), [](const QSslCertificate& ca) {
        return ca.isSelfSigned() && ca.effectiveDate() < QDateTime::currentDateTimeUtc() &&
               ca.expiryDate() > QDateTime::currentDateTimeUtc();
    });
    QVERIFY2(root != system.cend(), "the system's CA store holds no valid root");
    const QList<QSslCertificate> fromFile =
        QSslCertificate::fromPath(certificates.caFile(), QSsl::Pem);
    // The test CA file holds exactly one certificate, which makes the expected count below
    // system.size() + 1.
    QCOMPARE(fromFile.size(), 1);

    qputenv("VANTREL_CA_FILE", certificates.caFile().toLocal8Bit());
    // The guard unsets the variable even when a failing QVERIFY returns early from the loop.
    const auto unset = qScopeGuard([] { qunsetenv("VANTREL_CA_FILE"); });
    // Trusting the file a second time, as a second sign-in would, must not add its CA again.
    for (int signIn = 1; signIn <= 2; ++signIn) {
        const Result<void> trusted = TrustCaFileFromEnvironment();
        QVERIFY2(trusted.ok(), qPrintable(trusted.error()));
        const QList<QSslCertificate> cas =
            QSslConfiguration::defaultConfiguration().caCertificates();
        // Every system CA, the file's once, and nothing twice after a second sign-in.
        QCOMPARE(cas.size(), system.size() + 1);
        QCOMPARE(cas.count(fromFile.constFirst()), 1);
        for (const QSslCertificate& ca : system)
            QVERIFY2(cas.contains(ca), qPrintable(ca.subjectDisplayName()));
        // Verification, which uses the default CAs, still takes the system's root.
        const QList<QSslError> errors = QSslCertificate::verify({*root});
        QVERIFY2(errors.isEmpty(), qPrintable(UntrustedCertificateText(errors)));
    }
}

// Each row sets the client's three time limits and body cap, and names the HttpError, status, body
// and text the one GET must end with.
void TestHttpClient::failures_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("headerMs");
    QTest::addColumn<int>("inactivityMs");
    QTest::addColumn<int>("overallMs");
    QTest::addColumn<qint64>("maxBody");
    QTest::addColumn<HttpError>("error");
    QTest::addColumn<int>("status");        // -1: whatever had come when a time-out ended it
    QTest::addColumn<QByteArray>("body");   // "*": the part of the answer's body that had come
    QTest::addColumn<QString>("errorText"); // empty: any text (Qt's own wording)

    // 1000 bytes of 'x', whose first 400 stand for a body that broke off.
    const QByteArray body(1000, 'x');
    const int header = 30'000;
    const int inactivity = 30'000;
    const int overall = 120'000;
    // A limit of HungMs never fires before fetch itself stops waiting, so it switches that timer
    // off in effect.
    const int never = HungMs; // only ends a hung test
    const qint64 cap = HttpClient::DefaultMaxBodySize;

    // An error status keeps the body that came with it.
    QTest::newRow("500 keeps its body")
        << Answer::text("oops", 500) << header << inactivity << overall << cap
        << HttpError::ErrorStatus << 500 << QByteArray("oops")
        << QStringLiteral("The odds service answered with status 500 Internal Server Error.");
    // The redirect is reported as an error status with an empty body; the loop in failures()
    // checks that no request went to /elsewhere.
    QTest::newRow("302 is not followed")
        << Answer::redirect(302, "/elsewhere") << header << inactivity << overall << cap
        << HttpError::ErrorStatus << 302 << QByteArray()
        << QStringLiteral("The odds service answered with status 302 Found.");

    Answer cut = Answer::text(body);
    // The server closes the connection after 400 body bytes, so the client gets 200, the first 400
    // bytes, and CutOff.
    cut.closeAfter = 400;
    QTest::newRow("closed mid-body") << cut << header << inactivity << overall << cap
                                     << HttpError::CutOff << 200 << body.left(400) << QString();

    Answer lying = Answer::text(body.left(400));
    // The header announces 1000 bytes but only 400 are sent before the connection closes.
    lying.contentLength = 1000;
    lying.closeConnection = true;
    QTest::newRow("closed short of Content-Length")
        << lying << header << inactivity << overall << cap << HttpError::CutOff << 200
        << body.left(400) << QString();

    // Qt ends a chunked body at its closing chunk, without an error, whatever
    // Content-Length came along: the one way a plain body short of its
    // announced length reaches the client as a success.
    Answer chunkedShort = Answer::text(body.left(400));
    // Here the client itself compares what arrived with Content-Length: 400 of the announced 1000
    // gives CutOff and the text naming both numbers.
    chunkedShort.chunked = true;
    chunkedShort.contentLength = 1000;
    QTest::newRow("chunked, short of its Content-Length")
        << chunkedShort << header << inactivity << overall << cap << HttpError::CutOff << 200
        << body.left(400)
        << QStringLiteral("The answer of the odds service broke off after 400 of 1000 bytes.");
    Answer chunkedWhole = Answer::text(body);
    // Chunked and as long as its Content-Length: 1000 of 1000 is a success.
    chunkedWhole.chunked = true;
    chunkedWhole.contentLength = 1000;
    QTest::newRow("chunked, as long as its Content-Length")
        << chunkedWhole << header << inactivity << overall << cap << HttpError::None << 200 << body
        << QString();

    // The client asks for no content coding, so a coded body is not its to
    // decode: it comes as it is, and counts against Content-Length as it is.
    const Answer gzip = Answer::compressed("<match><id>1</id></match>", "gzip");
    QTest::newRow("a gzip body comes as it is") << gzip << header << inactivity << overall << cap
                                                << HttpError::None << 200 << gzip.body << QString();
    Answer gzipShort = gzip;
    // Announcing 1000 bytes and closing after the shorter coded body: the raw length is what falls
    // short, so CutOff.
    gzipShort.contentLength = 1000;
    gzipShort.closeConnection = true;
    QTest::newRow("a gzip body closed short of Content-Length")
        << gzipShort << header << inactivity << overall << cap << HttpError::CutOff << 200
        << gzip.body << QString();

    Answer unannounced = Answer::text(body);
    // Without Content-Length the closing of the connection ends the body, and that is a success.
    unannounced.contentLength = Answer::NoLength;
    QTest::newRow("no Content-Length, close ends the body")
        << unannounced << header << inactivity << overall << cap << HttpError::None << 200 << body
        << QString();

    // Qt shows nothing of an answer before its whole header is in, so this
    // cannot say that nothing came.
    Answer hang;
    // The server never answers; the 300 ms header limit fires, status stays 0, and 300 ms is told
    // as 0.3 seconds.
    hang.hang = true;
    QTest::newRow("no answer: header time-out")
        << hang << 300 << never << never << cap << HttpError::Timeout << 0 << QByteArray()
        << QStringLiteral(
               "The odds service did not complete the header of its answer within 0.3 seconds.");

    // 400 of the 1000 bytes it announces, then the connection stays open.
    Answer stalled = Answer::text(body.left(400));
    stalled.contentLength = 1000;
    // 400 of the announced 1000 bytes arrive, then nothing: after 1000 ms with no byte the
    // inactivity limit fires, told as "1 second". The body is only checked to be a prefix of what
    // was sent.
    QTest::newRow("body stands still: inactivity time-out")
        << stalled << never << 1000 << never << cap << HttpError::Timeout << 200 << QByteArray("*")
        << QStringLiteral("The odds service sent nothing for 1 second.");
    // The same stall ended by the overall limit of 1000 ms; -1 skips the status check.
    QTest::newRow("body stands still: overall limit")
        << stalled << never << never << 1000 << cap << HttpError::Timeout << -1 << QByteArray("*")
        << QStringLiteral("The answer of the odds service took longer than 1 second.");

    // The announced 1000 bytes already exceed the cap of 999, so the request ends as TooLarge with
    // no body kept.
    QTest::newRow("announced length over the cap")
        << Answer::text(body) << header << inactivity << overall << qint64(999)
        << HttpError::TooLarge << 200 << QByteArray() << QString();
    // Without an announced length the cap is met while reading; the body that had come is still
    // dropped.
    QTest::newRow("unannounced body over the cap")
        << unannounced << header << inactivity << overall << qint64(999) << HttpError::TooLarge
        << 200 << QByteArray() << QString();
    // A body with no length that goes on and on: given up once it passes the
    // cap, not when (if ever) it ends; only a hung test meets the overall limit.
    Answer endless = Answer::text(QByteArray(1'000'000, 'x'));
    endless.contentLength = Answer::NoLength;
    // The server sends one byte per trickle interval, so a million bytes would take about 17
    // minutes, while the cap of 1000 is passed after about one second; only giving up at the cap
    // ends the request in time.
    endless.trickle = std::chrono::milliseconds(1);
    QTest::newRow("unannounced body given up as it passes the cap")
        << endless << header << never << never << qint64(1000) << HttpError::TooLarge << 200
        << QByteArray()
        << QStringLiteral("The answer of the odds service is larger than 1000 bytes.");
    // 1000 bytes with a cap of 1000 is not over the cap: the cap is inclusive.
    QTest::newRow("body exactly at the cap")
        << Answer::text(body) << header << inactivity << overall << qint64(1000) << HttpError::None
        << 200 << body << QString();
}

void TestHttpClient::failures() {
    QFETCH(Answer, answer);
    QFETCH(int, headerMs);
    QFETCH(int, inactivityMs);
    QFETCH(int, overallMs);
    QFETCH(qint64, maxBody);
    QFETCH(HttpError, error);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, errorText);

    TestServer server;
    server.route("/login/vantrel.php", answer);
    HttpClient client;
    // Each limit and the cap come from the row; HungMs values keep a limit out of the way.
    client.setHeaderTimeout(std::chrono::milliseconds(headerMs));
    client.setInactivityTimeout(std::chrono::milliseconds(inactivityMs));
    client.setOverallLimit(std::chrono::milliseconds(overallMs));
    client.setMaxBodySize(maxBody);

    const HttpResult result = fetch(client, LoginUrl(server.host(), "demo", "demo"));
    QCOMPARE(result.error, error);
    // A status of -1 in the row skips the check because the status depends on how far the answer
    // had got.
    if (status >= 0)
        QCOMPARE(result.status, status);
    // errorText is empty exactly when the request succeeded.
    QCOMPARE(result.errorText.isEmpty(), error == HttpError::None);
    if (!errorText.isEmpty())
        QCOMPARE(result.errorText, errorText);
    // "*" in the row means only that what arrived is a prefix of what the server sent.
    if (body == "*")
        QVERIFY(answer.body.startsWith(result.body));
    else
        QCOMPARE(result.body, body);
    // Nothing followed a redirect. (Qt may send a GET twice when the
    // connection closes, so the count can be two.)
    for (const auto& request : server.requests())
        QCOMPARE(request.path(), QByteArray("/login/vantrel.php"));
}

void TestHttpClient::timersFollowTheAnswer() {
    TestServer server;
    Answer slow = Answer::text("0123456789AB");
    // Twelve bytes at 250 ms apart take 3 s in all, longer than either 2 s limit below, yet no gap
    // between bytes comes near 2 s.
    slow.trickle = 250ms; // 3 s in all, never more than 250 ms without a byte
    server.route("/login/vantrel.php", slow);
    HttpClient client;
    // Both shorter than the whole answer: the header time-out ends with the
    // header, and every byte of the body starts the inactivity time anew.
    client.setHeaderTimeout(2s);
    // Both limits passing here shows the header limit stops counting once the header is in and the
    // inactivity limit restarts with each byte.
    client.setInactivityTimeout(2s);

    const HttpResult result = fetch(client, LoginUrl(server.host(), "demo", "demo"));
    QCOMPARE(result.errorText, QString());
    QCOMPARE(result.body, QByteArray("0123456789AB"));

    // And nothing at all is not something.
    const HttpResult refused =
        fetch(client, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort())));
    // A refused connection is NoConnection with status 0, unlike a time-out, where something may
    // have arrived.
    QCOMPARE(refused.error, HttpError::NoConnection);
    QCOMPARE(refused.status, 0);
    QVERIFY(!refused.errorText.isEmpty());
}

// The client either creates its own QNetworkAccessManager or uses one it is given and does not
// own.
void TestHttpClient::destroyedMidRequest_data() {
    QTest::addColumn<bool>("ownManager");
    QTest::newRow("own manager") << true;
    QTest::newRow("manager handed in") << false;
}

void TestHttpClient::destroyedMidRequest() {
    QFETCH(bool, ownManager);

    TestServer server;
    Answer hang;
    hang.hang = true;
    // The first request hangs so the client can be destroyed while it is in flight; later requests
    // to the login path get "later".
    server.enqueue(hang);
    server.route("/login/vantrel.php", Answer::text("later"));
    // Declared before the client, so it outlives the client in both rows.
    QNetworkAccessManager manager;
    auto client =
        ownManager ? std::make_unique<HttpClient>() : std::make_unique<HttpClient>(&manager);
    bool reported = false;
    client->get(LoginUrl(server.host(), "demo", "demo"), this,
                [&reported](const HttpResult&) { reported = true; });
    // Waiting until the server has seen the request makes the destruction below happen
    // mid-request.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, HungMs);
    QVERIFY(client->isBusy());
    QSignalSpy closed(&server, &TestServer::connectionClosed);
    client.reset();
    // The request ended with the client: its connection goes, and what the
    // client left to run later runs without reporting.
    QVERIFY(closed.wait(HungMs));
    // settle lets any events the client left queued run; none of them may call the callback.
    settle();
    QVERIFY(!reported);

    // The manager that stays is still good for the next client.
    HttpClient next(&manager);
    const HttpResult result = fetch(next, LoginUrl(server.host(), "demo", "demo"));
    QCOMPARE(result.body, QByteArray("later"));
}

void TestHttpClient::receiverMayDestroyTheClient() {
    TestServer server;
    server.route("/login/vantrel.php", Answer::text("ok"));
    // Allocated with new because the callback deletes it.
    auto* client = new HttpClient;
    // QPointer becomes null when the object it watches is deleted, which tells the test the
    // callback ran.
    QPointer<HttpClient> watch(client);
    client->get(LoginUrl(server.host(), "demo", "demo"), this,
                [client](const HttpResult&) { delete client; });
    QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), HungMs);
    settle(); // what the client left behind runs without it
}

void TestHttpClient::contextEndsItsRequest() {
    TestServer server;
    Answer hang;
    hang.hang = true;
    server.enqueue(hang);
    server.route("/login/vantrel.php", Answer::text("later"));
    HttpClient client;
    // On the heap so it can be destroyed while its request is still hanging.
    auto context = std::make_unique<QObject>();
    bool reported = false;
    client.get(LoginUrl(server.host(), "demo", "demo"), context.get(),
               [&reported](const HttpResult&) { reported = true; });
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, HungMs);
    QSignalSpy closed(&server, &TestServer::connectionClosed);
    context.reset();
    // Nobody is left to answer: the request ends and its connection goes.
    QVERIFY(closed.wait(HungMs));
    // With its context gone the request is ended, not merely unreported: the client is idle again.
    QVERIFY(!client.isBusy());
    settle();
    QVERIFY(!reported);

    // The client goes on serving other requests.
    const HttpResult result = fetch(client, LoginUrl(server.host(), "demo", "demo"));
    QCOMPARE(result.body, QByteArray("later"));
}

// first is always 64 KiB; reused says whether the second body must occupy the first body's memory.
void TestHttpClient::bodyMemoryReused_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("firstHeld");
    QTest::addColumn<bool>("reused");
    const QByteArray large(64 * 1024, 'a');
    QTest::newRow("same length") << large << QByteArray(large.size(), 'b') << false << true;
    // 100 bytes shorter than the first still fits the old memory and is reused.
    QTest::newRow("shorter") << large << QByteArray(large.size() - 100, 'b') << false << true;
    // One byte longer no longer fits, so new memory is used.
    QTest::newRow("longer") << large << QByteArray(large.size() + 1, 'b') << false << false;
    // 100 bytes against 64 KiB is not reused, so a small answer does not keep a large buffer.
    QTest::newRow("much shorter") << large << QByteArray(100, 'b') << false << false;
    // Memory someone still reads is never written over.
    QTest::newRow("first still held") << large << QByteArray(large.size(), 'b') << true << false;
}

void TestHttpClient::bodyMemoryReused() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, firstHeld);
    QFETCH(bool, reused);
    TestServer server;
    server.route("/first", Answer::text(first));
    server.route("/second", Answer::text(second));
    HttpClient client;
    // Reuse is switched on; the client does not reuse body memory unless this is set.
    client.setReusesBodyMemory(true);

    // Held in an optional so the row can drop the first result before the second request, or keep
    // it.
    std::optional<HttpResult> held = fetch(client, server.url("/first"));
    QCOMPARE(held->body, first);
    // The first body's address is recorded to see whether the second body lands in the same
    // memory.
    const char* const firstMemory = held->body.constData();
    if (!firstHeld)
        held.reset();
    const HttpResult next = fetch(client, server.url("/second"));
    QCOMPARE(next.error, HttpError::None);
    QCOMPARE(next.body, second);
    // Equal addresses mean the memory was reused; the row's reused value says whether that must
    // happen.
    QCOMPARE(next.body.constData() == firstMemory, reused);
    if (firstHeld)
        QCOMPARE(held->body, first);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, which is all the networking needs.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "test_httpclient.moc"
