// The alert rules over a run's loads, the notice that sums a load up, the
// one-a-minute digest and the kept level.
#include "alerts/alertdigest.h"
#include "alerts/alertrules.h"
#include "base/codepage.h"
#include "base/settings.h"
#include "feedrecord.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using vantrel::test::FeedRecord;
using namespace std::chrono_literals;

namespace {

// Builds a record for match `id` whose change texts pr1, prx and pr2 the alerts report as outcomes
// '1', 'X' and '2'; the default teams make keyless records match unless a test changes one.
MatchRecord record(const QByteArray& id, const QByteArray& pr1, const QByteArray& prx,
                   const QByteArray& pr2, const QByteArray& home = "Santos",
                   const QByteArray& away = "Fluminense") {
    return FeedRecord{.id = id, .home = home, .away = away}.changes(pr1, prx, pr2).fields();
}

// One load of records through the rules.
QList<MatchAlert> load(AlertRules& rules, const QList<MatchRecord>& records) {
    // The views are made from records that live in `records` until observe returns.
    std::vector<MatchRecordView> views;
    for (const MatchRecord& r : records)
        views.push_back(toView(r));
    rules.observe(views);
    // Taken after every observe, so each test compares one load's alerts on their own.
    return rules.takeLoadAlerts();
}

// "1 -25 20": outcome, fall and step of one alert.
QString describe(const MatchAlert& alert) {
    // outcome is a char, so QLatin1Char prints it as the letter or digit rather than its code
    // number.
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1Char(alert.outcome))
        .arg(alert.fall)
        .arg(alert.step);
}

MatchAlert alert(const char* key, const QString& home, const QString& away, int fall,
                 char outcome = '1', int level = 20) {
    // key and id get the same text, and `level` fills both of the last two fields.
    return MatchAlert{key, QString::fromLatin1(key), home, away, fall, outcome, level, level};
}

// A steam move of `change` per cent within `minutes`, at the per cent `level`.
MatchAlert steam(const char* key, const QString& home, const QString& away, double change,
                 char outcome = '1', int level = 5, int minutes = 15) {
    // The fall is the change rounded half away from zero, so -8.5 becomes -9 and 7.26 becomes 7;
    // the exact change goes in the last field for the notice's tenths.
    return MatchAlert{
        key,   QString::fromLatin1(key), home,    away,  int(std::lround(change)), outcome, level,
        level, AlertKind::Steam,         minutes, change};
}

// Matches 1..n falling 21..20+n per cent, shallowest first.
QList<MatchAlert> numbered(int n) {
    QList<MatchAlert> alerts;
    // Match i falls by 20 + i, so numbered(5) gives keys "1" to "5" with falls -21 to -25.
    for (int i = 1; i <= n; ++i)
        alerts << alert(QByteArray::number(i).constData(), QStringLiteral("H%1").arg(i),
                        QStringLiteral("A%1").arg(i), -20 - i);
    return alerts;
}

} // namespace

// Drives AlertRules, AlertDigest and Settings directly, passing every time in by hand, so no test
// waits on a real clock or the network.
class TestAlertRules : public QObject {
    Q_OBJECT

  private slots:
    // One match through a run of loads. Each load is "pr1 prx pr2", or
    // "@L pr1 prx pr2" where the level changes to L before it; each expected
    // entry is "outcome fall step" of the load's alert, or empty for none.
    void oneMatchOverLoads_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("loads");
        QTest::addColumn<QStringList>("expected");

        // At level 20 the steps are 20, 30, 40, ...: -20 reaches the first, -25 stays within it,
        // and -30 reaches the next.
        QTest::newRow("slides from -20 to -35: alerts at -20 and -30")
            << 20 << QStringList{"-20 0 0", "-25 0 0", "-30 0 0", "-35 0 0"}
            << QStringList{"1 -20 20", "", "1 -30 30", ""};
        // The reached step is remembered: after a rise to -18, falls to -21 or -22 are still step
        // 20, so nothing more is told.
        QTest::newRow("bounces around -20: alerts once")
            << 20 << QStringList{"-20 0 0", "-18 0 0", "-21 0 0", "-19 0 0", "-22 0 0"}
            << QStringList{"1 -20 20", "", "", "", ""};
        // -12 alerts at step 10; after the rise to +5, -19 is still step 10 and stays quiet, while
        // -20 reaches step 20.
        QTest::newRow("rises back and falls to the same depth: no second alert")
            << 10 << QStringList{"-12 0 0", "5 5 5", "-19 0 0", "-20 0 0"}
            << QStringList{"1 -12 10", "", "", "1 -20 20"};
        // At level 30 a fall of -29 is under the level; -30 equals it and alerts on X.
        QTest::newRow("the level itself is reached, one short is not")
            << 30 << QStringList{"0 -29 0", "0 -30 0"} << QStringList{"", "X -30 30"};
        // -5 is above level 10; -37 passes steps 10, 20 and 30 and alerts once at 30, -45 then
        // reaches 40, and -47 stays in it.
        QTest::newRow("a jump past two steps alerts at the deeper one")
            << 10 << QStringList{"-5 0 0", "0 0 -37", "0 0 -45", "0 0 -47"}
            << QStringList{"", "2 -37 30", "2 -45 40", ""};
        // X and 2 both fell -25; X, the earlier of the equal lowest, is told, at step 20.
        QTest::newRow("the lowest of the three counts, the first of equals")
            << 10 << QStringList{"-15 -25 -25"} << QStringList{"X -25 20"};
        // At level 0 the -50 is not kept as alerted, so at level 20 the same -50 alerts at once
        // with step 50.
        QTest::newRow("off: nothing, and nothing remembered for later")
            << 0 << QStringList{"-50 0 0", "@20 -50 0 0"} << QStringList{"", "1 -50 50"};
        // Step 20 stays alerted after the level drops to 10 (steps 10, 20, 30): -29 is still in
        // step 20, and -30 reaches 30.
        QTest::newRow("a lower level keeps the steps already alerted")
            << 20 << QStringList{"-25 0 0", "@10 -25 0 0", "-29 0 0", "-30 0 0"}
            << QStringList{"1 -25 20", "", "", "1 -30 30"};
        // Raising the level from 10 to 30 makes -25 too shallow; -30 reaches the new level and
        // alerts at 30.
        QTest::newRow("a higher level alerts once the fall reaches it")
            << 10 << QStringList{"-12 0 0", "@30 -25 0 0", "-30 0 0"}
            << QStringList{"1 -12 10", "", "1 -30 30"};
        // "-12.5", "-15%" and "x" each count as no fall, so even level 10 gives nothing.
        QTest::newRow("texts the drop filter reads as 0 never alert")
            << 10 << QStringList{"-12.5 -15% x"} << QStringList{""};
        // Steps count from the level, not from 0: 15, 25, 35, ... and 25, 35, ...
        QTest::newRow("level 15: steps at 15, 25 and 35")
            << 15 << QStringList{"-15 0 0", "-24 0 0", "-25 0 0", "-34 0 0", "-35 0 0"}
            << QStringList{"1 -15 15", "", "1 -25 25", "", "1 -35 35"};
        // At level 25 the steps are 25, 35, 45: -29 alerts at 25, X's -34 is still step 25 for the
        // match, and -46 reaches 45.
        QTest::newRow("level 25: a jump lands on the step below it")
            << 25 << QStringList{"-24 0 0", "-29 0 0", "0 -34 0", "0 -46 0"}
            << QStringList{"", "1 -29 25", "", "X -46 45"};
        // The lowest 32-bit int lands on step 2147483640, the deepest multiple of 10 not past it,
        // and the same fall again stays quiet.
        QTest::newRow("the lowest 32-bit fall alerts once")
            << 10 << QStringList{"-2147483648 0 0", "-2147483648 0 0"}
            << QStringList{"1 -2147483648 2147483640", ""};
    }
    void oneMatchOverLoads() {
        QFETCH(int, level);
        QFETCH(QStringList, loads);
        QFETCH(QStringList, expected);
        AlertRules rules;
        rules.setLevel(level);
        for (qsizetype i = 0; i < loads.size(); ++i) {
            // A line that changes the level has four fields; after takeFirst the three changes sit
            // at indexes 0 to 2.
            QStringList fields = loads[i].split(QLatin1Char(' '));
            if (fields.first().startsWith(QLatin1Char('@')))
                rules.setLevel(fields.takeFirst().mid(1).toInt());
            const QList<MatchAlert> alerts = load(
                rules,
                {record("7", fields[0].toLatin1(), fields[1].toLatin1(), fields[2].toLatin1())});
            QStringList got;
            for (const MatchAlert& a : alerts)
                got << describe(a);
            // A load's alerts are joined with ';', so an empty expected entry means the load gave
            // none.
            QCOMPARE(got.join(QLatin1Char(';')), expected[i]);
        }
    }

    // Which records are one match: by id, blanks around it aside; without an
    // id, by date, home and away. Every match falls to -20 first; the last load
    // takes each of them further, but by less than 10 points.
    void matchesByKey_data() {
        // Each row is a list of loads; only the alerts of the last load are counted.
        QTest::addColumn<QList<QList<MatchRecord>>>("loads");
        QTest::addColumn<int>("lastAlerts");

        const auto at20 = [](const QByteArray& id, const QByteArray& home = "Santos") {
            return record(id, "-20", "0", "0", home);
        };
        const auto at25 = [](const QByteArray& id, const QByteArray& home = "Santos") {
            return record(id, "-25", "0", "0", home);
        };
        QTest::newRow("same id") << QList<QList<MatchRecord>>{{at20("7")}, {at25("7")}} << 0;
        QTest::newRow("same id with blanks around it")
            << QList<QList<MatchRecord>>{{at20("7")}, {at25(" 7 ")}} << 0;
        QTest::newRow("another id") << QList<QList<MatchRecord>>{{at20("7")}, {at25("8")}} << 1;
        QTest::newRow("no id, same teams")
            << QList<QList<MatchRecord>>{{at20("")}, {at25("")}} << 0;
        QTest::newRow("no id, another home team")
            << QList<QList<MatchRecord>>{{at20("")}, {at25("", "Flamengo")}} << 1;
        // Match 7 is missing from the second load, yet its step 20 is kept, so -25 in the third
        // load stays quiet.
        QTest::newRow("a match that left the feed and came back keeps its step")
            << QList<QList<MatchRecord>>{{at20("7"), at20("8")}, {at20("8")}, {at25("7")}} << 0;
        // Both in one load: -20 and -25 each reach step 20 of their own match, so two alerts.
        QTest::newRow("two matches of one load alert apart")
            << QList<QList<MatchRecord>>{{at20("7"), at25("8")}} << 2;
    }
    void matchesByKey() {
        QFETCH(QList<QList<MatchRecord>>, loads);
        QFETCH(int, lastAlerts);
        AlertRules rules;
        rules.setLevel(20);
        QList<MatchAlert> alerts;
        for (const QList<MatchRecord>& records : loads)
            alerts = load(rules, records);
        QCOMPARE(alerts.size(), lastAlerts);
    }

    // A match that stays on the feed never alerts twice for a step, however
    // long; one off the feed for as long as what is kept of a match waits is
    // forgotten, and alerts anew for the same fall when it returns.
    void matchAwayTooLongAlertsAnew_data() {
        QTest::addColumn<QList<int>>("minutes"); // of the loads after the first alert
        QTest::addColumn<QList<bool>>("onFeed"); // whether each held the match
        QTest::addColumn<bool>("offBetween");    // the alerts off until the last load
        QTest::addColumn<int>("lastAlerts");
        QTest::addColumn<qsizetype>("kept");
        // OffFeedKeepMs in whole minutes, so rows can place a load one minute before, or right at,
        // the moment a match is forgotten.
        const int keep = int(OffFeedKeepMs / 60'000);
        QTest::newRow("on the feed for two hours")
            << QList<int>{60, 120} << QList<bool>{true, true} << false << 0 << qsizetype(1);
        QTest::newRow("on the feed while the alerts were off for two hours")
            << QList<int>{60, 120} << QList<bool>{true, true} << true << 0 << qsizetype(1);
        // Away at keep - 1 minutes and back at keep: not yet forgotten, so -25 stays quiet and the
        // match is still kept.
        QTest::newRow("back a minute before it would be forgotten")
            << QList<int>{keep - 1, keep} << QList<bool>{false, true} << false << 0 << qsizetype(1);
        // Away at exactly keep minutes, which forgets it, so its return at keep + 1 alerts again.
        QTest::newRow("back after it was forgotten")
            << QList<int>{keep, keep + 1} << QList<bool>{false, true} << false << 1 << qsizetype(1);
        // Two hours away with no return: no alert, and no match is kept.
        QTest::newRow("away for two hours")
            << QList<int>{120} << QList<bool>{false} << false << 0 << qsizetype(0);
    }
    void matchAwayTooLongAlertsAnew() {
        QFETCH(QList<int>, minutes);
        QFETCH(QList<bool>, onFeed);
        QFETCH(bool, offBetween);
        QFETCH(int, lastAlerts);
        QFETCH(qsizetype, kept);
        // A fixed UTC start, so every load time is an exact offset in milliseconds.
        const qint64 first =
            QDateTime(QDate(2025, 5, 17), QTime(15, 0), Qt::UTC).toMSecsSinceEpoch();
        AlertRules rules;
        rules.setLevel(20);
        const MatchRecord falling = record("1", "-25", "0", "0");
        const MatchRecord other = record("2", "0", "0", "0");
        rules.beginLoad(first);
        // Match 2 never falls, so the first load gives one alert, match 1 at step 20.
        QCOMPARE(load(rules, {falling, other}).size(), 1);
        QList<MatchAlert> alerts;
        for (qsizetype i = 0; i < minutes.size(); ++i) {
            // With offBetween, every load but the last runs at level 0; the last goes back to 20
            // so its alerts can be counted.
            rules.setLevel(offBetween && i + 1 < minutes.size() ? 0 : 20);
            rules.beginLoad(first + qint64(minutes[i]) * 60'000);
            alerts = load(rules, onFeed[i] ? QList<MatchRecord>{falling, other}
                                           : QList<MatchRecord>{other});
        }
        QCOMPARE(alerts.size(), lastAlerts);
        QCOMPARE(rules.alertedMatches(), kept);
    }

    void alertCarriesTheMatch() {
        AlertRules rules;
        rules.setLevel(10);
        // Windows-1251 names become Unicode text; the id is trimmed.
        const QList<MatchAlert> alerts = load(
            rules, {record(" 42 ", "0", "0", "-11", toCp1251(u"Зенит"), toCp1251(u"Спартак"))});
        QCOMPARE(alerts.size(), 1);
        // Both the byte key and the text id lose the blanks around " 42 ".
        QCOMPARE(alerts[0].key, QByteArray("42"));
        QCOMPARE(alerts[0].id, QStringLiteral("42"));
        QCOMPARE(alerts[0].home, QStringLiteral("Зенит"));
        QCOMPARE(alerts[0].away, QStringLiteral("Спартак"));
        // Only the third change, -11, fell, so the outcome is '2'.
        QCOMPARE(alerts[0].outcome, '2');
        QCOMPARE(alerts[0].fall, -11);
        QCOMPARE(alerts[0].level, 10);
    }

    void notice_data() {
        // Each row hands its alerts to SumUp together and expects back the summary, the body and
        // the key of the first alert.
        QTest::addColumn<QList<MatchAlert>>("alerts");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("firstKey");

        // The summary names the alert's level 20; the body gives the fall -25 without its sign.
        QTest::newRow("one match")
            << QList{alert("1", "Santos", "Fluminense", -25)} << "1 match fell 20 % or more"
            << "Santos – Fluminense: 1 fell 25 %" << QByteArray("1");
        QTest::newRow("Cyrillic names, the draw's odds")
            << QList{alert("1", "Зенит", "Спартак", -31, 'X', 30)} << "1 match fell 30 % or more"
            << "Зенит – Спартак: X fell 31 %" << QByteArray("1");
        // -40 comes first; the two -21 alerts keep their input order, a before c, and b is the
        // first key.
        QTest::newRow("deepest first, the first of equals first")
            << QList{alert("a", "A", "B", -21), alert("b", "C", "D", -40, '2'),
                     alert("c", "E", "F", -21)}
            << "3 matches fell 20 % or more"
            << "C – D: 2 fell 40 %\nA – B: 1 fell 21 %\nE – F: 1 fell 21 %" << QByteArray("b");
        const QString topFive = "H5 – A5: 1 fell 25 %\nH4 – A4: 1 fell 24 %\nH3 – A3: 1 fell 23 %\n"
                                "H2 – A2: 1 fell 22 %\nH1 – A1: 1 fell 21 %";
        QTest::newRow("five lines, no more")
            << numbered(5) << "5 matches fell 20 % or more" << topFive << QByteArray("5");
        // Only the five deepest get lines; the sixth, H1 at -21, becomes "and 1 more".
        QTest::newRow("six: five lines and one more")
            << numbered(6) << "6 matches fell 20 % or more"
            << "H6 – A6: 1 fell 26 %\nH5 – A5: 1 fell 25 %\nH4 – A4: 1 fell 24 %\n"
               "H3 – A3: 1 fell 23 %\nH2 – A2: 1 fell 22 %\nand 1 more"
            << QByteArray("6");
        QTest::newRow("nine: five lines and four more")
            << numbered(9) << "9 matches fell 20 % or more"
            << "H9 – A9: 1 fell 29 %\nH8 – A8: 1 fell 28 %\nH7 – A7: 1 fell 27 %\n"
               "H6 – A6: 1 fell 26 %\nH5 – A5: 1 fell 25 %\nand 4 more"
            << QByteArray("9");
        // Key 1 comes at -20 and then -30: one line with -30, and the count is 2 matches.
        QTest::newRow("a match folded twice counts once, with its latest fall")
            << QList{alert("1", "Santos", "Fluminense", -20), alert("2", "A", "B", -22),
                     alert("1", "Santos", "Fluminense", -30)}
            << "2 matches fell 20 % or more"
            << "Santos – Fluminense: 1 fell 30 %\nA – B: 1 fell 22 %" << QByteArray("1");
        // Levels 30 and 10: the summary takes 10, the lower.
        QTest::newRow("folded alerts of two levels: the lower one is named")
            << QList{alert("1", "A", "B", -31, '1', 30), alert("2", "C", "D", -12, '1', 10)}
            << "2 matches fell 10 % or more"
            << "A – B: 1 fell 31 %\nC – D: 1 fell 12 %" << QByteArray("1");
        QTest::newRow("a steam fall")
            << QList{steam("1", "Santos", "Fluminense", -6)} << "1 match fell 5 % or more in 15 min"
            << "Santos – Fluminense: 1 fell 6 % in 15 min" << QByteArray("1");
        // 7.26 prints to one decimal as 7.3, and a positive change reads "rose".
        QTest::newRow("a steam rise, to a tenth")
            << QList{steam("1", "A", "B", 7.26, 'X')} << "1 match rose 5 % or more in 15 min"
            << "A – B: X rose 7.3 % in 15 min" << QByteArray("1");
        // A fall and a rise together read "moved"; the summary takes the lowest level, 3, and the
        // longest window, 30 minutes.
        QTest::newRow("steam falls and rises: moved, the lowest per cent, the longest window")
            << QList{steam("1", "A", "B", -4, '1', 3, 5), steam("2", "C", "D", 9.96, '2', 5, 30)}
            << "2 matches moved 3 % or more in 30 min"
            << "C – D: 2 rose 10 % in 30 min\nA – B: 1 fell 4 % in 5 min" << QByteArray("2");
        // The fall rule's summary comes before steam's; the body orders by size of move, 25, 8.5,
        // 6, whichever rule told it.
        QTest::newRow("both rules: both summaries, the largest moves first")
            << QList{steam("1", "A", "B", -6, '2'), alert("2", "C", "D", -25),
                     steam("3", "E", "F", -8.5, 'X')}
            << "1 match fell 20 % or more; 2 matches fell 5 % or more in 15 min"
            << "C – D: 1 fell 25 %\nE – F: X fell 8.5 % in 15 min\nA – B: 2 fell 6 % in 15 min"
            << QByteArray("2");
        // Key 1 gets one fall-rule line and one steam line; its two steam alerts fold into the
        // later -7.
        QTest::newRow("one match by both rules is told by each")
            << QList{alert("1", "A", "B", -22), steam("1", "A", "B", -5.2),
                     steam("1", "A", "B", -7)}
            << "1 match fell 20 % or more; 1 match fell 5 % or more in 15 min"
            << "A – B: 1 fell 22 %\nA – B: 1 fell 7 % in 15 min" << QByteArray("1");
    }
    void notice() {
        QFETCH(QList<MatchAlert>, alerts);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        QFETCH(QByteArray, firstKey);
        const AlertNotice notice = SumUp(alerts);
        QCOMPARE(notice.summary, summary);
        QCOMPARE(notice.body, body);
        QCOMPARE(notice.first.key, firstKey);
    }

    // Loads at seconds since the start, each with a number of new alerts (all
    // different matches); expected: how many matches each load's notice
    // names, 0 for no notice.
    void oneNoticeAMinute_data() {
        // The three lists go together by index: load i comes at seconds[i] with alerts[i] new
        // alerts and expects a notice naming noticed[i] matches.
        QTest::addColumn<QList<int>>("seconds");
        QTest::addColumn<QList<int>>("alerts");
        QTest::addColumn<QList<int>>("noticed");

        QTest::newRow("the first alerts go at once") << QList{0, 10} << QList{0, 2} << QList{0, 2};
        // The alert at 0 goes at once; those at 30 and 59 wait; at 60 the three waiting and the
        // new one go together as 4.
        QTest::newRow("loads within the minute fold into the next after it")
            << QList{0, 30, 59, 60} << QList{1, 1, 2, 1} << QList{1, 0, 0, 4};
        QTest::newRow("a load after the minute sends what waited, with no alerts of its own")
            << QList{0, 30, 61} << QList{1, 3, 0} << QList{1, 0, 3};
        QTest::newRow("a quiet minute, then alerts go at once")
            << QList{0, 30, 95} << QList{1, 0, 1} << QList{1, 0, 1};
        // Notices go at 0 and 70; the alert at 100 waits, 129 is still within the minute from 70,
        // so it goes at 130.
        QTest::newRow("the minute counts from the last notice")
            << QList{0, 70, 100, 129, 130} << QList{1, 1, 1, 0, 0} << QList{1, 1, 0, 0, 1};
    }
    void oneNoticeAMinute() {
        QFETCH(QList<int>, seconds);
        QFETCH(QList<int>, alerts);
        QFETCH(QList<int>, noticed);
        // Any fixed point serves; only the offsets from it matter.
        const AlertDigest::Clock::time_point start{1000s};
        AlertDigest digest;
        int match = 0;
        for (qsizetype i = 0; i < seconds.size(); ++i) {
            QList<MatchAlert> load;
            // `match` grows across loads, so every alert has a new key and none fold together.
            for (int a = 0; a < alerts[i]; ++a, ++match)
                load << alert(QByteArray::number(match).constData(), QStringLiteral("H"),
                              QStringLiteral("A"), -20);
            const auto notice = digest.add(load, start + std::chrono::seconds(seconds[i]));
            QCOMPARE(notice ? notice->alerts.size() : 0, noticed[i]);
        }
    }

    void waitingAlertsAreDueAMinuteAfterTheLastNotice() {
        const AlertDigest::Clock::time_point start{1000s};
        AlertDigest digest;
        // The first alert goes at once and leaves nothing due.
        QVERIFY(digest.add({alert("1", "A", "B", -20)}, start));
        QVERIFY(!digest.dueAt());
        QVERIFY(!digest.add({alert("2", "C", "D", -20)}, start + 20s));
        // The alert added at 20 s is due 60 s after the notice at start, not after its own
        // arrival.
        QCOMPARE(digest.dueAt(), std::optional(start + 60s));
        // An empty add at the due time still sends what waited.
        QVERIFY(digest.add({}, start + 60s));
        QVERIFY(!digest.dueAt());
    }

    // An alert that waits for its minute takes the latest fall a load showed
    // for its match; one that rose back above its level is not told.
    void waitingAlertTakesTheLatestFall_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("fall");
        QTest::addColumn<char>("outcome");
        QTest::addColumn<QString>("body"); // empty: no notice
        QTest::newRow("fell further") << QByteArray("2") << -37 << '1' << "C – D: 1 fell 37 %";
        QTest::newRow("another outcome fell deeper")
            << QByteArray("2") << -40 << 'X' << "C – D: X fell 40 %";
        QTest::newRow("still at the level")
            << QByteArray("2") << -20 << '1' << "C – D: 1 fell 20 %";
        QTest::newRow("rose back above the level") << QByteArray("2") << -19 << '1' << QString();
        QTest::newRow("another match's fall")
            << QByteArray("9") << -50 << '1' << "C – D: 1 fell 32 %";
    }
    void waitingAlertTakesTheLatestFall() {
        QFETCH(QByteArray, key);
        QFETCH(int, fall);
        QFETCH(char, outcome);
        QFETCH(QString, body);
        const AlertDigest::Clock::time_point start{1000s};
        AlertDigest digest;
        QVERIFY(digest.add({alert("1", "A", "B", -20)}, start));
        QVERIFY(!digest.add({alert("2", "C", "D", -32)}, start + 20s));
        // -37 replaces -32; X at -40 replaces outcome and fall; -20 keeps it at the level; -19
        // drops it; key 9 leaves -32 as it was.
        digest.update({{key, MatchFall{fall, outcome}}});
        const auto notice = digest.add({}, start + 60s);
        QCOMPARE(notice ? notice->body : QString(), body);
        QVERIFY(!digest.dueAt());
    }

    // A steam alert tells a move that happened: the falls of later loads
    // leave it as it was, and it is told even where the match rose back.
    void waitingSteamAlertStaysAsItWas() {
        const AlertDigest::Clock::time_point start{1000s};
        AlertDigest digest;
        QVERIFY(digest.add({alert("1", "A", "B", -20)}, start));
        QVERIFY(!digest.add({steam("2", "C", "D", 6)}, start + 20s));
        // A fall of 0 for key 2 changes nothing in a steam alert: its +6 is still told.
        digest.update({{"2", MatchFall{0, 'X'}}});
        const auto notice = digest.add({}, start + 60s);
        QVERIFY(notice);
        QCOMPARE(notice->body, QStringLiteral("C – D: 1 rose 6 % in 15 min"));
    }

    // Turning one rule off forgets its alerts that wait, not the other's.
    void dropWaitingOfOneRule_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("body");
        QTest::newRow("the fall's") << int(AlertKind::Fall) << "C – D: 1 fell 6 % in 15 min";
        QTest::newRow("steam's") << int(AlertKind::Steam) << "E – F: 1 fell 30 %";
    }
    void dropWaitingOfOneRule() {
        QFETCH(int, kind);
        QFETCH(QString, body);
        const AlertDigest::Clock::time_point start{1000s};
        AlertDigest digest;
        QVERIFY(digest.add({alert("1", "A", "B", -20)}, start));
        // Waiting: a steam alert for key 2 and a fall alert for key 3; dropping one kind leaves
        // the other to go at 60 s.
        QVERIFY(!digest.add({steam("2", "C", "D", -6), alert("3", "E", "F", -30)}, start + 20s));
        digest.dropWaiting(AlertKind(kind));
        const auto notice = digest.add({}, start + 60s);
        QVERIFY(notice);
        QCOMPARE(notice->body, body);
    }

    void keptLevel_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("level");
        // Only whole levels from 1 to 100 come back; an absent, zero, negative, too large or
        // non-numeric value reads as 0, off.
        QTest::newRow("no value: off") << QByteArray() << 0;
        QTest::newRow("a level") << QByteArray("fallPercent=25") << 25;
        QTest::newRow("zero: off") << QByteArray("fallPercent=0") << 0;
        QTest::newRow("the highest") << QByteArray("fallPercent=100") << 100;
        QTest::newRow("past a whole fall: off") << QByteArray("fallPercent=101") << 0;
        QTest::newRow("negative: off") << QByteArray("fallPercent=-20") << 0;
        QTest::newRow("no number: off") << QByteArray("fallPercent=much") << 0;
    }
    void keptLevel() {
        QFETCH(QByteArray, line);
        QFETCH(int, level);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Vantrel.conf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The value sits under an [alerts] section; an empty line leaves the section without the
        // key.
        file.write("[alerts]\n" + line + "\n");
        file.close();
        // The level is read back through Settings::Load from the file just written.
        QCOMPARE(Settings::Load(path).number(SettingKey::AlertFallPercent), level);
    }
};

QTEST_GUILESS_MAIN(TestAlertRules)
#include "test_alertrules.moc"
