// What moved, in the real window against a scripted server on 127.0.0.1: the
// marks drawn over the board's cells after a second load, their tooltips and
// their fading, and the board's cells and "report.html" exactly as without
// them.

#include "app/messages.h"
#include "app/movesdelegate.h"
#include "app/tform1.h"
#include "board/boardmodel.h"
#include "feedrecord.h"
#include "live/feedload.h"
#include "report/boardreport.h"
#include "report/reportfile.h"
#include "report/reportlines.h"
#include "signedinwindow.h"
#include "testfiles.h"
#include "testserver.h"
#include "windowpart.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <memory>

using namespace vantrel;
using namespace vantrel::test;

// Signs a SignedInWindow in with FirstFeed, then swaps the server's answer for LoginPath and
// triggers one more load, either by a radio click or by F5, waiting on feedLoadFinished. The
// board's cells and report are compared with a BoardModel filled by FillBoard from the same bytes,
// which carries no marks. The viewport is grabbed with and without the delegate's moves, and the
// two pictures show which cells carry a mark. Fading is driven by handing the delegate a clock,
// and tooltips are read both directly and through a real help event.
Q_DECLARE_METATYPE(vantrel::test::Answer)

namespace {

// Defaults let a record change only what it needs. Positional initialisation follows the field
// order id, home, k1n, kxn, k2n, score, status, pr1, so record({"1", "Falls", "1.95"}) changes
// only k1n.
struct Fields {
    QByteArray id;
    QByteArray home;
    QByteArray k1n = "2.10";
    QByteArray kxn = "3.20";
    QByteArray k2n = "3.60";
    QByteArray score = "0:0";
    QByteArray status = "SOON";
    QByteArray pr1 = "-15";
};

// Admitted under "All" and, with its -15, under ">10 %" too.
QByteArray record(const Fields& f) {
    // The designated initialisers must follow FeedRecord's declaration order. The three odds are
    // assigned afterwards.
    FeedRecord record{
        .id = f.id, .home = f.home, .pr1 = f.pr1, .score = f.score, .status = f.status};
    record.k1n = f.k1n;
    record.kxn = f.kxn;
    record.k2n = f.k2n;
    return record.text();
}

// Four records; the second one has an empty id.
const QByteArray FirstFeed = record({"1", "Falls"}) + record({"", "No Id Rises"}) +
                             record({"3", "Scores"}) + record({"4", "Still"});
// Against FirstFeed: Falls' k1n drops from 2.10 to 1.95, No Id Rises' kxn goes from 3.20 to 3.45,
// and Scores goes from 0:0 SOON to 1:0 LIVE. Still is unchanged and Arrives is new. These give the
// five entries of MarkedCells.
const QByteArray SecondFeed = record({"1", "Falls", "1.95"}) +
                              record({"", "No Id Rises", "2.10", "3.45"}) +
                              record({"3", "Scores", "2.10", "3.20", "3.60", "1:0", "LIVE"}) +
                              record({"4", "Still"}) + record({"5", "Arrives"});

// The cells that carry a mark after the second load, by home team and column.
struct Marked {
    const char* home;
    int column;
};
constexpr Marked MarkedCells[] = {{"Falls", ColOdd1},
                                  {"No Id Rises", ColOddX},
                                  {"Scores", ColScore},
                                  {"Scores", ColStatus},
                                  {"Arrives", ColFlag}};

// Rows are looked up by home team, not by position, because the second load adds a row. Returns -1
// when no row has that team.
int rowOf(const BoardModel& board, const QString& home) {
    for (int row = 0; row < board.rows(); ++row)
        if (board.cellText(ColHome, row) == home)
            return row;
    return -1;
}

// True only when the column matches and the named team sits in that row. The lookup is repeated on
// every call, so the check follows the current board.
bool isMarked(const BoardModel& board, int row, int column) {
    return std::any_of(std::begin(MarkedCells), std::end(MarkedCells), [&](const Marked& m) {
        return m.column == column && rowOf(board, QLatin1String(m.home)) == row;
    });
}

QImage grabBoard(TForm1& form) {
    // Repainting first makes the grab reflect the delegate's current moves and clock, not an older
    // paint.
    part<QTableView>(form, "NG")->viewport()->repaint();
    return part<QTableView>(form, "NG")->viewport()->grab().toImage();
}

QImage cellImage(const QImage& board, TForm1& form, int row, int column) {
    // Both pictures come from the same viewport with nothing scrolled between them, so a cell's
    // visualRect cuts out the same area in each.
    return board.copy(part<QTableView>(form, "NG")
                          ->visualRect(part<BoardModel>(form, "board")->index(row, column)));
}

int pixelsLike(const QImage& image, bool (*like)(QRgb)) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += like(image.pixel(x, y));
    return count;
}

// Green above 160 with red and blue below 100. For example, qRgb(0, 200, 0) counts, while a white
// pixel (255, 255, 255) does not.
bool greenish(QRgb p) {
    return qGreen(p) > 160 && qRed(p) < 100 && qBlue(p) < 100;
}
bool reddish(QRgb p) {
    return qRed(p) > 200 && qGreen(p) < 100 && qBlue(p) < 100;
}

} // namespace

class TestMoves : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void marksAfterASecondLoad();
    void refreshTellsWhatMoved_data();
    void refreshTellsWhatMoved();

  private:
    // The window after a sign-in whose first load brought FirstFeed.
    TForm1* signedIn();
    void chooseRadio(TForm1& form, QRadioButton* radio);

    UrlRecorder urls_;
    std::unique_ptr<SignedInWindow> w_;
};

void TestMoves::initTestCase() {
    // Without this, closing a test's window between functions could make the application quit.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestMoves::init() {
    // Each test function, and each data row, gets a new window and server.
    w_ = std::make_unique<SignedInWindow>();
    QVERIFY(w_->server.isListening());
}

void TestMoves::cleanup() {
    w_.reset();
    // Override cursors stack and each restore removes one, so the loop runs until none is left.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

TForm1* TestMoves::signedIn() {
    // Null when the sign-in fails; callers verify it before using it.
    return w_->signIn(FirstFeed) ? &w_->window() : nullptr;
}

void TestMoves::chooseRadio(TForm1& form, QRadioButton* radio) {
    // The spy is made before the click so the load's signal cannot be missed. The wait then
    // expects exactly one finished load.
    QSignalSpy loaded(&form, &TForm1::feedLoadFinished);
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(10, 12));
    QVERIFY(radio->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, HungMs);
}

void TestMoves::marksAfterASecondLoad() {
    TForm1* const form = signedIn();
    QVERIFY(form);
    QCOMPARE(part<BoardModel>(*form, "board")->rows(), 4);
    // Nothing to compare with after the first load.
    QVERIFY(!part<MovesDelegate>(*form, "movesDelegate")->hasVisibleMarks());

    // The route is replaced before the reload, so the next request gets SecondFeed.
    w_->server.route(LoginPath, Answer::text(SecondFeed));
    chooseRadio(*form, part<QRadioButton>(*form, "f1"));
    // Five rows: Arrives has been added.
    QCOMPARE(part<BoardModel>(*form, "board")->rows(), 5);
    QVERIFY(w_->sink.errors.isEmpty());
    const std::shared_ptr<const MarketMoves> moves =
        part<MovesDelegate>(*form, "movesDelegate")->moves();
    QVERIFY(moves && moves->compared);
    QVERIFY(part<MovesDelegate>(*form, "movesDelegate")->hasVisibleMarks());

    // The cells and the report are the board's as a load without marks
    // leaves it.
    HttpResult answer;
    // A separate model is filled from the same body, giving the board as a load without marks
    // leaves it, for a cell-by-cell comparison.
    answer.body = SecondFeed;
    BoardModel plain;
    FillBoard(answer, -10, plain);
    QCOMPARE(part<BoardModel>(*form, "board")->rows(), plain.rows());
    for (int row = 0; row < plain.rows(); ++row)
        for (int column = 0; column < BoardColumnCount; ++column) {
            QCOMPARE(part<BoardModel>(*form, "board")->cellText(column, row),
                     plain.cellText(column, row));
            QCOMPARE(part<BoardModel>(*form, "board")->cellColor(column, row),
                     plain.cellColor(column, row));
            QCOMPARE(part<BoardModel>(*form, "board")->cellHint(column, row),
                     plain.cellHint(column, row));
            QCOMPARE(part<BoardModel>(*form, "board")->index(row, column).data(Qt::ToolTipRole),
                     plain.index(row, column).data(Qt::ToolTipRole));
        }
    form->S1Click();
    // The report is compared byte for byte with what the mark-free board produces.
    QCOMPARE(readFile(w_->workPath(QLatin1String(ReportFileName))),
             ReportBytes(ReportRows(plain), ResolveColor));

    // Marks are drawn over the marked cells and nowhere else.
    const QImage marked = grabBoard(*form);
    // Dropping the moves and grabbing again gives the same view without marks.
    part<MovesDelegate>(*form, "movesDelegate")->setMoves(nullptr);
    const QImage unmarked = grabBoard(*form);
    QCOMPARE(marked.size(), unmarked.size());
    for (int row = 0; row < part<BoardModel>(*form, "board")->rows(); ++row)
        for (int column = ColFlag; column < BoardColumnCount; ++column) {
            // A cell counts as marked exactly when its pixels differ between the two pictures,
            // checked for every column from ColFlag on.
            const bool differs =
                cellImage(marked, *form, row, column) != cellImage(unmarked, *form, row, column);
            QVERIFY2(differs == isMarked(*part<BoardModel>(*form, "board"), row, column),
                     qPrintable(QStringLiteral("row %1 (%2), column %3")
                                    .arg(row)
                                    .arg(part<BoardModel>(*form, "board")->cellText(ColHome, row))
                                    .arg(column)));
        }
    const int falls = rowOf(*part<BoardModel>(*form, "board"), QStringLiteral("Falls"));
    const int rises = rowOf(*part<BoardModel>(*form, "board"), QStringLiteral("No Id Rises"));
    // The fall in Falls' price shows green and the rise in No Id Rises shows red. Zero such pixels
    // without marks proves the colour comes from the mark.
    QVERIFY(pixelsLike(cellImage(marked, *form, falls, ColOdd1), greenish) > 0);
    QCOMPARE(pixelsLike(cellImage(unmarked, *form, falls, ColOdd1), greenish), 0);
    QVERIFY(pixelsLike(cellImage(marked, *form, rises, ColOddX), reddish) > 0);
    QCOMPARE(pixelsLike(cellImage(unmarked, *form, rises, ColOddX), reddish), 0);

    // The tooltips tell the change and the time of the load that had the old value.
    part<MovesDelegate>(*form, "movesDelegate")->setMoves(moves);
    // The regular expression needs three pairs of digits after " at ". anchoredPattern makes the
    // whole tooltip match, and the last two entries expect no tooltip for cells without a mark.
    const QString time = QStringLiteral(" at \\d\\d:\\d\\d:\\d\\d");
    const struct {
        const char* home;
        int column;
        QString pattern;
    } tips[] = {
        {"Falls", ColOdd1, QStringLiteral("1\\.95, was 2\\.10") + time},
        {"No Id Rises", ColOddX, QStringLiteral("3\\.45, was 3\\.20") + time},
        {"Scores", ColScore, QStringLiteral("1:0, was 0:0") + time},
        {"Scores", ColStatus, QStringLiteral("LIVE, was SOON") + time},
        {"Arrives", ColFlag, QStringLiteral("England\\. Premier League\\nNew match") + time},
        {"Still", ColOdd1, QString()},
        {"Falls", ColOdd2, QString()},
    };
    for (const auto& tip : tips) {
        const QModelIndex index =
            part<BoardModel>(*form, "board")
                ->index(rowOf(*part<BoardModel>(*form, "board"), QLatin1String(tip.home)),
                        tip.column);
        const QString text = part<MovesDelegate>(*form, "movesDelegate")->moveToolTip(index);
        QVERIFY2(tip.pattern.isEmpty()
                     ? text.isEmpty()
                     : QRegularExpression(QRegularExpression::anchoredPattern(tip.pattern))
                           .match(text)
                           .hasMatch(),
                 qPrintable(text));
    }

    // The view asks the delegate for a cell's tooltip.
    const QRect fallsCell =
        part<QTableView>(*form, "NG")
            ->visualRect(part<BoardModel>(*form, "board")->index(falls, ColOdd1));
    // A ToolTip help event at the cell's centre, with its global position mapped from the
    // viewport. The tooltip appears asynchronously, so the check waits for it.
    QHelpEvent help(QEvent::ToolTip, fallsCell.center(),
                    part<QTableView>(*form, "NG")->viewport()->mapToGlobal(fallsCell.center()));
    QApplication::sendEvent(part<QTableView>(*form, "NG")->viewport(), &help);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), HungMs);
    QVERIFY2(QToolTip::text().startsWith(QStringLiteral("1.95, was 2.10 at ")),
             qPrintable(QToolTip::text()));
    QToolTip::hideText();

    // Halfway they show fainter; after 5 minutes they are gone, tooltips too.
    const qint64 loadedAt = moves->loadedAt;
    // At half of MoveFadeMs after the load, the cell differs both from the full mark and from no
    // mark.
    part<MovesDelegate>(*form, "movesDelegate")->setClock([loadedAt] {
        return loadedAt + MoveFadeMs / 2;
    });
    const QImage half = grabBoard(*form);
    const QImage halfCell = cellImage(half, *form, falls, ColOdd1);
    QVERIFY(halfCell != cellImage(marked, *form, falls, ColOdd1));
    QVERIFY(halfCell != cellImage(unmarked, *form, falls, ColOdd1));
    // At exactly MoveFadeMs the marks and tooltips are gone, and the board paints exactly as
    // without moves.
    part<MovesDelegate>(*form, "movesDelegate")->setClock([loadedAt] {
        return loadedAt + MoveFadeMs;
    });
    QVERIFY(!part<MovesDelegate>(*form, "movesDelegate")->hasVisibleMarks());
    QCOMPARE(grabBoard(*form), unmarked);
    QCOMPARE(part<MovesDelegate>(*form, "movesDelegate")
                 ->moveToolTip(part<BoardModel>(*form, "board")->index(falls, ColOdd1)),
             QString());
}

void TestMoves::refreshTellsWhatMoved_data() {
    QTest::addColumn<QString>("radio");
    QTest::addColumn<Answer>("refresh");
    QTest::addColumn<QString>("status"); // exactly, or how it starts when it ends with "..."

    // Against FirstFeed: two odds (Falls and No Id Rises), one new match (Arrives), and one score
    // and one status change (Scores).
    QTest::newRow("a market that moved")
        << "f0" << Answer::text(SecondFeed)
        << "2 odds moved, 1 new match, 1 score changed, 1 status changed";
    QTest::newRow("the same feed") << "f0" << Answer::text(FirstFeed) << "Nothing moved";
    // Under ">10 %" a match whose change reads 5 is not on the board: its
    // move is not the board's.
    QTest::newRow("a move off the board")
        << "f1"
        << Answer::text(record({"1", "Falls", "1.95", "3.20", "3.60", "0:0", "SOON", "5"}) +
                        record({"", "No Id Rises"}) + record({"3", "Scores"}) +
                        record({"4", "Still"}))
        << "Nothing moved";
    // Only Falls is served, and its change reads 5.
    QTest::newRow("nothing passes the filter")
        << "f1" << Answer::text(record({"1", "Falls", "1.95", "3.20", "3.60", "0:0", "SOON", "5"}))
        << "Nothing moved. No match passes the filter.";
    QTest::newRow("no answer") << "f0" << Answer::text("<html>down</html>", 500) << "Failed at ...";
    QTest::newRow("no matches in the answer")
        << "f0" << Answer::text("<html>maintenance</html>") << "Failed at ...";
    QTest::newRow("no record that converts")
        << "f0" << Answer::text("<matches><match><id>1</id><k1n>1.5\x01\xff#~junk~")
        << "Failed at ...";
    QTest::newRow("no record that converts, none admitted")
        << "f1" << Answer::text(record({"1", "Falls", "1.95", "3.20", "3.60", "0:0", "SOON", "x"}))
        << "Failed at ...";
}

void TestMoves::refreshTellsWhatMoved() {
    QFETCH(QString, radio);
    QFETCH(Answer, refresh);
    QFETCH(QString, status);
    // Choosing f1 makes its own load before the refresh. The spy is created after that, so it
    // counts only the F5 load.
    TForm1* const form = signedIn();
    QVERIFY(form);
    if (radio == QLatin1String("f1"))
        chooseRadio(*form, part<QRadioButton>(*form, "f1"));

    w_->server.route(LoginPath, refresh);
    QSignalSpy loaded(form, &TForm1::feedLoadFinished);
    QTest::keyClick(part<QTableView>(*form, "NG"), Qt::Key_F5);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, HungMs);
    const QString told = part<QLabel>(*form, "status")->text();
    // A pattern ending in "..." is a prefix. For example, "Failed at ..." becomes "Failed at ",
    // and a failure must not also report anything "moved".
    if (status.endsWith(QLatin1String("...")))
        QVERIFY2(told.startsWith(status.chopped(3)) && !told.contains(QLatin1String("moved")),
                 qPrintable(told));
    else
        QCOMPARE(told, status);
}

QTEST_MAIN(TestMoves)
#include "test_moves.moc"
