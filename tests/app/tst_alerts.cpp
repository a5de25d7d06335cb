// The window's alerts: the "Alerts" choice in the board's context menu and the
// level kept in the settings file; a notification's action on the window; the
// status text where no notification service answers. The session bus is a
// private dbus-daemon, the settings and data folders temporary ones.
#include "alerts/alertwatch.h"
#include "app/chartwindow.h"
#include "app/chartwindows.h"
#include "app/messages.h"
#include "app/tform1.h"
#include "base/appfiles.h"
#include "board/boardmodel.h"
#include "feedrecord.h"
#include "session/boardsession.h"
#include "signedinwindow.h"
#include "testbus.h"
#include "testfiles.h"
#include "testserver.h"
#include "windowpart.h"

#include <QAction>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace vantrel;
using namespace vantrel::test;

namespace {

QByteArray record(const QByteArray& id, const QByteArray& home, const QByteArray& pr1) {
    return FeedRecord{.id = id, .home = home, .pr1 = pr1}.text();
}

QAction* choice(TForm1& form, const char* name) {
    return part<QMenu>(form, "alertsMenu")->findChild<QAction*>(QLatin1String(name));
}

// The name of the checked level in the "Alerts" submenu.
QString checkedChoice(TForm1& form) {
    for (QAction* action : part<QMenu>(form, "alertsMenu")->actions()) {
        if (action->isChecked())
            return action->objectName();
    }
    return {};
}

} // namespace

class TestWindowAlerts : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(folders_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folders_.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(folders_.filePath(QStringLiteral("data"))));
        // The program's session bus is this one for the whole run.
        bus_ = std::make_unique<PrivateBus>();
        QVERIFY2(bus_->ok(), qPrintable(bus_->error()));
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().toUtf8());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        qputenv("VANTREL_SERVICE_HOST", "127.0.0.1:1");
    }
    void init() {
        QFile::remove(SettingsFilePath());
        QVERIFY(work_.isValid());
    }

    void menuChoices_data() {
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<int>("kept");
        QTest::newRow("Fall of 10 %") << QByteArray("alerts10") << 10;
        QTest::newRow("20 %") << QByteArray("alerts20") << 20;
        QTest::newRow("30 %") << QByteArray("alerts30") << 30;
        QTest::newRow("back to Off") << QByteArray("alertsOff") << 0;
    }
    // A choice is kept in the settings file and shown by the next window.
    void menuChoices() {
        QFETCH(QByteArray, action);
        QFETCH(int, kept);
        {
            auto form = makeForm();
            QCOMPARE(checkedChoice(*form), QStringLiteral("alertsOff"));
            // From some other level, so that every row is a change.
            choice(*form, kept == 20 ? "alerts30" : "alerts20")->trigger();
            choice(*form, action.constData())->trigger();
        }
        QCOMPARE(QSettings(SettingsFilePath(), QSettings::IniFormat)
                     .value(QStringLiteral("alerts/fallPercent"))
                     .toInt(),
                 kept);
        auto next = makeForm();
        QCOMPARE(checkedChoice(*next), QString::fromLatin1(action));
        QCOMPARE(part<AlertWatch>(*next, "alerts")->level(), kept);
    }

    void keptLevelAtStart_data() {
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QString>("otherText");
        QTest::addColumn<int>("level");
        QTest::newRow("none: Off") << QByteArray() << "alertsOff"
                                   << "Other…" << 0;
        QTest::newRow("a level of the menu") << QByteArray("20") << "alerts20"
                                             << "Other…" << 20;
        QTest::newRow("a typed level") << QByteArray("25") << "alertsOther"
                                       << "Other (25 %)…" << 25;
        QTest::newRow("no number: Off") << QByteArray("-") << "alertsOff"
                                        << "Other…" << 0;
    }
    void keptLevelAtStart() {
        QFETCH(QByteArray, kept);
        QFETCH(QString, checked);
        QFETCH(QString, otherText);
        QFETCH(int, level);
        QVERIFY(QDir().mkpath(QFileInfo(SettingsFilePath()).path()));
        if (!kept.isEmpty())
            writeFile(SettingsFilePath(), "[alerts]\nfallPercent=" + kept + "\n");
        const QByteArray before = readFile(SettingsFilePath());
        auto form = makeForm();
        QCOMPARE(checkedChoice(*form), checked);
        QCOMPARE(choice(*form, "alertsOther")->text(), otherText);
        QCOMPARE(part<AlertWatch>(*form, "alerts")->level(), level);
        // Opening the window writes nothing.
        QCOMPARE(readFile(SettingsFilePath()), before);
    }

    // "Other…" asks for a level without blocking the window; a level of the
    // menu typed there checks that choice, and a dialog given up changes nothing.
    void typedLevel_data() {
        QTest::addColumn<int>("typed");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<int>("level");
        QTest::newRow("a level of one's own") << 25 << true << "alertsOther" << 25;
        QTest::newRow("a level of the menu") << 30 << true << "alerts30" << 30;
        QTest::newRow("given up") << 25 << false << "alerts10" << 10;
    }
    void typedLevel() {
        QFETCH(int, typed);
        QFETCH(bool, accept);
        QFETCH(QString, checked);
        QFETCH(int, level);
        auto form = makeForm();
        choice(*form, "alerts10")->trigger();
        choice(*form, "alertsOther")->trigger();
        auto* dialog = form->findChild<QInputDialog*>(QStringLiteral("alertsLevelInput"));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        dialog->setIntValue(typed);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
        QCOMPARE(checkedChoice(*form), checked);
        QCOMPARE(part<AlertWatch>(*form, "alerts")->level(), level);
        QCOMPARE(part<AlertWatch>(*makeForm(), "alerts")->level(), level);
    }

    // The steam rule's choices in the "Steam" submenu are kept and shown by
    // the next window, and reach the alerts; the level stays as it was.
    void steamChoices() {
        {
            auto form = makeForm();
            QVERIFY(!choice(*form, "steamOn")->isChecked());
            QVERIFY(choice(*form, "steam5")->isChecked());
            QVERIFY(choice(*form, "steamMin15")->isChecked());
            QVERIFY(!choice(*form, "steamRises")->isChecked());
            QVERIFY(choice(*form, "steamAll")->isChecked());
            QVERIFY(!choice(*form, "steamPreset")->isVisible());
            for (const char* name :
                 {"steamOn", "steam8", "steamMin30", "steamRises", "steamWatched"})
                choice(*form, name)->trigger();
            QCOMPARE(checkedChoice(*form), QStringLiteral("alertsOff"));
        }
        const QSettings kept(SettingsFilePath(), QSettings::IniFormat);
        QCOMPARE(kept.value(QStringLiteral("steam/enabled")).toInt(), 1);
        QCOMPARE(kept.value(QStringLiteral("steam/percent")).toInt(), 8);
        QCOMPARE(kept.value(QStringLiteral("steam/minutes")).toInt(), 30);
        QCOMPARE(kept.value(QStringLiteral("steam/rises")).toInt(), 1);
        QCOMPARE(kept.value(QStringLiteral("steam/scope")).toInt(), 1);

        auto next = makeForm();
        QCOMPARE(part<AlertWatch>(*next, "alerts")->steam(), (SteamOptions{true, 8, 30, true}));
        QCOMPARE(part<AlertWatch>(*next, "alerts")->level(), 0);
        for (const char* name : {"steamOn", "steam8", "steamMin30", "steamRises", "steamWatched"})
            QVERIFY2(choice(*next, name)->isChecked(), name);
        for (const char* name : {"steam5", "steamMin15", "steamAll"})
            QVERIFY2(!choice(*next, name)->isChecked(), name);

        // A preset chosen elsewhere shows as the scope; turning the rule off
        // keeps the rest.
        part<BoardSession>(*next, "boardSession")
            ->setSteamScope(SteamScope::Preset, QStringLiteral("Derbies"));
        QVERIFY(choice(*next, "steamPreset")->isVisible());
        QVERIFY(choice(*next, "steamPreset")->isChecked());
        QCOMPARE(choice(*next, "steamPreset")->text(), QStringLiteral("Preset “Derbies”"));
        QVERIFY(!choice(*next, "steamWatched")->isChecked());
        choice(*next, "steamOn")->trigger();
        QCOMPARE(part<AlertWatch>(*next, "alerts")->steam(), (SteamOptions{false, 8, 30, true}));
    }

    // A load's alert reaches the notification service; its default action
    // brings the minimized window back and selects the first match's row.
    void notificationActionShowsTheMatch() {
        NotificationServer notifications;
        QDBusConnection serverBus = bus_->connect(QStringLiteral("server"));
        QVERIFY(notifications.registerOn(serverBus));
        const auto unregister = qScopeGuard([&] {
            serverBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            serverBus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        });
        SignedInWindow w;
        loadWithLevel20(w, record("1", "Quiet", "0") + record("7", "Seven", "-21") +
                               record("8", "Eight", "-34"));
        TForm1* const form = &w.window();
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(notifications.calls().size(), 1, HungMs);
        QCOMPARE(notifications.calls()[0].summary, QStringLiteral("2 matches fell 20 % or more"));
        // The alerts are marked on their matches' charts, and only there,
        // with the outcome that fell and how far.
        const auto chartAlerts = [form](const QByteArray& key) {
            return part<ChartWindows>(*form, "charts")
                ->open(part<BoardModel>(*form, "board")->rowOfKey(key))
                ->data()
                .movedAlerts;
        };
        QCOMPARE(chartAlerts("7").size(), std::size_t(1));
        QCOMPARE(chartAlerts("7").front().outcome, 0);
        QCOMPARE(chartAlerts("7").front().percent, -21.0);
        QCOMPARE(chartAlerts("1").size(), std::size_t(0));

        part<QTableView>(*form, "NG")
            ->setCurrentIndex(part<BoardModel>(*form, "board")->index(0, ColTime));
        form->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(form->isMinimized(), HungMs);
        notifications.invokeAction(notifications.calls()[0].id, QStringLiteral("default"));
        const int eight = part<BoardModel>(*form, "board")->rowOfKey("8");
        QVERIFY(eight > 0);
        QTRY_COMPARE_WITH_TIMEOUT(part<QTableView>(*form, "NG")->currentIndex().row(), eight,
                                  HungMs);
        QVERIFY(!form->isMinimized());
        QVERIFY(form->isVisible());
    }

    // Where no notification service answers, the alerts' summary follows the
    // load's own status text, whichever comes first.
    void noServiceStatusText_data() {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<QString>("text");
        const QString noService = QStringLiteral(
            "No desktop notification service answers; alerts show here: 1 match fell 20 % or more");
        QTest::newRow("a load without problems") << record("7", "Seven", "-21") << noService;
        QTest::newRow("a load with a record left off")
            << record("7", "Seven", "-21") + record("8", "Eight", "abc")
            << "1 record left off: 'abc' is not a valid floating point value " + noService;
    }
    void noServiceStatusText() {
        QFETCH(QByteArray, feed);
        QFETCH(QString, text);
        SignedInWindow w;
        loadWithLevel20(w, feed);
        TForm1* const form = &w.window();
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(part<QLabel>(*form, "status")->text(), text, HungMs);
    }

    // A kept level the window cannot use is told once, after the first load's
    // own status, and reads as "Off".
    void ignoredLevelToldOnce() {
        SignedInWindow w;
        QVERIFY(QDir().mkpath(QFileInfo(SettingsFilePath()).path()));
        writeFile(SettingsFilePath(), "[alerts]\nfallPercent=500\n");
        TForm1* const form = &w.open();
        QCOMPARE(checkedChoice(*form), QStringLiteral("alertsOff"));
        QVERIFY(w.signIn(record("7", "Seven", "-21")));
        QSignalSpy loaded(form, &TForm1::feedLoadFinished);
        const QString note = QStringLiteral("Ignored the value \"500\" of alerts/fallPercent in "
                                            "%1, using 0.")
                                 .arg(SettingsFilePath());
        QCOMPARE(part<QLabel>(*form, "status")->text(), note);
        form->LoadFeed();
        QVERIFY(loaded.wait(HungMs));
        QVERIFY2(!part<QLabel>(*form, "status")->text().contains(QLatin1String("Ignored")),
                 qPrintable(part<QLabel>(*form, "status")->text()));
    }

    // A level that cannot be kept is told in the status text, naming the file
    // and why; the level still holds for the run.
    void levelNotKept() {
        const QString folder = QFileInfo(SettingsFilePath()).path();
        QVERIFY(QDir(folder).removeRecursively());
        writeFile(folder, "not a folder");
        const auto restore = qScopeGuard([folder] {
            QFile::remove(folder);
            QDir().mkpath(folder);
        });
        auto form = makeForm();
        choice(*form, "alerts20")->trigger();
        QCOMPARE(part<AlertWatch>(*form, "alerts")->level(), 20);
        QCOMPARE(checkedChoice(*form), QStringLiteral("alerts20"));
        QCOMPARE(part<QLabel>(*form, "status")->text(),
                 QStringLiteral("The alert level could not be kept in %1: Not a directory")
                     .arg(SettingsFilePath()));
    }

  private:
    std::unique_ptr<TForm1> makeForm() {
        return std::make_unique<TForm1>(&sink_, QDir(work_.path()));
    }
    // The window signed in with alerts at 20 %, after the first load of `feed`.
    void loadWithLevel20(SignedInWindow& w, const QByteArray& feed) {
        choice(w.open(), "alerts20")->trigger();
        QVERIFY(w.signIn(feed));
    }

    QTemporaryDir folders_;
    QTemporaryDir work_;
    std::unique_ptr<PrivateBus> bus_;
    RecordingMessageSink sink_;
};

QTEST_MAIN(TestWindowAlerts)
#include "tst_alerts.moc"
