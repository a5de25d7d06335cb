// The board session against a local service: the busy cursor for the loads
// the user asked for alone; what a failed refresh says of the rows on screen,
// however many failures come after the last whole load; a choice the
// settings file cannot keep, told with the file and the reason; the recent
// moves that go with the rows on the board.

#include "alerts/alertwatch.h"
#include "board/boardmodel.h"
#include "board/rowfacts.h"
#include "feedrecord.h"
#include "history/historyrecorder.h"
#include "live/recentmarket.h"
#include "service/httpclient.h"
#include "session/boardsession.h"
#include "testfiles.h"
#include "testserver.h"
#include "watch/watchlist.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace vantrel;
using namespace vantrel::test;

// Registered so that Answer can be a QTest data column.
Q_DECLARE_METATYPE(vantrel::test::Answer)

using SessionChoice = std::function<void(BoardSession&)>;
// A std::function in a data column lets each row carry the code it runs against the session.
Q_DECLARE_METATYPE(SessionChoice)

namespace {

// A session on an empty board whose loads go to a local service.
struct SessionOnServer {
    // Members are built in declaration order: the server exists before qputenv reads its host, and
    // the variable is set before the session below is built.
    TestServer server;
    // Where the session's loads go; cleanup() unsets it.
    bool hostSet = qputenv("VANTREL_SERVICE_HOST", server.host().toLatin1());
    // The client and board come before the session, which is given their addresses, and are
    // destroyed after it.
    HttpClient client;
    BoardModel board;
    BoardSession session;

    // An empty path still builds the session through Settings.
    explicit SessionOnServer(const QString& settingsPath = QString())
        : SessionOnServer(Settings(settingsPath)) {}
    explicit SessionOnServer(Settings settings) : session(&client, &board, std::move(settings)) {}
};

} // namespace

class TestBoardSession : public QObject {
    Q_OBJECT
  private slots:
    void cleanup();
    void busyState_data();
    void busyState();
    void failedRefreshesTellTheLastWholeLoad_data();
    void failedRefreshesTellTheLastWholeLoad();
    void choiceNotKept_data();
    void choiceNotKept();
    void recentMovesFollowTheRows();
    void recentMovesFromTheHistory();
    void steamKept();
    void steamScope_data();
    void steamScope();
    void watchListKeptUp();
    void rowFactsWhenSomethingFilters_data();
    void rowFactsWhenSomethingFilters();
};

// QtTest calls cleanup after each test function, so the host set by one test does not carry over
// into the next.
void TestBoardSession::cleanup() {
    qunsetenv("VANTREL_SERVICE_HOST");
}

// A load shows the busy cursor and then hides it; a refresh never changes the cursor.
void TestBoardSession::busyState_data() {
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<QList<bool>>("cursor");
    QTest::newRow("load: busy cursor") << false << QList<bool>{true, false};
    QTest::newRow("refresh: the board stays usable") << true << QList<bool>{};
}

void TestBoardSession::busyState() {
    QFETCH(bool, refresh);
    QFETCH(QList<bool>, cursor);
    SessionOnServer fixture;
    TestServer& server = fixture.server;
    BoardSession& session = fixture.session;
    QSignalSpy finished(&session, &BoardSession::loadFinished);
    QSignalSpy enabled(&session, &BoardSession::requestsEnabledChanged);
    QSignalSpy cursorShown(&session, &BoardSession::busyCursorChanged);

    server.enqueue(Answer::text(readFile(QStringLiteral(VANTREL_TEST_DATA "/feed-sample.txt"))));
    if (refresh)
        session.refresh("demo", "demo", 1);
    else
        session.load("demo", "demo", 1);
    // The session is busy as soon as the call returns, before any event has been processed.
    QVERIFY(session.isBusy());
    QVERIFY(finished.wait(HungMs));
    QVERIFY(!session.isBusy());
    // Both kinds of request switch requests off and back on exactly once.
    QCOMPARE(enabled.size(), 2);
    QCOMPARE(enabled.at(0).at(0).toBool(), false);
    QCOMPARE(enabled.at(1).at(0).toBool(), true);
    QList<bool> shown;
    for (const QList<QVariant>& signal : cursorShown)
        shown << signal.at(0).toBool();
    QCOMPARE(shown, cursor);
    QVERIFY(!session.showsBusyCursor());
}

// Three ways a refresh can fail after a good load: an error status, a body cut off after 64 bytes,
// and an answer with no records.
void TestBoardSession::failedRefreshesTellTheLastWholeLoad_data() {
    QTest::addColumn<Answer>("failure");
    QTest::newRow("error status") << Answer::text("Service Unavailable", 503);
    Answer brokenOff = Answer::text(readFile(QStringLiteral(VANTREL_TEST_DATA "/feed-sample.txt")));
    brokenOff.closeAfter = 64;
    QTest::newRow("broken off before a whole record") << brokenOff;
    QTest::newRow("no records") << Answer::text("The service is being updated");
}

void TestBoardSession::failedRefreshesTellTheLastWholeLoad() {
    QFETCH(Answer, failure);
    SessionOnServer fixture;
    TestServer& server = fixture.server;
    BoardSession& session = fixture.session;
    QSignalSpy finished(&session, &BoardSession::loadFinished);

    server.enqueue(Answer::text(readFile(QStringLiteral(VANTREL_TEST_DATA "/feed-sample.txt"))));
    session.load("demo", "demo", 1);
    QVERIFY(finished.wait(HungMs));
    QVERIFY(fixture.board.rows() > 0);
    // An hour back, so that no failure's own time can pass for the load's.
    QSignalSpy updated(&session, &BoardSession::updatedChanged);
    // Moving the load an hour back must emit updatedChanged exactly once, with the text "Updated
    // hh:mm:ss" whose time is captured below.
    session.backdateLastLoad(std::chrono::hours(1));
    QCOMPARE(updated.size(), 1);
    const QRegularExpressionMatch loadedAt =
        QRegularExpression(QStringLiteral("^Updated (\\d\\d:\\d\\d:\\d\\d)$"))
            .match(updated.at(0).at(0).toString());
    QVERIFY2(loadedAt.hasMatch(), qPrintable(updated.at(0).at(0).toString()));
    // The time every failure message must name: that of the last whole load.
    const QString told = QStringLiteral("The rows are from the load at ") + loadedAt.captured(1);

    // Three failures in a row: each message still names the load, not the time of the failure
    // before it.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        server.enqueue(failure);
        session.refresh("demo", "demo", 1);
        QVERIFY(finished.wait(HungMs));
        QVERIFY2(session.status().text.startsWith(QLatin1String("Failed at ")),
                 qPrintable(session.status().text));
        QVERIFY2(
            session.status().text.contains(told),
            qPrintable(QStringLiteral("failure %1: %2").arg(attempt).arg(session.status().text)));
        QVERIFY(session.status().failure);
    }
}

void TestBoardSession::choiceNotKept_data() {
    QTest::addColumn<SessionChoice>("choose");
    QTest::addColumn<QString>("told");
    QTest::newRow("refresh interval")
        << SessionChoice([](BoardSession& session) { session.chooseInterval(30); })
        << "The refresh interval could not be kept in ";
    QTest::newRow("alert level") << SessionChoice([](BoardSession& session) {
        session.setAlertLevel(20);
    }) << "The alert level could not be kept in ";
    QTest::newRow("steam rule") << SessionChoice([](BoardSession& session) {
        session.setSteam({true, 3, 30, true});
    }) << "The steam alert could not be kept in ";
    QTest::newRow("steam scope") << SessionChoice([](BoardSession& session) {
        session.setSteamScope(SteamScope::WatchList);
    }) << "The steam alert could not be kept in ";
    QTest::newRow("export folder")
        << SessionChoice([](BoardSession& session) { session.keepExportFolder(QDir::tempPath()); })
        << "The export folder could not be kept in ";
}

void TestBoardSession::choiceNotKept() {
    QFETCH(SessionChoice, choose);
    QFETCH(QString, told);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The settings file's folder is a file.
    const QString notAFolder = dir.filePath(QStringLiteral("Vantrel"));
    writeFile(notAFolder, "not a folder");
    const QString path = notAFolder + QStringLiteral("/Vantrel.conf");
    SessionOnServer fixture(path);
    BoardSession& session = fixture.session;

    choose(session);
    // The message names the choice, the full settings path and the system's reason.
    QCOMPARE(session.status().text, told + path + QStringLiteral(": Not a directory"));
    QVERIFY(session.status().failure);
}

// Each load that puts its rows on the board brings the recent moves of its
// matches, told before the load is told finished; a failed refresh, which
// keeps the rows, keeps them too.
void TestBoardSession::recentMovesFollowTheRows() {
    SessionOnServer fixture;
    TestServer& server = fixture.server;
    BoardSession& session = fixture.session;
    QSignalSpy finished(&session, &BoardSession::loadFinished);
    QSignalSpy recentShown(&session, &BoardSession::recentShown);
    // Nothing is shown before the first load.
    QVERIFY(!session.recent());

    const QByteArray feed = readFile(QStringLiteral(VANTREL_TEST_DATA "/feed-sample.txt"));
    for (int load = 1; load <= 2; ++load) {
        server.enqueue(Answer::text(feed));
        session.refresh("demo", "demo", 1);
        QVERIFY(finished.wait(HungMs));
        // Each successful load emits recentShown exactly once, and the session's recent() is that
        // same object.
        QCOMPARE(recentShown.size(), load);
        const auto shown =
            recentShown.last().at(0).value<std::shared_ptr<const vantrel::RecentMarket>>();
        QVERIFY(shown);
        QCOMPARE(session.recent(), shown);
        QVERIFY(fixture.board.rows() > 0);
        // Every row on the board has its match in the recent moves.
        for (int row = 0; row < fixture.board.rows(); ++row)
            QVERIFY2(shown->find(fixture.board.matchKey(row)),
                     fixture.board.matchKey(row).constData());
    }
    const std::shared_ptr<const RecentMarket> kept = session.recent();

    server.enqueue(Answer::text("Service Unavailable", 503));
    session.refresh("demo", "demo", 1);
    QVERIFY(finished.wait(HungMs));
    // The failed refresh emits nothing new, and the session keeps the same object.
    QCOMPARE(recentShown.size(), 2);
    QCOMPARE(session.recent(), kept);
}

// A run started right after another takes the matches' recent moves from the
// odds history the other recorded: they were seen before its first load.
void TestBoardSession::recentMovesFromTheHistory() {
    // A history of its own: the latest load of an older file may lie too long ago.
    QTemporaryDir data;
    QVERIFY(data.isValid());
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // Pointing XDG_DATA_HOME at an empty temporary folder gives this test a history of its own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    // The earlier value is put back when the test ends, however it ends.
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", dataHome); });
    const QByteArray feed = readFile(QStringLiteral(VANTREL_TEST_DATA "/feed-sample.txt"));
    {
        // The earlier session is destroyed at the end of this block, before the second is built.
        SessionOnServer earlier;
        QSignalSpy finished(&earlier.session, &BoardSession::loadFinished);
        earlier.server.enqueue(Answer::text(feed));
        earlier.session.refresh("demo", "demo", 1);
        QVERIFY(finished.wait(HungMs));
    }
    SessionOnServer fixture;
    BoardSession& session = fixture.session;
    QSignalSpy read(session.history(), &HistoryRecorder::recentRead);
    // The second session's history read must finish before its load is asked for.
    QVERIFY(read.wait(HungMs));
    QSignalSpy finished(&session, &BoardSession::loadFinished);
    fixture.server.enqueue(Answer::text(feed));
    session.refresh("demo", "demo", 1);
    QVERIFY(finished.wait(HungMs));
    const std::shared_ptr<const RecentMarket> shown = session.recent();
    QVERIFY(shown);
    QVERIFY(fixture.board.rows() > 0);
    for (int row = 0; row < fixture.board.rows(); ++row) {
        const RecentMatch* match = shown->find(fixture.board.matchKey(row));
        QVERIFY2(match, fixture.board.matchKey(row).constData());
        // Each match was first seen in the earlier run, before this session's load.
        QVERIFY(match->firstSeenAt < shown->loadedAt);
    }
}

// The steam rule's choices outlive the run and reach the alerts as it starts.
void TestBoardSession::steamKept() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Vantrel.conf"));
    // The chosen options differ from the default SteamOptions{}, which the first session is
    // checked to start with.
    const SteamOptions chosen{false, 8, 30, true};
    {
        SessionOnServer fixture(path);
        QCOMPARE(fixture.session.steam(), SteamOptions{});
        fixture.session.setSteam(chosen);
        // Leaving the block destroys the session; the choices must already be in the file.
        fixture.session.setSteamScope(SteamScope::Preset, QStringLiteral("Derbies"));
    }
    TestServer server;
    // Set by hand here, since this session is built without the fixture.
    qputenv("VANTREL_SERVICE_HOST", server.host().toLatin1());
    HttpClient client;
    BoardModel board;
    // Loading the file the first session wrote.
    BoardSession again(&client, &board, Settings::Load(path));
    QCOMPARE(again.steam(), chosen);
    QCOMPARE(again.alerts()->steam(), chosen);
    QCOMPARE(again.steamScope(), SteamScope::Preset);
    QCOMPARE(again.steamPreset(), QStringLiteral("Derbies"));
    // No preset's matches given yet: no match is watched.
    QVERIFY(again.alerts()->steamScope());
    QVERIFY(again.alerts()->steamScope()->isEmpty());
}

// What the alerts watch after the window's choices: "*" for every match,
// else the keys, sorted.
void TestBoardSession::steamScope_data() {
    QTest::addColumn<SessionChoice>("choose");
    QTest::addColumn<QString>("watched");
    // Wraps a set of keys in the shared, read-only form setSteamScopeKeys takes.
    const auto keys = [](QSet<QByteArray> set) {
        return std::make_shared<const QSet<QByteArray>>(std::move(set));
    };
    QTest::newRow("at start: every match") << SessionChoice([](BoardSession&) {}) << "*";
    // While every match is watched, keys given from outside are ignored.
    QTest::newRow("keys while every match is watched: still every match")
        << SessionChoice([keys](BoardSession& session) { session.setSteamScopeKeys(keys({"7"})); })
        << "*";
    QTest::newRow("the watch-list, empty: none") << SessionChoice([](BoardSession& session) {
        session.setSteamScope(SteamScope::WatchList);
    }) << "";
    QTest::newRow("the watch-list's matches") << SessionChoice([](BoardSession& session) {
        session.toggleWatched("7");
        session.setSteamScope(SteamScope::WatchList);
        session.toggleWatched("8");
    }) << "7,8";
    // Toggling "7" twice removes it again, leaving only "8".
    QTest::newRow("a match no longer watched") << SessionChoice([](BoardSession& session) {
        session.setSteamScope(SteamScope::WatchList);
        session.toggleWatched("7");
        session.toggleWatched("8");
        session.toggleWatched("7");
    }) << "8";
    // Under the watch-list scope the list's own keys count, not keys given from outside.
    QTest::newRow("keys given for the watch-list: the list's own")
        << SessionChoice([keys](BoardSession& session) {
               session.toggleWatched("8");
               session.setSteamScope(SteamScope::WatchList);
               session.setSteamScopeKeys(keys({"7"}));
           })
        << "8";
    // A preset chosen before its keys arrive watches no match at all, rather than every match.
    QTest::newRow("a preset before its keys: none") << SessionChoice([](BoardSession& session) {
        session.toggleWatched("7");
        session.setSteamScope(SteamScope::Preset, QStringLiteral("Derbies"));
    }) << "";
    QTest::newRow("a preset's keys") << SessionChoice([keys](BoardSession& session) {
        session.setSteamScope(SteamScope::Preset, QStringLiteral("Derbies"));
        session.setSteamScopeKeys(keys({"5", "6"}));
    }) << "5,6";
    // Going back to every match drops any set of keys.
    QTest::newRow("back to every match") << SessionChoice([](BoardSession& session) {
        session.toggleWatched("7");
        session.setSteamScope(SteamScope::WatchList);
        session.setSteamScope(SteamScope::AllMatches);
    }) << "*";
}

void TestBoardSession::steamScope() {
    QFETCH(SessionChoice, choose);
    QFETCH(QString, watched);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SessionOnServer fixture(dir.filePath(QStringLiteral("Vantrel.conf")));
    choose(fixture.session);
    // A null scope means every match, printed as "*"; otherwise the set holds the watched keys.
    const SteamScopeKeys& scope = fixture.session.alerts()->steamScope();
    QStringList got;
    if (scope) {
        for (const QByteArray& key : *scope)
            got << QString::fromLatin1(key);
        // A QSet has no fixed order, so the keys are sorted before joining.
        got.sort();
    }
    QCOMPARE(scope ? got.join(QLatin1Char(',')) : QStringLiteral("*"), watched);
}

// After a load, a watched match on the feed counts as seen today; one that has
// been off it for longer than the history's keep-days is forgotten, in the file
// too.
void TestBoardSession::watchListKeptUp() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Vantrel.conf"));
    const QDate today = QDate::currentDate();
    WatchList watched;
    // "1" was last seen 30 days ago but is on the feed, so it becomes today.
    watched.toggle("1", today.addDays(-30));
    // 14 days off the feed is not longer than the 14 keep-days checked below, so "gone" stays with
    // its old date.
    watched.toggle("gone", today.addDays(-14));
    // 15 days is longer than 14, so "long gone" is forgotten.
    watched.toggle("long gone", today.addDays(-15));
    Settings settings(path);
    QVERIFY(settings.set(SettingKey::WatchedMatches, watched.toText()).ok());
    QCOMPARE(settings.number(SettingKey::HistoryKeepDays), 14);
    SessionOnServer fixture(std::move(settings));
    QSignalSpy finished(&fixture.session, &BoardSession::loadFinished);
    QSignalSpy changed(&fixture.session, &BoardSession::watchListChanged);

    // A feed holding only match "1".
    fixture.server.enqueue(Answer::text(feedText({FeedRecord{.id = "1"}})));
    fixture.session.refresh("demo", "demo", 1);
    QVERIFY(finished.wait(HungMs));
    const WatchList& now = fixture.session.watchList();
    QCOMPARE(now.keys(), (QList<QByteArray>{"1", "gone"}));
    QCOMPARE(now.lastSeen("1"), today);
    QCOMPARE(now.lastSeen("gone"), today.addDays(-14));
    // The whole update after the load is told with one watchListChanged.
    QCOMPARE(changed.size(), 1);
    // The file, read again, holds the same list as the session.
    QVERIFY(WatchList::FromText(Settings::Load(path).text(SettingKey::WatchedMatches)) == now);
}

// The loads bring the rows' facts along while an open big board filters or
// the steam rule watches a preset's matches, and not otherwise.
void TestBoardSession::rowFactsWhenSomethingFilters_data() {
    QTest::addColumn<bool>("bigBoardFilters");
    QTest::addColumn<int>("scope");
    QTest::addColumn<bool>("made");
    // Row facts are made only for a preset's steam scope or a filtering big board; the watch-list
    // scope alone does not need them.
    QTest::newRow("neither") << false << int(SteamScope::AllMatches) << false;
    QTest::newRow("the watch-list's steam") << false << int(SteamScope::WatchList) << false;
    QTest::newRow("a preset's steam") << false << int(SteamScope::Preset) << true;
    QTest::newRow("the big board") << true << int(SteamScope::AllMatches) << true;
}

void TestBoardSession::rowFactsWhenSomethingFilters() {
    QFETCH(bool, bigBoardFilters);
    QFETCH(int, scope);
    QFETCH(bool, made);
    SessionOnServer fixture;
    BoardSession& session = fixture.session;
    session.setMakesRowFacts(bigBoardFilters);
    // The int column is cast back to SteamScope; the preset name only matters in the preset row.
    session.setSteamScope(SteamScope(scope), QStringLiteral("Mine"));
    QSignalSpy finished(&session, &BoardSession::loadFinished);
    fixture.server.enqueue(
        Answer::text(readFile(QStringLiteral(VANTREL_TEST_DATA "/feed-sample.txt"))));
    session.refresh("demo", "demo", 1);
    QVERIFY(finished.wait(HungMs));
    QVERIFY(fixture.board.rows() > 0);
    // The board holds row facts only when something filters.
    QCOMPARE(bool(fixture.board.rowFacts()), made);
}

QTEST_MAIN(TestBoardSession)
#include "test_boardsession.moc"
