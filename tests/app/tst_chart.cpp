// The odds history window: its data (summary line, step lines, time marks,
// odds texts), the ways the board opens it, the points it takes while open,
// and its end with the main window.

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
#include <QContextMenuEvent>
#include <QDateTimeAxis>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace vantrel;
using vantrel::test::FeedRecord;
using vantrel::test::feedText;
using vantrel::test::HungMs;
using vantrel::test::part;

namespace {

const QDateTime Start = QDateTime(QDate(2026, 3, 14), QTime(18, 0), Qt::UTC);

QDateTime minute(int m) {
    return Start.addSecs(60 * m);
}

// "2.10 1.95 - 1.80": one outcome's odds at minutes 0, 1, 2, ...; "-" for a
// point without that odds.
std::vector<ChartPoint> pointsOf(const QString& odds) {
    std::vector<ChartPoint> points;
    const QStringList values = odds.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < values.size(); ++i) {
        ChartPoint point;
        point.at = minute(i);
        point.odds[0] = ParseOdds(values[i]);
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

constexpr double None = std::numeric_limits<double>::quiet_NaN();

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

QList<QPointF> seriesPoints(const QLineSeries* series) {
    return series->points();
}

} // namespace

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

  private:
    std::unique_ptr<TForm1> boardWithMatches();

    RecordingMessageSink sink_;
    QTemporaryDir xdg_;
    QTemporaryDir work_;
};

void TestChart::initTestCase() {
    QVERIFY(xdg_.isValid() && work_.isValid());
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

    QTest::newRow("one point") << 2.0 << "1.80" << 1.8 << 1.8 << 1.8 << -10.0;
    QTest::newRow("rises") << 2.0 << "2.00 2.20 2.50" << 2.5 << 2.0 << 2.5 << 25.0;
    QTest::newRow("falls, then partly back")
        << 4.0 << "3.80 3.00 3.40" << 3.4 << 3.0 << 3.8 << -15.0;
    QTest::newRow("the highest before the opening's level")
        << 2.0 << "2.40 1.90" << 1.9 << 1.9 << 2.4 << -5.0;
    QTest::newRow("no opening: no move") << None << "1.50 1.40" << 1.4 << 1.4 << 1.5 << None;
    QTest::newRow("the latest point lacks the odds")
        << 2.0 << "1.90 1.70 -" << 1.7 << 1.7 << 1.9 << -15.0;
    QTest::newRow("a gap in the middle") << 2.0 << "2.10 - 1.60" << 1.6 << 1.6 << 2.1 << -20.0;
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
    data.opening = {orNone(opening), 3.1, 4.2};
    data.points = pointsOf(odds);
    const OutcomeSummary summary = SummarizeOutcome(data, 0);
    QCOMPARE(summary.opening, orNone(opening));
    QCOMPARE(summary.now, orNone(now));
    QCOMPARE(summary.lowest, orNone(lowest));
    QCOMPARE(summary.highest, orNone(highest));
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
    QTest::newRow("a fall") << "2.10" << -9.54 << "2.10"
                            << "\u22129.5 %";
    QTest::newRow("a rise, decimal comma") << " 1,5 " << 12.0 << "1.50"
                                           << "+12.0 %";
    QTest::newRow("a fall too small to show") << "3" << -0.04 << "3.00"
                                              << "0.0 %";
    QTest::newRow("no change") << "1.01" << 0.0 << "1.01"
                               << "0.0 %";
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
    QTest::newRow("each change a step")
        << "2.00 1.90 1.70" << QList<QPointF>{{0, 2.0}, {1, 2.0}, {1, 1.9}, {2, 1.9}, {2, 1.7}};
    QTest::newRow("a point of the same odds adds no step, the line runs on")
        << "2.00 2.00 2.00" << QList<QPointF>{{0, 2.0}, {2, 2.0}};
    QTest::newRow("a change after a still stretch")
        << "2.00 2.00 2.20" << QList<QPointF>{{0, 2.0}, {2, 2.0}, {2, 2.2}};
    QTest::newRow("a missing odds holds the line")
        << "2.00 - 1.50 -" << QList<QPointF>{{0, 2.0}, {2, 2.0}, {2, 1.5}, {3, 1.5}};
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
    QTest::newRow("short: kept whole") << twelve << 3 << twelve;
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
    if (!thin.isEmpty()) {
        QCOMPARE(QList<QPointF>(drawn.begin(), drawn.end()), thin);
        return;
    }
    QVERIFY(drawn.size() <= std::size_t(buckets) * 4);
    QCOMPARE(drawn.front(), line.front());
    QCOMPARE(drawn.back(), line.back());
    const auto byY = [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); };
    QCOMPARE(std::min_element(drawn.begin(), drawn.end(), byY)->y(),
             std::min_element(line.begin(), line.end(), byY)->y());
    QCOMPARE(std::max_element(drawn.begin(), drawn.end(), byY)->y(),
             std::max_element(line.begin(), line.end(), byY)->y());
    // Points of the line, in its order.
    qsizetype at = 0;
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
    std::vector<ChartPoint> more = pointsOf(QStringLiteral("2.0 1.9 1.9 1.7 1.7"));
    // Minute 2 repeats the last state; minute 4 repeats minute 3's but with a
    // new score, which is a move of its own.
    more[4].score = QStringLiteral("0:1");
    QCOMPARE(AppendChartPoints(data, more), 2);
    QCOMPARE(data.points.size(), std::size_t(4));
    QCOMPARE(data.points[2].at, minute(3));
    QCOMPARE(data.points[3].at, minute(4));
    QCOMPARE(data.points[3].score, QStringLiteral("0:1"));
}

std::unique_ptr<TForm1> TestChart::boardWithMatches() {
    auto form = std::make_unique<TForm1>(&sink_, QDir(work_.path()));
    form->ShowBoardPage();
    part<BoardModel>(*form, "board")->setDecimalSeparator(QLatin1Char('.'));
    [&] {
        QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"),
                            record("418207", "Arsenal", "2.25").fields()));
        // No id: the date and the teams make its key.
        QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"),
                            record("", "Spartak Moskva", "1.90", "1:0", "LIVE").fields()));
        QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"),
                            record("418455", "Dynamo Kyiv", "2.90").fields()));
    }();
    form->show();
    return form;
}

void TestChart::opensOnTheRightMatch_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("row");
    for (const char* way : {"double-click", "menu", "Ctrl+H"}) {
        QTest::addRow("%s, a row with an id", way) << QString::fromLatin1(way) << 2;
        QTest::addRow("%s, a row without an id", way) << QString::fromLatin1(way) << 1;
    }
}

void TestChart::opensOnTheRightMatch() {
    QFETCH(QString, way);
    QFETCH(int, row);
    auto form = boardWithMatches();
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
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        QMenu* menu = part<QMenu>(*form, "spSkinPopupMenu1");
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), HungMs);
        QAction* action = part<ChartWindows>(*form, "charts")->action();
        QVERIFY(menu->actions().contains(action));
        QCOMPARE(action->text(), QStringLiteral("Odds History…"));
        // The menu shows the shortcut beside the item.
        QVERIFY(action->isShortcutVisibleInContextMenu());
        QCOMPARE(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    } else {
        part<QTableView>(*form, "NG")->setCurrentIndex(cell);
        QTest::keyClick(part<QTableView>(*form, "NG"), Qt::Key_H, Qt::ControlModifier);
    }

    QTRY_COMPARE_WITH_TIMEOUT(part<ChartWindows>(*form, "charts")->windows().size(), 1, HungMs);
    ChartWindow* window = part<ChartWindows>(*form, "charts")->windows().first();
    QCOMPARE(window->matchKey(), part<BoardModel>(*form, "board")->matchKey(row));
    QVERIFY(window->isVisible());
    const QString home = part<BoardModel>(*form, "board")->cellText(ColHome, row);
    QVERIFY2(window->windowTitle().contains(home + QStringLiteral(" – Chelsea")),
             qPrintable(window->windowTitle()));
    auto* title = window->findChild<QLabel*>(QStringLiteral("title"));
    QVERIFY(title->text().contains(QStringLiteral("England. Premier League")));
    QVERIFY(!window->findChild<QLabel*>(QStringLiteral("flag"))->pixmap().isNull());
    const double odds = part<BoardModel>(*form, "board")->cellText(ColOdd1, row).toDouble();
    QCOMPARE(seriesPoints(window->oddsSeries(0)).size(), 1);
    QCOMPARE(seriesPoints(window->oddsSeries(0)).first().y(), odds);
}

void TestChart::oneWindowPerMatch() {
    auto form = boardWithMatches();
    ChartWindow* first = part<ChartWindows>(*form, "charts")->open(0);
    QVERIFY(first);
    QCOMPARE(part<ChartWindows>(*form, "charts")->open(0), first);
    ChartWindow* other = part<ChartWindows>(*form, "charts")->open(2);
    QVERIFY(other && other != first);
    QCOMPARE(part<ChartWindows>(*form, "charts")->windows().size(), 2);
    QVERIFY(!part<ChartWindows>(*form, "charts")->open(3));
    // Closed, it is gone; opened again, it is new.
    QPointer<ChartWindow> closed(first);
    first->close();
    QTRY_VERIFY_WITH_TIMEOUT(closed.isNull(), HungMs);
    QCOMPARE(part<ChartWindows>(*form, "charts")->windows(), QList<ChartWindow*>{other});
    QVERIFY(part<ChartWindows>(*form, "charts")->open(0));
    QCOMPARE(part<ChartWindows>(*form, "charts")->windows().size(), 2);
}

void TestChart::onePointSaysNoMove() {
    auto form = boardWithMatches();
    ChartWindow* window = part<ChartWindows>(*form, "charts")->open(1);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(window->findChild<QLabel*>(QStringLiteral("noMove"))->isVisible());
    const std::array<double, 3> odds = {1.90, 3.30, 3.20};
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
        QVERIFY(level[0].x() < point.first().x() && point.first().x() < level[1].x());
    }
    // Score and status are marked only when they change.
    QVERIFY(window->marksAxis()->categoriesLabels().isEmpty());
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
    for (int i = 0; i < 40; ++i) {
        ChartPoint point;
        point.at = minute(i * 7);
        point.odds = {2.60 - 0.02 * i, 3.20 + 0.01 * (i % 5), i < 10 ? std::nullopt : orNone(2.8)};
        point.score = i < 15 ? QStringLiteral("0:0") : QStringLiteral("1:0");
        point.status = i < 8 ? QStringLiteral("SOON") : QStringLiteral("LIVE");
        data.points.push_back(point);
    }
    data.alerts = {minute(20 * 7)};
    ChartWindow window(data);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QVERIFY(!window.findChild<QLabel*>(QStringLiteral("noMove"))->isVisible());
    QCOMPARE(window.marksAxis()->categoriesLabels(),
             (QStringList{QStringLiteral("LIVE"), QStringLiteral("1:0"), QStringLiteral("alert")}));
    QCOMPARE(window.marksAxis()->endValue(QStringLiteral("1:0")),
             qreal(minute(15 * 7).toMSecsSinceEpoch()));
    // An outcome without an opening has no level, and its line starts where
    // its odds first came.
    QVERIFY(window.openingSeries(2)->points().isEmpty());
    QCOMPARE(window.oddsSeries(2)->points().first().x(), qreal(minute(10 * 7).toMSecsSinceEpoch()));
    QCOMPARE(window.oddsSeries(0)->points().size(), 2 * 40 - 1);
    QVERIFY(window.timeAxis()->min() < minute(0) && window.timeAxis()->max() > minute(39 * 7));
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("lowest1"))->text(), QStringLiteral("1.82"));
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("move2"))->text(), QStringLiteral("—"));

    // The lines are drawn in their colours.
    const QImage image = window.grab().toImage();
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
    QSignalSpy loadsSeen(form.get(), &TForm1::feedLoadFinished);
    const QByteArray key = part<BoardModel>(*form, "board")->matchKey(1);

    // The next load: the match has moved, sits elsewhere on the board and its
    // score has changed.
    const auto load = [&](std::initializer_list<FeedRecord> records) {
        part<BoardModel>(*form, "board")->clear();
        for (const FeedRecord& r : records)
            QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"), r.fields()));
        emit form->feedLoadFinished();
    };
    load({record("418455", "Dynamo Kyiv", "2.90"),
          record("", "Spartak Moskva", "1.70", "2:0", "LIVE")});
    QCOMPARE(window->data().points.size(), std::size_t(2));
    QList<QPointF> line = window->oddsSeries(0)->points();
    QCOMPARE(line.size(), 3);
    QCOMPARE(line.first().y(), 1.90);
    QCOMPARE(line.last().y(), 1.70);
    QCOMPARE(window->marksAxis()->categoriesLabels(), QStringList{QStringLiteral("2:0")});
    QVERIFY(!window->findChild<QLabel*>(QStringLiteral("noMove"))->isVisibleTo(window));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("now1"))->text(), QStringLiteral("1.70"));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("highest1"))->text(),
             QStringLiteral("1.90"));

    // A load with the match unchanged, and one without it, add nothing.
    load({record("", "Spartak Moskva", "1.70", "2:0", "LIVE")});
    load({record("418455", "Dynamo Kyiv", "2.90")});
    QCOMPARE(window->data().points.size(), std::size_t(2));
    // Another match's window takes its own points only.
    ChartWindow* other = part<ChartWindows>(*form, "charts")->open(0);
    load({record("418455", "Dynamo Kyiv", "3.10"),
          record("", "Spartak Moskva", "1.60", "2:0", "LIVE")});
    QCOMPARE(other->data().points.back().odds[0], std::optional<double>(3.10));
    QCOMPARE(window->data().points.back().odds[0], std::optional<double>(1.60));
    QCOMPARE(window->matchKey(), key);
    QCOMPARE(loadsSeen.size(), 4);
}

void TestChart::closingTheMainWindowClosesCharts() {
    auto form = boardWithMatches();
    QPointer<ChartWindow> first = part<ChartWindows>(*form, "charts")->open(0);
    QPointer<ChartWindow> second = part<ChartWindows>(*form, "charts")->open(1);
    QVERIFY(QTest::qWaitForWindowExposed(second.data()));
    QVERIFY(form->close());
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull() && second.isNull(), HungMs);
    QVERIFY(part<ChartWindows>(*form, "charts")->windows().isEmpty());
}

void TestChart::keysCloseAChart_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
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
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(-600);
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
    QCOMPARE(window->data().alerts.size(), std::size_t(3));
    QCOMPARE(window->marksAxis()->count(), 3);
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
    QTRY_COMPARE_WITH_TIMEOUT(spartak->data().points.size(), std::size_t(2), HungMs);
    QCOMPARE(spartak->data().points.front().at, minute(0));
    const auto at = [&minute](int m) { return qreal(minute(m).toMSecsSinceEpoch()); };
    QCOMPARE(spartak->oddsSeries(0)->points(),
             (QList<QPointF>{{at(0), 1.90}, {at(5), 1.90}, {at(5), 1.70}}));
    QCOMPARE(spartak->marksAxis()->categoriesLabels(), QStringList{QStringLiteral("2:0")});
    QCOMPARE(spartak->openingSeries(0)->points().first().y(), 2.60);
    QVERIFY(!spartak->findChild<QLabel*>(QStringLiteral("noMove"))->isVisibleTo(spartak));

    // A match that never moved has one recorded point.
    ChartWindow* arsenal = part<ChartWindows>(*form, "charts")->open(0);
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
    QTRY_COMPARE_WITH_TIMEOUT(spartak->data().points.size(), std::size_t(3), HungMs);
    QTRY_COMPARE_WITH_TIMEOUT(arsenal->data().points.size(), std::size_t(2), HungMs);
    QCOMPARE(spartak->data().points.back().odds[0], std::optional<double>(1.60));
    QCOMPARE(spartak->data().points.back().at, minute(10));
    QCOMPARE(arsenal->data().points.back().odds[0], std::optional<double>(2.40));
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
    const auto found = reader.match(MatchKey(toView(match.fields())));
    QVERIFY2(found.ok() && found.value(), qPrintable(found.error()));
    const auto points = reader.points(found.value()->id);
    QVERIFY2(points.ok() && points.value().size() == 1, qPrintable(points.error()));
    const ChartPoint fromHistory = ChartPointFromHistory(points.value().front());

    BoardModel board;
    board.setDecimalSeparator(QLatin1Char('.'));
    QVERIFY(AddMatchRow(board, match.fields()));
    const MatchChartData fromBoard = ChartDataFromBoardRow(board, 0, minute(0));

    QCOMPARE(fromHistory.odds[0], orNone(price));
    QCOMPARE(fromBoard.points.front().odds[0], orNone(price));
    QCOMPARE(OpeningFromHistory(*found.value())[0], orNone(price));
    QCOMPARE(fromBoard.opening[0], orNone(price));
}

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
