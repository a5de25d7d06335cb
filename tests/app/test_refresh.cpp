// The live board: what starts a refresh and that loads never overlap; a
// refused, failed and backed-off refresh and the recovery; the user's place
// kept through a refresh and the feed's order after a radio change; the report
// of a refreshed board; the refresh interval kept between two windows; the
// strip's texts at the window's fixed size.

#include "app/elidinglabel.h"
#include "app/messages.h"
#include "app/tform1.h"
#include "base/appfiles.h"
#include "board/boardmodel.h"
#include "feedrecord.h"
#include "live/refreshschedule.h"
#include "signedinwindow.h"
#include "testfiles.h"
#include "testserver.h"
#include "windowpart.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace vantrel;
using namespace vantrel::test;

Q_DECLARE_METATYPE(vantrel::test::Answer)

namespace {

constexpr int HomeColumn = ColHome;

QByteArray record(const QByteArray& id, const QByteArray& home, const QByteArray& pr1 = "-15") {
    return FeedRecord{.id = id, .home = home, .pr1 = pr1}.text();
}

// Matches m00 to m59, whose homes sort otherwise than the feed: m00 "Home 59",
// m01 "Home 58", ...
QList<QByteArray> sixtyMatches() {
    QList<QByteArray> records;
    for (int i = 0; i < 60; ++i)
        records << record(QByteArray("m") + QByteArray::number(i).rightJustified(2, '0'),
                          "Home " + QByteArray::number(59 - i).rightJustified(2, '0'));
    return records;
}

// What the second load brings: the same matches turned by seven places, m10
// gone and a new match n1 in its place.
QList<QByteArray> movedMatches() {
    QList<QByteArray> records = sixtyMatches();
    std::rotate(records.begin(), records.begin() + 7, records.end());
    for (QByteArray& r : records) {
        if (r.contains("<id>m10</id>"))
            r = record("n1", "Home 99");
    }
    return records;
}

QStringList ids(const BoardModel& board) {
    QStringList out;
    for (int row = 0; row < board.rows(); ++row)
        out << QString::fromLatin1(board.matchKey(row));
    return out;
}

} // namespace

class TestRefresh : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void triggers_data();
    void triggers();
    void failures_data();
    void failures();
    void placeKept_data();
    void placeKept();
    void reportOfARefreshedBoard();
    void intervalKeptBetweenWindows_data();
    void intervalKeptBetweenWindows();
    void stripFits();

  private:
    // The window of `w` on its board page after one load of `first`, every
    // request of the loads counted on `w.server`.
    static TForm1* boardWindow(SignedInWindow& w, const QByteArray& first);
    // Waits for the load under way to end.
    bool loaded(TForm1& form);
    static QTimer* refreshTimer(TForm1& form);
    static void chooseInterval(TForm1& form, int seconds);

    XdgFolders xdg_;
    RecordingMessageSink sink_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestRefresh::init() {
    xdg_.fresh();
    sink_.messages.clear();
    sink_.errors.clear();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestRefresh::cleanup() {
    qunsetenv("VANTREL_SERVICE_HOST");
}

TForm1* TestRefresh::boardWindow(SignedInWindow& w, const QByteArray& first) {
    return w.loadWithoutSignIn(first) ? &w.window() : nullptr;
}

bool TestRefresh::loaded(TForm1& form) {
    QSignalSpy finished(&form, &TForm1::feedLoadFinished);
    return finished.wait(HungMs);
}

QTimer* TestRefresh::refreshTimer(TForm1& form) {
    return form.findChild<QTimer*>(QStringLiteral("refreshTimer"));
}

void TestRefresh::chooseInterval(TForm1& form, int seconds) {
    const int index = part<QComboBox>(form, "refreshInterval")->findData(seconds);
    QVERIFY(index >= 0);
    part<QComboBox>(form, "refreshInterval")->setCurrentIndex(index);
    emit part<QComboBox>(form, "refreshInterval")->activated(index);
}

void TestRefresh::triggers_data() {
    QTest::addColumn<QString>("trigger");
    QTest::newRow("F5 on the grid") << "F5";
    QTest::newRow("Refresh Now") << "menu";
    QTest::newRow("the refresh timer") << "timer";
}

void TestRefresh::triggers() {
    QFETCH(QString, trigger);
    SignedInWindow w;
    TestServer& server = w.server;
    TForm1* const form = boardWindow(w, feedText({record("a", "Alpha"), record("b", "Beta")}));
    QVERIFY(form);
    chooseInterval(*form, 30);
    QTimer* timer = refreshTimer(*form);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 30'000);
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    part<QTableView>(*form, "NG")->setFocus();

    // The next answer waits until every other trigger has been tried.
    Answer second = Answer::text(feedText({record("c", "Gamma"), record("a", "Alpha")}));
    second.delay = std::chrono::milliseconds(500);
    server.enqueue(second);
    QList<int> rowsAtReset;
    connect(part<BoardModel>(*form, "board"), &QAbstractItemModel::modelReset, this,
            [&] { rowsAtReset << part<BoardModel>(*form, "board")->rows(); });
    QSignalSpy removed(part<BoardModel>(*form, "board"), &QAbstractItemModel::rowsRemoved);
    QSignalSpy started(form, &TForm1::feedLoadStarted);

    const auto pull = [&](const QString& how) {
        if (how == QLatin1String("F5"))
            QTest::keyClick(part<QTableView>(*form, "NG"), Qt::Key_F5);
        else if (how == QLatin1String("menu"))
            part<QAction>(*form, "RefreshNow")->trigger();
        else
            timer->start(0);
    };
    pull(trigger);
    if (trigger == QLatin1String("timer"))
        QVERIFY(started.wait(HungMs));
    QCOMPARE(form->feedLoadCount(), 2);
    // The previous rows stay on screen while the answer is awaited...
    QCOMPARE(ids(*part<BoardModel>(*form, "board")), (QStringList{"a", "b"}));
    QVERIFY(!timer->isActive());
    // ...and no other trigger starts a second load meanwhile.
    QTest::keyClick(part<QTableView>(*form, "NG"), Qt::Key_F5);
    part<QAction>(*form, "RefreshNow")->trigger();
    form->RefreshFeed();
    QCOMPARE(form->feedLoadCount(), 2);

    QVERIFY(loaded(*form));
    // One step from the old rows to the new: never an empty board between.
    QCOMPARE(rowsAtReset, QList<int>{2});
    QCOMPARE(removed.size(), 0);
    QCOMPARE(ids(*part<BoardModel>(*form, "board")), (QStringList{"c", "a"}));
    QCOMPARE(part<QLabel>(*form, "fcount")->text(), QStringLiteral("Count: 2"));
    QCOMPARE(server.requests().size(), 2);
    // The same request as the first load's.
    QCOMPARE(server.requests().at(1).target, server.requests().at(0).target);
    // The countdown starts again at the load's end.
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 30'000);
    QVERIFY2(part<QLabel>(*form, "updatedLabel")->text().contains(QLatin1String(", next in ")),
             qPrintable(part<QLabel>(*form, "updatedLabel")->text()));
    QVERIFY(w.sink.messages.isEmpty() && w.sink.errors.isEmpty());
}

void TestRefresh::failures_data() {
    // Answers to the refreshes after a good first load: 200 a good feed, 500
    // an error status, 0 a connection closed without a byte, 401 a refusal,
    // 1 a whole answer of records none of which converts, 206 a body that
    // broke off after a whole record.
    QTest::addColumn<int>("interval");
    QTest::addColumn<QList<int>>("answers");
    // The seconds to the next refresh after each answer; 0: none.
    QTest::addColumn<QList<int>>("next");

    QTest::newRow("refused: refresh off") << 30 << QList<int>{401} << QList<int>{0};
    QTest::newRow("a failure, then recovery") << 30 << QList<int>{500, 200} << QList<int>{30, 30};
    QTest::newRow("back-off after three failures, up to 5 min, then recovery")
        << 30 << QList<int>{500, 0, 500, 500, 500, 500, 200}
        << QList<int>{30, 30, 60, 120, 240, 300, 30};
    QTest::newRow("2 min backs off to 4 and 5 min")
        << 120 << QList<int>{0, 0, 0, 0, 0, 200} << QList<int>{120, 120, 240, 300, 300, 120};
    QTest::newRow("no record converts: a failure, then recovery")
        << 30 << QList<int>{1, 200} << QList<int>{30, 30};
    QTest::newRow("unreadable and broken answers back off")
        << 30 << QList<int>{1, 206, 1, 1, 200} << QList<int>{30, 30, 60, 120, 30};
}

void TestRefresh::failures() {
    QFETCH(int, interval);
    QFETCH(QList<int>, answers);
    QFETCH(QList<int>, next);

    SignedInWindow w;
    TestServer& server = w.server;
    const QByteArray good = feedText({record("a", "Alpha"), record("b", "Beta")});
    TForm1* const form = boardWindow(w, good);
    QVERIFY(form);
    chooseInterval(*form, interval);
    QTimer* timer = refreshTimer(*form);
    const QString firstLoad = part<QLabel>(*form, "updatedLabel")->text();
    QVERIFY(firstLoad.startsWith(QLatin1String("Updated ")));

    for (qsizetype i = 0; i < answers.size(); ++i) {
        const int answer = answers.at(i);
        Answer a = Answer::text(good);
        if (answer == 500)
            a = Answer::text("<html>down</html>", 500);
        if (answer == 0)
            a.drop = true;
        if (answer == 401)
            a = Answer::text("Login Failed");
        if (answer == 1)
            a = Answer::text("<matches><match><id>1</id><k1n>1.5\x01\xff#~junk~");
        if (answer == 206) {
            a = Answer::text(feedText({record("c", "Gamma"), record("d", "Delta")}));
            a.closeAfter = a.body.indexOf("<match><id>d</id>") + 20;
        }
        server.enqueue(a);
        QVERIFY(timer->isActive());
        timer->start(0);
        QVERIFY(loaded(*form));

        const QString status = part<QLabel>(*form, "status")->text();
        // The rows on screen are the last good load's, whatever came since.
        QCOMPARE(ids(*part<BoardModel>(*form, "board")), (QStringList{"a", "b"}));
        if (answer == 200) {
            // The same feed again: a quiet market, told as such.
            QCOMPARE(status, QStringLiteral("Nothing moved"));
        } else if (answer == 401) {
            QVERIFY(status.isEmpty());
        } else {
            // A failure is told with its time, never as an empty market.
            QVERIFY2(status.startsWith(QLatin1String("Failed at ")), qPrintable(status));
            QVERIFY2(status.contains(QLatin1String("The rows are from the load at ")),
                     qPrintable(status));
            QVERIFY(!status.contains(QLatin1String("sent no matches")));
            QCOMPARE(part<QLabel>(*form, "status")->toolTip(), status);
            // The reason ends as a sentence, with one full stop.
            QVERIFY2(QRegularExpression(QStringLiteral("^Failed at \\d\\d:\\d\\d:\\d\\d: "
                                                       "[^ ].*[^.][.!?] The rows are from the "
                                                       "load at \\d\\d:\\d\\d:\\d\\d\\."))
                         .match(status)
                         .hasMatch(),
                     qPrintable(status));
            if (answer == 1)
                QVERIFY2(status.contains(QLatin1String(
                             ": 1 record left off: '' is not a valid floating point value. ")),
                         qPrintable(status));
        }
        const bool backingOff = next.at(i) > interval;
        QCOMPARE(status.contains(QLatin1String("Trying again every ")), backingOff);
        QCOMPARE(timer->isActive(), next.at(i) > 0);
        if (next.at(i) > 0)
            QCOMPARE(timer->interval(), next.at(i) * 1000);
    }

    if (answers.last() == 401) {
        // Told once; the refresh is off for this run, the choice kept stays.
        QCOMPARE(w.sink.messages, QStringList{QStringLiteral("Ошибка авторизации!")});
        QCOMPARE(part<QComboBox>(*form, "refreshInterval")->currentIndex(), 0);
        // "Refresh Every" says the same.
        for (const QAction* choice : part<QMenu>(*form, "refreshMenu")->actions())
            QCOMPARE(choice->isChecked(), choice->objectName() == QLatin1String("refreshEvery0"));
        QCOMPARE(OpenSettings()->value(QStringLiteral("refresh/intervalSeconds")).toInt(),
                 interval);
    } else {
        QVERIFY(w.sink.messages.isEmpty());
    }
    QVERIFY(w.sink.errors.isEmpty());
}

void TestRefresh::placeKept_data() {
    QTest::addColumn<QList<int>>("sortClicks");
    QTest::addColumn<bool>("radioChange");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("selectedAfter");
    QTest::addColumn<QString>("topAfter");
    QTest::addColumn<int>("order"); // 0 the feed's, 1 home ascending, -1 descending

    QTest::newRow("feed order: the selected cell and the top row follow their matches")
        << QList<int>{} << false << "m20"
        << "m15"
        << "m20"
        << "m15" << 0;
    QTest::newRow("the user's sort applied again") << QList<int>{HomeColumn} << false << "m40"
                                                   << "m50"
                                                   << "m40"
                                                   << "m50" << 1;
    QTest::newRow("the user's sort reversed, applied again")
        << QList<int>{HomeColumn, HomeColumn} << false << "m33"
        << "m30"
        << "m33"
        << "m30" << -1;
    QTest::newRow("the selected match gone: nothing selected") << QList<int>{} << false << "m10"
                                                               << "m15"
                                                               << ""
                                                               << "m15" << 0;
    QTest::newRow("a radio change ends the kept sort") << QList<int>{HomeColumn} << true << "m20"
                                                       << "m15"
                                                       << "m20"
                                                       << "m15" << 0;
}

void TestRefresh::placeKept() {
    QFETCH(QList<int>, sortClicks);
    QFETCH(bool, radioChange);
    QFETCH(QString, selected);
    QFETCH(QString, top);
    QFETCH(QString, selectedAfter);
    QFETCH(QString, topAfter);
    QFETCH(int, order);

    SignedInWindow w;
    TestServer& server = w.server;
    TForm1* const form = boardWindow(w, feedText(sixtyMatches()));
    QVERIFY(form);
    QHeaderView* header = part<QTableView>(*form, "NG")->horizontalHeader();
    for (const int column : sortClicks) {
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    if (radioChange) {
        // Every match passes ">10 %": the same rows, in the feed's order.
        server.enqueue(Answer::text(feedText(sixtyMatches())));
        QTest::mouseClick(part<QRadioButton>(*form, "f1"), Qt::LeftButton, {}, QPoint(10, 12));
        QVERIFY(loaded(*form));
        QCOMPARE(part<BoardModel>(*form, "board")->matchKey(0), QByteArray("m00"));
    }
    const auto rowOf = [&](const QString& key) {
        return part<BoardModel>(*form, "board")->rowOfKey(key.toLatin1());
    };
    part<QTableView>(*form, "NG")
        ->setCurrentIndex(part<BoardModel>(*form, "board")->index(rowOf(selected), HomeColumn));
    part<QTableView>(*form, "NG")
        ->scrollTo(part<BoardModel>(*form, "board")->index(rowOf(top), HomeColumn),
                   QAbstractItemView::PositionAtTop);
    QCOMPARE(part<BoardModel>(*form, "board")->matchKey(part<QTableView>(*form, "NG")->rowAt(0)),
             top.toLatin1());

    server.enqueue(Answer::text(feedText(movedMatches())));
    part<QAction>(*form, "RefreshNow")->trigger();
    QVERIFY(loaded(*form));

    QStringList homes;
    for (int row = 0; row < part<BoardModel>(*form, "board")->rows(); ++row)
        homes << part<BoardModel>(*form, "board")->cellText(HomeColumn, row);
    QStringList sortedHomes = homes;
    if (order != 0) {
        std::sort(sortedHomes.begin(), sortedHomes.end());
        if (order < 0)
            std::reverse(sortedHomes.begin(), sortedHomes.end());
    } else {
        sortedHomes.clear();
        for (const QByteArray& r : movedMatches())
            sortedHomes << QString::fromLatin1(r.mid(r.indexOf("<home>") + 6, 7));
    }
    QCOMPARE(homes, sortedHomes);

    const QModelIndex current = part<QTableView>(*form, "NG")->currentIndex();
    if (selectedAfter.isEmpty()) {
        QVERIFY(!part<QTableView>(*form, "NG")->selectionModel()->hasSelection());
    } else {
        QCOMPARE(part<BoardModel>(*form, "board")->matchKey(current.row()),
                 selectedAfter.toLatin1());
        QCOMPARE(current.column(), HomeColumn);
        QVERIFY(part<QTableView>(*form, "NG")->selectionModel()->isSelected(current));
    }
    QCOMPARE(part<BoardModel>(*form, "board")->matchKey(part<QTableView>(*form, "NG")->rowAt(0)),
             topAfter.toLatin1());
}

void TestRefresh::reportOfARefreshedBoard() {
    // A refresh of the same answer leaves "report.html" as the radio's load
    // left it, byte for byte.
    SignedInWindow w;
    TestServer& server = w.server;
    const QByteArray body = feedText(sixtyMatches());
    TForm1* const form = boardWindow(w, body);
    QVERIFY(form);
    const QString path = w.workPath(QStringLiteral("report.html"));
    part<QAction>(*form, "S1")->trigger();
    const QByteArray before = readFile(path);
    QVERIFY(!before.isEmpty());
    QFile::remove(path);

    server.enqueue(Answer::text(body));
    part<QAction>(*form, "RefreshNow")->trigger();
    QVERIFY(loaded(*form));
    part<QAction>(*form, "S1")->trigger();
    QCOMPARE(readFile(path), before);
}

void TestRefresh::intervalKeptBetweenWindows_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("caption");
    QTest::newRow("30 s") << 30 << "30 s";
    QTest::newRow("1 min") << 60 << "1 min";
    QTest::newRow("2 min") << 120 << "2 min";
    QTest::newRow("5 min") << 300 << "5 min";
    QTest::newRow("Off after 1 min") << 0 << "Off";
}

void TestRefresh::intervalKeptBetweenWindows() {
    QFETCH(int, seconds);
    QFETCH(QString, caption);
    {
        TForm1 first(&sink_, QDir(dir_->path()));
        QCOMPARE(part<QComboBox>(first, "refreshInterval")->currentText(), QStringLiteral("Off"));
        chooseInterval(first, 60);
        chooseInterval(first, seconds);
    }
    QSettings file(SettingsFilePath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("refresh/intervalSeconds")).toInt(), seconds);

    TForm1 second(&sink_, QDir(dir_->path()));
    QCOMPARE(part<QComboBox>(second, "refreshInterval")->currentText(), caption);
    // Nothing to refresh before the first load.
    QVERIFY(!refreshTimer(second)->isActive());
}

void TestRefresh::stripFits() {
    // The longest texts the strip shows: a countdown of 5 min, a board gone
    // stale while the refresh backs off, a long failure.
    SignedInWindow w;
    TestServer& server = w.server;
    TForm1* const form = boardWindow(w, feedText({record("a", "Alpha")}));
    QVERIFY(form);
    chooseInterval(*form, 300);

    QList<QWidget*> strip;
    for (QWidget* w : {static_cast<QWidget*>(part<QRadioButton>(*form, "f0")),
                       static_cast<QWidget*>(part<QRadioButton>(*form, "f1")),
                       static_cast<QWidget*>(part<QRadioButton>(*form, "f2")),
                       static_cast<QWidget*>(part<QRadioButton>(*form, "f3")),
                       static_cast<QWidget*>(part<QComboBox>(*form, "refreshInterval")),
                       static_cast<QWidget*>(part<QLabel>(*form, "updatedLabel")),
                       static_cast<QWidget*>(part<QLabel>(*form, "status")),
                       static_cast<QWidget*>(part<QLabel>(*form, "fcount"))})
        strip << w;
    for (qsizetype i = 0; i < strip.size(); ++i) {
        const QRect box = strip[i]->geometry();
        QVERIFY2(box.left() >= 0 && box.right() < part<QFrame>(*form, "spSkinPanel1")->width(),
                 qPrintable(strip[i]->objectName()));
        // The radios stand as designed; from ">30 %" on nothing overlaps.
        if (i > 3)
            QVERIFY2(strip[i - 1]->geometry().right() < box.left(),
                     qPrintable(strip[i]->objectName()));
    }
    QVERIFY(part<QComboBox>(*form, "refreshInterval")->width() >=
            part<QComboBox>(*form, "refreshInterval")->sizeHint().width());
    // The label's text whole in its box, in the look it has at that moment.
    const auto fitsLabel = [&form](const QString& text) {
        return part<QLabel>(*form, "updatedLabel")->fontMetrics().horizontalAdvance(text) <=
               part<QLabel>(*form, "updatedLabel")->contentsRect().width();
    };
    const QString updated = part<QLabel>(*form, "updatedLabel")->text();
    QVERIFY2(updated.contains(QLatin1String(", next in ")), qPrintable(updated));
    QVERIFY2(fitsLabel(updated), qPrintable(updated));

    // Refreshes that fail until the schedule backs off, and the board of the
    // last good load long stale by then.
    QVERIFY(!part<QLabel>(*form, "updatedLabel")->property("stale").toBool());
    for (int i = 0; i < RefreshSchedule::FailuresBeforeBackOff; ++i) {
        server.enqueue(Answer::text("<html>down</html>", 500));
        refreshTimer(*form)->start(0);
        QVERIFY(loaded(*form));
    }
    QVERIFY2(part<QLabel>(*form, "status")->text().contains(QLatin1String("Trying again every ")),
             qPrintable(part<QLabel>(*form, "status")->text()));
    form->backdateLastLoad(std::chrono::minutes(119));
    QVERIFY(part<QLabel>(*form, "updatedLabel")->property("stale").toBool());
    const QString stale = part<QLabel>(*form, "updatedLabel")->text();
    QVERIFY2(stale.contains(QLatin1String("119 min")), qPrintable(stale));
    QVERIFY2(fitsLabel(stale), qPrintable(stale));

    const QString longStatus =
        QStringLiteral("Failed at 20:48:58: The odds service did not answer in time. "
                       "The rows are from the load at 20:47:58. Trying again every 5 min.");
    form->setStatusText(longStatus);
    auto* status = qobject_cast<ElidingLabel*>(part<QLabel>(*form, "status"));
    QVERIFY(status);
    QVERIFY(status->isElided());
    QCOMPARE(status->text(), longStatus);
    QCOMPARE(status->toolTip(), longStatus);
}

QTEST_MAIN(TestRefresh)
#include "test_refresh.moc"
