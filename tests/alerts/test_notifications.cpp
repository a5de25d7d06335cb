// The alerts on a D-Bus of the test's own: what reaches the notification
// service, its default action, one notice a minute, and the status text when
// no service answers. Loads run on a worker thread, as the loader runs them.
#include "alerts/alertwatch.h"
#include "base/codepage.h"
#include "feedrecord.h"
#include "testbus.h"
#include "testserver.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>

using namespace vantrel;
using namespace vantrel::test;
using namespace std::chrono_literals;

namespace {

MatchRecord record(const QByteArray& id, const QByteArray& pr1, const QByteArray& home = "Santos",
                   const QByteArray& away = "Fluminense") {
    return FeedRecord{.id = id, .home = home, .away = away, .pr1 = pr1}.fields();
}

// A record with its home side's current price, for the steam rule.
MatchRecord priced(const QByteArray& id, const QByteArray& k1n, const QByteArray& pr1 = "0",
                   const QByteArray& home = "Santos", const QByteArray& away = "Fluminense") {
    return FeedRecord{.id = id, .home = home, .away = away, .k1n = k1n, .pr1 = pr1}.fields();
}

// Counts the service's ActionInvoked signals as a client sees them: once it
// has seen one, the watch on the same connection has had it too.
class ActionCounter : public QObject {
    Q_OBJECT
  public:
    int seen = 0;
  public slots:
    void count(uint, const QString&) { ++seen; }
};

} // namespace

class TestNotifications : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        bus_ = std::make_unique<PrivateBus>();
        QVERIFY2(bus_->ok(), qPrintable(bus_->error()));
        now_ = AlertWatch::Clock::time_point(1000s);
        loadedAt_ = {};
    }
    void cleanup() {
        watch_.reset();
        server_.reset();
        bus_.reset();
    }

    void noticeReachesTheService_data() {
        QTest::addColumn<QList<MatchRecord>>("records");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");

        QTest::newRow("one match, Cyrillic names")
            << QList{record("1", "-25", toCp1251(u"Зенит"), toCp1251(u"Спартак"))}
            << "1 match fell 20 % or more"
            << "Зенит – Спартак: 1 fell 25 %";
        QList<MatchRecord> nine;
        for (int i = 1; i <= 9; ++i)
            nine << record(QByteArray::number(i), QByteArray::number(-20 - i),
                           "H" + QByteArray::number(i), "A" + QByteArray::number(i));
        QTest::newRow("nine matches: five lines and four more")
            << nine << "9 matches fell 20 % or more"
            << "H9 – A9: 1 fell 29 %\nH8 – A8: 1 fell 28 %\nH7 – A7: 1 fell 27 %\n"
               "H6 – A6: 1 fell 26 %\nH5 – A5: 1 fell 25 %\nand 4 more";
    }
    void noticeReachesTheService() {
        QFETCH(QList<MatchRecord>, records);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        startServer();
        makeWatch(20);
        QSignalSpy notified(server_.get(), &NotificationServer::notified);
        runLoad(records);
        QTRY_COMPARE_WITH_TIMEOUT(notified.size(), 1, HungMs);
        const NotifyCall call = server_->calls().constFirst();
        QCOMPARE(call.appName, QStringLiteral("Vantrel"));
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.summary, summary);
        QCOMPARE(call.body, body);
        // Actions come as key and label pairs; "default" is the click on the notice.
        QVERIFY(call.actions.size() % 2 == 0);
        QCOMPARE(call.actions.value(0), QStringLiteral("default"));
        QCOMPARE(call.expireTimeout, -1);
    }

    // A service that reads markup in the body gets the teams' texts escaped;
    // one that shows the body as it is gets them as they are.
    void bodyMarkup_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::newRow("plain body")
            << QStringList{"actions", "body"} << "Brighton & Hove <U21> – Fluminense: 1 fell 30 %";
        QTest::newRow("body markup") << QStringList{"actions", "body", "body-markup"}
                                     << "Brighton &amp; Hove &lt;U21&gt; – Fluminense: 1 fell 30 %";
    }
    void bodyMarkup() {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        startServer(capabilities);
        makeWatch(20);
        QSignalSpy notified(server_.get(), &NotificationServer::notified);
        runLoad({record("1", "-30", "Brighton & Hove <U21>")});
        QTRY_COMPARE_WITH_TIMEOUT(notified.size(), 1, HungMs);
        QCOMPARE(server_->calls().constFirst().body, body);
        // The capabilities are asked once, not before every notice.
        now_ += 61s;
        runLoad({record("2", "-30")});
        QTRY_COMPARE_WITH_TIMEOUT(notified.size(), 2, HungMs);
        QCOMPARE(server_->capabilityQueries(), 1);
    }

    // Only the default action of one of our notices shows a match: the
    // deepest fall of the notice.
    void defaultActionShowsTheFirstMatch() {
        startServer();
        makeWatch(20);
        QSignalSpy notified(server_.get(), &NotificationServer::notified);
        QSignalSpy activated(watch_.get(), &AlertWatch::activated);
        runLoad({record("7", "-22"), record("8", "-31", "Flamengo", "Vasco")});
        QTRY_COMPARE_WITH_TIMEOUT(notified.size(), 1, HungMs);
        const uint id = server_->calls().constFirst().id;
        ActionCounter actions;
        QVERIFY(bus_->connect(QStringLiteral("client"))
                    .connect(QStringLiteral("org.freedesktop.Notifications"),
                             QStringLiteral("/org/freedesktop/Notifications"),
                             QStringLiteral("org.freedesktop.Notifications"),
                             QStringLiteral("ActionInvoked"), &actions,
                             SLOT(count(uint, QString))));
        server_->invokeAction(id + 100, QStringLiteral("default")); // another program's notice
        server_->invokeAction(id, QStringLiteral("other"));
        server_->invokeAction(id, QStringLiteral("default"));
        QTRY_COMPARE_WITH_TIMEOUT(actions.seen, 3, HungMs);
        settle();
        QCOMPARE(activated.size(), 1);
        const auto first = activated.at(0).at(0).value<MatchAlert>();
        QCOMPARE(first.key, QByteArray("8"));
        QCOMPARE(first.home, QStringLiteral("Flamengo"));
        QCOMPARE(first.away, QStringLiteral("Vasco"));
    }

    // A match that slides from -20 to -35 is told at -20 and at -30; each
    // load comes more than a minute after the one before.
    void furtherTenPoints() {
        startServer();
        makeWatch(20);
        QSignalSpy notified(server_.get(), &NotificationServer::notified);
        for (const QByteArray fall : {"-20", "-25", "-30", "-35"}) {
            runLoad({record("7", fall)});
            now_ += 61s;
        }
        // A last notice of another match: once it is in, the loads before it
        // have all been told.
        runLoad({record("9", "-40", "Bahia", "Vitoria")});
        QTRY_COMPARE_WITH_TIMEOUT(server_->calls().size(), 3, HungMs);
        QCOMPARE(server_->calls()[0].body, QStringLiteral("Santos – Fluminense: 1 fell 20 %"));
        QCOMPARE(server_->calls()[1].body, QStringLiteral("Santos – Fluminense: 1 fell 30 %"));
        QCOMPARE(server_->calls()[2].body, QStringLiteral("Bahia – Vitoria: 1 fell 40 %"));
    }

    // The loads within a minute of a notice fold into one notice that goes
    // when the minute is up, by the watch's own timer.
    void oneNoticeAMinute() {
        startServer();
        makeWatch(20);
        QSignalSpy notified(server_.get(), &NotificationServer::notified);
        runLoad({record("1", "-21")});
        QTRY_COMPARE_WITH_TIMEOUT(notified.size(), 1, HungMs);
        now_ += 30s;
        runLoad({record("2", "-22", "B", "B")});
        now_ += 29s;
        runLoad({record("3", "-23", "C", "C")});
        now_ += 1s;
        QTRY_COMPARE_WITH_TIMEOUT(notified.size(), 2, HungMs);
        QCOMPARE(server_->calls()[1].summary, QStringLiteral("2 matches fell 20 % or more"));
        QCOMPARE(server_->calls()[1].body,
                 QStringLiteral("C – C: 1 fell 23 %\nB – B: 1 fell 22 %"));
    }

    // The level goes with the load as it starts: one chosen while the load's
    // records are on their way counts from the next load on.
    void levelTakenAsTheLoadStarts() {
        startServer();
        makeWatch(20);
        QSignalSpy notified(server_.get(), &NotificationServer::notified);
        const std::function<void()> atStart = watch_->takeLoadSettings();
        watch_->setLevel(30);
        FeedObserver::OnLoaderThread alerts;
        runOnWorker({record("1", "-25")}, &alerts, atStart);
        alerts();
        QTRY_COMPARE_WITH_TIMEOUT(notified.size(), 1, HungMs);
        QCOMPARE(server_->calls()[0].body, QStringLiteral("Santos – Fluminense: 1 fell 25 %"));
    }

    // Alerts turned off while some wait for their minute, or while a load
    // runs, are never told.
    void offDropsWaitingAlerts() {
        startServer();
        makeWatch(20);
        QSignalSpy notified(server_.get(), &NotificationServer::notified);
        runLoad({record("1", "-21")});
        QTRY_COMPARE_WITH_TIMEOUT(notified.size(), 1, HungMs);
        now_ += 30s;
        runLoad({record("2", "-22", "B", "B")});
        FeedObserver::OnLoaderThread pending;
        runOnWorker({record("4", "-24", "D", "D")}, &pending);
        watch_->setLevel(0);
        pending();
        settle();
        watch_->setLevel(20);
        now_ += 31s;
        runLoad({record("3", "-23", "C", "C")});
        QTRY_COMPARE_WITH_TIMEOUT(notified.size(), 2, HungMs);
        QCOMPARE(server_->calls()[1].body, QStringLiteral("C – C: 1 fell 23 %"));
    }

    // No service on the bus: the status text says so with the first alerts,
    // then shows only the summaries; a service that comes later takes them.
    void noService() {
        makeWatch(20);
        QSignalSpy texts(watch_.get(), &AlertWatch::statusText);
        expectAlertsInTheStatusText(texts);
        if (QTest::currentTestFailed())
            return;

        startServer();
        QSignalSpy notified(server_.get(), &NotificationServer::notified);
        now_ += 61s;
        runLoad({record("4", "-24")});
        QTRY_COMPARE_WITH_TIMEOUT(notified.size(), 1, HungMs);
        QCOMPARE(server_->calls().constFirst().summary,
                 QStringLiteral("1 match fell 20 % or more"));
        QCOMPARE(texts.size(), 2);
    }

    // No bus at all, for a session without one or with an address where no
    // bus listens: the same as a bus without the service, and at once.
    void noBus_data() {
        QTest::addColumn<bool>("variableUnset");
        QTest::newRow("DBUS_SESSION_BUS_ADDRESS unset") << true;
        QTest::newRow("an address where no socket is") << false;
    }
    void noBus() {
        QFETCH(bool, variableUnset);
        QTemporaryDir runtime; // holds no "bus" socket either
        QVERIFY(runtime.isValid());
        QDBusConnection bus(QString{});
        if (variableUnset) {
            // The session bus is the process's own: this is the one place that asks for it.
            const QByteArray display = qgetenv("DISPLAY");
            const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
            qunsetenv("DISPLAY"); // nor may libdbus start a bus of its own for X11
            qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
            bus = QDBusConnection::sessionBus();
            qputenv("DISPLAY", display);
            qputenv("XDG_RUNTIME_DIR", runtimeDir);
        } else {
            bus = QDBusConnection::connectToBus(QStringLiteral("unix:path=") +
                                                    runtime.filePath(QStringLiteral("no-bus-here")),
                                                QStringLiteral("nowhere"));
        }
        QVERIFY(!bus.isConnected());
        const auto closed = qScopeGuard([] { QDBusConnection::disconnectFromBus("nowhere"); });
        makeWatch(20, bus);
        QSignalSpy texts(watch_.get(), &AlertWatch::statusText);
        expectAlertsInTheStatusText(texts);
    }

    // An alert that waits for its minute is told with its match's fall as
    // the last load before the notice showed it, not as it was when it fired.
    void waitingAlertToldAsItStands() {
        startServer();
        makeWatch(20);
        QSignalSpy notified(server_.get(), &NotificationServer::notified);
        runLoad({record("1", "-21")});
        QTRY_COMPARE_WITH_TIMEOUT(notified.size(), 1, HungMs);
        now_ += 20s;
        runLoad({record("1", "-21"), record("2", "-32", "B", "B"), record("3", "-25", "C", "C")});
        now_ += 39s;
        // Further, but not 10 points further: no alert of its own. The third
        // rose back above the level: it is not told.
        runLoad({record("1", "-21"), record("2", "-37", "B", "B"), record("3", "-12", "C", "C")});
        now_ += 1s;
        QTRY_COMPARE_WITH_TIMEOUT(notified.size(), 2, HungMs);
        QCOMPARE(server_->calls()[1].summary, QStringLiteral("1 match fell 20 % or more"));
        QCOMPARE(server_->calls()[1].body, QStringLiteral("B – B: 1 fell 37 %"));
    }

    // The steam rule's alerts, for every match or those of its scope, reach
    // the service and the chart marks with what moved and how far.
    void steamAlerts_data() {
        QTest::addColumn<QStringList>("scope"); // "*": every match
        QTest::addColumn<QString>("summary");   // empty: no notice
        QTest::addColumn<QString>("body");
        QTest::newRow("every match")
            << QStringList{"*"} << "2 matches fell 5 % or more in 15 min"
            << "Bahia – Vitoria: 1 fell 20 % in 15 min\nSantos – Fluminense: 1 fell 10 % in 15 min";
        QTest::newRow("the scope's match")
            << QStringList{"2"} << "1 match fell 5 % or more in 15 min"
            << "Bahia – Vitoria: 1 fell 20 % in 15 min";
        QTest::newRow("a scope without them") << QStringList{"9"} << QString() << QString();
    }
    void steamAlerts() {
        QFETCH(QStringList, scope);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        startServer();
        makeWatch(0);
        watch_->setSteam({true, 5, 15, false});
        if (scope != QStringList{"*"})
            watch_->setSteamScope(std::make_shared<QSet<QByteArray>>(
                QSet<QByteArray>{scope.constFirst().toLatin1()}));
        QSignalSpy notified(server_.get(), &NotificationServer::notified);
        QSignalSpy fired(watch_.get(), &AlertWatch::fired);
        loadedAt_ = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
        runLoad({priced("1", "2.00"), priced("2", "2.50", "0", "Bahia", "Vitoria")});
        loadedAt_ = loadedAt_.addSecs(60);
        runLoad({priced("1", "1.80"), priced("2", "2.00", "0", "Bahia", "Vitoria")});
        if (summary.isEmpty()) {
            QCOMPARE(fired.size(), 0);
            return;
        }
        QCOMPARE(fired.size(), 1);
        const auto alerts = fired.at(0).at(0).value<QList<MatchAlert>>();
        QCOMPARE(fired.at(0).at(1).toDateTime(), loadedAt_);
        const MatchAlert& last = alerts.constLast();
        QCOMPARE(last.key, QByteArray("2"));
        QCOMPARE(last.kind, AlertKind::Steam);
        QCOMPARE(last.outcome, '1');
        QVERIFY(qAbs(last.change - -20) < 1e-3);
        QTRY_COMPARE_WITH_TIMEOUT(notified.size(), 1, HungMs);
        QCOMPARE(server_->calls().constFirst().summary, summary);
        QCOMPARE(server_->calls().constFirst().body, body);
    }

    // Both rules' alerts of a load go in one notice.
    void bothRulesInOneNotice() {
        startServer();
        makeWatch(20);
        watch_->setSteam({true, 5, 15, false});
        QSignalSpy notified(server_.get(), &NotificationServer::notified);
        loadedAt_ = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
        runLoad({priced("1", "2.00", "-5")});
        loadedAt_ = loadedAt_.addSecs(60);
        runLoad({priced("1", "1.80", "-25")});
        QTRY_COMPARE_WITH_TIMEOUT(notified.size(), 1, HungMs);
        QCOMPARE(server_->calls().constFirst().summary,
                 QStringLiteral("1 match fell 20 % or more; 1 match fell 5 % or more in 15 min"));
        QCOMPARE(server_->calls().constFirst().body,
                 QStringLiteral("Santos – Fluminense: 1 fell 25 %\n"
                                "Santos – Fluminense: 1 fell 10 % in 15 min"));
    }

    // One rule turned off while alerts of both wait for their minute: the
    // other's still go when the minute is up.
    void oneRuleOff_data() {
        QTest::addColumn<bool>("steamOff");
        QTest::addColumn<QString>("body");
        QTest::newRow("steam off") << true << "C – C: 1 fell 23 %";
        QTest::newRow("the fall since the opening off") << false << "B – B: 1 fell 10 % in 15 min";
    }
    void oneRuleOff() {
        QFETCH(bool, steamOff);
        QFETCH(QString, body);
        startServer();
        makeWatch(20);
        watch_->setSteam({true, 5, 15, false});
        QSignalSpy notified(server_.get(), &NotificationServer::notified);
        loadedAt_ = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
        runLoad({priced("1", "3.00", "-21"), priced("2", "2.00", "0", "B", "B")});
        QTRY_COMPARE_WITH_TIMEOUT(notified.size(), 1, HungMs);
        now_ += 30s;
        loadedAt_ = loadedAt_.addSecs(30);
        runLoad({priced("1", "3.00", "-21"), priced("2", "1.80", "0", "B", "B"),
                 priced("3", "3.00", "-23", "C", "C")});
        // The minute is up as the rule goes off: what still waits goes at once.
        now_ += 30s;
        if (steamOff)
            watch_->setSteam({false, 5, 15, false});
        else
            watch_->setLevel(0);
        QTRY_COMPARE_WITH_TIMEOUT(notified.size(), 2, HungMs);
        QCOMPARE(server_->calls()[1].body, body);
    }

  private:
    void startServer(const QStringList& capabilities = {QStringLiteral("actions"),
                                                        QStringLiteral("body")}) {
        server_ = std::make_unique<NotificationServer>(capabilities);
        QVERIFY(server_->registerOn(bus_->connect(QStringLiteral("server"))));
    }
    void makeWatch(int level) { makeWatch(level, bus_->connect(QStringLiteral("client"))); }
    void makeWatch(int level, const QDBusConnection& bus) {
        watch_ = std::make_unique<AlertWatch>(bus);
        watch_->setClock([this] { return now_; });
        watch_->setLevel(level);
    }
    // One load's records through the watch on a thread of its own, as the
    // loader gives them.
    // With nobody to notify, the first alerts come with a word on why, then
    // each minute's summary alone.
    void expectAlertsInTheStatusText(QSignalSpy& texts) {
        runLoad({record("1", "-21")});
        QTRY_COMPARE_WITH_TIMEOUT(texts.size(), 1, HungMs);
        QCOMPARE(texts.at(0).at(0).toString(),
                 QStringLiteral("No desktop notification service answers; alerts show here: "
                                "1 match fell 20 % or more"));
        now_ += 61s;
        runLoad({record("2", "-22"), record("3", "-33")});
        QTRY_COMPARE_WITH_TIMEOUT(texts.size(), 2, HungMs);
        QCOMPARE(texts.at(1).at(0).toString(), QStringLiteral("2 matches fell 20 % or more"));
    }
    void runLoad(const QList<MatchRecord>& records) {
        FeedObserver::OnLoaderThread alerts;
        runOnWorker(records, &alerts);
        // The load's alerts reach the watch now, at the test's clock of this load.
        alerts();
        settle();
    }
    // The same, with the load's alerts still on their way to the watch: the
    // level is taken here as the load starts, the records are seen on a
    // thread of its own, and `alerts` hands the load's alerts to the watch.
    // `settings`: the watch's as the load started; by default, taken now.
    void runOnWorker(const QList<MatchRecord>& records, FeedObserver::OnLoaderThread* alerts,
                     std::function<void()> settings = {}) {
        if (!settings)
            settings = watch_->takeLoadSettings();
        std::unique_ptr<QThread> worker(QThread::create([&] {
            std::vector<MatchRecordView> views;
            for (const MatchRecord& r : records)
                views.push_back(toView(r));
            settings();
            watch_->beginLoad(
                {loadedAt_.isValid() ? loadedAt_ : QDateTime::currentDateTimeUtc(), std::nullopt});
            watch_->observe(views);
            *alerts = watch_->endLoad();
        }));
        worker->start();
        QVERIFY(worker->wait(HungMs));
    }

    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<NotificationServer> server_;
    std::unique_ptr<AlertWatch> watch_;
    AlertWatch::Clock::time_point now_;
    // The time of the loads, for the steam rule; invalid: the time they run.
    QDateTime loadedAt_;
};

QTEST_GUILESS_MAIN(TestNotifications)
#include "test_notifications.moc"
