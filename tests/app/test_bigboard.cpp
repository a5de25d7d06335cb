// The big board as a user meets it: F11 opens it over the same rows, its bar
// hides rows, a sort by a board column is the main board's too, "Watch" marks a
// match in the watch-list that outlives the window, presets keep the bar, and
// the big board goes with the main window. The settings and data folders are
// temporary ones.

#include "app/bigboardwindow.h"
#include "app/tform1.h"
#include "base/appfiles.h"
#include "board/boardmodel.h"
#include "feedrecord.h"
#include "signedinwindow.h"
#include "watch/bigboardmodel.h"
#include "windowpart.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Three matches of three leagues, Arsenal's first in the feed; the bookmaker's
// margin is highest on Arsenal's, lowest on Zenit's.
QByteArray threeMatches() {
    return feedText({{.id = "1",
                      .home = "Arsenal",
                      .away = "Chelsea",
                      .k1n = "1.50",
                      .kxn = "3.00",
                      .k2n = "4.00"},
                     {.id = "2",
                      .home = "Zenit",
                      .away = "Rostov",
                      .liga = "Russia. Premier League",
                      .k1n = "2.10",
                      .kxn = "3.40",
                      .k2n = "3.60"},
                     {.id = "3", .home = "Betis", .away = "Celta", .liga = "Spain. La Liga"}});
}

BigBoardWindow* openBigBoard(const TForm1& form) {
    part<QAction>(form, "bigboard")->trigger();
    return part<BigBoardWindow>(form, "bigBoard");
}

QString homeOfShownRow(const BigBoardWindow* big, int row) {
    return big->model()->index(row, ColHome).data().toString();
}

} // namespace

class TestBigBoard : public QObject {
    Q_OBJECT

  private slots:
    void neverMadeUntilAskedFor();
    void showsTheBoardsRowsInAWindowThatGrows();
    void keepsItsWidthAsTheCountGrows();
    void filtersHideRowsOfTheBigBoardOnly_data();
    void filtersHideRowsOfTheBigBoardOnly();
    void aBoardColumnSortsBothBoards();
    void watchedMatchOutlivesARestart();
    void presetKeepsTheBar();
    void paintsANewBoardAFrameLater();
    void goesWithTheMainWindow();
    void destroyedWithTheMainWindowOpen();
};

void TestBigBoard::neverMadeUntilAskedFor() {
    SignedInWindow w;
    QVERIFY(w.signIn(threeMatches()));
    QVERIFY(w->findChildren<BigBoardWindow*>().isEmpty());
    QCOMPARE(w->size(), QSize(803, 589));
}

void TestBigBoard::showsTheBoardsRowsInAWindowThatGrows() {
    SignedInWindow w;
    QVERIFY(w.signIn(threeMatches()));
    BigBoardWindow* big = openBigBoard(*w);
    QVERIFY(QTest::qWaitForWindowExposed(big));
    QCOMPARE(big->model()->rowCount(), 3);
    QCOMPARE(big->windowTitle(), QStringLiteral("Big Board: 3 of 3"));
    QVERIFY(big->minimumSize() != big->maximumSize());
    QVERIFY(big->windowFlags().testFlag(Qt::Window));
    // The main window stays as it was.
    QCOMPARE(w->size(), QSize(803, 589));
    QCOMPARE(w->minimumSize(), w->maximumSize());
    // F11 again raises the same window.
    part<QAction>(*w, "bigboard")->trigger();
    QCOMPARE(w->findChildren<BigBoardWindow*>().size(), 1);
}

// The count's text follows each load; a longer one never widens the window,
// which would make its picture anew in the middle of a load and move the
// window's edge under the user's pointer.
void TestBigBoard::keepsItsWidthAsTheCountGrows() {
    SignedInWindow w;
    QVERIFY(w.signIn(threeMatches()));
    BigBoardWindow* big = openBigBoard(*w);
    QVERIFY(QTest::qWaitForWindowExposed(big));
    const int narrowest = big->minimumSizeHint().width();
    big->resize(narrowest, big->height());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(big->width(), narrowest);

    part<QLabel>(*big, "bigCount")->setText(QStringLiteral("930,586 of 930,586"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(big->minimumSizeHint().width(), narrowest);
    QCOMPARE(big->width(), narrowest);
}

void TestBigBoard::filtersHideRowsOfTheBigBoardOnly_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("watchedOnly");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("firstHome");
    QTest::newRow("none") << QString() << false << "3 of 3"
                          << "Arsenal";
    QTest::newRow("a team, any case") << "zEnIt" << false << "1 of 3"
                                      << "Zenit";
    QTest::newRow("a league") << "la liga" << false << "1 of 3"
                              << "Betis";
    QTest::newRow("an away team") << "chelsea" << false << "1 of 3"
                                  << "Arsenal";
    QTest::newRow("no such team") << "Ajax" << false << "0 of 3" << QString();
    QTest::newRow("watched only, none watched") << QString() << true << "0 of 3" << QString();
}

void TestBigBoard::filtersHideRowsOfTheBigBoardOnly() {
    QFETCH(QString, text);
    QFETCH(bool, watchedOnly);
    QFETCH(QString, count);
    QFETCH(QString, firstHome);
    SignedInWindow w;
    QVERIFY(w.signIn(threeMatches()));
    BigBoardWindow* big = openBigBoard(*w);
    part<QLineEdit>(*big, "bigFilterText")->setText(text);
    part<QCheckBox>(*big, "bigFilterWatched")->setChecked(watchedOnly);
    QCOMPARE(part<QLabel>(*big, "bigCount")->text(), count);
    QCOMPARE(big->windowTitle(), QStringLiteral("Big Board: ") + count);
    if (!firstHome.isEmpty())
        QCOMPARE(homeOfShownRow(big, 0), firstHome);
    // The main board keeps every row.
    QCOMPARE(part<BoardModel>(*w, "board")->rows(), 3);
    QCOMPARE(part<QTableView>(*w, "NG")->model()->rowCount(), 3);
}

void TestBigBoard::aBoardColumnSortsBothBoards() {
    SignedInWindow w;
    QVERIFY(w.signIn(threeMatches()));
    BigBoardWindow* big = openBigBoard(*w);
    QHeaderView* header = big->view()->horizontalHeader();
    // Home, ascending: Arsenal, Betis, Zenit on both boards.
    emit header->sectionClicked(ColHome);
    const BoardModel* board = part<BoardModel>(*w, "board");
    QCOMPARE(board->cellText(ColHome, 2), QStringLiteral("Zenit"));
    QCOMPARE(homeOfShownRow(big, 2), QStringLiteral("Zenit"));
    QCOMPARE(header->sortIndicatorSection(), int(ColHome));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    emit header->sectionClicked(ColHome);
    QCOMPARE(board->cellText(ColHome, 0), QStringLiteral("Zenit"));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // A column of the big board's own orders the big board alone: the
    // lowest margin first here, the main board still by home, ascending.
    emit header->sectionClicked(ColHome);
    emit header->sectionClicked(BigColMargin);
    QCOMPARE(header->sortIndicatorSection(), int(BigColMargin));
    QCOMPARE(homeOfShownRow(big, 0), QStringLiteral("Zenit"));
    QCOMPARE(homeOfShownRow(big, 2), QStringLiteral("Arsenal"));
    QCOMPARE(board->cellText(ColHome, 0), QStringLiteral("Arsenal"));
    // A click on the main board's header brings both boards to its order again.
    emit part<QTableView>(*w, "NG")->horizontalHeader()->sectionClicked(ColAway);
    QCOMPARE(header->sortIndicatorSection(), int(ColAway));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(homeOfShownRow(big, row), board->cellText(ColHome, row));
}

void TestBigBoard::watchedMatchOutlivesARestart() {
    SignedInWindow w;
    QVERIFY(w.signIn(threeMatches()));
    auto* grid = part<QTableView>(*w, "NG");
    const BoardModel* board = part<BoardModel>(*w, "board");
    const int zenit = board->rowOfKey("2");
    grid->setCurrentIndex(board->index(zenit, ColHome));
    part<QAction>(*w, "watch")->trigger();
    const QSettings file(SettingsFilePath(), QSettings::IniFormat);
    QVERIFY(!file.value(QStringLiteral("watch/matches")).toString().isEmpty());

    w.closeWindow();
    QVERIFY(w.signIn(threeMatches()));
    BigBoardWindow* big = openBigBoard(*w);
    part<QCheckBox>(*big, "bigFilterWatched")->setChecked(true);
    QCOMPARE(part<QLabel>(*big, "bigCount")->text(), QStringLiteral("1 of 3"));
    QCOMPARE(homeOfShownRow(big, 0), QStringLiteral("Zenit"));
    // Insert on the big board unwatches it again.
    big->view()->setCurrentIndex(big->model()->index(0, ColHome));
    part<QAction>(*big, "bigWatch")->trigger();
    QCOMPARE(part<QLabel>(*big, "bigCount")->text(), QStringLiteral("0 of 3"));
}

void TestBigBoard::presetKeepsTheBar() {
    SignedInWindow w;
    QVERIFY(w.signIn(threeMatches()));
    BigBoardWindow* big = openBigBoard(*w);
    part<QLineEdit>(*big, "bigFilterText")->setText(QStringLiteral("zenit"));
    part<QToolButton>(*big, "bigPresetSave")->click();
    auto* dialog = big->findChild<QInputDialog*>();
    QVERIFY(dialog);
    dialog->setTextValue(QStringLiteral("Russia"));
    dialog->accept();
    const QSettings file(SettingsFilePath(), QSettings::IniFormat);
    QVERIFY(file.value(QStringLiteral("bigboard/presets")).toString().contains(u"Russia"));

    part<QLineEdit>(*big, "bigFilterText")->clear();
    QCOMPARE(part<QLabel>(*big, "bigCount")->text(), QStringLiteral("3 of 3"));
    auto* presets = part<QComboBox>(*big, "bigPresets");
    const int russia = presets->findText(QStringLiteral("Russia"));
    QVERIFY(russia > 0);
    presets->setCurrentIndex(russia);
    emit presets->activated(russia);
    QCOMPARE(part<QLineEdit>(*big, "bigFilterText")->text(), QStringLiteral("zenit"));
    QCOMPARE(part<QLabel>(*big, "bigCount")->text(), QStringLiteral("1 of 3"));
}

// A new board is painted on the big board a frame after the main board, so
// that the two are not painted in one go; the big board never stays unpainted.
void TestBigBoard::paintsANewBoardAFrameLater() {
    SignedInWindow w;
    QVERIFY(w.signIn(threeMatches()));
    BigBoardWindow* big = openBigBoard(*w);
    QVERIFY(QTest::qWaitForWindowExposed(big));
    QTableView* view = part<QTableView>(*big, "bigBoardView");
    QVERIFY(view->updatesEnabled());
    bool heldAtTheReset = false;
    connect(part<BoardModel>(*w, "board"), &QAbstractItemModel::modelReset, this,
            [&] { heldAtTheReset = !view->updatesEnabled(); });
    part<QAction>(*w, "RefreshNow")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(heldAtTheReset, HungMs);
    QTRY_VERIFY_WITH_TIMEOUT(view->updatesEnabled(), HungMs);
    QCOMPARE(big->model()->rowCount(), 3);
}

void TestBigBoard::goesWithTheMainWindow() {
    SignedInWindow w;
    QVERIFY(w.signIn(threeMatches()));
    BigBoardWindow* big = openBigBoard(*w);
    QVERIFY(QTest::qWaitForWindowExposed(big));
    // Closing the big board leaves the main window.
    big->close();
    QVERIFY(w->isVisible());
    openBigBoard(*w);
    QVERIFY(big->isVisible());
    w->close();
    QVERIFY(!big->isVisible());
}

// The main window destroyed while the big board shows, as at the program's
// end without a close: the big board goes before the board it shows.
void TestBigBoard::destroyedWithTheMainWindowOpen() {
    SignedInWindow w;
    QVERIFY(w.signIn(threeMatches()));
    QPointer<BigBoardWindow> big = openBigBoard(*w);
    QVERIFY(QTest::qWaitForWindowExposed(big));
    emit big->view()->horizontalHeader()->sectionClicked(BigColMargin);
    w.closeWindow();
    QVERIFY(big.isNull());
}

QTEST_MAIN(TestBigBoard)
#include "test_bigboard.moc"
