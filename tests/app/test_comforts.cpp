// The window's keyboard and its exports: the find bar under the board, "Export
// CSV…" through the save dialog's stand-in, Ctrl+C, Ctrl+S, Enter on the
// sign-in page, the shortcuts shown in the context menu, the refresh selector
// and the context menu from the keyboard, "Refresh Every" in that menu, and
// team names too long for their cells. The settings and data folders, and
// home, are temporary ones.

#include "app/findbar.h"
#include "app/messages.h"
#include "app/savedialog.h"
#include "app/tform1.h"
#include "base/appfiles.h"
#include "base/codepage.h"
#include "board/boardmodel.h"
#include "feedrecord.h"
#include "testfiles.h"
#include "tests/support/boardfill.h"
#include "testserver.h"
#include "windowpart.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <memory>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Builds one board row from a FeedRecord. The home name is turned into Windows-1251 bytes by
// toCp1251, while liga and pr1 are used as bytes already. pr2 is always "-12". The expected CSV
// and clipboard rows show where these land: pr1 under the first "%" column, pr2 under the third.
// Every other field reads the same in every row built here: 18:00, Away FC, 2.10, 1.90, 3.20,
// 3.30, 0, 3.40, 3.90, 0:0 and status SOON unless it is set afterwards.
MatchRecord match(const QString& home, const QByteArray& pr1 = "1",
                  const QByteArray& liga = "England. Premier League") {
    return FeedRecord{.home = toCp1251(home), .liga = liga, .pr1 = pr1, .pr2 = "-12"}.fields();
}

// Types `text` into `widget` a key at a time, letters beyond Latin-1 too.
void type(QWidget* widget, const QString& text) {
    // Each character is sent as the event's text with Qt::Key_unknown and no modifiers, so the
    // line edit inserts it from the text alone. Case therefore comes from the character itself,
    // which lets "зен" and "CHEL" reach the find box exactly as written.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), {});
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), {});
    }
}

// The item of `menu` with that object name; null for none.
QAction* item(const QMenu* menu, const QString& name) {
    // Returns the first action whose object name matches, so a duplicate name later in the menu is
    // never returned.
    for (QAction* action : menu->actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

// The choice "Refresh Every" marks, by its text; empty for none.
QString checkedRefreshChoice(const TForm1& form) {
    // Joins the texts of all checked actions rather than stopping at the first. Comparing the
    // result with a single choice, such as "30 s", therefore also proves that exactly one item is
    // checked: two checked items would give "30 s1 min".
    QString checked;
    for (const QAction* action : part<QMenu>(form, "refreshMenu")->actions()) {
        if (action->isChecked())
            checked += action->text();
    }
    return checked;
}

// Fifteen columns with CRLF line ends; every export expected in exportCsv begins with exactly
// these bytes.
constexpr char CsvHeader[] = "League,Time,Home,Away,old1,1,%,oldX,X,%,old2,2,%,Score,Status\r\n";

} // namespace

// A Qt Test object. Its private slots run in declaration order, each wrapped by init and cleanup,
// and a slot ending in _data supplies the rows that its partner slot fetches with QFETCH. The
// recorders and folders below are shared by every test, so init resets them.
class TestComforts : public QObject {
    Q_OBJECT

  private slots:
    // Runs once before every test, so the environment set here holds for the whole run and for
    // every window created.
    void initTestCase();
    void init();
    void cleanup();

    void shortcutsShown_data();
    void shortcutsShown();
    void shortcutsOnlyOnTheBoardPage();

    void findBarSteps();
    void findBarAfterTheBoardChanges();

    void exportCsv();
    void exportCsvFolderRemembered();
    void exportCsvNothingToDo_data();
    void exportCsvNothingToDo();
    void exportCsvCannotWrite();

    void copyRow_data();
    void copyRow();
    void ctrlSSavesTheReport();
    void enterPressesLogin_data();
    void enterPressesLogin();

    void tabReachesTheRefreshSelector();
    void refreshEveryMenu();
    void boardMenuFromTheKeyboard_data();
    void boardMenuFromTheKeyboard();
    void longTeamNamesElided();

  private:
    // The window shown and active on its board page, with a row per home.
    std::unique_ptr<TForm1> boardWithRows(const QStringList& homes);

    // Read to see which URLs a window opened: empty after an export, exactly the report's file URL
    // after Ctrl+S.
    UrlRecorder urls_;
    // Given to each window; messages and errors collect what the window reported, in order.
    RecordingMessageSink sink_;
    // Given to a window through setSaveDialog. answer is the path it hands back, and empty means
    // cancelled. offered collects each path the window proposed, one entry per time the dialog is
    // shown.
    RecordingSaveDialog dialog_;
    XdgFolders xdg_;
    QTemporaryDir home_;
    // Replaced in init, so each test gets a new, empty data folder; destroying the previous
    // QTemporaryDir removes the old folder with its files.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestComforts::initTestCase() {
    QVERIFY(xdg_.ok());
    QVERIFY(home_.isValid());
    // Feed loads and sign-ins started here fail at once: nothing listens there.
    qputenv("VANTREL_SERVICE_HOST", "127.0.0.1:1");
    // No documents folder in it: the first export is offered at home.
    qputenv("HOME", QFile::encodeName(home_.path()));
}

// The recorders outlive single tests, so they are cleared here; otherwise counts such as
// dialog_.offered.size() would include earlier tests.
void TestComforts::init() {
    urls_.opened.clear();
    sink_.messages.clear();
    sink_.errors.clear();
    dialog_.answer.clear();
    dialog_.offered.clear();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// Removes the kept settings, such as the refresh choice and the last export folder. Without this,
// each test would start from what the previous one kept, and checks like "Off" at start or the
// missing settings file would depend on test order.
void TestComforts::cleanup() {
    QFile::remove(SettingsFilePath());
}

// Returns null rather than using QVERIFY, since QVERIFY returns from a void function only; callers
// check the pointer with QVERIFY(form). The save dialog is set before any export can run. Rows go
// in after ShowBoardPage, and the window is shown and made active last so that keyboard shortcuts
// and focus work; null also covers a window that never became active.
std::unique_ptr<TForm1> TestComforts::boardWithRows(const QStringList& homes) {
    auto form = std::make_unique<TForm1>(&sink_, QDir(dir_->path()));
    form->setSaveDialog(&dialog_);
    form->ShowBoardPage();
    for (const QString& home : homes) {
        if (!AddMatchRow(*part<BoardModel>(*form, "board"), match(home)))
            return nullptr;
    }
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get()))
        return nullptr;
    return form;
}

// One row per context-menu item: its object name, its text, and its keys in portable form, so
// "Ctrl+S" reads the same on every platform.
void TestComforts::shortcutsShown_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keys");
    QTest::newRow("save report") << "S1"
                                 << "Save Report"
                                 << "Ctrl+S";
    QTest::newRow("export") << "exportcsv"
                            << "Export CSV…"
                            << "Ctrl+E";
    QTest::newRow("copy") << "copyrow"
                          << "Copy Row"
                          << "Ctrl+C";
    QTest::newRow("find") << "find"
                          << "Find…"
                          << "Ctrl+F";
}

// Even with no rows, each item must be enabled; exportCsvNothingToDo shows that Export on an empty
// board simply does nothing.
void TestComforts::shortcutsShown() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, keys);
    auto form = boardWithRows({});
    QVERIFY(form);
    // An item of the context menu, which draws its keys beside its text.
    QAction* item = nullptr;
    // No break, so if two actions shared the name, the last one would be checked.
    for (QAction* action : part<QMenu>(*form, "spSkinPopupMenu1")->actions()) {
        if (action->objectName() == name)
            item = action;
    }
    QVERIFY(item);
    QCOMPARE(item->text(), text);
    QCOMPARE(item->shortcut().toString(QKeySequence::PortableText), keys);
    QVERIFY(item->isEnabled());

    // The controls with keys of their own say them in their tooltips.
    QVERIFY(part<QPushButton>(*form, "logb")->toolTip().contains(QLatin1String("Enter")));
    const QString findTip = part<FindBar>(*form, "findbar")->edit()->toolTip();
    // The key's name is the failure message, so a missing one is named in the report.
    for (const char* key : {"Enter", "F3", "Shift+Enter", "Shift+F3", "Esc"})
        QVERIFY2(findTip.contains(QLatin1String(key)), key);
}

// ShowBoardPage is never called, so the window stays on the sign-in page. A row is added all the
// same: on an empty board an export offers no dialog anyway, and the dialog_.offered check would
// then pass whatever the shortcut did. Focus is confirmed on the login box before the keys, so
// they come from the sign-in page's field and not from the board.
void TestComforts::shortcutsOnlyOnTheBoardPage() {
    auto form = std::make_unique<TForm1>(&sink_, QDir(dir_->path()));
    form->setSaveDialog(&dialog_);
    QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"), match(QStringLiteral("Alpha"))));
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    part<QLineEdit>(*form, "loginedit")->setFocus();
    QVERIFY(
        QTest::qWaitFor([&] { return part<QLineEdit>(*form, "loginedit")->hasFocus(); }, HungMs));
    QTest::keyClick(part<QLineEdit>(*form, "loginedit"), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(part<QLineEdit>(*form, "loginedit"), Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(part<QLineEdit>(*form, "loginedit"), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("report.html"))));
    QVERIFY(dialog_.offered.isEmpty());
    QVERIFY(part<FindBar>(*form, "findbar")->isHidden());
}

void TestComforts::findBarSteps() {
    // The rows are 0 Arsenal, 1 Зенит, 2 Barnet, 3 ЗЕНИТ-2, 4 Chelsea. Rows 1 and 3 differ only in
    // case and suffix, which tests case-insensitive matching on Cyrillic text.
    auto form = boardWithRows({"Arsenal", "Зенит", "Barnet", "ЗЕНИТ-2", "Chelsea"});
    QVERIFY(form);
    // Taken before the bar opens, to measure the room the bar takes and to check that Esc gives
    // all of it back.
    const QRect gridPlace = part<QTableView>(*form, "NG")->geometry();
    QVERIFY(part<QTableView>(*form, "NG")->hasFocus());
    FindBar* bar = part<FindBar>(*form, "findbar");
    QVERIFY(bar->isHidden());

    QTest::keyClick(part<QTableView>(*form, "NG"), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QVERIFY(bar->edit()->hasFocus());
    // Under the board, which gives up the room.
    QCOMPARE(bar->geometry().top(), part<QTableView>(*form, "NG")->geometry().bottom() + 1);
    QCOMPARE(bar->geometry().bottom(), gridPlace.bottom());
    QCOMPARE(bar->width(), gridPlace.width());
    QVERIFY(part<QTableView>(*form, "NG")->height() < gridPlace.height());

    // Each step: the keys typed or pressed in the box, then the row selected
    // (-1: none) and what stands beside the box.
    const struct {
        const char* what;
        QString typed;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;
        QString count;
    } steps[] = {
        {"typing finds the first", QStringLiteral("зен"), Qt::Key_unknown, {}, 1, "1 of 2"},
        {"Enter: next", {}, Qt::Key_Return, {}, 3, "2 of 2"},
        {"F3 wraps to the first", {}, Qt::Key_F3, {}, 1, "1 of 2"},
        {"Shift+Enter wraps to the last", {}, Qt::Key_Return, Qt::ShiftModifier, 3, "2 of 2"},
        {"Shift+F3: previous", {}, Qt::Key_F3, Qt::ShiftModifier, 1, "1 of 2"},
        {"typing on keeps a row that still fits",
         QStringLiteral("ит"),
         Qt::Key_unknown,
         {},
         1,
         "1 of 2"},
        {"no match keeps the row", QStringLiteral("x"), Qt::Key_unknown, {}, 1, "No match"},
        {"Enter on no match", {}, Qt::Key_Return, {}, 1, "No match"},
    };
    // A step with typed text appends it to the box; otherwise its key is clicked. Traced: "зен"
    // hits rows 1 and 3, so it goes to row 1 and shows "1 of 2". Enter goes to 3; F3 past the last
    // wraps to 1; Shift+Enter before the first wraps to 3; Shift+F3 goes back to 1. "ит" makes
    // "зенит", which still fits both rows, so row 1 stays. "x" makes "зенитx", which matches
    // nothing, and the selection stays put.
    for (const auto& step : steps) {
        if (!step.typed.isEmpty())
            type(bar->edit(), step.typed);
        else
            QTest::keyClick(bar->edit(), step.key, step.modifiers);
        // Both the current index and the first selected index must be the expected row, so a hit
        // both moves the cursor and selects.
        QVERIFY2(part<QTableView>(*form, "NG")->currentIndex().row() == step.row, step.what);
        QVERIFY2(
            part<QTableView>(*form, "NG")->selectionModel()->selectedIndexes().value(0).row() ==
                step.row,
            step.what);
        QVERIFY2(bar->countLabel()->text() == step.count,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(step.what),
                                                         bar->countLabel()->text())));
    }
    // "No match" in red; a count in the strip's own colour.
    const QColor noMatch = bar->countLabel()->palette().color(QPalette::WindowText);
    // Loose colour thresholds accept any clear red, so the test does not depend on one exact
    // shade.
    QVERIFY2(noMatch.red() > 150 && noMatch.green() < 60 && noMatch.blue() < 60,
             qPrintable(noMatch.name()));
    // Removing "x" restores "зенит". The current row 1 is again the first hit, so the count comes
    // back as "1 of 2" and its colour must leave the red.
    QTest::keyClick(bar->edit(), Qt::Key_Backspace);
    QCOMPARE(bar->countLabel()->text(), QStringLiteral("1 of 2"));
    const QColor found = bar->countLabel()->palette().color(QPalette::WindowText);
    QVERIFY2(found.red() < 100, qPrintable(found.name()));

    // Every row stays on the board and shown.
    QCOMPARE(part<BoardModel>(*form, "board")->rows(), 5);
    // Finding never filters the board: all five rows remain in the model and none is hidden in the
    // view.
    for (int row = 0; row < 5; ++row)
        QVERIFY(!part<QTableView>(*form, "NG")->isRowHidden(row));

    // Esc closes the bar and gives the room and the keyboard back.
    QTest::keyClick(bar->edit(), Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QCOMPARE(part<QTableView>(*form, "NG")->geometry(), gridPlace);
    QVERIFY(part<QTableView>(*form, "NG")->hasFocus());

    // Opened again: the text is kept and selected, so typing replaces it.
    QTest::keyClick(part<QTableView>(*form, "NG"), Qt::Key_F, Qt::ControlModifier);
    // The text is "зенит" rather than "зенитx" because of the Backspace above.
    QCOMPARE(bar->edit()->selectedText(), QStringLiteral("зенит"));
    // Typing over the selection leaves "CHEL". Matched without regard to case, that hits only
    // Chelsea at row 4.
    type(bar->edit(), QStringLiteral("CHEL"));
    QCOMPARE(part<QTableView>(*form, "NG")->currentIndex().row(), 4);
    QCOMPARE(bar->countLabel()->text(), QStringLiteral("1 of 1"));
}

void TestComforts::findBarAfterTheBoardChanges() {
    // "alpha" hits rows 0 and 2, and the first hit, row 0, becomes current.
    auto form = boardWithRows({"Alpha", "Beta", "Alpha II"});
    QVERIFY(form);
    FindBar* bar = part<FindBar>(*form, "findbar");
    QTest::keyClick(part<QTableView>(*form, "NG"), Qt::Key_F, Qt::ControlModifier);
    type(bar->edit(), QStringLiteral("alpha"));
    QCOMPARE(bar->countLabel()->text(), QStringLiteral("1 of 2"));

    // A sort moves the selected row with its hit: it is now the second.
    part<BoardModel>(*form, "board")->sort(ColHome, Qt::DescendingOrder);
    QCOMPARE(part<BoardModel>(*form, "board")
                 ->cellText(ColHome, part<QTableView>(*form, "NG")->currentIndex().row()),
             "Alpha");
    QCOMPARE(bar->countLabel()->text(), QStringLiteral("2 of 2"));

    // A new load empties the board and the selection; the count follows.
    part<BoardModel>(*form, "board")->clear();
    QCOMPARE(bar->countLabel()->text(), QStringLiteral("No match"));
    QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"), match(QStringLiteral("Alpha"))));
    QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"), match(QStringLiteral("alphabet"))));
    // With hits but no current hit among them, the label shows only the total, "2 matches",
    // instead of "n of m".
    QCOMPARE(bar->countLabel()->text(), QStringLiteral("2 matches"));
    // F3 from no current hit goes to the first, row 0.
    QTest::keyClick(bar->edit(), Qt::Key_F3);
    QCOMPARE(part<QTableView>(*form, "NG")->currentIndex().row(), 0);
    QCOMPARE(bar->countLabel()->text(), QStringLiteral("1 of 2"));
}

void TestComforts::exportCsv() {
    auto form = boardWithRows({});
    QVERIFY(form);
    // The home name holds a comma and the league differs from the default, to test quoting and a
    // per-row league. This row has pr1 "-7" and status LIVE.
    MatchRecord zenit = match(QStringLiteral("Зенит, СПб"), "-7", "Russia. Premier League");
    zenit.status = "LIVE";
    QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"), zenit));
    QVERIFY(
        AddMatchRow(*part<BoardModel>(*form, "board"), match(QStringLiteral("Alpha"), "12", "")));
    const QString path = dir_->filePath(QStringLiteral("board.csv"));
    dialog_.answer = path;

    // Ctrl+E is sent to the board rather than calling ExportCsv, so the shortcut itself is tested.
    // The error list is printed on failure.
    QTest::keyClick(part<QTableView>(*form, "NG"), Qt::Key_E, Qt::ControlModifier);
    QVERIFY2(sink_.errors.isEmpty(), qPrintable(sink_.errors.join(QLatin1Char('\n'))));

    // Offered: the name of this minute, at home (there is no documents folder).
    QCOMPARE(dialog_.offered.size(), 1);
    // The home path is escaped, since it may hold regex characters. The name is vantrel-, then
    // four digits beginning with 20, a month 01–12, a day, a dash, an hour and a minute, then
    // .csv.
    const QRegularExpression offered(
        QLatin1Char('^') + QRegularExpression::escape(QDir::homePath()) +
        QStringLiteral("/vantrel-20[0-9]{2}(0[1-9]|1[0-2])[0-3][0-9]-[0-2][0-9][0-5][0-9]\\.csv$"));
    QVERIFY2(offered.match(dialog_.offered.first()).hasMatch(),
             qPrintable(dialog_.offered.first()));

    // Rows are written in board order, with CRLF ends, as UTF-8. The field with the comma is
    // quoted, and status defaults to SOON when it is not set.
    QCOMPARE(readFile(path),
             QByteArray(CsvHeader) +
                 QStringLiteral("Russia. Premier League,18:00,\"Зенит, СПб\",Away FC,2.10,1.90,-7,"
                                "3.20,3.30,0,3.40,3.90,-12,0:0,LIVE\r\n")
                     .toUtf8() +
                 ",18:00,Alpha,Away FC,2.10,1.90,12,3.20,3.30,0,3.40,3.90,-12,0:0,SOON\r\n");
    // The board is as it was, and nothing was opened.
    QCOMPARE(part<BoardModel>(*form, "board")->rows(), 2);
    QVERIFY(urls_.opened.isEmpty());
}

void TestComforts::exportCsvFolderRemembered() {
    const QString folder = dir_->filePath(QStringLiteral("exports"));
    QVERIFY(QDir().mkpath(folder));
    {
        auto form = boardWithRows({"Alpha"});
        QVERIFY(form);
        dialog_.answer = folder + QStringLiteral("/first.csv");
        form->ExportCsv();
        QVERIFY(QFile::exists(dialog_.answer));
        // The next export of the same run starts there.
        dialog_.answer.clear();
        form->ExportCsv();
        QCOMPARE(dialog_.offered.size(), 2);
        QCOMPARE(QFileInfo(dialog_.offered.at(1)).absolutePath(), folder);
    }
    // And the next run: the folder is in the settings file.
    QVERIFY(QFile::exists(SettingsFilePath()));
    auto form = boardWithRows({"Alpha"});
    QVERIFY(form);
    form->ExportCsv();
    QCOMPARE(dialog_.offered.size(), 3);
    QCOMPARE(QFileInfo(dialog_.offered.at(2)).absolutePath(), folder);

    // A folder that has gone since is not offered.
    QVERIFY(QDir(folder).removeRecursively());
    form->ExportCsv();
    QCOMPARE(QFileInfo(dialog_.offered.at(3)).absolutePath(), QDir::homePath());
}

void TestComforts::exportCsvNothingToDo_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("asked");
    // With no rows, nothing is asked. With two rows, the dialog is shown once and cancelled, since
    // init left dialog_.answer empty.
    QTest::newRow("empty board: no dialog") << 0 << false;
    QTest::newRow("dialog cancelled") << 2 << true;
}

void TestComforts::exportCsvNothingToDo() {
    QFETCH(int, rows);
    QFETCH(bool, asked);
    auto form = boardWithRows({});
    QVERIFY(form);
    for (int row = 0; row < rows; ++row)
        QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"), match(QStringLiteral("Alpha"))));
    // The action is triggered directly here rather than through a key.
    part<QAction>(*form, "exportcsv")->trigger();
    QCOMPARE(dialog_.offered.size(), asked ? 1 : 0);
    // A cancelled or skipped export leaves no file in the data folder or at home, keeps no folder
    // in the settings, and reports nothing.
    QVERIFY(QDir(dir_->path()).isEmpty());
    QVERIFY(QDir(QDir::homePath()).isEmpty());
    QVERIFY(!QFile::exists(SettingsFilePath()));
    QVERIFY(sink_.errors.isEmpty() && sink_.messages.isEmpty());
}

void TestComforts::exportCsvCannotWrite() {
    auto form = boardWithRows({"Alpha"});
    QVERIFY(form);

    // A folder that does not exist.
    dialog_.answer = dir_->filePath(QStringLiteral("gone/board.csv"));
    part<QAction>(*form, "exportcsv")->trigger();
    QCOMPARE(sink_.errors.size(), 1);
    QVERIFY2(sink_.errors.first().startsWith(
                 QStringLiteral("Cannot create file \"%1\". ").arg(dialog_.answer)),
             qPrintable(sink_.errors.first()));

    // A folder the user may not write to keeps the file it holds.
    const QString old = dir_->filePath(QStringLiteral("board.csv"));
    writeFile(old, "old export");
    dialog_.answer = old;
    // The helper runs the export while the folder cannot be written to.
    InReadOnlyFolder(dir_->path(), [&] { part<QAction>(*form, "exportcsv")->trigger(); });
    // A failure recorded inside the helper does not end this function, so the test stops here
    // itself rather than checking a state that was never set up.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(sink_.errors.size(), 2);
    QCOMPARE(sink_.errors.last(),
             QStringLiteral("Cannot create file \"%1\". Permission denied.").arg(old));
    // The existing file is untouched: the failed export neither emptied it nor replaced it.
    QCOMPARE(readFile(old), QByteArray("old export"));
    // A failed export is not the folder to offer next time.
    QVERIFY(!QFile::exists(SettingsFilePath()));
}

void TestComforts::copyRow_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("copied"); // what the clipboard holds after Ctrl+C

    // Ctrl+C copies the whole row of the current cell, whatever its column. Fields are the same as
    // a CSV row but joined by tabs, unquoted, with no line end.
    QTest::newRow("row of the selected cell")
        << 1 << int(ColOdd1)
        << "England. Premier League\t18:00\tЗенит\tAway FC\t2.10\t1.90\t1\t3.20\t3.30\t0\t3.40"
           "\t3.90\t-12\t0:0\tSOON";
    QTest::newRow("the flag's cell") << 0 << int(ColFlag)
                                     << "England. Premier League\t18:00\tAlpha\tAway FC\t2.10\t1.90"
                                        "\t1\t3.20\t3.30\t0\t3.40\t3.90\t-12\t0:0\tSOON";
    // With -1, no index is set, so the board keeps whatever current cell boardWithRows leaves it,
    // which is none.
    QTest::newRow("no cell selected: the clipboard is left") << -1 << -1 << "before";
}

void TestComforts::copyRow() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, copied);
    auto form = boardWithRows({"Alpha", "Зенит"});
    QVERIFY(form);
    // Set first, so an unchanged "before" shows that Ctrl+C did nothing.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    if (row >= 0)
        part<QTableView>(*form, "NG")
            ->setCurrentIndex(part<BoardModel>(*form, "board")->index(row, column));
    QTest::keyClick(part<QTableView>(*form, "NG"), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), copied);
}

void TestComforts::ctrlSSavesTheReport() {
    auto form = boardWithRows({"Alpha"});
    QVERIFY(form);
    // The report goes into the window's data folder as report.html, and that one file's URL is the
    // only one opened.
    QTest::keyClick(part<QTableView>(*form, "NG"), Qt::Key_S, Qt::ControlModifier);
    const QString report = dir_->filePath(QStringLiteral("report.html"));
    QVERIFY(readFile(report).startsWith("<table border=1>\r\n"));
    QCOMPARE(urls_.opened, QList<QUrl>{QUrl::fromLocalFile(report)});
}

void TestComforts::enterPressesLogin_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");
    QTest::newRow("Return in the login box") << "loginedit" << int(Qt::Key_Return);
    // Return is the main keyboard's key and Enter the keypad's; each must sign in from its box.
    QTest::newRow("Enter in the password box") << "passedit" << int(Qt::Key_Enter);
}

void TestComforts::enterPressesLogin() {
    QFETCH(QString, box);
    QFETCH(int, key);
    // No ShowBoardPage and no save dialog: the window stays on its sign-in page.
    auto form = std::make_unique<TForm1>(&sink_, QDir(dir_->path()));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* edit = form->findChild<QLineEdit*>(box);
    QVERIFY(edit);
    type(edit, QStringLiteral("demo"));
    // Created before the key, so a finish during keyClick is counted too.
    QSignalSpy finished(form.get(), &TForm1::signInFinished);
    QTest::keyClick(edit, Qt::Key(key));
    // The sign-in ran: its version probe found nothing listening.
    QVERIFY(finished.count() == 1 || finished.wait(HungMs));
    // Exactly one message: the failure is reported once, not once per key event or attempt.
    QCOMPARE(sink_.messages.size(), 1);
    QVERIFY2(sink_.messages.first().startsWith(QLatin1String("The odds service cannot be reached")),
             qPrintable(sink_.messages.first()));
    // LOGIN still takes no focus.
    QCOMPARE(part<QPushButton>(*form, "logb")->focusPolicy(), Qt::NoFocus);
}

void TestComforts::tabReachesTheRefreshSelector() {
    auto form = boardWithRows({"Alpha", "Beta"});
    QVERIFY(form);
    QVERIFY(part<QTableView>(*form, "NG")->hasFocus());
    QTest::keyClick(part<QTableView>(*form, "NG"), Qt::Key_Tab);
    // QTRY_ retries until HungMs, since the focus change may land after keyClick returns.
    QTRY_VERIFY_WITH_TIMEOUT(part<QComboBox>(*form, "refreshInterval")->hasFocus(), HungMs);
    // Worked with the keys, it chooses as the mouse does: kept, and marked in the menu.
    QTest::keyClick(part<QComboBox>(*form, "refreshInterval"), Qt::Key_Down);
    QCOMPARE(part<QComboBox>(*form, "refreshInterval")->currentText(), QStringLiteral("30 s"));
    QCOMPARE(OpenSettings()->value(QStringLiteral("refresh/intervalSeconds")).toInt(), 30);
    QCOMPARE(checkedRefreshChoice(*form), QStringLiteral("30 s"));
    QTest::keyClick(part<QComboBox>(*form, "refreshInterval"), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(part<QTableView>(*form, "NG")->hasFocus(), HungMs);
    // The arrows, not Tab, move between the board's cells.
    QTest::keyClick(part<QTableView>(*form, "NG"), Qt::Key_Down);
    QCOMPARE(part<QTableView>(*form, "NG")->currentIndex().row(), 1);
}

void TestComforts::refreshEveryMenu() {
    {
        auto form = boardWithRows({});
        QVERIFY(form);
        QVERIFY(part<QMenu>(*form, "refreshMenu"));
        // "Refresh Every" is reached as a submenu of the board's context menu, through its
        // menuAction.
        QVERIFY(part<QMenu>(*form, "spSkinPopupMenu1")
                    ->actions()
                    .contains(part<QMenu>(*form, "refreshMenu")->menuAction()));
        QCOMPARE(part<QMenu>(*form, "refreshMenu")->title(), QStringLiteral("Refresh Every"));
        QStringList choices;
        for (int index = 0; index < part<QComboBox>(*form, "refreshInterval")->count(); ++index)
            choices << part<QComboBox>(*form, "refreshInterval")->itemText(index);
        QStringList items;
        for (const QAction* action : part<QMenu>(*form, "refreshMenu")->actions())
            items << action->text();
        // The same texts in the same order as the selector's items.
        QCOMPARE(items, choices);
        // "Off" at start, because cleanup removed any kept choice.
        QCOMPARE(checkedRefreshChoice(*form), QStringLiteral("Off"));

        // The menu sets the selector and the kept choice...
        QAction* minute = item(part<QMenu>(*form, "refreshMenu"), QStringLiteral("refreshEvery60"));
        QVERIFY(minute);
        minute->trigger();
        QCOMPARE(part<QComboBox>(*form, "refreshInterval")->currentText(), QStringLiteral("1 min"));
        QCOMPARE(OpenSettings()->value(QStringLiteral("refresh/intervalSeconds")).toInt(), 60);
        QCOMPARE(checkedRefreshChoice(*form), QStringLiteral("1 min"));

        // ...and the selector the menu.
        const int twoMinutes = part<QComboBox>(*form, "refreshInterval")->findData(120);
        // setCurrentIndex alone does not emit activated, the signal a user's pick sends, so it is
        // emitted by hand; the menu must follow that signal.
        part<QComboBox>(*form, "refreshInterval")->setCurrentIndex(twoMinutes);
        emit part<QComboBox>(*form, "refreshInterval")->activated(twoMinutes);
        QCOMPARE(checkedRefreshChoice(*form), QStringLiteral("2 min"));
    }
    // The next window marks the kept choice from the start.
    auto next = boardWithRows({});
    QVERIFY(next);
    QCOMPARE(part<QComboBox>(*next, "refreshInterval")->currentText(), QStringLiteral("2 min"));
    QCOMPARE(checkedRefreshChoice(*next), QStringLiteral("2 min"));
}

void TestComforts::boardMenuFromTheKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("cell"); // a selected cell, or none
    // Shift+F10 and the Menu key both open the context menu. On an empty board there is no cell,
    // so the menu goes to the board's corner.
    QTest::newRow("Shift+F10 at a cell")
        << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("Shift+F10 on an empty board")
        << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("Menu key at a cell") << int(Qt::Key_Menu) << Qt::KeyboardModifiers() << true;
}

void TestComforts::boardMenuFromTheKeyboard() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, cell);
    auto form = cell ? boardWithRows({"Alpha", "Beta", "Gamma"}) : boardWithRows({});
    QVERIFY(form);
    QMenu* menu = part<QMenu>(*form, "spSkinPopupMenu1");
    QVERIFY(!menu->isVisible());
    // In viewport coordinates: the whole viewport by default, or the current cell's rectangle when
    // there is one.
    QRect at = part<QTableView>(*form, "NG")->viewport()->rect();
    if (cell) {
        const QModelIndex beta = part<BoardModel>(*form, "board")->index(1, ColHome);
        part<QTableView>(*form, "NG")->setCurrentIndex(beta);
        at = part<QTableView>(*form, "NG")->visualRect(beta);
    }
    QTest::keyClick(part<QTableView>(*form, "NG"), Qt::Key(key), modifiers);
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), HungMs);
    // Where the keyboard is: at the selected cell, or the board's corner.
    const QRect place(part<QTableView>(*form, "NG")->viewport()->mapToGlobal(at.topLeft()),
                      at.size());
    // The menu's left edge must match exactly. Its top may be anywhere from the cell's top to one
    // past its bottom, since QRect::bottom() is one short of top + height.
    QVERIFY2(menu->geometry().left() == place.left() && menu->geometry().top() >= place.top() &&
                 menu->geometry().top() <= place.bottom() + 1,
             qPrintable(QStringLiteral("menu at %1,%2; cell at %3,%4")
                            .arg(menu->x())
                            .arg(menu->y())
                            .arg(place.x())
                            .arg(place.y())));
    // Closed and confirmed hidden, so no popup is left open for the next test.
    menu->close();
    QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), HungMs);
}

void TestComforts::longTeamNamesElided() {
    const QString longName = QStringLiteral("Borussia Moenchengladbach Amateure und Reserve");
    const QString shortName = QStringLiteral("Ajax");
    auto form = boardWithRows({longName, shortName});
    QVERIFY(form);
    // Nothing selected: every home cell is drawn alike but for its text.
    part<QTableView>(*form, "NG")->selectionModel()->clear();
    part<QTableView>(*form, "NG")->setCurrentIndex(QModelIndex());
    const QModelIndex longCell = part<BoardModel>(*form, "board")->index(0, ColHome);
    const QModelIndex shortCell = part<BoardModel>(*form, "board")->index(1, ColHome);
    // Makes sure the long name really overflows its column; otherwise the elision checks would
    // pass trivially.
    QVERIFY(part<QTableView>(*form, "NG")->fontMetrics().horizontalAdvance(longName) >
            part<QTableView>(*form, "NG")->columnWidth(ColHome));

    // The long name's tooltip is the whole name; a name that fits has none.
    const auto help = [&](const QModelIndex& index) {
        const QPoint at = part<QTableView>(*form, "NG")->visualRect(index).center();
        QHelpEvent event(QEvent::ToolTip, at,
                         part<QTableView>(*form, "NG")->viewport()->mapToGlobal(at));
        QApplication::sendEvent(part<QTableView>(*form, "NG")->viewport(), &event);
    };
    help(shortCell);
    // Passes when no tooltip shows, or when one left over from earlier is not the short name.
    QVERIFY(!QToolTip::isVisible() || QToolTip::text() != shortName);
    help(longCell);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), HungMs);
    QCOMPARE(QToolTip::text(), longName);
    QToolTip::hideText();
    // A flag keeps its league as its tooltip.
    help(part<BoardModel>(*form, "board")->index(0, ColFlag));
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), HungMs);
    QCOMPARE(QToolTip::text(), QStringLiteral("England. Premier League"));
    QToolTip::hideText();

    // Drawn as "…" after as much of the name as fits: exactly like a row that
    // holds such a shortened name, one that fits, in its own cell.
    const QImage drawn = part<QTableView>(*form, "NG")->viewport()->grab().toImage();
    const QImage longImage = drawn.copy(part<QTableView>(*form, "NG")->visualRect(longCell));
    const int width = part<QTableView>(*form, "NG")->columnWidth(ColHome);
    QStringList candidates;
    // The width the cell gives its text, after margins, is not known here. So every shortened form
    // for widths from the column width down to 23 pixels less is collected, each distinct one
    // once. Each such text fits, and the delegate draws it unshortened.
    for (int room = width; room > width - 24; --room) {
        const QString shortened =
            part<QTableView>(*form, "NG")->fontMetrics().elidedText(longName, Qt::ElideRight, room);
        if (!candidates.contains(shortened))
            candidates << shortened;
    }
    // A second window holds those shortened names as rows, drawn in plain cells with nothing
    // selected, just like the first.
    auto shortenedForm = boardWithRows(candidates);
    QVERIFY(shortenedForm);
    part<QTableView>(*shortenedForm, "NG")->selectionModel()->clear();
    part<QTableView>(*shortenedForm, "NG")->setCurrentIndex(QModelIndex());
    const QImage shortenedDrawn =
        part<QTableView>(*shortenedForm, "NG")->viewport()->grab().toImage();
    bool same = false;
    for (int row = 0; row < candidates.size(); ++row) {
        const QRect box =
            part<QTableView>(*shortenedForm, "NG")
                ->visualRect(part<BoardModel>(*shortenedForm, "board")->index(row, ColHome));
        // QImage equality needs the same size and the same pixels. One match means the long name
        // was drawn exactly as a fitting name ending in "…".
        same = same || shortenedDrawn.copy(box) == longImage;
    }
    QVERIFY2(same, qPrintable(candidates.join(QStringLiteral(" | "))));
}

QTEST_MAIN(TestComforts)
#include "test_comforts.moc"
