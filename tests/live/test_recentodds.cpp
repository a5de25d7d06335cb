// The recent moves of every match: the last move, the falls over the last 15
// and 60 minutes, the line of the odds, the kick-off read from the record.
#include "feed/feedreader.h"
#include "feedrecord.h"
#include "live/recentodds.h"

#include <QDateTime>
#include <QTest>
#include <cmath>

using namespace vantrel;
using vantrel::test::FeedRecord;

namespace {

// Minute zero of every test. Times below are minutes from it, negative for an earlier run's
// history. It is UTC, so the minutes do not shift with the machine's zone.
const QDateTime FirstLoad = QDateTime(QDate(2025, 5, 17), QTime(15, 0), Qt::UTC);

// Turns a minute offset into milliseconds since the epoch, the unit of the times RecentMatch and
// RecentPoint hold. For example, 15 gives FirstLoad plus 900000 ms.
qint64 minutesAfterFirst(int minutes) {
    return FirstLoad.addSecs(qint64(minutes) * 60).toMSecsSinceEpoch();
}

// One load of the feed `records` at `minute` after the first, in batches of
// two, the result handed over at once as the loader does on its own thread.
void load(RecentOdds& recent, int minute, const QList<FeedRecord>& records) {
    // The load's time goes in as the first member; the second is left empty for every load here.
    recent.beginLoad({FirstLoad.addSecs(qint64(minute) * 60), std::nullopt});
    // Records are read two at a time, so three records reach observe in two calls, and one match
    // arrives in a later batch than the others.
    ReadFeed(test::feedText(records), 2,
             [&](std::span<MatchRecordView> batch) { recent.observe(batch); });
    // endLoad hands back something to call. Calling it at once is what lets latest() show this
    // load before the test looks or loads again.
    recent.endLoad()();
}

// Loads of match "1" written "minute 1 X 2; ...", a "-" for a price left
// empty: "0 2.00 3.20 3.60; 20 1.90 3.20 3.60".
void loadAll(RecentOdds& recent, const QString& loads) {
    // Each entry between semicolons is one load. simplified() collapses the blanks, so "0 2.00
    // 3.20 3.60" splits into exactly four fields.
    for (const QString& one : loads.split(QLatin1Char(';'))) {
        const QStringList parts = one.simplified().split(QLatin1Char(' '));
        // Inside a helper, a failed QVERIFY2 returns only from the helper. Qt still marks the test
        // failed and names the bad entry.
        QVERIFY2(parts.size() == 4, qPrintable(one));
        const auto price = [&](int at) {
            // A price is passed on as written, so "2.0" or "3,60" reach the feed reader untouched;
            // the row on prices written otherwise relies on this.
            return parts[at] == QLatin1String("-") ? QByteArray() : parts[at].toLatin1();
        };
        // The three prices after the minute go to k1n, kxn and k2n in that order. Everything else
        // in the record keeps FeedRecord's defaults.
        FeedRecord match{.id = "1"};
        match.k1n = price(1);
        match.kxn = price(2);
        match.k2n = price(3);
        // The minute is taken as written, so a smaller minute after a larger one stands for a
        // clock set back.
        load(recent, parts[0].toInt(), {match});
    }
}

// What an earlier run's history holds of match "1" ("minute 1 X 2; ...", as
// loadAll takes them) and of match "2", never on the feed.
std::shared_ptr<const RecentSeed> seedOf(const QString& points, int firstSeen, int lastLoad) {
    // lastLoadAt is when the earlier run last loaded; the seeded rows vary its gap to the run's
    // first load at minute 0.
    auto seed = std::make_shared<RecentSeed>();
    seed->lastLoadAt = minutesAfterFirst(lastLoad);
    RecentSeed::Match match{"1", minutesAfterFirst(firstSeen), {}};
    for (const QString& one : points.split(QLatin1Char(';'))) {
        const QStringList parts = one.simplified().split(QLatin1Char(' '));
        // A missing minute reads as 0, since QStringList::value gives an empty string past the
        // end.
        RecentPoint point{minutesAfterFirst(parts.value(0).toInt()), {}};
        for (int k = 0; k < 3; ++k)
            point.odds[std::size_t(k)] =
                parts.value(1 + k) == QLatin1String("-") ? NAN : parts.value(1 + k).toFloat();
        match.points.push_back(point);
    }
    seed->matches.push_back(std::move(match));
    // Match "2" gets one point at the history's last load and is never loaded, so seeded() can
    // check that the seed alone brings no match onto the market.
    seed->matches.push_back({"2", match.firstSeenAt, {{seed->lastLoadAt, {1.5f, 4.0f, 6.0f}}}});
    return seed;
}

// "nan" for a fall that is not there, else the per cent to 3 places.
QString fallText(double fall) {
    // Printing to three places lets rows compare falls as text without a float tolerance: a drop
    // from 2.00 to 1.90 reads "-5.000".
    return std::isnan(fall) ? QStringLiteral("nan") : QString::number(fall, 'f', 3);
}

// The line's home-win odds, each point as "minute price".
QString lineText(const RecentMatch& match) {
    QStringList points;
    // Integer division by 60000 gives whole minutes from FirstLoad, negative for seeded points, so
    // a point an hour before prints as -60. A missing home price prints as "-".
    for (const RecentPoint& point : match.line)
        points << QString::number((point.at - FirstLoad.toMSecsSinceEpoch()) / 60000) +
                      QLatin1Char(' ') +
                      (std::isnan(point.odds[0]) ? QStringLiteral("-")
                                                 : QString::number(point.odds[0], 'f', 2));
    return points.join(QStringLiteral(", "));
}

} // namespace

// Each slot ending in _data fills the rows that the slot of the same name without it then runs
// once per row.
class TestRecentOdds : public QObject {
    Q_OBJECT

  private slots:
    void moves_data();
    void moves();
    void line_data();
    void line();
    void handMadeLine();
    void onePointLine_data();
    void onePointLine();
    void keptPointsStayFew();
    void seeded_data();
    void seeded();
    void matchesLeaveAndReturn();
    void matchAwayTooLongComesBackAsNew_data();
    void matchAwayTooLongComesBackAsNew();
    void sameMatchTwiceInALoad();
    void dateAndKickOff();
    void kickOff_data();
    void kickOff();
};

void TestRecentOdds::moves_data() {
    QTest::addColumn<QString>("loads");
    QTest::addColumn<int>("lastMove"); // minute, -1 for none
    // Falls over the last 15 and 60 minutes as fallText prints them. They are "nan" where the
    // match has not been seen for the whole window.
    QTest::addColumn<QString>("fall15");
    QTest::addColumn<QString>("fall60");

    QTest::newRow("first load: no history") << "0 2.00 3.20 3.60" << -1 << "nan"
                                            << "nan";
    QTest::newRow("seen 10 min ago: no 15 min yet")
        << "0 2.00 3.20 3.60; 10 2.00 3.20 3.60" << -1 << "nan"
        << "nan";
    // Seen at minute 0 and loaded at 15, the match covers the 15 min window exactly, so the fall
    // is a number, 0, rather than NaN.
    QTest::newRow("seen exactly 15 min ago: a 15 min that never moved")
        << "0 2.00 3.20 3.60; 15 2.00 3.20 3.60" << -1 << "0.000"
        << "nan";
    QTest::newRow("seen 20 min ago, never moved")
        << "0 2.00 3.20 3.60; 10 2.00 3.20 3.60; 20 2.00 3.20 3.60" << -1 << "0.000"
        << "nan";
    // At minute 25 the 15 min window starts at 10, where 2.00 stood, so 1.90 is (1.90 - 2.00) /
    // 2.00 = -5 %.
    QTest::newRow("fell 5 % within the window")
        << "0 2.00 3.20 3.60; 20 2.00 3.20 3.60; 25 1.90 3.20 3.60" << 25 << "-5.000"
        << "nan";
    // The window runs from 15 to 30. The 2.10 set at 5 still stood at 15, so 1.95 gives (1.95 -
    // 2.10) / 2.10 = -7.143 %.
    QTest::newRow("the price standing at the window's start, set long before it")
        << "0 2.00 3.20 3.60; 5 2.10 3.20 3.60; 30 1.95 3.20 3.60" << 30 << "-7.143"
        << "nan";
    // The 1.90 set at minute 10 stands at the window's start, so 2.00 falls outside it and the
    // fall is 0. The last move is still minute 10.
    QTest::newRow("a price set right at the window's start stands; the one before is out")
        << "0 2.00 3.20 3.60; 10 1.90 3.20 3.60; 25 1.90 3.20 3.60" << 10 << "0.000"
        << "nan";
    QTest::newRow("a price replaced right after the window's start still stood in it")
        << "0 2.00 3.20 3.60; 11 1.90 3.20 3.60; 25 1.90 3.20 3.60" << 11 << "-5.000"
        << "nan";
    // From 15 to 30 the top is 2.40 at minute 22, so 2.20 now is (2.20 - 2.40) / 2.40 = -8.333 %.
    QTest::newRow("the highest inside the window, not at its ends")
        << "0 2.00 3.20 3.60; 22 2.40 3.20 3.60; 24 2.10 3.20 3.60; 30 2.20 3.20 3.60" << 30
        << "-8.333"
        << "nan";
    QTest::newRow("a rise is no fall") << "0 2.00 3.20 3.60; 20 2.20 3.40 3.80" << 20 << "0.000"
                                       << "nan";
    // The fall is measured from the window's top, 2.00, down to now, not from its bottom of 1.80.
    QTest::newRow("fell and rose back: a fall from the top to now only")
        << "0 2.00 3.20 3.60; 20 1.80 3.20 3.60; 25 2.00 3.20 3.60" << 25 << "0.000"
        << "nan";
    // Home fell 5 %, the draw fell 10 % and away rose 10 %. The fall shown is the lowest of these,
    // -10 %.
    QTest::newRow("the lowest of the three outcomes")
        << "0 2.00 3.00 4.00; 20 1.90 2.70 4.40" << 20 << "-10.000"
        << "nan";
    QTest::newRow("the away win alone fell")
        << "0 2.00 3.00 4.00; 20 2.00 3.00 3.60" << 20 << "-10.000"
        << "nan";
    // At 60 the 15 min window, 45 to 60, saw only 1.80, so its fall is 0. The 60 min window saw
    // 2.00 at its start, so 1.80 / 2.00 - 1 gives -10 %.
    QTest::newRow("60 min: a fall before the last 15 min")
        << "0 2.00 3.20 3.60; 30 1.80 3.20 3.60; 60 1.80 3.20 3.60" << 30 << "0.000"
        << "-10.000";
    // At 70 the 60 min window starts at 10, where 2.00 stood, so the earlier 2.50 no longer
    // counts.
    QTest::newRow("60 min: the price before the window is out")
        << "0 2.50 3.20 3.60; 10 2.00 3.20 3.60; 70 1.80 3.20 3.60" << 70 << "-10.000"
        << "-10.000";
    // The home price going counts as a move. The other two prices stayed, so the fall is 0.
    QTest::newRow("a price that disappears: a move, no fall of its own")
        << "0 2.00 3.20 3.60; 20 - 3.20 3.60" << 20 << "0.000"
        << "nan";
    // The window from 10 to 25 starts with the 2.00 that stood before the price went, so 1.80 is
    // -10 %.
    QTest::newRow("a price that comes back lower: the fall from before it went")
        << "0 2.00 3.20 3.60; 20 - 3.20 3.60; 25 1.80 3.20 3.60" << 25 << "-10.000"
        << "nan";
    // With no price left there is nothing to set against the past, so both falls stay NaN.
    QTest::newRow("no price at all now: nothing to compare")
        << "0 2.00 3.20 3.60; 20 - - -" << 20 << "nan"
        << "nan";
    QTest::newRow("no price from the start, then one")
        << "0 - 3.20 3.60; 20 2.00 3.20 3.60" << 20 << "0.000"
        << "nan";
    // The row expects "2.0", "3.2" and "3,60" to read as the same numbers as before.
    QTest::newRow("the same price written otherwise: no move")
        << "0 2.00 3.20 3.60; 20 2.0 3.2 3,60" << -1 << "0.000"
        << "nan";
    // Loading minute 0 after minute 70 restarts the match, with no history behind its only point.
    QTest::newRow("a clock set back: the match seen anew")
        << "60 2.00 3.20 3.60; 70 2.10 3.20 3.60; 0 1.90 3.20 3.60" << -1 << "nan"
        << "nan";
    QTest::newRow("the last move is the latest change, not the latest load")
        << "0 2.00 3.20 3.60; 5 2.10 3.20 3.60; 20 2.10 3.20 3.60" << 5 << "0.000"
        << "nan";
}

void TestRecentOdds::moves() {
    QFETCH(QString, loads);
    QFETCH(int, lastMove);
    QFETCH(QString, fall15);
    QFETCH(QString, fall60);

    RecentOdds recent;
    loadAll(recent, loads);
    const std::shared_ptr<const RecentMarket> market = recent.latest();
    QVERIFY(market);
    const RecentMatch* match = market->find("1");
    QVERIFY(match);
    // Every row starts at minute 0 or, after a clock set back, restarts there, so first seen is
    // minute 0 in all of them.
    QCOMPARE(match->firstSeenAt, minutesAfterFirst(0));
    // lastMoveAt is expected to be 0 for a match that has not moved.
    QCOMPARE(match->lastMoveAt, lastMove < 0 ? 0 : minutesAfterFirst(lastMove));
    QCOMPARE(fallText(match->fall[0]), fall15);
    QCOMPARE(fallText(match->fall[1]), fall60);
    // hasFall(0) is expected to be true exactly when the 15 min fall is a number.
    QCOMPARE(match->hasFall(0), fall15 != QLatin1String("nan"));
}

void TestRecentOdds::line_data() {
    QTest::addColumn<QString>("loads");
    QTest::addColumn<QString>("line"); // home-win odds, "minute price"

    QTest::newRow("one load: one point") << "0 2.00 3.20 3.60"
                                         << "0 2.00";
    // A point is added at the latest load even though nothing changed, so the line reaches up to
    // it.
    QTest::newRow("unchanged: drawn up to the latest load") << "0 2.00 3.20 3.60; 10 2.00 3.20 3.60"
                                                            << "0 2.00, 10 2.00";
    QTest::newRow("changes only, and the latest load")
        << "0 2.00 3.20 3.60; 5 2.00 3.20 3.60; 10 2.10 3.20 3.60; 15 2.10 3.20 3.60; "
           "20 2.10 3.20 3.60"
        << "0 2.00, 10 2.10, 20 2.10";
    QTest::newRow("a change at the latest load is its last point")
        << "0 2.00 3.20 3.60; 10 2.10 3.20 3.60"
        << "0 2.00, 10 2.10";
    QTest::newRow("a price gone is a point without it") << "0 2.00 3.20 3.60; 10 - 3.20 3.60"
                                                        << "0 2.00, 10 -";
    // The line spans three hours. At 200 it starts at 20, where the 2.10 set at 10 stood, and is
    // drawn from there.
    QTest::newRow("older than three hours: the price standing at the start, drawn from there")
        << "0 2.00 3.20 3.60; 10 2.10 3.20 3.60; 200 2.30 3.20 3.60"
        << "20 2.10, 200 2.30";
    // 43200 minutes is thirty days. The line still starts 180 minutes before the latest load, at
    // 43020, with the price standing then.
    QTest::newRow("a price standing for a month, then a move")
        << "0 2.00 3.20 3.60; 43200 2.10 3.20 3.60"
        << "43020 2.00, 43200 2.10";
    QTest::newRow("a clock set back: the line starts again")
        << "60 2.00 3.20 3.60; 70 2.10 3.20 3.60; 0 1.90 3.20 3.60"
        << "0 1.90";
    // The 2.20 set at minute 20, exactly the span's start, keeps its own time instead of being
    // moved.
    QTest::newRow("a price set right at the span's start")
        << "0 2.00 3.20 3.60; 20 2.20 3.20 3.60; 200 2.20 3.20 3.60"
        << "20 2.20, 200 2.20";
    QTest::newRow("never moved for longer than the span: drawn from its start")
        << "0 2.00 3.20 3.60; 100 2.00 3.20 3.60; 200 2.00 3.20 3.60"
        << "20 2.00, 200 2.00";
    QTest::newRow("the first move after longer than the span")
        << "0 2.00 3.20 3.60; 200 2.00 3.20 3.60; 210 2.10 3.20 3.60"
        << "30 2.00, 210 2.10";
    // A move of the draw's price adds a point, here at 10, carrying the home price unchanged.
    QTest::newRow("the first move is of the draw's price: the home price stays")
        << "0 2.00 3.20 3.60; 10 2.00 3.30 3.60; 20 2.00 3.30 3.60"
        << "0 2.00, 10 2.00, 20 2.00";
}

void TestRecentOdds::line() {
    QFETCH(QString, loads);
    QFETCH(QString, line);

    RecentOdds recent;
    loadAll(recent, loads);
    const RecentMatch* match = recent.latest()->find("1");
    QVERIFY(match);
    QCOMPARE(lineText(*match), line);
}

// A line made of given points, as a view's test makes one: the points as
// they were given, to the millisecond, and nothing after them.
void TestRecentOdds::handMadeLine() {
    // A default RecentLine holds no points.
    QVERIFY(RecentLine().empty());
    // Offsets of 123 ms and 90001 ms off the minute check that points keep their exact times and
    // are not rounded.
    const qint64 at = minutesAfterFirst(0) + 123;
    const RecentLine line = {{at, {2.0f, 3.2f, NAN}}, {at + 90'001, {1.9f, 3.3f, 3.6f}}};
    QCOMPARE(line.size(), std::size_t(2));
    QCOMPARE(line.front().at, at);
    QCOMPARE(line.back().at, at + 90'001);
    QCOMPARE(line[1].odds[0], 1.9f);
    QVERIFY(std::isnan(line[0].odds[2]));
    QList<qint64> times;
    for (const RecentPoint& point : line)
        times << point.at;
    QCOMPARE(times, (QList<qint64>{at, at + 90'001}));
}

// The line of a match that has not moved: one point held in the line itself,
// drawn from no earlier than the span's start, and up to the latest load.
void TestRecentOdds::onePointLine_data() {
    // The point's own minute. from is the span's start and until is the latest load, both in
    // minutes too.
    QTest::addColumn<int>("point"); // minutes after the first load
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("until");
    QTest::addColumn<QString>("line"); // "minute price"

    // With from at -150 the span reaches back before the point. The point is also the latest load,
    // so the line has one point.
    QTest::newRow("the latest load's own point") << 30 << -150 << 30 << "30 2.00";
    QTest::newRow("an older point, drawn up to the latest load")
        << 10 << -150 << 30 << "10 2.00, 30 2.00";
    // A point at 0, before a span that starts at 20, is drawn from 20 and carries its odds.
    QTest::newRow("a point before the span, drawn from its start")
        << 0 << 20 << 200 << "20 2.00, 200 2.00";
    QTest::newRow("a point at the span's start") << 20 << 20 << 200 << "20 2.00, 200 2.00";
}

void TestRecentOdds::onePointLine() {
    QFETCH(int, point);
    QFETCH(int, from);
    QFETCH(int, until);
    QFETCH(QString, line);

    RecentMatch match;
    // The constructor takes the one point, the span's start and the latest load.
    match.line = RecentLine(RecentPoint{minutesAfterFirst(point), {2.0f, 3.2f, NAN}},
                            minutesAfterFirst(from), minutesAfterFirst(until));
    QCOMPARE(lineText(match), line);
    // The line holds one point per comma-separated entry, so it holds exactly what lineText
    // prints.
    QCOMPARE(match.line.size(), std::size_t(line.count(QLatin1Char(',')) + 1));
    // Drawn points carry the point's odds: the draw price reaches the last point, and the missing
    // away price stays NaN in the first.
    QCOMPARE(match.line.back().odds[1], 3.2f);
    QVERIFY(std::isnan(match.line.front().odds[2]));
}

// A match moving at every load of a minute for four hours: the line keeps at
// most RecentLinePoints from the span's start to the latest load, what is kept
// stays well below a point a load, and the falls still see every change of
// the last hour.
void TestRecentOdds::keptPointsStayFew() {
    RecentOdds recent;
    QList<FeedRecord> match = {{.id = "1"}};
    // Four hours of loads, one a minute, 241 loads in all.
    const int last = 240;
    for (int minute = 0; minute <= last; ++minute) {
        // Up and down by turns, one high of 3.00 an hour before the end.
        const double price = minute == last - 60 ? 3.00 : minute % 2 ? 2.10 : 2.00;
        match[0].k1n = QByteArray::number(price, 'f', 2);
        load(recent, minute, match);
        // From minute 200 on, the span's start has moved past the first load, so the thinning of
        // the older part can be checked.
        if (minute < 200)
            continue;
        // The hours before the last one are drawn too, thinned, at every
        // load, not only their start.
        const RecentMatch* moved = recent.latest()->find("1");
        QVERIFY(moved);
        // Counts points strictly inside the older two hours, between 180 and 60 minutes before the
        // load; at least three must be kept there.
        const auto older =
            std::count_if(moved->line.begin(), moved->line.end(), [&](const RecentPoint& p) {
                return p.at > minutesAfterFirst(minute - 180) &&
                       p.at < minutesAfterFirst(minute - 60);
            });
        QVERIFY2(older >= 3, qPrintable(QStringLiteral("%1 at minute %2").arg(older).arg(minute)));
    }
    const RecentMatch* moved = recent.latest()->find("1");
    QVERIFY(moved->line.size() <= std::size_t(RecentLinePoints));
    QVERIFY(moved->line.size() >= std::size_t(RecentLinePoints - 1));
    // The line starts at minute 60, 180 minutes before the last load, and ends at that load.
    QCOMPARE(moved->line.front().at, minutesAfterFirst(last - 180));
    QCOMPARE(moved->line.back().at, minutesAfterFirst(last));
    QVERIFY(std::is_sorted(moved->line.begin(), moved->line.end(),
                           [](const RecentPoint& a, const RecentPoint& b) { return a.at < b.at; }));
    // 2.00 now, 2.10 a minute ago, 3.00 an hour ago.
    QCOMPARE(fallText(moved->fall[0]), QStringLiteral("-4.762"));
    // (2.00 - 3.00) / 3.00 gives -33.333 %, with the hour's top at minute 180. The 15 min fall
    // above is (2.00 - 2.10) / 2.10.
    QCOMPARE(fallText(moved->fall[1]), QStringLiteral("-33.333"));
    // The bound allows 61 points, one per load from minute 180 to 240 counting both ends, plus
    // RecentLinePoints and one more.
    QVERIFY2(recent.pointCount() <= std::size_t(61 + RecentLinePoints + 1),
             qPrintable(QString::number(recent.pointCount())));
}

void TestRecentOdds::seeded_data() {
    QTest::addColumn<QString>("seed"); // match "1" in the history, "minute 1 X 2; ..."
    QTest::addColumn<int>("seedFirstSeen");
    QTest::addColumn<int>("seedLastLoad");
    QTest::addColumn<int>("loadsBeforeSeed"); // of the run's, before it is handed over
    QTest::addColumn<QString>("loads");
    QTest::addColumn<int>("firstSeen");
    QTest::addColumn<QString>("lastMove"); // minute, or "none"
    QTest::addColumn<QString>("fall15");
    QTest::addColumn<QString>("fall60");
    QTest::addColumn<QString>("line");

    // The history's match fell from 2.00 to 1.90 ten minutes before the run's first load.
    const QString fellAnHourAgo = QStringLiteral("-60 2.00 3.20 3.60; -10 1.90 3.20 3.60");
    // At 0 both windows reach into the seed. 2.00 stood at -15 and at -60, so 1.90 is -5 % in
    // each.
    QTest::newRow("a restart 5 min after the history's last load: both windows at once")
        << fellAnHourAgo << -60 << -5 << 0 << "0 1.90 3.20 3.60" << -60 << "-10"
        << "-5.000"
        << "-5.000"
        << "-60 2.00, -10 1.90, 0 1.90";
    QTest::newRow("first seen before the points the history gave")
        << "-20 2.00 3.20 3.60" << -300 << -5 << 0 << "0 2.00 3.20 3.60" << -300 << "none"
        << "0.000"
        << "0.000"
        << "-20 2.00, 0 2.00";
    // The gap here is 15 minutes from the history's last load to the run's first, and it is taken.
    // The next row's 16 minutes is not, and the match starts fresh at 0.
    QTest::newRow("a gap of the shortest window is taken")
        << fellAnHourAgo << -60 << -15 << 0 << "0 1.90 3.20 3.60" << -60 << "-10"
        << "-5.000"
        << "-5.000"
        << "-60 2.00, -10 1.90, 0 1.90";
    QTest::newRow("a longer gap leaves the seed out")
        << fellAnHourAgo << -60 << -16 << 0 << "0 1.90 3.20 3.60" << 0 << "none"
        << "nan"
        << "nan"
        << "0 1.90";
    // The history's last load is at minute 1, after the run's first load at 0.
    QTest::newRow("a seed of loads after the run's first is left out")
        << fellAnHourAgo << -60 << 1 << 0 << "0 1.90 3.20 3.60" << 0 << "none"
        << "nan"
        << "nan"
        << "0 1.90";
    // 2.00 in the history against 1.80 now makes a move at 0 and a fall of -10 % in both windows.
    QTest::newRow("odds other than the history's last: a move at the first load")
        << "-60 2.00 3.20 3.60" << -60 << -5 << 0 << "0 1.80 3.20 3.60" << -60 << "0"
        << "-10.000"
        << "-10.000"
        << "-60 2.00, 0 1.80";
    // Seeded after the load at 0, the history is taken in at 5. The 15 min window, -10 to 5, holds
    // only 1.90, while the 60 min one, -55 to 5, starts at 2.00.
    QTest::newRow("handed over after the first load: taken in at the next")
        << fellAnHourAgo << -60 << -5 << 1 << "0 1.90 3.20 3.60; 5 1.90 3.20 3.60" << -60 << "-10"
        << "0.000"
        << "-5.000"
        << "-60 2.00, -10 1.90, 0 1.90, 5 1.90";
    QTest::newRow("handed over late, the odds other than the history's last")
        << "-60 2.00 3.20 3.60" << -60 << -5 << 1 << "0 1.80 3.20 3.60; 5 1.80 3.20 3.60" << -60
        << "0"
        << "-10.000"
        << "-10.000"
        << "-60 2.00, 0 1.80, 5 1.80";
    QTest::newRow("handed over late, a move of the run's kept")
        << "-60 2.00 3.20 3.60" << -60 << -5 << 1 << "0 2.00 3.20 3.60; 5 1.90 3.20 3.60" << -60
        << "5"
        << "-5.000"
        << "-5.000"
        << "-60 2.00, 0 2.00, 5 1.90";
    // At 10 the 15 min window starts at -5, where 1.90 stood, so 1.80 is -5.263 %. The 60 min
    // window starts at -50 with 2.00, so the fall there is -10 %.
    QTest::newRow("handed over after a move of the run's: the run's last move stands")
        << fellAnHourAgo << -60 << -5 << 2
        << "0 1.90 3.20 3.60; 5 1.80 3.20 3.60; 10 1.80 3.20 3.60" << -60 << "5"
        << "-5.263"
        << "-10.000"
        << "-60 2.00, -10 1.90, 0 1.90, 5 1.80, 10 1.80";
    // The load at 5 changed nothing and is not kept as a point; minute 0 and the latest load are.
    QTest::newRow("handed over after two loads that did not move: the run's first point kept")
        << fellAnHourAgo << -60 << -5 << 2
        << "0 1.90 3.20 3.60; 5 1.90 3.20 3.60; 10 1.90 3.20 3.60" << -60 << "-10"
        << "0.000"
        << "-5.000"
        << "-60 2.00, -10 1.90, 0 1.90, 10 1.90";
    // By 101 the run has watched for more than 60 minutes, so the seed is left out. 1.95 stood at
    // both 86 and 41, so 1.90 is -2.564 % in both windows.
    QTest::newRow("handed over after the run outgrew the longest window: its own kept")
        << "-60 2.00 3.20 3.60" << -60 << -5 << 3
        << "0 2.00 3.20 3.60; 30 1.95 3.20 3.60; 100 1.90 3.20 3.60; 101 1.90 3.20 3.60" << 0
        << "100"
        << "-2.564"
        << "-2.564"
        << "0 2.00, 30 1.95, 100 1.90, 101 1.90";
}

// The odds history of an earlier run fills what the run has not seen yet.
void TestRecentOdds::seeded() {
    QFETCH(QString, seed);
    QFETCH(int, seedFirstSeen);
    QFETCH(int, seedLastLoad);
    QFETCH(int, loadsBeforeSeed);
    QFETCH(QString, loads);
    QFETCH(int, firstSeen);
    QFETCH(QString, lastMove);
    QFETCH(QString, fall15);
    QFETCH(QString, fall60);
    QFETCH(QString, line);

    RecentOdds recent;
    const QStringList each = loads.split(QLatin1Char(';'));
    for (int i = 0; i < each.size(); ++i) {
        // The seed goes in just before the load numbered loadsBeforeSeed, with 0 meaning before
        // any load.
        if (i == loadsBeforeSeed)
            recent.seed(seedOf(seed, seedFirstSeen, seedLastLoad));
        // loadAll gets one entry per call, so the seed can go in between loads.
        loadAll(recent, each[i]);
    }
    const std::shared_ptr<const RecentMarket> market = recent.latest();
    const RecentMatch* match = market->find("1");
    QVERIFY(match);
    QCOMPARE(match->firstSeenAt, minutesAfterFirst(firstSeen));
    QCOMPARE(match->lastMoveAt,
             lastMove == QLatin1String("none") ? 0 : minutesAfterFirst(lastMove.toInt()));
    QCOMPARE(fallText(match->fall[0]), fall15);
    QCOMPARE(fallText(match->fall[1]), fall60);
    QCOMPARE(lineText(*match), line);
    // The history's matches that the feed no longer holds stay off the board.
    QVERIFY(!market->find("2"));
    QCOMPARE(market->size(), std::size_t(1));
}

// A match off the feed is left out of the results, keeps its history while it
// comes back within the line span, and is freed when it stays away longer.
// Matches found in another order than before are found all the same.
void TestRecentOdds::matchesLeaveAndReturn() {
    RecentOdds recent;
    const FeedRecord a{.id = "a"};
    FeedRecord b{.id = "b"};
    const FeedRecord c{.id = "c"};
    load(recent, 0, {a, b, c});
    // b is off the feed at 10, and a and c arrive in the opposite order.
    load(recent, 10, {c, a});
    QCOMPARE(recent.latest()->size(), std::size_t(2));
    QVERIFY(!recent.latest()->find("b"));
    QVERIFY(recent.latest()->find("a"));
    QVERIFY(recent.latest()->find("c"));

    b.k1n = "1.50";
    // b returns at 20 with 1.50. Its 15 min window, 5 to 20, starts at the price it had at 0.
    load(recent, 20, {b, c, a});
    const RecentMatch* back = recent.latest()->find("b");
    QVERIFY(back);
    QCOMPARE(back->firstSeenAt, minutesAfterFirst(0));
    QCOMPARE(back->lastMoveAt, minutesAfterFirst(20));
    QCOMPARE(fallText(back->fall[0]), QStringLiteral("-21.053")); // from 1.90

    load(recent, 30, {a, c});
    // matchCount counts the matches kept, b included, though b has been off the feed since minute
    // 20.
    QCOMPARE(recent.matchCount(), std::size_t(3));
    // At 200, b has been away since minute 20, 180 minutes, and is freed.
    load(recent, 20 + 180, {a, c});
    QCOMPARE(recent.matchCount(), std::size_t(2));
    // The rest are still found after their index was made anew.
    load(recent, 210, {c, a});
    QCOMPARE(recent.matchCount(), std::size_t(2));
    for (const char* key : {"a", "c"}) {
        const RecentMatch* stayed = recent.latest()->find(key);
        QVERIFY(stayed);
        QCOMPARE(stayed->firstSeenAt, minutesAfterFirst(0));
    }
    b.k1n = "1.40";
    // b coming back now is a new match: first seen at 220, with no fall and no move.
    load(recent, 220, {a, b, c});
    back = recent.latest()->find("b");
    QVERIFY(back);
    QCOMPARE(back->firstSeenAt, minutesAfterFirst(220));
    QVERIFY(!back->hasFall(0));
    QCOMPARE(back->lastMoveAt, 0);
}

// A match off the feed keeps its moves for its return only so long: one away
// longer comes back as a match first seen then, and what it kept is freed.
void TestRecentOdds::matchAwayTooLongComesBackAsNew_data() {
    QTest::addColumn<int>("awayMinutes");
    QTest::addColumn<bool>("kept");
    // OffFeedKeepMs in whole minutes.
    const int keepMinutes = int(OffFeedKeepMs / 60000);
    QTest::newRow("a minute less than kept") << keepMinutes - 1 << true;
    // Being away exactly as long as kept already counts as too long.
    QTest::newRow("as long as kept") << keepMinutes << false;
    // Two hours off the feed gets the match dropped, though that is shorter than the line's span.
    QTest::newRow("two hours, within the line's span") << 120 << false;
}

void TestRecentOdds::matchAwayTooLongComesBackAsNew() {
    QFETCH(int, awayMinutes);
    QFETCH(bool, kept);
    RecentOdds recent;
    const FeedRecord stays{.id = "a"};
    FeedRecord away{.id = "b"};
    load(recent, 0, {stays, away});
    // b was last seen at 0, so by this load it has been away for awayMinutes.
    load(recent, awayMinutes, {stays});
    QCOMPARE(recent.matchCount(), std::size_t(kept ? 2 : 1));

    away.k1n = "1.50";
    // b returns a minute later with a new price.
    load(recent, awayMinutes + 1, {stays, away});
    const RecentMatch* back = recent.latest()->find("b");
    QVERIFY(back);
    QCOMPARE(back->firstSeenAt, minutesAfterFirst(kept ? 0 : awayMinutes + 1));
    QCOMPARE(back->lastMoveAt, kept ? minutesAfterFirst(awayMinutes + 1) : 0);
    // A kept match has the point from minute 0 and the new one; a new match has only the new one.
    QCOMPARE(back->line.size(), std::size_t(kept ? 2 : 1));
}

void TestRecentOdds::sameMatchTwiceInALoad() {
    RecentOdds recent;
    load(recent, 0, {{.id = "1"}});
    FeedRecord twice{.id = "1"};
    twice.k1n = "1.50";
    // Two records with id "1" come in one load, the second at 1.50. The row expects no move from
    // this and a single match.
    load(recent, 20, {{.id = "1"}, twice});
    const RecentMatch* match = recent.latest()->find("1");
    QVERIFY(match);
    QCOMPARE(match->lastMoveAt, 0);
    QCOMPARE(recent.latest()->size(), std::size_t(1));
}

// The date as the record gives it, and the kick-off read again when the
// record's date or time changes.
void TestRecentOdds::dateAndKickOff() {
    RecentOdds recent;
    // Blanks and line ends around the date are expected to be trimmed.
    FeedRecord match{.id = "1", .date = " 17.05.2025\r\n", .time = "18:30"};
    load(recent, 0, {match});
    const RecentMatch* seen = recent.latest()->find("1");
    QVERIFY(seen);
    QCOMPARE(seen->date, QStringLiteral("17.05.2025"));
    // Without a time spec, QDateTime is local time, so the kick-off is expected to be read in the
    // machine's zone.
    QCOMPARE(seen->kickOff, QDateTime(QDate(2025, 5, 17), QTime(18, 30)).toMSecsSinceEpoch());

    // A new time alone is expected to change the kick-off.
    match.time = "19:00";
    load(recent, 1, {match});
    seen = recent.latest()->find("1");
    QCOMPARE(seen->kickOff, QDateTime(QDate(2025, 5, 17), QTime(19, 0)).toMSecsSinceEpoch());
    match.date = "18.05.2025";
    load(recent, 2, {match});
    seen = recent.latest()->find("1");
    QCOMPARE(seen->date, QStringLiteral("18.05.2025"));
    QCOMPARE(seen->kickOff, QDateTime(QDate(2025, 5, 18), QTime(19, 0)).toMSecsSinceEpoch());

    // Matches of one load that share a date, a time or both.
    const QList<FeedRecord> sharing{
        {.id = "a", .date = "17.05.2025", .time = "18:30"},
        {.id = "b", .date = "17.05.2025", .time = "18:30"},
        {.id = "c", .date = "17.05.2025", .time = "20:45"},
        {.id = "d", .date = "19.05.2025", .time = "20:45"},
    };
    // One load of four matches whose dates and times overlap in pairs.
    load(recent, 3, sharing);
    const QDateTime expected[] = {
        QDateTime(QDate(2025, 5, 17), QTime(18, 30)), QDateTime(QDate(2025, 5, 17), QTime(18, 30)),
        QDateTime(QDate(2025, 5, 17), QTime(20, 45)), QDateTime(QDate(2025, 5, 19), QTime(20, 45))};
    for (qsizetype i = 0; i < sharing.size(); ++i) {
        seen = recent.latest()->find(sharing[i].id);
        QVERIFY(seen);
        QCOMPARE(seen->kickOff, expected[i].toMSecsSinceEpoch());
    }
    // The matches of one date keep one text of it, not one each: a market of
    // a million matches has a few dozen dates.
    const RecentMarket& market = *recent.latest();
    // Equal constData pointers show that a and b share one stored date text rather than equal
    // copies.
    QCOMPARE(market.find("b")->date.constData(), market.find("a")->date.constData());
    QCOMPARE(market.find("c")->date.constData(), market.find("a")->date.constData());
    // d has a different date, so it keeps its own text with that value.
    QCOMPARE(market.find("d")->date, QStringLiteral("19.05.2025"));
}

void TestRecentOdds::kickOff_data() {
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QByteArray>("time");
    QTest::addColumn<QDate>("loaded");      // at noon, local time
    QTest::addColumn<QDateTime>("kickOff"); // invalid: not a moment

    const QDate june(2025, 6, 15);
    // Builds local-time moments, the zone the kick-offs are read in.
    const auto at = [](int year, int month, int day, int hour, int minute, int second = 0) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
    };
    QTest::newRow("dd.MM.yyyy hh:mm")
        << QByteArray("17.05.2025") << QByteArray("18:00") << june << at(2025, 5, 17, 18, 0);
    QTest::newRow("blanks around both") << QByteArray(" 17.05.2025\r\n") << QByteArray("\t18:00 ")
                                        << june << at(2025, 5, 17, 18, 0);
    QTest::newRow("one-digit day, month and hour")
        << QByteArray("1.6.2025") << QByteArray("9:05") << june << at(2025, 6, 1, 9, 5);
    QTest::newRow("seconds") << QByteArray("17.05.2025") << QByteArray("18:00:30") << june
                             << at(2025, 5, 17, 18, 0, 30);
    QTest::newRow("midnight") << QByteArray("17.05.2025") << QByteArray("00:00") << june
                              << at(2025, 5, 17, 0, 0);
    // A two-digit year of 25 is expected to read as 2025.
    QTest::newRow("two-digit year")
        << QByteArray("17.05.25") << QByteArray("18:00") << june << at(2025, 5, 17, 18, 0);
    // Without a year, the year nearest the load is taken, so a load in June 2025 gives 1 June
    // 2025.
    QTest::newRow("no year: this year's")
        << QByteArray("01.06") << QByteArray("18:00") << june << at(2025, 6, 1, 18, 0);
    // 2 January seen on 30 December 2025 is three days ahead in 2026, not nearly a year back.
    QTest::newRow("no year, early January seen in late December: next year's")
        << QByteArray("02.01") << QByteArray("18:00") << QDate(2025, 12, 30)
        << at(2026, 1, 2, 18, 0);
    QTest::newRow("no year, late December seen in early January: last year's")
        << QByteArray("30.12") << QByteArray("18:00") << QDate(2026, 1, 2)
        << at(2025, 12, 30, 18, 0);
    // Without a year, 29 February exists only in leap years. From 10 January 2025 the nearest one
    // is 2024.
    QTest::newRow("29 February without a year: the leap year nearest")
        << QByteArray("29.02") << QByteArray("18:00") << QDate(2025, 1, 10)
        << at(2024, 2, 29, 18, 0);

    // Each pair is expected to give no moment: empty fields, impossible days, months or times,
    // wrong separators, stray characters or wrong digit counts.
    const QList<std::pair<QByteArray, QByteArray>> bad = {
        {"", "18:00"},
        {"17.05.2025", ""},
        {"31.02.2025", "18:00"},
        {"17.13.2025", "18:00"},
        {"0.05.2025", "18:00"},
        {"17/05/2025", "18:00"},
        {"17.05.2025x", "18:00"},
        {"17.05.202", "18:00"},
        {"117.05.2025", "18:00"},
        {"17.05.", "18:00"},
        {"17", "18:00"},
        {"17.05.20255", "18:00"},
        {"17 .05.2025", "18:00"},
        {"17.05.2025", "24:00"},
        {"17.05.2025", "18:60"},
        {"17.05.2025", "18"},
        {"17.05.2025", "18:0"},
        {"17.05.2025", "18:00x"},
        {"17.05.2025", "ab:cd"},
        {"17.05.2025", "18:00:60"},
        {"17.05.2025", "-1:00"},
        {"17.05.2025", "18:00:"},
    };
    // addRow builds the row name from the bad pair, so any failure names its inputs.
    for (const auto& [date, time] : bad)
        QTest::addRow("not a moment: \"%s\" \"%s\"", date.constData(), time.constData())
            << date << time << june << QDateTime();
}

void TestRecentOdds::kickOff() {
    QFETCH(QByteArray, date);
    QFETCH(QByteArray, time);
    QFETCH(QDate, loaded);
    QFETCH(QDateTime, kickOff);

    // The load is taken as noon local time on the given day, and year-less dates are resolved
    // against it.
    const qint64 loadedAt = QDateTime(loaded, QTime(12, 0)).toMSecsSinceEpoch();
    // KickOffAt is expected to return 0 where the date and time make no moment.
    QCOMPARE(KickOffAt(date, time, loadedAt), kickOff.isValid() ? kickOff.toMSecsSinceEpoch() : 0);
}

// QTEST_GUILESS_MAIN runs the slots with a QCoreApplication. The moc include supplies Q_OBJECT's
// code for a class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestRecentOdds)
#include "test_recentodds.moc"
