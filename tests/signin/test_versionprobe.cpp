/*
 * Tests UrlExists, the version probe, against a local TestServer. The tests check the request it
 * sends, how answer statuses and redirect chains map to an outcome, URLs with and without a
 * scheme, failures where no answer comes, a verdict reached before the body arrives, and that
 * deleting the context object silences the callback. The probe helper runs one probe and accepts a
 * result only if the callback fired exactly once and nothing is left parented to the context
 * afterwards.
 */
#include "service/config.h"
#include "signin/versionprobe.h"
#include "testserver.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTcpServer>
#include <QtTest>
#include <optional>

using namespace vantrel;
using namespace std::chrono_literals;
using vantrel::test::Answer;
using vantrel::test::HungMs;
using vantrel::test::TestServer;

// Registers both types with the meta-type system so they can serve as QTest data columns and be
// read back with QFETCH.
Q_DECLARE_METATYPE(vantrel::test::Answer)
Q_DECLARE_METATYPE(vantrel::ProbeResult::Outcome)

namespace {

// The request target that ProbeUrl is expected to produce for the server's host. It is compared
// against what the server records.
const QByteArray ProbePath = "/refresh/vantrel2.6.2.txt";

// Returns nullopt when no callback comes within HungMs, when a second callback arrives during
// settle(), or when an object started by the probe is still a child of the context. Otherwise it
// returns the single result.
std::optional<ProbeResult> probe(QNetworkAccessManager& manager, const QString& url,
                                 std::chrono::milliseconds timeout = DefaultProbeTimeout) {
    // Lives on the stack, so anything still bound to it is destroyed when the helper returns.
    QObject context;
    std::optional<ProbeResult> result;
    // Counts callbacks so a double answer is caught rather than overwritten.
    int calls = 0;
    UrlExists(
        &manager, url, &context,
        [&](const ProbeResult& r) {
            result = r;
            ++calls;
        },
        timeout);
    if (!QTest::qWaitFor([&] { return calls > 0; }, HungMs))
        return std::nullopt;
    // The probe is gone once it has answered: nothing is left to answer twice.
    vantrel::test::settle();
    if (!context.children().isEmpty())
        return std::nullopt;
    return calls == 1 ? result : std::nullopt;
}

// Picks a free port by listening on port 0. The listener closes when the function returns, so
// connecting to that port is refused.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestVersionProbe : public QObject {
    Q_OBJECT

  private slots:
    void probeOnTheWire();
    void answers_data();
    void answers();
    void schemePrefix_data();
    void schemePrefix();
    void noAnswer_data();
    void noAnswer();
    void decidesOnTheHeaders();
    void closedContextEndsTheProbe();
};

// One probe against a server that answers 200 and records the request. The test then checks the
// method, the target, the fixed User-Agent and Cache-Control headers, and that no cookie is sent.
void TestVersionProbe::probeOnTheWire() {
    TestServer server;
    server.route(ProbePath, Answer::text("2.6.2"));
    QNetworkAccessManager manager;
    // The service client's cookies are not the probe's.
    manager.cookieJar()->setCookiesFromUrl({QNetworkCookie("sid", "1")}, server.url(ProbePath));

    const auto result = probe(manager, ProbeUrl(server.host()));
    QVERIFY(result);
    QVERIFY(result->passed());
    QCOMPARE(result->status, 200);

    QCOMPARE(server.requests().size(), 1);
    const auto& request = server.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.target, ProbePath);
    QCOMPARE(request.header("User-Agent"), QByteArray("InetURL:/1.0"));
    QCOMPARE(request.header("Cache-Control"), QByteArray("no-cache"));
    QVERIFY(!request.hasHeader("Cookie"));
}

// Each row lists the answers the server gives in order, plus the expected outcome and final
// status. A 302 without a Location passes while a 301 without one fails, and a redirect that has a
// target is followed.
void TestVersionProbe::answers_data() {
    QTest::addColumn<QList<Answer>>("sequence");
    QTest::addColumn<ProbeResult::Outcome>("outcome");
    QTest::addColumn<int>("status");

    using O = ProbeResult::Outcome;
    QTest::newRow("200 with an empty body") << QList<Answer>{Answer::text("")} << O::Passed << 200;
    QTest::newRow("302 with nowhere to go")
        << QList<Answer>{Answer::text("", 302)} << O::Passed << 302;
    QTest::newRow("301 with nowhere to go")
        << QList<Answer>{Answer::text("", 301)} << O::FailedStatus << 301;
    QTest::newRow("304") << QList<Answer>{Answer::text("", 304)} << O::FailedStatus << 304;
    QTest::newRow("404") << QList<Answer>{Answer::text("gone", 404)} << O::FailedStatus << 404;
    QTest::newRow("500") << QList<Answer>{Answer::text("oops", 500)} << O::FailedStatus << 500;
    QTest::newRow("301 followed to 200")
        << QList<Answer>{Answer::redirect(301, "/moved.txt"), Answer::text("2.6.2")} << O::Passed
        << 200;
    QTest::newRow("302 followed to 404")
        << QList<Answer>{Answer::redirect(302, "/moved.txt"), Answer::text("", 404)}
        << O::FailedStatus << 404;

    // A loop ends on the last redirect answer: only its status counts.
    QList<Answer> loop301(30, Answer::redirect(301, ProbePath));
    QTest::newRow("301 loop") << loop301 << O::FailedStatus << 301;
    QList<Answer> loop302(30, Answer::redirect(302, ProbePath));
    QTest::newRow("302 loop") << loop302 << O::Passed << 302;
}

void TestVersionProbe::answers() {
    QFETCH(QList<Answer>, sequence);
    QFETCH(ProbeResult::Outcome, outcome);
    QFETCH(int, status);

    TestServer server;
    // Queued answers are served one per request, in order, so a redirect's follow-up request gets
    // the next entry.
    for (const Answer& answer : sequence)
        server.enqueue(answer);
    QNetworkAccessManager manager;

    const auto result = probe(manager, ProbeUrl(server.host()));
    QVERIFY(result);
    QCOMPARE(result->outcome, outcome);
    QCOMPARE(result->status, status);
    // Whenever the server answered with a status, the reason stays empty. Contrast noAnswer, where
    // it must be set.
    QCOMPARE(result->reason, QString());
    // The bound allows the first request plus ten followed redirects, so the 30-entry loops are
    // never fully consumed.
    QVERIFY(server.requests().size() <= 11);
    QCOMPARE(server.requests().first().target, ProbePath);
}

void TestVersionProbe::schemePrefix_data() {
    QTest::addColumn<QString>("prefix");
    QTest::newRow("none: http:// put in front") << QString();
    QTest::newRow("capitals: kept") << QStringLiteral("HTTP://");
    QTest::newRow("mixed case: kept") << QStringLiteral("hTtP://");
}

void TestVersionProbe::schemePrefix() {
    QFETCH(QString, prefix);
    TestServer server;
    server.route(ProbePath, Answer::text("2.6.2"));
    QNetworkAccessManager manager;

    // With an empty prefix the URL is bare host plus path. The 200 shows the probe put a scheme in
    // front. Upper- and mixed-case prefixes must work as given, with exactly one request.
    const auto result = probe(manager, prefix + server.host() + QString::fromLatin1(ProbePath));
    QVERIFY(result);
    QCOMPARE(result->status, 200);
    QCOMPARE(server.requests().size(), 1);
}

void TestVersionProbe::noAnswer_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<Answer>("answer");

    // A URL on a port nothing listens on.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/x.txt").arg(closedPort());
    Answer none;
    QTest::newRow("connection refused") << refused << none;
    // The .invalid top-level domain is reserved and never resolves.
    QTest::newRow("name does not resolve")
        << QStringLiteral("http://no-such-host.invalid/x.txt") << none;
    Answer hang;
    hang.hang = true;
    // An empty URL means the probe targets the server itself, which here never answers, so only
    // the 2000 ms time-out ends the probe.
    QTest::newRow("time-out") << QString() << hang;
    QTest::newRow("redirected to a closed port")
        << QString() << Answer::redirect(302, refused.toLatin1());
    Answer dropped;
    dropped.drop = true;
    QTest::newRow("closed before the status line") << QString() << dropped;
}

// Every case must end as NoAnswer, with status 0 and a non-empty reason.
void TestVersionProbe::noAnswer() {
    QFETCH(QString, url);
    QFETCH(Answer, answer);

    TestServer server;
    server.route(ProbePath, answer); // Qt tries a dropped GET twice
    QNetworkAccessManager manager;
    // The 2000 ms time-out keeps the hang case well inside the helper's HungMs wait.
    const auto result = probe(manager, url.isEmpty() ? ProbeUrl(server.host()) : url, 2000ms);
    QVERIFY(result);
    QCOMPARE(result->outcome, ProbeResult::Outcome::NoAnswer);
    QCOMPARE(result->status, 0);
    QVERIFY2(!result->reason.isEmpty(), "a reason for the user");
}

// The body is trickled out over longer than the probe's time-out and the helper's wait, both
// HungMs. A 200 result therefore proves the verdict came from the status and headers alone.
void TestVersionProbe::decidesOnTheHeaders() {
    TestServer server;
    Answer slow = Answer::text(QByteArray(500, 'x'));
    // Longer than any wait of the test: an answer can only come from the headers.
    slow.trickle = 1s;
    server.route(ProbePath, slow);
    QNetworkAccessManager manager;

    const auto result = probe(manager, ProbeUrl(server.host()), std::chrono::milliseconds(HungMs));
    QVERIFY(result);
    QCOMPARE(result->status, 200);
    QVERIFY(result->passed());
}

void TestVersionProbe::closedContextEndsTheProbe() {
    TestServer server;
    Answer hang;
    hang.hang = true;
    server.route(ProbePath, hang);
    QNetworkAccessManager manager;

    // Allocated on the heap so it can be deleted while the probe is still waiting.
    auto* context = new QObject;
    bool called = false;
    UrlExists(
        &manager, ProbeUrl(server.host()), context,
        [&called](const ProbeResult&) { called = true; }, 200ms);
    // Waits until the request reaches the server, so the probe is in flight when its context goes.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, HungMs);
    delete context;
    // A second probe, started later with a longer time-out, tells when the
    // first one's time-out is past: by then nothing may have fired.
    QObject later;
    std::optional<ProbeResult> second;
    // Started after the first probe with a 600 ms time-out against the first one's 200 ms. By the
    // time this one reports NoAnswer, the first one's time-out has passed.
    UrlExists(
        &manager, ProbeUrl(server.host()), &later,
        [&second](const ProbeResult& result) { second = result; }, 600ms);
    QTRY_VERIFY_WITH_TIMEOUT(second.has_value(), HungMs);
    QCOMPARE(second->outcome, ProbeResult::Outcome::NoAnswer);
    QVERIFY(!called);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestVersionProbe)
#include "test_versionprobe.moc"
