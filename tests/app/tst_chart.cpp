// The odds history window: its data (summary line, step lines, time marks,
// odds texts, per cent, fitted axis, cross-hair readings, alert marks), the
// ways the board opens it, the points it takes while open, and its end with
// the main window.

#include "app/chartdata.h"
#include "app/charthistory.h"
#include "app/chartwindow.h"
#include "app/chartwindows.h"
#include "app/messages.h"
#include "app/tform1.h"
#include "board/boardmodel.h"
#include "feedrecord.h"
#include "history/historydb.h"
#include "history/historyreader.h"
#include "history/historyrecorder.h"
#include "tests/support/boardfill.h"
#include "testserver.h"
#include "windowpart.h"

#include <QAction>
#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QContextMenuEvent>
#include <QDateTimeAxis>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace vantrel;
using vantrel::test::FeedRecord;
using vantrel::test::feedText;
using vantrel::test::HungMs;
using vantrel::test::part;

namespace {

// Tests the odds history chart at two levels: the free functions that turn a match's points into
// summaries, step lines, thinned lines, time marks, fitted axes and cross-hair readings, and the
// ChartWindows and ChartWindow pair as driven through a TForm1 board. The data-level tests build
// MatchChartData by hand, mostly with pointsOf, which puts one outcome's odds a minute apart from
// the fixed UTC moment Start. Their expected tables use NaN for "none". The window tests build a
// three-row board with boardWithMatches and open windows by row. They then emit feedLoadFinished,
// record history or mark alerts, and read the series, axes and labels back. initTestCase sends
// config and data into a temporary directory and points the feed at a port with no listener, and
// init deletes the history file before each test, so a test sees recorded history only if it
// records it.
const QDateTime Start = QDateTime(QDate(2026, 3, 14), QTime(18, 0), Qt::UTC);

// Start plus m whole minutes; m may be negative, as the cross-hair test's minute(-60) needs.
QDateTime minute(int m) {
    return Start.addSecs(60 * m);
}

// "2.10 1.95 - 1.80": one outcome's odds at minutes 0, 1, 2, ...; "-" for a
// point without that odds.
std::vector<ChartPoint> pointsOf(const QString& odds) {
    std::vector<ChartPoint> points;
    // SkipEmptyParts makes the empty string give no points and tolerates extra spaces, which the
    // "no points" summary row relies on.
    const QStringList values = odds.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < values.size(); ++i) {
        ChartPoint point;
        point.at = minute(i);
        // Only outcome 0 is filled; the other two keep ChartPoint's defaults. The tables rely on
        // "-" going through ParseOdds like any other text and coming back as no odds.
        point.odds[0] = ParseOdds(values[i]);
        // Score and status are the same at every point, so TimeMarks and AppendChartPoints see
        // only odds changes unless a test edits these fields afterwards.
        point.score = QStringLiteral("0:0");
        point.status = QStringLiteral("SOON");
        points.push_back(point);
    }
    return points;
}

// NaN stands for "none" in the tables.
std::optional<double> orNone(double value) {
    return std::isnan(value) ? std::nullopt : std::optional<double>(value);
}

// A quiet NaN never equals itself, so rows turn it into an empty optional through orNone, or test
// it with std::isnan, before comparing.
constexpr double None = std::numeric_limits<double>::quiet_NaN();

// Builds a feed row whose away team, date, time, opening odds k1o/k2o and other current odds are
// fixed; only the id, home team, k1n and optionally score and status vary. An empty id is passed
// on as is, leaving the board to key the match by date and teams.
FeedRecord record(const char* id, const char* home, const char* k1n, const char* score = "0:0",
                  const char* status = "SOON") {
    FeedRecord record{.id = id, .date = "14.03", .time = "19:30", .home = home, .away = "Chelsea"};
    record.k1o = "2.60";
    record.k2o = "2.75";
    record.k1n = k1n;
    record.k2n = "3.20";
    record.pr1 = "-13";
    record.prx = "3";
    record.pr2 = "16";
    record.score = score;
    record.status = status;
    return record;
}

// Copies the series' points into a QList so QCOMPARE and size checks can work on them.
QList<QPointF> seriesPoints(const QLineSeries* series) {
    return series->points();
}

} // namespace

// A Qt Test object whose private slots QTEST_MAIN runs in declaration order. Each *_data slot
// fills the rows that the slot of the same name reads with QFETCH. The slots run in three blocks:
// pure chart functions, window behaviour on a live board, then scale, cross hair, load and
// alert-mark features.
class TestChart : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();

    void summary_data();
    void summary();
    void oddsAndMoveTexts_data();
    void oddsAndMoveTexts();
    void stepLine_data();
    void stepLine();
    void thinLine_data();
    void thinLine();
    void timeMarks();
    void appendTakesOnlyLaterMoves();

    void opensOnTheRightMatch_data();
    void opensOnTheRightMatch();
    void oneWindowPerMatch();
    void onePointSaysNoMove();
    void windowShowsTheHistory();
    void loadsAppendPoints();
    void closingTheMainWindowClosesCharts();
    void keysCloseAChart_data();
    void keysCloseAChart();
    void alertsAreMarked();
    void windowShowsTheRecordedHistory();
    void historyAndBoardAgreeOnAPrice_data();
    void historyAndBoardAgreeOnAPrice();

    void percentSinceTheOpening_data();
    void percentSinceTheOpening();
    void fittedAxis_data();
    void fittedAxis();
    void oddsStandingAt_data();
    void oddsStandingAt();
    void crossHairReading_data();
    void crossHairReading();
    void linesRunOnToTheLastLoad_data();
    void linesRunOnToTheLastLoad();
    void alertMarkSaysWhatMoved_data();
    void alertMarkSaysWhatMoved();
    void switchAndCrossHair();
    void newWindowsTakeTheLastScale();
    void boardLoadsCarryTheLinesOn();
    void recordedLoadsCarryTheLinesOn();
    void movedAlertsAreMarked();
    void marksOfMatchesLongOffTheFeedGo_data();
    void marksOfMatchesLongOffTheFeedGo();

  private:
    // Returns a shown TForm1 with three board rows: row 0 Arsenal with an id, row 1 Spartak Moskva
    // without one, live at 1:0 with home odds 1.90, and row 2 Dynamo Kyiv with an id. There is no
    // row 3, which oneWindowPerMatch relies on.
    std::unique_ptr<TForm1> boardWithMatches();

    // Receives the messages each TForm1 reports; shared by every form the tests build.
    RecordingMessageSink sink_;
    // Holds the XDG config and data homes set in initTestCase, for the whole run.
    QTemporaryDir xdg_;
    // Working directory handed to each TForm1.
    QTemporaryDir work_;
};

void TestChart::initTestCase() {
    // Both directories must exist before their paths go into the environment; a failure in
    // initTestCase stops the whole run.
    QVERIFY(xdg_.isValid() && work_.isValid());
    // The environment is set before any form or history object exists, so whatever the code writes
    // to the standard config and data locations lands under xdg_.
    qputenv("XDG_CONFIG_HOME", xdg_.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", xdg_.filePath(QStringLiteral("data")).toLocal8Bit());
    // Feed loads started here fail at once: nothing listens on that port.
    qputenv("VANTREL_SERVICE_HOST", "127.0.0.1:1");
}

void TestChart::init() {
    // No history unless the test records one.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(HistoryFilePath() + QLatin1String(suffix));
}

void TestChart::summary_data() {
    QTest::addColumn<double>("opening");
    QTest::addColumn<QString>("odds");
    QTest::addColumn<double>("now");
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    QTest::addColumn<double>("move");

    // The move compares the latest odds with the opening. Here 1.80 / 2.0 − 1 gives −10 %; in the
    // rows below, 2.5 / 2.0 − 1 gives +25 % and 3.4 / 4.0 − 1 gives −15 %.
    QTest::newRow("one point") << 2.0 << "1.80" << 1.8 << 1.8 << 1.8 << -10.0;
    QTest::newRow("rises") << 2.0 << "2.00 2.20 2.50" << 2.5 << 2.0 << 2.5 << 25.0;
    QTest::newRow("falls, then partly back")
        << 4.0 << "3.80 3.00 3.40" << 3.4 << 3.0 << 3.8 << -15.0;
    // The highest is taken over all points, here 2.40 above the 2.0 opening, while the move uses
    // only the latest point: 1.9 / 2.0 − 1 = −5 %.
    QTest::newRow("the highest before the opening's level")
        << 2.0 << "2.40 1.90" << 1.9 << 1.9 << 2.4 << -5.0;
    QTest::newRow("no opening: no move") << None << "1.50 1.40" << 1.4 << 1.4 << 1.5 << None;
    // A latest point without odds does not blank the summary. "now" falls back to the last point
    // that had odds, 1.70, so the move is 1.7 / 2.0 − 1 = −15 %.
    QTest::newRow("the latest point lacks the odds")
        << 2.0 << "1.90 1.70 -" << 1.7 << 1.7 << 1.9 << -15.0;
    // The gap is skipped for lowest and highest, leaving 2.1 and 1.6; the move is 1.6 / 2.0 − 1 =
    // −20 %.
    QTest::newRow("a gap in the middle") << 2.0 << "2.10 - 1.60" << 1.6 << 1.6 << 2.1 << -20.0;
    // With no odds at any point, every derived value is none, even though an opening exists.
    QTest::newRow("no point has the odds") << 2.0 << "- -" << None << None << None << None;
    QTest::newRow("no points") << 2.0 << "" << None << None << None << None;
}

void TestChart::summary() {
    QFETCH(double, opening);
    QFETCH(QString, odds);
    QFETCH(double, now);
    QFETCH(double, lowest);
    QFETCH(double, highest);
    QFETCH(double, move);
    MatchChartData data;
    // Only outcome 0's opening comes from the row. The 3.1 and 4.2 fill the other outcomes, so a
    // function reading the wrong index would give a different result.
    data.opening = {orNone(opening), 3.1, 4.2};
    data.points = pointsOf(odds);
    const OutcomeSummary summary = SummarizeOutcome(data, 0);
    QCOMPARE(summary.opening, orNone(opening));
    QCOMPARE(summary.now, orNone(now));
    QCOMPARE(summary.lowest, orNone(lowest));
    QCOMPARE(summary.highest, orNone(highest));
    // Presence is compared first. The value is then checked within 1e-9, since a quotient such as
    // 1.8 / 2.0 need not give exactly −10 in floating point.
    QCOMPARE(summary.movePercent.has_value(), !std::isnan(move));
    if (summary.movePercent)
        QVERIFY2(std::abs(*summary.movePercent - move) < 1e-9,
                 qPrintable(QString::number(*summary.movePercent)));
    // The other outcomes' odds are not this one's.
    QVERIFY(!SummarizeOutcome(data, 1).now);
}

void TestChart::oddsAndMoveTexts_data() {
    QTest::addColumn<QString>("feedText");
    QTest::addColumn<double>("percent");
    QTest::addColumn<QString>("oddsShown");
    QTest::addColumn<QString>("moveShown");
    // A fall is shown with the minus sign U+2212 and one decimal: −9.54 rounds to −9.5.
    QTest::newRow("a fall") << "2.10" << -9.54 << "2.10"
                            << "\u22129.5 %";
    // ParseOdds trims spaces and takes a comma as the decimal point; OddsText shows two decimals,
    // and MoveText puts + before a rise.
    QTest::newRow("a rise, decimal comma") << " 1,5 " << 12.0 << "1.50"
                                           << "+12.0 %";
    // −0.04 rounds to 0.0 and is shown without a sign, the same as no change at all.
    QTest::newRow("a fall too small to show") << "3" << -0.04 << "3.00"
                                              << "0.0 %";
    QTest::newRow("no change") << "1.01" << 0.0 << "1.01"
                               << "0.0 %";
    // Every text that is not a positive finite number parses to none, including zero, negative
    // odds and inf. Both texts show an em dash for none.
    QTest::newRow("an empty field") << "" << None << "—"
                                    << "—";
    QTest::newRow("letters") << "n/a" << None << "—"
                             << "—";
    QTest::newRow("zero odds") << "0" << None << "—"
                               << "—";
    QTest::newRow("negative odds") << "-1.5" << None << "—"
                                   << "—";
    QTest::newRow("infinite") << "inf" << None << "—"
                              << "—";
}

void TestChart::oddsAndMoveTexts() {
    QFETCH(QString, feedText);
    QFETCH(double, percent);
    QFETCH(QString, oddsShown);
    QFETCH(QString, moveShown);
    QCOMPARE(OddsText(ParseOdds(feedText)), oddsShown);
    QCOMPARE(MoveText(orNone(percent)), moveShown);
}

void TestChart::stepLine_data() {
    QTest::addColumn<QString>("odds");
    // (minute, odds) pairs of the expected line.
    QTest::addColumn<QList<QPointF>>("line");
    QTest::newRow("one point") << "1.80" << QList<QPointF>{{0, 1.8}};
    // StepLine turns each change into two points at its moment, the old odds then the new, so the
    // line is flat between points and vertical at changes. For example, 2.00 1.90 1.70 gives
    // (0,2.0), (1,2.0), (1,1.9), (2,1.9), (2,1.7).
    QTest::newRow("each change a step")
        << "2.00 1.90 1.70" << QList<QPointF>{{0, 2.0}, {1, 2.0}, {1, 1.9}, {2, 1.9}, {2, 1.7}};
    // Unchanged odds add no points of their own, but the line is still carried to the time of the
    // last point, minute 2.
    QTest::newRow("a point of the same odds adds no step, the line runs on")
        << "2.00 2.00 2.00" << QList<QPointF>{{0, 2.0}, {2, 2.0}};
    QTest::newRow("a change after a still stretch")
        << "2.00 2.00 2.20" << QList<QPointF>{{0, 2.0}, {2, 2.0}, {2, 2.2}};
    // Minute 1 has no odds and adds nothing, and the change at minute 2 steps from 2.0. The
    // odds-less minute 3 still carries the line on to its time.
    QTest::newRow("a missing odds holds the line")
        << "2.00 - 1.50 -" << QList<QPointF>{{0, 2.0}, {2, 2.0}, {2, 1.5}, {3, 1.5}};
    // The line begins at the first point that has the odds; earlier odds-less points add nothing.
    QTest::newRow("odds first seen later") << "- - 3.00" << QList<QPointF>{{2, 3.0}};
    QTest::newRow("never any odds") << "- -" << QList<QPointF>{};
}

void TestChart::stepLine() {
    QFETCH(QString, odds);
    QFETCH(QList<QPointF>, line);
    const std::vector<ChartPoint> points = pointsOf(odds);
    QList<QPointF> expected;
    for (const QPointF& p : line)
        expected.append(QPointF(qreal(minute(int(p.x())).toMSecsSinceEpoch()), p.y()));
    // This two-argument form ends the line at the last point; linesRunOnToTheLastLoad passes a
    // later end.
    const std::vector<QPointF> drawn = StepLine(points, 0);
    QCOMPARE(QList<QPointF>(drawn.begin(), drawn.end()), expected);
}

void TestChart::thinLine_data() {
    QTest::addColumn<QList<QPointF>>("line");
    QTest::addColumn<int>("buckets");
    QTest::addColumn<QList<QPointF>>("thin"); // empty: only the rules are checked
    const QList<qreal> ys = {5, 1, 9, 3, 4, 6, 2, 8, 7, 0, 3, 4};
    QList<QPointF> twelve;
    for (int x = 0; x < ys.size(); ++x)
        twelve.append(QPointF(x, ys[x]));
    // Twelve points fit in 3 buckets of at most four points each (12 ≤ 3 × 4), so the line comes
    // back unchanged.
    QTest::newRow("short: kept whole") << twelve << 3 << twelve;
    // With 2 buckets the points split into x 0–5 and x 6–11. The first bucket's ys 5,1,9,3,4,6
    // keep first (0,5), lowest (1,1), highest (2,9) and last (5,6). The second's ys 2,8,7,0,3,4
    // keep (6,2), highest (7,8), lowest (9,0) and last (11,4), all in x order.
    QTest::newRow("two parts: first, lowest, highest, last of each")
        << twelve << 2
        << QList<QPointF>{{0, 5}, {1, 1}, {2, 9}, {5, 6}, {6, 2}, {7, 8}, {9, 0}, {11, 4}};
    QList<QPointF> zigzag;
    for (int i = 0; i < 5000; ++i)
        zigzag.append(QPointF(i * 7, (i * 37) % 101 + (i == 3001 ? 500 : 0)));
    QTest::newRow("a long zigzag") << zigzag << 50 << QList<QPointF>{};
    QList<QPointF> steps;
    for (int i = 0; i < 3000; ++i)
        steps << QPointF(i, i % 3) << QPointF(i, (i + 1) % 3);
    QTest::newRow("a step line, two points at each moment") << steps << 100 << QList<QPointF>{};
    QList<QPointF> oneMoment;
    // All fifty points share x = 10, so any split by time puts them all in one place.
    for (int i = 0; i < 50; ++i)
        oneMoment.append(QPointF(10, i % 7));
    QTest::newRow("all at one moment") << oneMoment << 4 << QList<QPointF>{};
}

void TestChart::thinLine() {
    QFETCH(QList<QPointF>, line);
    QFETCH(int, buckets);
    QFETCH(QList<QPointF>, thin);
    const std::vector<QPointF> drawn =
        ThinLine(std::vector<QPointF>(line.begin(), line.end()), buckets);
    // Rows with an expected line compare exactly; the others are checked against the rules below.
    if (!thin.isEmpty()) {
        QCOMPARE(QList<QPointF>(drawn.begin(), drawn.end()), thin);
        return;
    }
    // At most four points per bucket.
    QVERIFY(drawn.size() <= std::size_t(buckets) * 4);
    // The ends are kept, so the thinned line spans the same time as the whole one.
    QCOMPARE(drawn.front(), line.front());
    QCOMPARE(drawn.back(), line.back());
    const auto byY = [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); };
    // The lowest and highest y survive, so thinning never flattens a spike.
    QCOMPARE(std::min_element(drawn.begin(), drawn.end(), byY)->y(),
             std::min_element(line.begin(), line.end(), byY)->y());
    QCOMPARE(std::max_element(drawn.begin(), drawn.end(), byY)->y(),
             std::max_element(line.begin(), line.end(), byY)->y());
    // Points of the line, in its order.
    qsizetype at = 0;
    // Walks the original line once. Each drawn point must be found at or after the position after
    // the previous match, so the drawn points form a subsequence of the line: none new, none
    // reordered.
    for (const QPointF& point : drawn) {
        while (at < line.size() && line[at] != point)
            ++at;
        QVERIFY2(at < line.size(), "a point not of the line, or out of its order");
        ++at;
    }
}

void TestChart::timeMarks() {
    MatchChartData data;
    data.points = pointsOf(QStringLiteral("2.0 1.9 1.8 1.7 1.6"));
    data.points[1].score = QStringLiteral("1:0");
    data.points[2].score = QStringLiteral("1:0");
    data.points[2].status = QStringLiteral("LIVE");
    data.points[3].score = QStringLiteral("2:0");
    data.points[3].status = QStringLiteral("FINISH");
    data.points[4].score = data.points[3].score;
    data.points[4].status = data.points[3].status;
    // Alerts come in any order; one shares a moment with a score change.
    data.alerts = {minute(4).addSecs(30), minute(1)};
    // Marks come sorted by time. Minute 1's score change shares its moment with an alert, so their
    // texts join into "1:0 alert". Minute 2 changes only the status. Minute 3 changes both, score
    // first. Minute 4 repeats minute 3 and gets no mark, and the alert at 4:30 stands alone.
    const std::vector<TimeMark> expected = {{minute(1), QStringLiteral("1:0 alert")},
                                            {minute(2), QStringLiteral("LIVE")},
                                            {minute(3), QStringLiteral("2:0 FINISH")},
                                            {minute(4).addSecs(30), QStringLiteral("alert")}};
    const std::vector<TimeMark> marks = TimeMarks(data);
    QCOMPARE(marks.size(), expected.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        QCOMPARE(marks[i].at, expected[i].at);
        QCOMPARE(marks[i].text, expected[i].text);
    }
}

void TestChart::appendTakesOnlyLaterMoves() {
    MatchChartData data;
    data.points = pointsOf(QStringLiteral("2.0 1.9"));
    // Minutes 0 and 1 are not later than the data's last point, so they are not taken.
    std::vector<ChartPoint> more = pointsOf(QStringLiteral("2.0 1.9 1.9 1.7 1.7"));
    // Minute 2 repeats the last state; minute 4 repeats minute 3's but with a
    // new score, which is a move of its own.
    more[4].score = QStringLiteral("0:1");
    // Returns the count of points added. Minute 2 repeats the last state, 1.9, and is dropped;
    // minute 3 brings 1.7; minute 4 has the same odds but a new score. That gives 2.
    QCOMPARE(AppendChartPoints(data, more), 2);
    QCOMPARE(data.points.size(), std::size_t(4));
    QCOMPARE(data.points[2].at, minute(3));
    QCOMPARE(data.points[3].at, minute(4));
    QCOMPARE(data.points[3].score, QStringLiteral("0:1"));
}

std::unique_ptr<TForm1> TestChart::boardWithMatches() {
    // The form gets the shared message sink and the temporary work directory.
    auto form = std::make_unique<TForm1>(&sink_, QDir(work_.path()));
    form->ShowBoardPage();
    part<BoardModel>(*form, "board")->setDecimalSeparator(QLatin1Char('.'));
    // QVERIFY returns from the function it sits in, which must return void. The immediately
    // invoked lambda provides one, since boardWithMatches returns a pointer.
    [&] {
        QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"),
                            record("418207", "Arsenal", "2.25").fields()));
        // No id: the date and the teams make its key.
        QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"),
                            record("", "Spartak Moskva", "1.90", "1:0", "LIVE").fields()));
        QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"),
                            record("418455", "Dynamo Kyiv", "2.90").fields()));
    }();
    // Shown so that tests can wait on the window and send it input; the caller owns the form and
    // everything it built.
    form->show();
    return form;
}

void TestChart::opensOnTheRightMatch_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("row");
    // Each way is tried on a row with an id and on the row whose key comes from the date and
    // teams.
    for (const char* way : {"double-click", "menu", "Ctrl+H"}) {
        QTest::addRow("%s, a row with an id", way) << QString::fromLatin1(way) << 2;
        QTest::addRow("%s, a row without an id", way) << QString::fromLatin1(way) << 1;
    }
}

void TestChart::opensOnTheRightMatch() {
    QFETCH(QString, way);
    QFETCH(int, row);
    auto form = boardWithMatches();
    // Mouse and key input need the form to be the active window.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // Some other cell is current: each way must find its own row.
    part<QTableView>(*form, "NG")
        ->setCurrentIndex(part<BoardModel>(*form, "board")->index(0, ColHome));
    const QModelIndex cell = part<BoardModel>(*form, "board")->index(row, ColAway);
    QWidget* viewport = part<QTableView>(*form, "NG")->viewport();
    const QPoint at = part<QTableView>(*form, "NG")->visualRect(cell).center();

    if (way == QLatin1String("double-click")) {
        // As the mouse sends it: a click, then the press that makes it double.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    } else if (way == QLatin1String("menu")) {
        // A mouse context-menu event at the cell's centre, carrying the global position the view
        // would get.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        QMenu* menu = part<QMenu>(*form, "spSkinPopupMenu1");
        // The menu may appear after the event returns, so the check retries for up to HungMs.
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), HungMs);
        // The menu item is the QAction ChartWindows owns, so its text, shortcut and trigger are
        // checked on that shared action.
        QAction* action = part<ChartWindows>(*form, "charts")->action();
        QVERIFY(menu->actions().contains(action));
        QCOMPARE(action->text(), QStringLiteral("Odds History…"));
        // The menu shows the shortcut beside the item.
        QVERIFY(action->isShortcutVisibleInContextMenu());
        QCOMPARE(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
        // Clicking the centre of the action's geometry triggers it as a user would.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    } else {
        // Ctrl+H acts on the current cell, so the target row is made current first.
        part<QTableView>(*form, "NG")->setCurrentIndex(cell);
        QTest::keyClick(part<QTableView>(*form, "NG"), Qt::Key_H, Qt::ControlModifier);
    }

    // Opening may finish after the input is handled, so the count is polled.
    QTRY_COMPARE_WITH_TIMEOUT(part<ChartWindows>(*form, "charts")->windows().size(), 1, HungMs);
    ChartWindow* window = part<ChartWindows>(*form, "charts")->windows().first();
    // The window is tied to its match by the key the board gives the row.
    QCOMPARE(window->matchKey(), part<BoardModel>(*form, "board")->matchKey(row));
    QVERIFY(window->isVisible());
    const QString home = part<BoardModel>(*form, "board")->cellText(ColHome, row);
    // Titles put an en dash between home and away; every board row's away team is Chelsea.
    QVERIFY2(window->windowTitle().contains(home + QStringLiteral(" – Chelsea")),
             qPrintable(window->windowTitle()));
    auto* title = window->findChild<QLabel*>(QStringLiteral("title"));
    QVERIFY(title->text().contains(QStringLiteral("England. Premier League")));
    QVERIFY(!window->findChild<QLabel*>(QStringLiteral("flag"))->pixmap().isNull());
    // The single point's odds equal the board cell, read as a number thanks to the dot separator.
    const double odds = part<BoardModel>(*form, "board")->cellText(ColOdd1, row).toDouble();
    QCOMPARE(seriesPoints(window->oddsSeries(0)).size(), 1);
    QCOMPARE(seriesPoints(window->oddsSeries(0)).first().y(), odds);
}

void TestChart::oneWindowPerMatch() {
    auto form = boardWithMatches();
    ChartWindow* first = part<ChartWindows>(*form, "charts")->open(0);
    QVERIFY(first);
    // Opening the same row again returns the existing window rather than making a second.
    QCOMPARE(part<ChartWindows>(*form, "charts")->open(0), first);
    ChartWindow* other = part<ChartWindows>(*form, "charts")->open(2);
    QVERIFY(other && other != first);
    QCOMPARE(part<ChartWindows>(*form, "charts")->windows().size(), 2);
    // Row 3 is past the board's three rows, so no window is made and null comes back.
    QVERIFY(!part<ChartWindows>(*form, "charts")->open(3));
    // Closed, it is gone; opened again, it is new.
    QPointer<ChartWindow> closed(first);
    // The window deletes itself on close; the QPointer turns null once that has happened.
    first->close();
    QTRY_VERIFY_WITH_TIMEOUT(closed.isNull(), HungMs);
    QCOMPARE(part<ChartWindows>(*form, "charts")->windows(), QList<ChartWindow*>{other});
    // A new window for the same match can be opened once the old one is gone.
    QVERIFY(part<ChartWindows>(*form, "charts")->open(0));
    QCOMPARE(part<ChartWindows>(*form, "charts")->windows().size(), 2);
}

void TestChart::onePointSaysNoMove() {
    auto form = boardWithMatches();
    // Row 1 has one board point and no recorded history, so there is nothing to move from.
    ChartWindow* window = part<ChartWindows>(*form, "charts")->open(1);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(window->findChild<QLabel*>(QStringLiteral("noMove"))->isVisible());
    // Row 1's current odds for 1, X and 2; outcome 0 is k1n, 1.90, and outcome 2 is k2n, 3.20.
    const std::array<double, 3> odds = {1.90, 3.30, 3.20};
    // The opening levels; record() sets k1o 2.60 for 1 and k2o 2.75 for 2.
    const std::array<double, 3> opening = {2.60, 3.20, 2.75};
    for (int i = 0; i < OutcomeCount; ++i) {
        const QList<QPointF> point = seriesPoints(window->oddsSeries(i));
        QCOMPARE(point.size(), 1);
        QCOMPARE(point.first().y(), odds[std::size_t(i)]);
        // Shown as a marker: a lone point makes no line.
        QVERIFY(window->oddsSeries(i)->pointsVisible());
        // The dashed level spans the time axis.
        const QList<QPointF> level = seriesPoints(window->openingSeries(i));
        QCOMPARE(level.size(), 2);
        QCOMPARE(level[0].y(), opening[std::size_t(i)]);
        QCOMPARE(level[1].y(), opening[std::size_t(i)]);
        // The level's two ends lie on both sides of the lone point, so the time axis spans more
        // than a single moment.
        QVERIFY(level[0].x() < point.first().x() && point.first().x() < level[1].x());
    }
    // Score and status are marked only when they change.
    QVERIFY(window->marksAxis()->categoriesLabels().isEmpty());
    // Outcome 1's move from its opening: 1.90 / 2.60 − 1 ≈ −26.9 %.
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("move1"))->text(),
             QStringLiteral("\u221226.9 %"));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("nowX"))->text(), QStringLiteral("3.30"));
}

void TestChart::windowShowsTheHistory() {
    MatchChartData data;
    data.key = "418311";
    data.home = QStringLiteral("Спартак Москва");
    data.away = QStringLiteral("Zenit St. Petersburg");
    data.league = QStringLiteral("Russia. Premier League");
    data.opening = {2.60, 3.20, std::nullopt};
    // Forty points seven minutes apart. Home odds fall 0.02 at every point, the draw cycles
    // through five values, and the away odds appear only from the tenth point.
    for (int i = 0; i < 40; ++i) {
        ChartPoint point;
        point.at = minute(i * 7);
        point.odds = {2.60 - 0.02 * i, 3.20 + 0.01 * (i % 5), i < 10 ? std::nullopt : orNone(2.8)};
        point.score = i < 15 ? QStringLiteral("0:0") : QStringLiteral("1:0");
        point.status = i < 8 ? QStringLiteral("SOON") : QStringLiteral("LIVE");
        data.points.push_back(point);
    }
    // The alert falls at point 20, after the LIVE status at point 8 and the 1:0 score at point 15,
    // which fixes the order of the three marks.
    data.alerts = {minute(20 * 7)};
    // A ChartWindow built straight from data, with no ChartWindows or board involved.
    ChartWindow window(data);
    // A stack object is destroyed at the end of the test, so it must not also delete itself on
    // close.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QVERIFY(!window.findChild<QLabel*>(QStringLiteral("noMove"))->isVisible());
    QCOMPARE(window.marksAxis()->categoriesLabels(),
             (QStringList{QStringLiteral("LIVE"), QStringLiteral("1:0"), QStringLiteral("alert")}));
    // The category for a mark ends at the mark's time: the score changes at point 15, minute 105.
    QCOMPARE(window.marksAxis()->endValue(QStringLiteral("1:0")),
             qreal(minute(15 * 7).toMSecsSinceEpoch()));
    // An outcome without an opening has no level, and its line starts where
    // its odds first came.
    QVERIFY(window.openingSeries(2)->points().isEmpty());
    QCOMPARE(window.oddsSeries(2)->points().first().x(), qreal(minute(10 * 7).toMSecsSinceEpoch()));
    // Home odds change at each of the 39 later points, two line points each plus the first: 1 + 2
    // × 39 = 79.
    QCOMPARE(window.oddsSeries(0)->points().size(), 2 * 40 - 1);
    // The time axis leaves room beyond the first and last points.
    QVERIFY(window.timeAxis()->min() < minute(0) && window.timeAxis()->max() > minute(39 * 7));
    // The lowest home odds are at the last point: 2.60 − 0.02 × 39 = 1.82.
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("lowest1"))->text(), QStringLiteral("1.82"));
    // The away outcome has no opening, so its move shows a dash.
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("move2"))->text(), QStringLiteral("—"));

    // The lines are drawn in their colours.
    const QImage image = window.grab().toImage();
    // Saved to the test output directory for a look; the test does not read the file back.
    image.save(QStringLiteral(VANTREL_TEST_OUTPUT "/chart-window.png"));
    int blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor(0x15, 0x65, 0xC0))
                ++blue;
    QVERIFY2(blue > 100, qPrintable(QString::number(blue)));
}

void TestChart::loadsAppendPoints() {
    auto form = boardWithMatches();
    ChartWindow* window = part<ChartWindows>(*form, "charts")->open(1);
    QVERIFY(window);
    // Counts feedLoadFinished emissions; each load() call below emits once.
    QSignalSpy loadsSeen(form.get(), &TForm1::feedLoadFinished);
    const QByteArray key = part<BoardModel>(*form, "board")->matchKey(1);

    // The next load: the match has moved, sits elsewhere on the board and its
    // score has changed.
    const auto load = [&](std::initializer_list<FeedRecord> records) {
        // Each load replaces the board's rows and signals the end of a load, as a finished feed
        // load would. QVERIFY can return from this void lambda on failure.
        part<BoardModel>(*form, "board")->clear();
        for (const FeedRecord& r : records)
            QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"), r.fields()));
        emit form->feedLoadFinished();
    };
    load({record("418455", "Dynamo Kyiv", "2.90"),
          record("", "Spartak Moskva", "1.70", "2:0", "LIVE")});
    // The load added one point to the board point the window opened with.
    QCOMPARE(window->data().points.size(), std::size_t(2));
    QList<QPointF> line = window->oddsSeries(0)->points();
    // Three line points: 1.90 at the first point, then the step down to 1.70 at the load.
    QCOMPARE(line.size(), 3);
    QCOMPARE(line.first().y(), 1.90);
    QCOMPARE(line.last().y(), 1.70);
    // Only the score change to 2:0 is marked; the status stays LIVE, and the opening point's 1:0
    // is not a change.
    QCOMPARE(window->marksAxis()->categoriesLabels(), QStringList{QStringLiteral("2:0")});
    QVERIFY(!window->findChild<QLabel*>(QStringLiteral("noMove"))->isVisibleTo(window));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("now1"))->text(), QStringLiteral("1.70"));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("highest1"))->text(),
             QStringLiteral("1.90"));

    // A load with the match unchanged, and one without it, add nothing.
    load({record("", "Spartak Moskva", "1.70", "2:0", "LIVE")});
    load({record("418455", "Dynamo Kyiv", "2.90")});
    // Neither load added a point: the first repeats the last state, and the second lacks the
    // match.
    QCOMPARE(window->data().points.size(), std::size_t(2));
    // Another match's window takes its own points only.
    ChartWindow* other = part<ChartWindows>(*form, "charts")->open(0);
    // Each window finds its own match in the load by key, not by row.
    load({record("418455", "Dynamo Kyiv", "3.10"),
          record("", "Spartak Moskva", "1.60", "2:0", "LIVE")});
    QCOMPARE(other->data().points.back().odds[0], std::optional<double>(3.10));
    QCOMPARE(window->data().points.back().odds[0], std::optional<double>(1.60));
    QCOMPARE(window->matchKey(), key);
    // Four load() calls, each emitting once.
    QCOMPARE(loadsSeen.size(), 4);
}

void TestChart::closingTheMainWindowClosesCharts() {
    auto form = boardWithMatches();
    QPointer<ChartWindow> first = part<ChartWindows>(*form, "charts")->open(0);
    QPointer<ChartWindow> second = part<ChartWindows>(*form, "charts")->open(1);
    QVERIFY(QTest::qWaitForWindowExposed(second.data()));
    // The form accepts closing; its chart windows are then closed and deleted too.
    QVERIFY(form->close());
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull() && second.isNull(), HungMs);
    QVERIFY(part<ChartWindows>(*form, "charts")->windows().isEmpty());
}

void TestChart::keysCloseAChart_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // Both keys are tried with the focus on the chart view inside the window.
    QTest::newRow("Esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << Qt::KeyboardModifiers(Qt::ControlModifier);
}

void TestChart::keysCloseAChart() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    auto form = boardWithMatches();
    QPointer<ChartWindow> chart = part<ChartWindows>(*form, "charts")->open(0);
    QPointer<ChartWindow> other = part<ChartWindows>(*form, "charts")->open(1);
    QVERIFY(chart && other);
    chart->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(chart.data()));
    // Wherever the focus is inside it.
    QWidget* inside = chart->findChild<QWidget*>(QStringLiteral("chartView"));
    QVERIFY(inside);
    inside->setFocus();
    QTest::keyClick(inside, Qt::Key(key), modifiers);
    QTRY_VERIFY_WITH_TIMEOUT(chart.isNull(), HungMs);
    // That window alone: the others and the board stay.
    QVERIFY(other && other->isVisible());
    QVERIFY(form->isVisible());
    QCOMPARE(part<ChartWindows>(*form, "charts")->windows(), QList<ChartWindow*>{other.data()});
}

void TestChart::alertsAreMarked() {
    auto form = boardWithMatches();
    const QByteArray spartak = part<BoardModel>(*form, "board")->matchKey(1);
    const QByteArray arsenal = part<BoardModel>(*form, "board")->matchKey(0);
    // Ten minutes in the past, so the check below shows the time axis stretching back to reach the
    // mark.
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(-600);
    // markAlerts takes a list of keys and one time; the alert is kept for a match whose window is
    // not open yet.
    part<ChartWindows>(*form, "charts")->markAlerts({spartak}, earlier);
    // Fired before the window opened: it shows it.
    ChartWindow* window = part<ChartWindows>(*form, "charts")->open(1);
    QCOMPARE(window->data().alerts, std::vector<QDateTime>{earlier});
    QCOMPARE(window->marksAxis()->categoriesLabels(), QStringList{QStringLiteral("alert")});
    QVERIFY(window->timeAxis()->min() < earlier);
    // Fired while it is open: added, and only to the alerted match's window.
    ChartWindow* other = part<ChartWindows>(*form, "charts")->open(0);
    const QDateTime later = earlier.addSecs(300);
    part<ChartWindows>(*form, "charts")->markAlerts({spartak}, later);
    part<ChartWindows>(*form, "charts")->markAlerts({arsenal, spartak}, later.addSecs(60));
    // The marks are at earlier, later and later + 60 s, one mark each on the axis.
    QCOMPARE(window->data().alerts.size(), std::size_t(3));
    QCOMPARE(window->marksAxis()->count(), 3);
    // Arsenal's window saw only the alert that named it, fired after the window opened.
    QCOMPARE(other->data().alerts, std::vector<QDateTime>{later.addSecs(60)});
}

void TestChart::windowShowsTheRecordedHistory() {
    // Recent points: the window's own recorder prunes old ones at start-up.
    const QDateTime start =
        QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() / 60 * 60 - 3600, Qt::UTC);
    const auto minute = [&start](int m) { return start.addSecs(60 * m); };
    HistoryOptions options;
    options.path = HistoryFilePath();
    HistoryRecorder recorder(options);
    QSignalSpy recorded(&recorder, &HistoryRecorder::loadRecorded);
    // Hands one feed text to the recorder and waits for loadRecorded, so each load is in the
    // history before the next step.
    const auto recordLoad = [&](const QDateTime& at, const QList<FeedRecord>& records) {
        const qsizetype before = recorded.size();
        recorder.feedLoaded(at, feedText(records));
        QTRY_COMPARE_WITH_TIMEOUT(recorded.size(), before + 1, HungMs);
    };
    recordLoad(minute(0), {record("418207", "Arsenal", "2.25"),
                           record("", "Spartak Moskva", "1.90", "1:0", "LIVE")});
    recordLoad(minute(5), {record("418207", "Arsenal", "2.25"),
                           record("", "Spartak Moskva", "1.70", "2:0", "LIVE")});

    // The board shows the state of a later load than the history's last.
    auto form = boardWithMatches();
    ChartWindow* spartak = part<ChartWindows>(*form, "charts")->open(1);
    // The window reads the history after it opens, so its points are polled.
    QTRY_COMPARE_WITH_TIMEOUT(spartak->data().points.size(), std::size_t(2), HungMs);
    QCOMPARE(spartak->data().points.front().at, minute(0));
    const auto at = [&minute](int m) { return qreal(minute(m).toMSecsSinceEpoch()); };
    // The line comes from the two recorded points, 1.90 at minute 0 and 1.70 at minute 5, not from
    // the board's row.
    QCOMPARE(spartak->oddsSeries(0)->points(),
             (QList<QPointF>{{at(0), 1.90}, {at(5), 1.90}, {at(5), 1.70}}));
    QCOMPARE(spartak->marksAxis()->categoriesLabels(), QStringList{QStringLiteral("2:0")});
    QCOMPARE(spartak->openingSeries(0)->points().first().y(), 2.60);
    QVERIFY(!spartak->findChild<QLabel*>(QStringLiteral("noMove"))->isVisibleTo(spartak));

    // A match that never moved has one recorded point.
    ChartWindow* arsenal = part<ChartWindows>(*form, "charts")->open(0);
    // Arsenal's odds were 2.25 in both loads, so they form one recorded point.
    QTRY_COMPARE_WITH_TIMEOUT(arsenal->data().points.front().at, minute(0), HungMs);
    QCOMPARE(arsenal->data().points.size(), std::size_t(1));
    QVERIFY(arsenal->findChild<QLabel*>(QStringLiteral("noMove"))->isVisibleTo(arsenal));

    // A new load's points reach the open windows; only the new ones.
    recordLoad(minute(10), {record("418207", "Arsenal", "2.40"),
                            record("", "Spartak Moskva", "1.60", "2:0", "LIVE")});
    // As the window asks: when the load has ended, and again when its points
    // are in the history; the second read waits for the first.
    part<ChartWindows>(*form, "charts")->refresh();
    part<ChartWindows>(*form, "charts")->refresh();
    // Each window gains just the minute-10 point: Spartak has 3 points, Arsenal 2.
    QTRY_COMPARE_WITH_TIMEOUT(spartak->data().points.size(), std::size_t(3), HungMs);
    QTRY_COMPARE_WITH_TIMEOUT(arsenal->data().points.size(), std::size_t(2), HungMs);
    QCOMPARE(spartak->data().points.back().odds[0], std::optional<double>(1.60));
    QCOMPARE(spartak->data().points.back().at, minute(10));
    QCOMPARE(arsenal->data().points.back().odds[0], std::optional<double>(2.40));
    // The highest is still 1.90, since the new 1.60 is lower.
    QCOMPARE(spartak->findChild<QLabel*>(QStringLiteral("highest1"))->text(),
             QStringLiteral("1.90"));
}

void TestChart::historyAndBoardAgreeOnAPrice_data() {
    QTest::addColumn<QByteArray>("odds");
    QTest::addColumn<double>("price");

    QTest::newRow("a price") << QByteArray("2.25") << 2.25;
    QTest::newRow("decimal comma") << QByteArray("1,95") << 1.95;
    QTest::newRow("zero") << QByteArray("0") << None;
    QTest::newRow("negative") << QByteArray("-1.5") << None;
    QTest::newRow("empty") << QByteArray() << None;
    QTest::newRow("letters") << QByteArray("abc") << None;
}

// A match's chart reads the same price (or none) whether it comes from the
// board's row or from the recorded history: the opening and the current odds.
void TestChart::historyAndBoardAgreeOnAPrice() {
    QFETCH(QByteArray, odds);
    QFETCH(double, price);
    // The same text is both the current and the opening home odds, so both readings are checked
    // for one input.
    FeedRecord match = record("418207", "Arsenal", odds.constData());
    match.k1o = odds;

    HistoryOptions options;
    options.path = HistoryFilePath();
    {
        HistoryRecorder recorder(options);
        QSignalSpy recorded(&recorder, &HistoryRecorder::loadRecorded);
        recorder.feedLoaded(minute(0), feedText({match}));
        QTRY_COMPARE_WITH_TIMEOUT(recorded.size(), 1, HungMs);
    }
    HistoryReader reader;
    // The reader finds the match by the key built from the row's fields, the same key the board
    // uses.
    const auto found = reader.match(MatchKey(toView(match.fields())));
    // The lookup must succeed and find a match; on failure the error text is shown.
    QVERIFY2(found.ok() && found.value(), qPrintable(found.error()));
    const auto points = reader.points(found.value()->id);
    QVERIFY2(points.ok() && points.value().size() == 1, qPrintable(points.error()));
    const ChartPoint fromHistory = ChartPointFromHistory(points.value().front());

    BoardModel board;
    board.setDecimalSeparator(QLatin1Char('.'));
    QVERIFY(AddMatchRow(board, match.fields()));
    // The board route makes one point from row 0, stamped minute(0).
    const MatchChartData fromBoard = ChartDataFromBoardRow(board, 0, minute(0));

    // Zero, negative, empty and letter texts give none on both routes; "1,95" gives 1.95 on both.
    QCOMPARE(fromHistory.odds[0], orNone(price));
    QCOMPARE(fromBoard.points.front().odds[0], orNone(price));
    QCOMPARE(OpeningFromHistory(*found.value())[0], orNone(price));
    QCOMPARE(fromBoard.opening[0], orNone(price));
}

void TestChart::percentSinceTheOpening_data() {
    QTest::addColumn<double>("opening");
    QTest::addColumn<QString>("odds");
    QTest::addColumn<double>("base");
    QTest::addColumn<bool>("isOpening");
    // The per cent of each point of the step line.
    QTest::addColumn<QList<double>>("percents");
    QTest::addColumn<QString>("axisTitle");

    const QString fromOpening = QStringLiteral("Change since the opening, %");
    // The per cent is taken from the opening. Step points 2.00, 2.00, 1.80, 1.80, 2.50 give 0, 0,
    // −10, −10, +25.
    QTest::newRow("from the opening") << 2.0 << "2.00 1.80 2.50" << 2.0 << true
                                      << QList<double>{0, 0, -10, -10, 25} << fromOpening;
    // The opening wins over the first point: 2.50 / 2.0 − 1 = +25 % at the start.
    QTest::newRow("the opening, though the first point differs")
        << 2.0 << "2.50 2.00" << 2.0 << true << QList<double>{25, 25, 0} << fromOpening;
    // Without an opening, the first odds, 2.50, become the base: 2.00 / 2.50 − 1 = −20 %. The axis
    // title then says outcome 1 counts from its first point.
    QTest::newRow("no opening: from the first point")
        << None << "2.50 2.00" << 2.5 << false << QList<double>{0, 0, -20}
        << QStringLiteral("Change since the opening (1: since the first point), %");
    // The base is the first odds seen, 4.00 at minute 1, so 5.00 / 4.00 − 1 = +25 %.
    QTest::newRow("no opening, the odds first seen later")
        << None << "- 4.00 5.00" << 4.0 << false << QList<double>{0, 0, 25}
        << QStringLiteral("Change since the opening (1: since the first point), %");
    // With no base there is no per-cent line, and the title stays plain since there is no first
    // point to count from.
    QTest::newRow("no opening, never any odds")
        << None << "- -" << None << false << QList<double>{} << fromOpening;
}

void TestChart::percentSinceTheOpening() {
    QFETCH(double, opening);
    QFETCH(QString, odds);
    QFETCH(double, base);
    QFETCH(bool, isOpening);
    QFETCH(QList<double>, percents);
    QFETCH(QString, axisTitle);
    MatchChartData data;
    data.opening = {orNone(opening), 3.1, 4.2};
    data.points = pointsOf(odds);
    const PercentBase found = PercentBaseOf(data, 0);
    QCOMPARE(found.odds, orNone(base));
    QCOMPARE(found.isOpening, isOpening);
    QList<double> shown;
    // Without a base no line is made, so the expected list is empty.
    if (found.odds)
        for (const QPointF& point : PercentLine(StepLine(data.points, 0), *found.odds))
            shown.append(std::round(point.y() * 1e9) / 1e9);
    QCOMPARE(shown, percents);
    QCOMPARE(PercentAxisTitle(data), axisTitle);
}

void TestChart::fittedAxis_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("minSpan");
    QTest::addColumn<double>("floor");
    QTest::addColumn<double>("axisLow");
    QTest::addColumn<double>("axisHigh");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");
    const double noFloor = std::numeric_limits<double>::lowest();

    // A move of 0.12 gets a step of 0.05, with ends on multiples of it: 4.24 goes down to 4.20 and
    // 4.36 up to 4.40, giving five ticks.
    QTest::newRow("a small move fills the height")
        << 4.24 << 4.36 << 0.1 << 0.0 << 4.20 << 4.40 << 0.05 << 2;
    // The order of low and high does not matter.
    QTest::newRow("given high to low") << 4.36 << 4.24 << 0.1 << 0.0 << 4.20 << 4.40 << 0.05 << 2;
    // A flat line is widened to at least minSpan around it: 2.0 gives 1.94 to 2.06 in steps of
    // 0.02.
    QTest::newRow("a flat line gets a range about it")
        << 2.0 << 2.0 << 0.1 << 0.0 << 1.94 << 2.06 << 0.02 << 2;
    // With no least span, a flat line still gets a range, here 1.4 to 2.6 in steps of 0.2, one
    // decimal.
    QTest::newRow("a flat line, no least span given")
        << 2.0 << 2.0 << 0.0 << 0.0 << 1.4 << 2.6 << 0.2 << 1;
    // A per-cent axis with no floor: 0 gets −1.5 to 1.5 in half-per-cent steps.
    QTest::newRow("a single point at 0 per cent")
        << 0.0 << 0.0 << 2.0 << noFloor << -1.5 << 1.5 << 0.5 << 1;
    // −12 to 0 per cent gives −15 to 5 in steps of 5, with no decimals.
    QTest::newRow("falls to -12 per cent")
        << -12.0 << 0.0 << 2.0 << noFloor << -15.0 << 5.0 << 5.0 << 0;
    // The low end would drop below 0 but stops at the floor: 1.05 to 50 gives 0 to 60 in steps of
    // 10.
    QTest::newRow("a wide span stops at the floor")
        << 1.05 << 50.0 << 1.0 << 0.0 << 0.0 << 60.0 << 10.0 << 0;
    // With the lowest double as the floor nothing is clamped, so −0.5 takes the axis down to −10.
    QTest::newRow("per cent goes below 0 with the data")
        << -0.5 << 30.0 << 2.0 << noFloor << -10.0 << 40.0 << 10.0 << 0;
}

void TestChart::fittedAxis() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, minSpan);
    QFETCH(double, floor);
    QFETCH(double, axisLow);
    QFETCH(double, axisHigh);
    QFETCH(double, step);
    QFETCH(int, decimals);
    const AxisRange range = FitAxis(low, high, minSpan, floor);
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-9; };
    QVERIFY2(near(range.low, axisLow), qPrintable(QString::number(range.low, 'g', 17)));
    QVERIFY2(near(range.high, axisHigh), qPrintable(QString::number(range.high, 'g', 17)));
    QVERIFY2(near(range.step, step), qPrintable(QString::number(range.step, 'g', 17)));
    QCOMPARE(range.decimals, decimals);
    // The ticks fall on the range's ends, a step apart.
    QVERIFY(near(range.low + (range.tickCount() - 1) * range.step, range.high));
    // The values lie inside, clear of the ends.
    QVERIFY(range.low < std::min(low, high) || (range.low == floor && std::min(low, high) > floor));
    QVERIFY(range.high > std::max(low, high));
}

void TestChart::oddsStandingAt_data() {
    QTest::addColumn<int>("lastLoad"); // minute; -1: not known
    QTest::addColumn<int>("second");   // from the first point
    QTest::addColumn<double>("odds");

    // The odds: 2.00, 1.80, none, 1.60 at minutes 0 to 3.
    QTest::newRow("before the first point") << -1 << -30 << None;
    // A value takes effect at its own moment: at second 60 the new 1.80 already stands, at 59 the
    // old 2.00.
    QTest::newRow("at the first point") << -1 << 0 << 2.00;
    QTest::newRow("just before a change") << -1 << 59 << 2.00;
    QTest::newRow("at a change: the new odds") << -1 << 60 << 1.80;
    QTest::newRow("between points") << -1 << 90 << 1.80;
    // Second 150 is after the odds-less point at minute 2; the last odds, 1.80, still stand.
    QTest::newRow("a point without the odds holds them") << -1 << 150 << 1.80;
    QTest::newRow("at the last point") << -1 << 180 << 1.60;
    // Past the last point, with no load time known, nothing stands.
    QTest::newRow("after the last point, no load known") << -1 << 181 << None;
    // A later last load carries the odds on up to it, including second 600 itself.
    QTest::newRow("after the last point, before the last load") << 10 << 400 << 1.60;
    QTest::newRow("at the last load") << 10 << 600 << 1.60;
    QTest::newRow("after the last load") << 10 << 601 << None;
    // A last load before the last point does not cut the odds short there, but gives no extension
    // either.
    QTest::newRow("a last load before the last point") << 1 << 180 << 1.60;
    QTest::newRow("after both") << 1 << 200 << None;
}

void TestChart::oddsStandingAt() {
    QFETCH(int, lastLoad);
    QFETCH(int, second);
    QFETCH(double, odds);
    MatchChartData data;
    data.points = pointsOf(QStringLiteral("2.00 1.80 - 1.60"));
    // The other outcomes have odds of their own, held as they are.
    for (ChartPoint& point : data.points)
        point.odds[2] = 5.0;
    if (lastLoad >= 0)
        data.lastLoad = minute(lastLoad);
    const ThreeOdds standing = OddsAt(data, Start.addSecs(second));
    QCOMPARE(standing[0], orNone(odds));
    // Outcome 1 never had odds, so it is none at every moment.
    QCOMPARE(standing[1], std::optional<double>());
    // Outcome 2 sits on the same points and load as outcome 0, so it is 5.0 wherever outcome 0
    // stands and none where outcome 0 is none.
    QCOMPARE(standing[2], std::isnan(odds) && second != 150 ? std::optional<double>()
                                                            : std::optional<double>(5.0));
}

void TestChart::crossHairReading_data() {
    QTest::addColumn<bool>("percent");
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("text");

    // The reading gives the moment as day.month and time, then 1, X and 2 with their odds,
    // separated by four spaces.
    QTest::newRow("odds") << false << 30 << "14.03 18:00:30    1 2.00    X 3.20    2 4.00";
    QTest::newRow("odds after changes")
        << false << 90 << "14.03 18:01:30    1 1.80    X 3.20    2 4.40";
    // At 90 s, 1 is 1.80 / 2.00 − 1 = −10 %. X has no opening, so 3.20 counts from its first odds,
    // 3.20, giving 0.0 %. 2 is 4.40 / 4.00 − 1 = +10 %.
    QTest::newRow("per cent: from the opening, or the first odds")
        << true << 90 << "14.03 18:01:30    1 1.80 (−10.0 %)    X 3.20 (0.0 %)    2 4.40 (+10.0 %)";
    // At 120 s outcome 2 lacks odds and holds 4.40, while X is 3.00 / 3.20 − 1 = −6.25 %, shown as
    // −6.3 %.
    QTest::newRow("per cent, an outcome without odds at a point")
        << true << 120
        << "14.03 18:02:00    1 1.80 (−10.0 %)    X 3.00 (−6.3 %)    2 4.40 (+10.0 %)";
    // Before the first point nothing stands, so each outcome shows a dash even in per cent.
    QTest::newRow("per cent, before the first point")
        << true << -60 << "14.03 17:59:00    1 —    X —    2 —";
}

void TestChart::crossHairReading() {
    QFETCH(bool, percent);
    QFETCH(int, second);
    QFETCH(QString, text);
    MatchChartData data;
    // X has no opening, so its per cent counts from its first odds.
    data.opening = {2.00, std::nullopt, 4.00};
    const std::array<ThreeOdds, 3> odds = {
        {{2.00, 3.20, 4.00}, {1.80, std::nullopt, 4.40}, {1.80, 3.00, std::nullopt}}};
    for (std::size_t i = 0; i < odds.size(); ++i)
        data.points.push_back(
            {minute(int(i)), odds[i], QStringLiteral("0:0"), QStringLiteral("LIVE")});
    QCOMPARE(CrossHairText(data, Start.addSecs(second),
                           percent ? ChartScale::Percent : ChartScale::Odds),
             text);
}

void TestChart::linesRunOnToTheLastLoad_data() {
    QTest::addColumn<QString>("odds");
    QTest::addColumn<int>("lastLoad"); // minute; -1: not known
    // (minute, odds) pairs of the expected line.
    QTest::addColumn<QList<QPointF>>("line");
    // LineEnd gives the last load's time when it is after the last point, so the line runs flat
    // from minute 1 to minute 5.
    QTest::newRow("after the last change")
        << "2.00 1.80" << 5 << QList<QPointF>{{0, 2.0}, {1, 2.0}, {1, 1.8}, {5, 1.8}};
    QTest::newRow("a line that never moved")
        << "2.00 2.00" << 5 << QList<QPointF>{{0, 2.0}, {5, 2.0}};
    // A lone point becomes a flat line up to the load.
    QTest::newRow("a lone point") << "2.00" << 3 << QList<QPointF>{{0, 2.0}, {3, 2.0}};
    // The last odds, 2.00, are carried through the odds-less minute 1 to the load at minute 4.
    QTest::newRow("the last point lacks the odds")
        << "2.00 -" << 4 << QList<QPointF>{{0, 2.0}, {4, 2.0}};
    // A load at minute 0 is before the last point, minute 1, so the line ends at the last point as
    // it would with no load.
    QTest::newRow("a load before the last point changes nothing")
        << "2.00 1.80" << 0 << QList<QPointF>{{0, 2.0}, {1, 2.0}, {1, 1.8}};
    QTest::newRow("no load known")
        << "2.00 1.80" << -1 << QList<QPointF>{{0, 2.0}, {1, 2.0}, {1, 1.8}};
    QTest::newRow("no odds, no line") << "- -" << 5 << QList<QPointF>{};
}

void TestChart::linesRunOnToTheLastLoad() {
    QFETCH(QString, odds);
    QFETCH(int, lastLoad);
    QFETCH(QList<QPointF>, line);
    MatchChartData data;
    data.points = pointsOf(odds);
    if (lastLoad >= 0)
        data.lastLoad = minute(lastLoad);
    QList<QPointF> expected;
    for (const QPointF& p : line)
        expected.append(QPointF(qreal(minute(int(p.x())).toMSecsSinceEpoch()), p.y()));
    // StepLine's third argument is where the line ends.
    const std::vector<QPointF> drawn = StepLine(data.points, 0, LineEnd(data));
    QCOMPARE(QList<QPointF>(drawn.begin(), drawn.end()), expected);
}

void TestChart::alertMarkSaysWhatMoved_data() {
    QTest::addColumn<int>("outcome");
    QTest::addColumn<double>("percent");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("mark");
    // The mark names the outcome as 1, X or 2 for index 0, 1, 2 and shows the move with its sign
    // and one decimal.
    QTest::newRow("a fall of the home win") << 0 << -12.0 << ""
                                            << "Alert: 1 −12.0 %";
    // A rule text, when given, is added in parentheses; 5.26 rounds to +5.3 %.
    QTest::newRow("a rise of the draw, by a rule") << 1 << 5.26 << "5 % in 15 min"
                                                   << "Alert: X +5.3 % (5 % in 15 min)";
    QTest::newRow("the away win") << 2 << -7.04 << ""
                                  << "Alert: 2 −7.0 %";
    // An index outside 0–2, or a missing per cent, falls back to the plain "alert" text.
    QTest::newRow("no outcome said") << -1 << -12.0 << ""
                                     << "alert";
    QTest::newRow("no such outcome") << 3 << -12.0 << ""
                                     << "alert";
    QTest::newRow("no move said") << 0 << None << ""
                                  << "alert";
}

void TestChart::alertMarkSaysWhatMoved() {
    QFETCH(int, outcome);
    QFETCH(double, percent);
    QFETCH(QString, rule);
    QFETCH(QString, mark);
    // Brace order: time, outcome index, per cent, rule.
    const ChartAlert alert{minute(1), outcome, percent, rule};
    QCOMPARE(AlertMarkText(alert), mark);
    // On the time axis, with what else happened then.
    MatchChartData data;
    data.points = pointsOf(QStringLiteral("2.0 1.9"));
    data.points[1].score = QStringLiteral("1:0");
    // movedAlerts carries the outcome and move, beside the time-only alerts list.
    data.movedAlerts = {alert};
    const std::vector<TimeMark> marks = TimeMarks(data);
    QCOMPARE(marks.size(), std::size_t(1));
    QCOMPARE(marks.front().at, minute(1));
    // The score change at minute 1 shares the moment, so its text comes first, joined by a space.
    QCOMPARE(marks.front().text, QStringLiteral("1:0 ") + mark);
}

void TestChart::switchAndCrossHair() {
    MatchChartData data;
    data.key = "418207";
    data.home = QStringLiteral("Arsenal");
    data.away = QStringLiteral("Chelsea");
    // Only home odds and opening are set; the odds fall 4.36 → 4.30 → 4.24 at minutes 0, 4 and 8,
    // and lastLoad at minute 12 is later than every point.
    data.opening = {4.36, std::nullopt, std::nullopt};
    for (const auto& [m, odds] : {std::pair{0, 4.36}, {4, 4.30}, {8, 4.24}})
        data.points.push_back({minute(m),
                               {odds, std::nullopt, std::nullopt},
                               QStringLiteral("0:0"),
                               QStringLiteral("SOON")});
    data.lastLoad = minute(12);
    ChartWindow window(data);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Odds on an axis fitted to them, not from 0; the line runs on to the
    // last load.
    QCOMPARE(window.scale(), ChartScale::Odds);
    QCOMPARE(window.valueAxis()->titleText(), QStringLiteral("Odds"));
    // The axis is fitted to the odds: above 4.0 and down to at most 4.24, rather than starting at
    // 0.
    QVERIFY(window.valueAxis()->min() > 4.0 && window.valueAxis()->min() <= 4.24);
    QVERIFY(window.valueAxis()->max() >= 4.36 && window.valueAxis()->max() < 4.6);
    // The last line point sits at the last load, minute 12, with the last odds.
    QCOMPARE(window.oddsSeries(0)->points().last(),
             QPointF(qreal(minute(12).toMSecsSinceEpoch()), 4.24));

    // The pointer over the plot at a moment: the vertical line and the odds
    // standing then.
    const auto pointAt = [&window](const QDateTime& at) {
        const QRectF plot = window.chart()->plotArea();
        const qreal from = qreal(window.timeAxis()->min().toMSecsSinceEpoch());
        const qreal to = qreal(window.timeAxis()->max().toMSecsSinceEpoch());
        const qreal x =
            plot.left() + (qreal(at.toMSecsSinceEpoch()) - from) / (to - from) * plot.width();
        auto* view = window.findChild<QChartView*>(QStringLiteral("chartView"));
        const QPoint pos =
            view->mapFromScene(window.chart()->mapToScene(QPointF(x, plot.center().y())));
        QMouseEvent move(QEvent::MouseMove, pos, view->viewport()->mapToGlobal(pos), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    };
    // No pointer has entered yet, so there is no reading.
    QVERIFY(window.crossHairText().isEmpty());
    pointAt(minute(6));
    // At minute 6 the home odds are those of minute 4, 4.30; the draw never had odds, so it shows
    // a dash.
    QVERIFY2(window.crossHairText().contains(QStringLiteral("1 4.30    X —")),
             qPrintable(window.crossHairText()));
    QVERIFY(!window.crossHairText().contains(QLatin1Char('%')));
    // After the last change the odds still stand.
    pointAt(minute(10));
    QVERIFY2(window.crossHairText().contains(QStringLiteral("1 4.24    X —")),
             qPrintable(window.crossHairText()));

    // Per cent, by the button: the opening is 0, the reading says the move.
    QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("percentScale")),
                      Qt::LeftButton);
    QCOMPARE(window.scale(), ChartScale::Percent);
    QCOMPARE(window.valueAxis()->titleText(), QStringLiteral("Change since the opening, %"));
    // In per cent the opening is the base, so the first point is 0 and the last is 4.24 / 4.36 − 1
    // ≈ −2.75 %.
    QCOMPARE(window.oddsSeries(0)->points().first().y(), 0.0);
    QVERIFY(std::abs(window.oddsSeries(0)->points().last().y() - (4.24 / 4.36 - 1) * 100) < 1e-9);
    QCOMPARE(window.openingSeries(0)->points().first().y(), 0.0);
    // The fitted axis keeps −2.75 % clear of its lower end.
    QVERIFY(window.valueAxis()->min() < -2.75 && window.valueAxis()->min() > -5);
    QVERIFY(window.valueAxis()->max() > 0 && window.valueAxis()->max() < 2);
    // The cross hair, still at minute 10, is re-read in the new scale: −2.75 % shows as −2.8 %.
    QVERIFY2(window.crossHairText().contains(QStringLiteral("1 4.24 (−2.8 %)")),
             qPrintable(window.crossHairText()));

    // P switches back and forth.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_P);
    QCOMPARE(window.scale(), ChartScale::Odds);
    QVERIFY(window.findChild<QToolButton*>(QStringLiteral("oddsScale"))->isChecked());
    // Back in odds, the series show odds again, starting at 4.36.
    QCOMPARE(window.oddsSeries(0)->points().first().y(), 4.36);
    QVERIFY(!window.crossHairText().contains(QLatin1Char('%')));
    QTest::keyClick(&window, Qt::Key_P);
    QCOMPARE(window.scale(), ChartScale::Percent);
    QVERIFY(window.findChild<QToolButton*>(QStringLiteral("percentScale"))->isChecked());

    // A picture for a look, once the chart has laid out its new labels.
    QCoreApplication::processEvents();
    pointAt(minute(6));
    window.grab().save(QStringLiteral(VANTREL_TEST_OUTPUT "/chart-window-percent.png"));

    // Off the plot, and out of the view: no reading.
    pointAt(minute(-60));
    QVERIFY(window.crossHairText().isEmpty());
    pointAt(minute(6));
    QVERIFY(!window.crossHairText().isEmpty());
    // A Leave event on the viewport ends the reading, as the pointer leaving would.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(window.findChild<QChartView*>(QStringLiteral("chartView"))->viewport(),
                            &leave);
    QVERIFY(window.crossHairText().isEmpty());
}

void TestChart::newWindowsTakeTheLastScale() {
    auto form = boardWithMatches();
    auto* charts = part<ChartWindows>(*form, "charts");
    ChartWindow* first = charts->open(0);
    // A first window starts on the odds scale.
    QCOMPARE(first->scale(), ChartScale::Odds);
    QTest::mouseClick(first->findChild<QToolButton*>(QStringLiteral("percentScale")),
                      Qt::LeftButton);
    // A window opened after the change takes the scale last chosen, per cent.
    ChartWindow* second = charts->open(1);
    QCOMPARE(second->scale(), ChartScale::Percent);
    QVERIFY(second->findChild<QToolButton*>(QStringLiteral("percentScale"))->isChecked());
    // The choice in one window leaves the others as they are.
    second->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(second));
    QTest::keyClick(second, Qt::Key_P);
    QCOMPARE(second->scale(), ChartScale::Odds);
    QCOMPARE(first->scale(), ChartScale::Percent);
    // The newest choice, odds in the second window, is what the next new window takes.
    QCOMPARE(charts->open(2)->scale(), ChartScale::Odds);
}

void TestChart::boardLoadsCarryTheLinesOn() {
    auto form = boardWithMatches();
    ChartWindow* window = part<ChartWindows>(*form, "charts")->open(1);
    // The x of the window's first line point.
    const qreal opened = window->oddsSeries(0)->points().first().x();
    // A load with the match unchanged: no new point, but the line reaches it.
    emit form->feedLoadFinished();
    QCOMPARE(window->data().points.size(), std::size_t(1));
    QVERIFY(window->data().lastLoad.isValid());
    const QList<QPointF> line = window->oddsSeries(0)->points();
    QCOMPARE(line.size(), 2);
    // The line's new end is at the load time, at the same odds, 1.90.
    QCOMPARE(line.last().x(), qreal(window->data().lastLoad.toMSecsSinceEpoch()));
    QVERIFY(line.last().x() >= opened);
    QCOMPARE(line.last().y(), 1.90);
}

void TestChart::recordedLoadsCarryTheLinesOn() {
    const QDateTime start =
        QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() / 60 * 60 - 3600, Qt::UTC);
    const auto minute = [&start](int m) { return start.addSecs(60 * m); };
    const auto at = [&minute](int m) { return qreal(minute(m).toMSecsSinceEpoch()); };
    HistoryOptions options;
    options.path = HistoryFilePath();
    {
        HistoryRecorder recorder(options);
        QSignalSpy recorded(&recorder, &HistoryRecorder::loadRecorded);
        recorder.feedLoaded(minute(0),
                            feedText({record("418207", "Arsenal", "2.25"),
                                      record("", "Spartak Moskva", "1.90", "1:0", "LIVE")}));
        QTRY_COMPARE_WITH_TIMEOUT(recorded.size(), 1, HungMs);
    }
    auto form = boardWithMatches();
    auto* charts = part<ChartWindows>(*form, "charts");
    ChartWindow* spartak = charts->open(1);
    QTRY_COMPARE_WITH_TIMEOUT(spartak->data().points.front().at, minute(0), HungMs);

    // Later loads with the match in them, the odds unchanged: the line runs on.
    charts->historyRecorded(minute(5));
    QTRY_COMPARE_WITH_TIMEOUT(spartak->oddsSeries(0)->points().last().x(), at(5), HungMs);
    QCOMPARE(spartak->oddsSeries(0)->points(), (QList<QPointF>{{at(0), 1.90}, {at(5), 1.90}}));
    // A window opened later starts at the latest load too.
    ChartWindow* arsenal = charts->open(0);
    QTRY_COMPARE_WITH_TIMEOUT(arsenal->data().points.front().at, minute(0), HungMs);
    // Arsenal's window, opened after that load, starts with its line already at minute 5.
    QCOMPARE(arsenal->oddsSeries(0)->points().last().x(), at(5));

    // A load without the match: its line stays where the match was last seen.
    auto* board = part<BoardModel>(*form, "board");
    // The board now holds Arsenal alone, so only its window follows the next recorded load.
    board->clear();
    QVERIFY(AddMatchRow(*board, record("418207", "Arsenal", "2.25").fields()));
    charts->historyRecorded(minute(10));
    QTRY_COMPARE_WITH_TIMEOUT(arsenal->oddsSeries(0)->points().last().x(), at(10), HungMs);
    // Spartak is off the board and keeps its line end at minute 5.
    QCOMPARE(spartak->oddsSeries(0)->points().last().x(), at(5));
}

void TestChart::movedAlertsAreMarked() {
    auto form = boardWithMatches();
    auto* charts = part<ChartWindows>(*form, "charts");
    const QByteArray spartak = part<BoardModel>(*form, "board")->matchKey(1);
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(-600);
    // markAlert takes one key and a ChartAlert of time, outcome index, per cent and rule; with no
    // rule the mark has no parentheses.
    charts->markAlert(spartak, {earlier, 0, -12.0, {}});
    // Fired before the window opened: it shows it, with what moved.
    ChartWindow* window = charts->open(1);
    QCOMPARE(window->marksAxis()->categoriesLabels(),
             QStringList{QStringLiteral("Alert: 1 −12.0 %")});
    // Fired while it is open, only to the alerted match's window.
    ChartWindow* other = charts->open(0);
    // Outcome index 1, shown as X, rising 6 % by the rule "steam"; the label says both.
    charts->markAlert(spartak, {earlier.addSecs(60), 1, 6.0, QStringLiteral("steam")});
    QCOMPARE(window->marksAxis()->categoriesLabels(),
             (QStringList{QStringLiteral("Alert: 1 −12.0 %"),
                          QStringLiteral("Alert: X +6.0 % (steam)")}));
    QVERIFY(other->marksAxis()->categoriesLabels().isEmpty());
}

void TestChart::marksOfMatchesLongOffTheFeedGo_data() {
    // The loads after the alerts, in seconds after them, and whether each
    // held the match.
    QTest::addColumn<QList<int>>("loadsAfter");
    QTest::addColumn<QList<bool>>("onFeed");
    QTest::addColumn<bool>("kept");
    // The rows count time in multiples of ChartWindows::MarksKeptOffFeedSecs.
    const int hour = int(ChartWindows::MarksKeptOffFeedSecs);
    QTest::newRow("on the feed") << QList<int>{2 * hour} << QList<bool>{true} << true;
    // Off the feed for exactly the limit keeps the marks; one second more, in the next row, drops
    // them.
    QTest::newRow("off the feed for an hour") << QList<int>{hour} << QList<bool>{false} << true;
    QTest::newRow("off the feed for longer") << QList<int>{hour + 1} << QList<bool>{false} << false;
    // On the feed one limit after the alert, then off until one limit and one second later. Time
    // off counts from the last load that held the match, so the marks go.
    QTest::newRow("off for longer since it was last on")
        << QList<int>{hour, 2 * hour + 1} << QList<bool>{true, false} << false;
    QTest::newRow("off for an hour since it was last on")
        << QList<int>{hour, 2 * hour} << QList<bool>{true, false} << true;
    // A match away this long has ended: what was kept of it does not wait longer.
    QTest::newRow("off the feed for half an hour")
        << QList<int>{30 * 60} << QList<bool>{false} << false;
}

void TestChart::marksOfMatchesLongOffTheFeedGo() {
    QFETCH(QList<int>, loadsAfter);
    QFETCH(QList<bool>, onFeed);
    QFETCH(bool, kept);
    auto form = boardWithMatches();
    auto* charts = part<ChartWindows>(*form, "charts");
    const QByteArray spartak = part<BoardModel>(*form, "board")->matchKey(1);
    const QByteArray arsenal = part<BoardModel>(*form, "board")->matchKey(0);
    // The alert is ten minutes before now; each load is stamped relative to it.
    const QDateTime alerted = QDateTime::currentDateTimeUtc().addSecs(-600);
    // Spartak gets both a time-only alert and a moved alert, so both lists are checked below.
    charts->markAlerts({spartak}, alerted);
    charts->markAlert(spartak, {alerted, 0, -12.0, {}});
    // Another match's marks stay on the feed throughout.
    charts->markAlerts({arsenal}, alerted);
    for (qsizetype i = 0; i < loadsAfter.size(); ++i)
        charts->forgetMarks(
            [&](const QByteArray& key) { return key == arsenal || (key == spartak && onFeed[i]); },
            alerted.addSecs(loadsAfter[i]));
    // Opened after all loads, the window shows only the marks ChartWindows kept.
    ChartWindow* window = charts->open(1);
    QCOMPARE(window->data().alerts.size(), std::size_t(kept ? 1 : 0));
    QCOMPARE(window->data().movedAlerts.size(), std::size_t(kept ? 1 : 0));
    // Arsenal is in every load, so its alert survives in every row.
    QCOMPARE(charts->open(0)->data().alerts, std::vector<QDateTime>{alerted});
}

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
