/*
 * Tests the demo's generated feed, its drifting market, its HTTP service and the built executable.
 * GenerateFeed must give the same bytes for the same options, and DriftingMarket yields a feed, is
 * stepped, and then yields the next one, so a test reads a feed before each step. The service
 * tests start DemoService on a free port and reach it through HttpClient or UrlExists. The helpers
 * fetch and probe turn those callback calls into blocking ones, waiting at most HungMs. The
 * executable tests launch the program with QProcess, read the port from its first output line and
 * then talk to it over HTTP or TLS.
 */
#include "base/codepage.h"
#include "board/flagtable.h"
#include "demo/demoservice.h"
#include "demo/feedgenerator.h"
#include "feed/dropfilter.h"
#include "feed/feedreader.h"
#include "service/config.h"
#include "service/httpclient.h"
#include "service/tls.h"
#include "signin/versionprobe.h"
#include "testcertificates.h"
#include "testserver.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <optional>

using namespace vantrel;
using vantrel::test::HungMs;

namespace {

// The callback only stores the result; qWaitFor keeps the event loop turning until it arrives. If
// it does not arrive in time, a result marked Timeout is returned in its place, so callers can
// compare errors without a special case.
HttpResult fetch(HttpClient& client, const QUrl& url) {
    QObject context;
    std::optional<HttpResult> answer;
    client.get(url, &context, [&answer](const HttpResult& r) { answer = r; });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, HungMs))
        return {0, -1, {}, HttpError::Timeout, QStringLiteral("no result")};
    return *answer;
}

// Returns nullopt when no answer comes within HungMs, so callers can QVERIFY the optional before
// reading it.
std::optional<ProbeResult> probe(QNetworkAccessManager* manager, const QString& url) {
    QObject context;
    std::optional<ProbeResult> result;
    UrlExists(manager, url, &context, [&result](const ProbeResult& r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, HungMs))
        return std::nullopt;
    return result;
}

// The session is the cookie named "vsession" that the client's jar would send to this URL; an
// empty result means the server set none.
QByteArray sessionCookie(const HttpClient& client, const QUrl& url) {
    for (const QNetworkCookie& cookie : client.cookieJar()->cookiesForUrl(url))
        if (cookie.name() == "vsession")
            return cookie.value();
    return {};
}

// The anchored pattern must match the whole text, not a part of it, so "12.03.20245" fails the
// date check.
bool matches(const char* pattern, QByteArrayView text) {
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(pattern)))
        .match(QString::fromLatin1(text))
        .hasMatch();
}

// Odds become whole hundredths, so "1.85" gives 185 and comparisons are not upset by the double's
// rounding error.
int hundredths(QByteArrayView odds) {
    return qRound(odds.toDouble() * 100);
}

// The shape of one generated record: dates, times, two different teams, a
// score or "-:-", odds with two decimals, each percentage the whole-per-cent
// change of its own pair.
void checkWellFormed(const MatchRecordView& r) {
    // A QVERIFY here only returns from this helper, so callers check QTest::currentTestFailed
    // afterwards.
    QVERIFY2(matches("\\d{2}\\.\\d{2}\\.\\d{4}", r.date), r.date.data());
    QVERIFY2(matches("([01]\\d|2[0-3]):[0-5]\\d", r.time), r.time.data());
    QVERIFY(!r.home.isEmpty() && !r.away.isEmpty() && r.home != r.away);
    QVERIFY(matches("(\\d+:\\d+)|(-:-)", r.score));
    const QByteArrayView odds[6] = {r.k1o, r.kxo, r.k2o, r.k1n, r.kxn, r.k2n};
    for (const QByteArrayView value : odds)
        QVERIFY2(matches("\\d+\\.\\d\\d", value) && value.toDouble() > 1.0, value.data());
    const QByteArrayView pairs[3][3] = {
        {r.k1o, r.k1n, r.pr1}, {r.kxo, r.kxn, r.prx}, {r.k2o, r.k2n, r.pr2}};
    for (const auto& pair : pairs) {
        QVERIFY(matches("-?\\d+", pair[2]));
        // For example, an opening of "2.00" and a current price of "1.80" give (180 - 200) * 100 /
        // 200 = -10, so the percentage field must read "-10".
        const double change =
            double(hundredths(pair[1]) - hundredths(pair[0])) * 100.0 / hundredths(pair[0]);
        QCOMPARE(pair[2].toInt(), int(std::lround(change)));
    }
    // A match that has not started cannot yet have a score.
    if (r.status == "SOON")
        QCOMPARE(r.score, QByteArrayView("-:-"));
}

} // namespace

// Covers the feed generator, the drifting market, DemoService inside the process, and the separate
// demo executable.
class TestDemo : public QObject {
    Q_OBJECT

  private slots:
    void feedRecordsAreWellFormed();
    void feedShowsRowsUnderEveryRadio();
    void feedDriftsBetweenRequests();
    void marketMovesLikeALiveOne();
    void fixturesUnique_data();
    void fixturesUnique();
    void serviceProbe();
    void serviceLogin_data();
    void serviceLogin();
    void serviceSessionAndDrift();
    void serviceDriftsFromTheSeed();
    void serviceAnswersJunkFromTheNthFeed();
    void executableOnAFreePort();
    void executableHelpTellsDrift();
    void executableServesTls();
};

void TestDemo::feedRecordsAreWellFormed() {
    FeedOptions options;
    options.matches = 600;
    options.seed = 7;
    const QByteArray feed = GenerateFeed(options);
    // Generating twice from the same options must give identical bytes; the market and service
    // tests below rely on that.
    QCOMPARE(feed, GenerateFeed(options));

    const auto records = ReadFeed(feed);
    QCOMPARE(records.size(), size_t(600));
    QSet<QByteArray> ids;
    QSet<QByteArray> statuses;
    bool cyrillic = false;
    bool withoutFlag = false;
    for (const MatchRecordView& r : records) {
        ids.insert(r.id.toByteArray());
        statuses.insert(r.status.toByteArray());
        checkWellFormed(r);
        // Stops at the first bad record rather than repeating the same failure for all 600.
        if (QTest::currentTestFailed())
            return;
        cyrillic = cyrillic || fromCp1251(r.home).contains(QStringLiteral("Спартак"));
        // Index 0 is the football picture in the flag list, so at least one league must fall back
        // to it.
        withoutFlag = withoutFlag || LeagueFlagIndex(r.liga) == 0;
    }
    QCOMPARE(ids.size(), 600);
    QCOMPARE(statuses, (QSet<QByteArray>{"SOON", "LIVE", "HT", "FINISH", "CANCEL", "POSTP"}));
    QVERIFY(cyrillic);
    QVERIFY(withoutFlag);

    // These options must still give a feed, one without a single match element.
    QVERIFY(!GenerateFeed(FeedOptions{0, 1, 0, {}}).contains("<match"));
}

void TestDemo::feedShowsRowsUnderEveryRadio() {
    // The demo's default size must give every radio something to show.
    const QByteArray feed = GenerateFeed(FeedOptions{});
    const auto records = ReadFeed(feed);
    QCOMPARE(records.size(), size_t(80));
    // Starting one above the record count lets the first threshold admit all 80 rows; each later
    // threshold must then show strictly fewer rows, and more than none.
    int previous = int(records.size()) + 1;
    for (const int threshold : {1, -10, -20, -30}) {
        const auto shown =
            std::count_if(records.cbegin(), records.cend(), [threshold](const MatchRecordView& r) {
                return IsAdmitted(r, threshold);
            });
        QVERIFY2(shown > 0 && shown < previous, qPrintable(QString::number(threshold)));
        previous = int(shown);
    }
}

void TestDemo::feedDriftsBetweenRequests() {
    FeedOptions first;
    FeedOptions second = first;
    second.request = 1;
    const QByteArray a = GenerateFeed(first);
    const QByteArray b = GenerateFeed(second);
    QVERIFY(a != b);
    const auto before = ReadFeed(a);
    const auto after = ReadFeed(b);
    QCOMPARE(before.size(), after.size());
    int moved = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        QCOMPARE(after[i].id, before[i].id);
        QCOMPARE(after[i].home, before[i].home);
        QCOMPARE(after[i].k1o, before[i].k1o);
        // Only the current price may differ; ids, teams and opening odds stay fixed from one
        // request number to the next.
        moved += after[i].k1n != before[i].k1n;
    }
    QVERIFY(moved > 0);
}

void TestDemo::marketMovesLikeALiveOne() {
    FeedOptions options;
    options.matches = 2000;
    options.seed = 11;
    DriftingMarket market(options);
    // A twin with the same seed must produce the same bytes at every step, and a market with
    // another seed different ones.
    DriftingMarket twin(options);
    options.seed = 12;
    DriftingMarket otherSeed(options);

    QHash<QByteArray, MatchRecord> before;
    int falls = 0, rises = 0, scores = 0, statuses = 0, arrived = 0, left = 0;
    // 26 feeds are read, steps 0 to 25. Every match is compared with the one of the same id in the
    // previous feed.
    for (int step = 0; step <= 25; ++step) {
        const QByteArray feed = market.feed();
        QCOMPARE(feed, twin.feed());
        QVERIFY(feed != otherSeed.feed());
        const auto records = ReadFeed(feed);
        QCOMPARE(records.size(), size_t(2000));
        QHash<QByteArray, MatchRecord> now;
        for (const MatchRecordView& r : records) {
            checkWellFormed(r);
            if (QTest::currentTestFailed())
                return;
            const MatchRecord current = toOwned(r);
            QVERIFY2(!now.contains(current.id), current.id.constData());
            now.insert(current.id, current);
            const auto was = before.constFind(current.id);
            if (was == before.cend()) {
                // Every match counts as new in the first feed; only after that is an unseen id an
                // arrival, and it must start as SOON.
                if (step > 0) {
                    ++arrived;
                    QCOMPARE(current.status, QByteArray("SOON"));
                }
                continue;
            }
            // A match keeps what it is; only its market, score and state move.
            QCOMPARE(current.home, was->home);
            QCOMPARE(current.away, was->away);
            QCOMPARE(current.k1o, was->k1o);
            QCOMPARE(current.k2o, was->k2o);
            const QByteArray pairs[3][2] = {
                {was->k1n, current.k1n}, {was->kxn, current.kxn}, {was->k2n, current.k2n}};
            for (const auto& pair : pairs) {
                falls += hundredths(pair[1]) < hundredths(pair[0]);
                rises += hundredths(pair[1]) > hundredths(pair[0]);
            }
            if (was->status == "FINISH")
                QCOMPARE(current.status, QByteArray("FINISH"));
            statuses += current.status != was->status;
            if (current.score != was->score) {
                ++scores;
                // Goals are never taken back.
                const QList<QByteArray> a = was->score.split(':');
                const QList<QByteArray> b = current.score.split(':');
                // A previous score of "-:-" has no goals to compare with, so any first score is
                // allowed.
                if (a[0] != "-")
                    QVERIFY2(b[0].toInt() >= a[0].toInt() && b[1].toInt() >= a[1].toInt(),
                             (was->score + " -> " + current.score).constData());
            }
        }
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (now.contains(it.key()))
                continue;
            ++left;
            // A match may leave only after it has finished.
            QCOMPARE(it->status, QByteArray("FINISH")); // only a finished match leaves
        }
        before = std::move(now);
        // Each market steps only after its feed has been read, keeping the three markets on the
        // same step.
        market.step();
        twin.step();
        otherSeed.step();
    }
    // Prices must mostly shorten: with 10 rises, falls must be more than 15.
    QVERIFY2(rises > 0 && falls > rises * 3 / 2,
             qPrintable(QStringLiteral("%1 falls, %2 rises").arg(falls).arg(rises)));
    QVERIFY(scores > 0);
    QVERIFY(statuses > 0);
    QVERIFY(arrived > 0);
    // Each arrival must be matched by a departure, so the feed stays at 2000 matches.
    QCOMPARE(left, arrived);
}

// Two teams meet at most once in a feed, whatever its size, and in a market
// that has moved on for a while (its new matches included).
void TestDemo::fixturesUnique_data() {
    QTest::addColumn<int>("matches");
    QTest::addColumn<quint64>("seed");
    // A value of 300 steps the market that many times before reading the feed.
    QTest::addColumn<int>("steps"); // -1: the plain feed; else a drifting market after so many
    QTest::newRow("the default size") << 80 << quint64(1) << -1;
    QTest::newRow("5000 matches") << 5000 << quint64(1) << -1;
    QTest::newRow("20000 matches, another seed") << 20000 << quint64(9) << -1;
    QTest::newRow("5000 matches drifting, 300 steps on") << 5000 << quint64(3) << 300;
}

void TestDemo::fixturesUnique() {
    QFETCH(int, matches);
    QFETCH(quint64, seed);
    QFETCH(int, steps);
    FeedOptions options;
    options.matches = matches;
    options.seed = seed;
    QByteArray feed;
    if (steps < 0) {
        feed = GenerateFeed(options);
    } else {
        DriftingMarket market(options);
        for (int step = 0; step < steps; ++step)
            market.step();
        // After 300 steps the feed must differ from a plain generated one, so the check also
        // covers matches added by drift.
        QVERIFY(market.feed() != GenerateFeed(options)); // new matches came
        feed = market.feed();
    }
    const auto records = ReadFeed(feed);
    QCOMPARE(records.size(), size_t(matches));
    QHash<QByteArray, QByteArray> seen; // the two teams, either way round -> the id
    for (const MatchRecordView& r : records) {
        const QByteArray home = r.home.toByteArray();
        const QByteArray away = r.away.toByteArray();
        QVERIFY2(home != away, home.constData());
        // The pair is put in sorted order before it is used as a key, so "A" at home to "B" and
        // "B" at home to "A" both become "A\nB".
        const QByteArray pair = home < away ? home + '\n' + away : away + '\n' + home;
        if (const auto earlier = seen.constFind(pair); earlier != seen.cend())
            QFAIL(qPrintable(QStringLiteral("%1 and %2 meet in %3 and %4")
                                 .arg(fromCp1251(home), fromCp1251(away),
                                      QString::fromLatin1(*earlier),
                                      QString::fromLatin1(r.id.toByteArray()))));
        seen.insert(pair, r.id.toByteArray());
    }
}

void TestDemo::serviceProbe() {
    DemoService served(DemoOptions{});
    // Port 0 lets the system choose a free port, which port() then reports.
    QVERIFY(served.listen(0));
    DemoOptions withdrawnOptions;
    withdrawnOptions.withdrawn = true;
    DemoService withdrawn(withdrawnOptions);
    QVERIFY(withdrawn.listen(0));
    QNetworkAccessManager manager;
    const QString host = QStringLiteral("127.0.0.1:%1").arg(served.port());

    auto result = probe(&manager, ProbeUrl(host));
    QVERIFY(result);
    QCOMPARE(result->status, 200);
    QVERIFY(result->passed());

    // A different file under refresh is not served; only the path ProbeUrl builds is.
    result = probe(&manager, QStringLiteral("http://%1/refresh/vantrel2.6.1.txt").arg(host));
    QVERIFY(result);
    QCOMPARE(result->status, 404);

    result = probe(&manager, ProbeUrl(QStringLiteral("127.0.0.1:%1").arg(withdrawn.port())));
    QVERIFY(result);
    QCOMPARE(result->status, 404);
    // A withdrawn service answers the probe path with 404, which the probe reports as
    // FailedStatus.
    QCOMPARE(result->outcome, ProbeResult::Outcome::FailedStatus);
}

void TestDemo::serviceLogin_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("demo account") << "demo"
                                  << "demo" << true;
    QTest::newRow("wrong password") << "demo"
                                    << "demo1" << false;
    QTest::newRow("password case counts") << "demo"
                                          << "DEMO" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
    // The password holds '&', '+', '%' and a space, each of which must be escaped in a query
    // string to arrive unchanged.
    QTest::newRow("Cyrillic with & + % and a blank")
        << QStringLiteral("Иван") << QStringLiteral("п&р+о%л ь") << true;
    QTest::newRow("Cyrillic, one letter wrong")
        << QStringLiteral("Иван") << QStringLiteral("п&р+о%л ъ") << false;
}

void TestDemo::serviceLogin() {
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, accepted);

    DemoOptions options;
    options.matches = 25;
    // This account is added next to the demo one; both are given as cp1251 bytes, as LoginUrl
    // sends them.
    options.accounts.append({toCp1251(u"Иван"), toCp1251(u"п&р+о%л ь")});
    DemoService service(options);
    QVERIFY(service.listen(0));
    HttpClient client;
    const QUrl url = LoginUrl(QStringLiteral("127.0.0.1:%1").arg(service.port()), toCp1251(login),
                              toCp1251(password));

    const HttpResult result = fetch(client, url);
    QCOMPARE(result.errorText, QString());
    QCOMPARE(result.status, 200);
    if (accepted) {
        QVERIFY(!result.body.contains("Fail"));
        QCOMPARE(ReadFeed(result.body).size(), size_t(25));
        QVERIFY(!sessionCookie(client, url).isEmpty());
    } else {
        // A refused login answers 200 with exactly this body and sets no session cookie.
        QCOMPARE(result.body, QByteArray("Login Failed"));
        QVERIFY(sessionCookie(client, url).isEmpty());
    }
}

void TestDemo::serviceSessionAndDrift() {
    DemoService service(DemoOptions{});
    QVERIFY(service.listen(0));
    HttpClient client;
    const QUrl url = LoginUrl(QStringLiteral("127.0.0.1:%1").arg(service.port()), "demo", "demo");

    const HttpResult first = fetch(client, url);
    const QByteArray session = sessionCookie(client, url);
    const HttpResult second = fetch(client, url);
    QCOMPARE(first.error, HttpError::None);
    QCOMPARE(second.error, HttpError::None);
    QVERIFY(!session.isEmpty());
    // The second request sends the cookie it was given, and the server must keep that session
    // rather than set a new one.
    QCOMPARE(sessionCookie(client, url), session); // kept, not handed out anew
    // Even without the drift option, the second answer must differ from the first.
    QVERIFY(first.body != second.body);
    QCOMPARE(ReadFeed(second.body).size(), size_t(80));
}

void TestDemo::serviceDriftsFromTheSeed() {
    DemoOptions options;
    options.drift = true;
    options.seed = 5;
    DemoService one(options);
    DemoService two(options);
    QVERIFY(one.listen(0));
    QVERIFY(two.listen(0));
    HttpClient client;
    const auto feedOf = [&client](const DemoService& service) {
        return fetch(client,
                     LoginUrl(QStringLiteral("127.0.0.1:%1").arg(service.port()), "demo", "demo"));
    };
    const HttpResult first = feedOf(one);
    const HttpResult second = feedOf(one);
    QCOMPARE(first.error, HttpError::None);
    QCOMPARE(second.error, HttpError::None);
    QCOMPARE(ReadFeed(second.body).size(), size_t(80));
    QVERIFY(first.body != second.body);
    // The same seed gives the same answers, one after the other.
    QCOMPARE(feedOf(two).body, first.body);
    QCOMPARE(feedOf(two).body, second.body);
}

// --junk-from 2: the sign-in's answer and the first load's are feeds, every
// one after them a whole answer of which no record can be read.
void TestDemo::serviceAnswersJunkFromTheNthFeed() {
    DemoOptions options;
    options.junkFrom = 2;
    DemoService service(options);
    QVERIFY(service.listen(0));
    HttpClient client;
    const QUrl url = LoginUrl(QStringLiteral("127.0.0.1:%1").arg(service.port()), "demo", "demo");
    for (int answer = 0; answer < 4; ++answer) {
        const HttpResult result = fetch(client, url);
        QCOMPARE(result.error, HttpError::None);
        QVERIFY(!result.body.contains("Failed"));
        const std::vector<MatchRecordView> records = ReadFeed(result.body);
        if (answer < 2) {
            QCOMPARE(records.size(), size_t(80));
            continue;
        }
        // From the third answer on, the body still holds a match element but reads as one record
        // with all three percentages empty.
        QVERIFY(result.body.contains("<match>"));
        QCOMPARE(records.size(), size_t(1));
        QVERIFY(records[0].pr1.isEmpty() && records[0].prx.isEmpty() && records[0].pr2.isEmpty());
    }
    // Wrong credentials are refused as ever.
    QVERIFY(
        fetch(client, LoginUrl(QStringLiteral("127.0.0.1:%1").arg(service.port()), "demo", "wrong"))
            .body.contains("Failed"));
}

void TestDemo::executableOnAFreePort() {
    QProcess process;
    // VANTREL_DEMO_SERVICE names the built program's path; the account argument is given as login
    // and password joined by a colon.
    process.setProgram(QStringLiteral(VANTREL_DEMO_SERVICE));
    process.setArguments({QStringLiteral("--port"), QStringLiteral("0"),
                          QStringLiteral("--matches"), QStringLiteral("3"),
                          QStringLiteral("--account"), QStringLiteral("Иван:пароль")});
    process.start();
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), HungMs);
    const QByteArray line = process.readLine().trimmed();
    QVERIFY2(line.startsWith("listening on "), line.constData());
    // The 13 characters skipped are those of "listening on ", so what remains is the port the
    // program chose.
    const QString host = QStringLiteral("127.0.0.1:") + QString::fromLatin1(line.mid(13));

    HttpClient client;
    const HttpResult result = fetch(client, LoginUrl(host, toCp1251(u"Иван"), toCp1251(u"пароль")));
    QCOMPARE(result.errorText, QString());
    QCOMPARE(ReadFeed(result.body).size(), size_t(3));
    QByteArray log;
    // Each poll reads only the bytes that are new on stderr, so they are added to log until the
    // acceptance line has arrived.
    QTRY_VERIFY_WITH_TIMEOUT((log += process.readAllStandardError()).contains("\"Иван\" accepted"),
                             HungMs);

    // Stops the program and waits for it to end, so no process is left running once the test is
    // over.
    process.terminate();
    QVERIFY(process.waitForFinished(HungMs));
}

void TestDemo::executableHelpTellsDrift() {
    QProcess process;
    process.start(QStringLiteral(VANTREL_DEMO_SERVICE), {QStringLiteral("--help")});
    QVERIFY(process.waitForFinished(HungMs));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray help = process.readAllStandardOutput();
    // Help output is read from stdout and must mention both the drift and junk options.
    QVERIFY2(help.contains("--drift"), help.constData());
    QVERIFY2(help.contains("--junk-from"), help.constData());
}

// The way scripts/run-demo --tls runs it: a certificate for 127.0.0.1 from a
// private CA, which the client trusts through VANTREL_CA_FILE.
void TestDemo::executableServesTls() {
    QVERIFY2(QSslSocket::supportsSsl(), "no TLS backend: Qt's tls plugins are missing");
    const test::TestCertificates certificates;
    QVERIFY2(certificates.error().isEmpty(), qPrintable(certificates.error()));
    QProcess process;
    process.setProgram(QStringLiteral(VANTREL_DEMO_SERVICE));
    process.setArguments(
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--matches"),
         QStringLiteral("3"), QStringLiteral("--tls-cert"),
         certificates.certificateFile(test::TestCertificates::Trusted), QStringLiteral("--tls-key"),
         certificates.keyFile(test::TestCertificates::Trusted)});
    process.start();
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), HungMs);
    const QByteArray line = process.readLine().trimmed();
    QVERIFY2(line.startsWith("listening on "), line.constData());
    const QString host = QStringLiteral("https://127.0.0.1:") + QString::fromLatin1(line.mid(13));
    // The variable is set only around TrustCaFileFromEnvironment and then removed, so the trust
    // must be taken up during that call.
    qputenv("VANTREL_CA_FILE", certificates.caFile().toLocal8Bit());
    const Result<void> trusted = TrustCaFileFromEnvironment();
    qunsetenv("VANTREL_CA_FILE");
    QCOMPARE(trusted.error(), QString());
    QVERIFY(trusted.ok());

    QNetworkAccessManager manager;
    // The host has an https scheme, so both the probe and the login below go over TLS and must
    // trust the private CA's certificate.
    const std::optional<ProbeResult> probed = probe(&manager, ProbeUrl(host));
    QVERIFY(probed);
    QCOMPARE(probed->reason, QString());
    QCOMPARE(probed->status, 200);
    HttpClient client;
    const HttpResult result = fetch(client, LoginUrl(host, "demo", "demo"));
    QCOMPARE(result.errorText, QString());
    QCOMPARE(ReadFeed(result.body).size(), size_t(3));

    process.terminate();
    QVERIFY(process.waitForFinished(HungMs));
}

QTEST_GUILESS_MAIN(TestDemo)
#include "test_demo.moc"
