// The steam rule over a run's loads: a price that moved far enough within the
// last minutes, the cool-down, the matches it watches and what it keeps.
#include "alerts/steamrule.h"
#include "base/codepage.h"
#include "feedrecord.h"

#include <QTest>

using namespace vantrel;
using vantrel::test::FeedRecord;

namespace {

// Every load time in the tests is an offset added to this base, so the clock never starts at zero.
constexpr qint64 Start = 1'750'000'000'000; // ms since the epoch

// "-" for no price.
QByteArray price(const QString& text) {
    // An empty array stands for a missing price; any other text goes to the feed as written, so
    // "abc", "0" and "2,00" reach the rule unchanged.
    return text == QLatin1String("-") ? QByteArray() : text.toLatin1();
}

MatchRecord record(const QByteArray& id, const QByteArray& k1, const QByteArray& kx,
                   const QByteArray& k2, const QByteArray& home = "Santos",
                   const QByteArray& away = "Fluminense") {
    // Each record is built with the same home and away teams unless the caller names others, so
    // only the id and the three prices tell loads apart.
    return FeedRecord{.id = id, .home = home, .away = away, .k1n = k1, .kxn = kx, .k2n = k2}
        .fields();
}

// One load at `ms` since Start, its records through the rule.
QList<MatchAlert> load(SteamRule& rule, qint64 ms, const QList<MatchRecord>& records) {
    // The views are built from the caller's records, which stay alive until the load call returns.
    std::vector<MatchRecordView> views;
    for (const MatchRecord& r : records)
        views.push_back(toView(r));
    // The order matters: beginLoad sets the load's time, observe compares each match against its
    // earlier points, and takeLoadAlerts hands back that load's alerts.
    rule.beginLoad(Start + ms);
    rule.observe(views);
    return rule.takeLoadAlerts();
}

// "X -10.0": the outcome and the signed move of one alert.
QString describe(const MatchAlert& alert) {
    // The change is written with one decimal, so a move of 1.90 to 1.80 (-5.26 %) reads "1 -5.3".
    return QStringLiteral("%1 %2").arg(QLatin1Char(alert.outcome)).arg(alert.change, 0, 'f', 1);
}

// "15:30" as ms.
qint64 clockMs(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    // Minutes and seconds only: "15:30" gives (15 * 60 + 30) * 1000 = 930000 ms.
    return (parts[0].toLongLong() * 60 + parts[1].toLongLong()) * 1000;
}

SteamRule ruleOf(int percent, int minutes, bool rises) {
    SteamRule rule;
    // The first option switches the rule on; startsAfresh passes false here to turn it off.
    rule.setOptions({true, percent, minutes, rises});
    return rule;
}

} // namespace

class TestSteamRule : public QObject {
    Q_OBJECT

  private slots:
    // One match over a run of loads. Each point is "m:ss k1 kx k2" ("-" for
    // no price); each expected entry is "outcome move" of the load's alert,
    // or empty for none.
    void oneMatchOverLoads_data() {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("rises");
        QTest::addColumn<QStringList>("points");
        QTest::addColumn<QStringList>("expected");

        // From 2.00 to 1.90 is (1.90 - 2.00) / 2.00 = -5 %, which meets a 5 % level exactly.
        QTest::newRow("exactly the per cent within the minutes")
            << 5 << 15 << false << QStringList{"0:00 2.00 3.20 3.40", "5:00 1.90 3.20 3.40"}
            << QStringList{"", "1 -5.0"};
        // From 2.00 to 1.91 is -4.5 %, under the level.
        QTest::newRow("just short of the per cent")
            << 5 << 15 << false << QStringList{"0:00 2.00 3.20 3.40", "5:00 1.91 3.20 3.40"}
            << QStringList{"", ""};
        // At 15:01 the 0:00 point has left the 15-minute window. The highest price still inside is
        // 1.95, and 1.90 against it is only -2.6 %.
        QTest::newRow("a fall spread over more than the minutes")
            << 5 << 15 << false
            << QStringList{"0:00 2.00 3.20 3.40", "8:00 1.95 3.20 3.40", "15:01 1.90 3.20 3.40"}
            << QStringList{"", "", ""};
        QTest::newRow("a point exactly the minutes old still counts")
            << 5 << 15 << false << QStringList{"0:00 2.00 3.20 3.40", "15:00 1.90 3.20 3.40"}
            << QStringList{"", "1 -5.0"};
        // 1.995 against the first price of 2.00 is only -0.25 %, but against the window's high of
        // 2.10 it is -5 %.
        QTest::newRow("the highest price of the window, not the first")
            << 5 << 15 << false
            << QStringList{"0:00 2.00 3.20 3.40", "1:00 2.10 3.20 3.40", "2:00 1.995 3.20 3.40"}
            << QStringList{"", "", "1 -5.0"};
        // At 20:00 the window starts at 5:00, so only the 10:00 sighting of 2.00 is left to
        // compare 1.90 with.
        QTest::newRow("a price that stood still: its latest sighting counts")
            << 5 << 15 << false
            << QStringList{"0:00 2.00 3.20 3.40", "10:00 2.00 3.20 3.40", "20:00 1.90 3.20 3.40"}
            << QStringList{"", "", "1 -5.0"};
        // The draw falls from 3.20 to 2.88 (-10 %) while the others fall 5 %, and only the largest
        // move is reported.
        QTest::newRow("the largest move of the three outcomes")
            << 5 << 15 << false << QStringList{"0:00 2.00 3.20 3.40", "1:00 1.90 2.88 3.23"}
            << QStringList{"", "X -10.0"};
        // The draw falls from 3.00 to 2.70 and the away side from 4.00 to 3.60, both -10 %; the
        // draw comes first of the two.
        QTest::newRow("the draw and the away side fall alike: the first of them")
            << 5 << 15 << false << QStringList{"0:00 2.00 3.00 4.00", "1:00 2.00 2.70 3.60"}
            << QStringList{"", "X -10.0"};
        // The alert at 1:00 holds off the next one for 15 minutes, so 15:59 stays quiet. At 16:00
        // the window reaches back to 1:00, and 1.80 against 1.90 gives -5.3.
        QTest::newRow("cool-down: not again within the minutes, again after them")
            << 5 << 15 << false
            << QStringList{"0:00 2.00 3.20 3.40", "1:00 1.90 3.20 3.40", "2:00 1.70 3.20 3.40",
                           "15:59 1.80 3.20 3.40", "16:00 1.80 3.20 3.40"}
            << QStringList{"", "1 -5.0", "", "", "1 -5.3"};
        // The away side falls from 3.40 to 3.00 (-11.8 %), yet two minutes after the home alert it
        // is still held back.
        QTest::newRow("cool-down: another outcome's move waits too")
            << 5 << 15 << false
            << QStringList{"0:00 2.00 3.20 3.40", "1:00 1.90 3.20 3.40", "3:00 1.90 3.20 3.00"}
            << QStringList{"", "1 -5.0", ""};
        QTest::newRow("a rise, rises not chosen")
            << 5 << 15 << false << QStringList{"0:00 2.00 3.20 3.40", "1:00 2.20 3.20 3.40"}
            << QStringList{"", ""};
        QTest::newRow("a rise, rises chosen")
            << 5 << 15 << true << QStringList{"0:00 2.00 3.20 3.40", "1:00 2.20 3.20 3.40"}
            << QStringList{"", "1 10.0"};
        QTest::newRow("rises chosen: a fall still counts")
            << 5 << 15 << true << QStringList{"0:00 2.00 3.20 3.40", "1:00 1.80 3.20 3.40"}
            << QStringList{"", "1 -10.0"};
        // The draw rises from 3.00 to 3.60 (+20 %) and the home side falls 5 %; the larger size
        // wins whatever its sign.
        QTest::newRow("rises chosen: the larger of a fall and a rise")
            << 5 << 15 << true << QStringList{"0:00 2.00 3.00 3.40", "1:00 1.90 3.60 3.40"}
            << QStringList{"", "X 20.0"};
        // A missing price at 1:00 gives no alert. At 2:00 the price of 1.80 is measured against
        // the 2.00 of 0:00.
        QTest::newRow("a price that disappears is no fall, one that comes back lower is")
            << 5 << 15 << false
            << QStringList{"0:00 2.00 3.20 3.40", "1:00 - 3.20 3.40", "2:00 1.80 3.20 3.40"}
            << QStringList{"", "", "1 -10.0"};
        // "abc" and "0" give no price at 1:00, and 2.00 at 2:00 against 2.00 is no move.
        QTest::newRow("an unreadable or zero price is no price")
            << 5 << 15 << false
            << QStringList{"0:00 2.00 3.20 3.40", "1:00 abc 0 3.40", "2:00 2.00 3.20 3.40"}
            << QStringList{"", "", ""};
        QTest::newRow("a decimal comma reads as a point")
            << 5 << 15 << false << QStringList{"0:00 2,00 3.20 3.40", "1:00 1,80 3.20 3.40"}
            << QStringList{"", "1 -10.0"};
        // At 6:00 the 0:00 point (4.36) is out of the 5-minute window. 4.11 against 4.24 gives
        // -3.1 %. At 4:00, 4.24 against 4.36 was only -2.75 %.
        QTest::newRow("a short window: 3 % in 5 min")
            << 3 << 5 << false
            << QStringList{"0:00 4.36 3.20 3.40", "4:00 4.24 3.20 3.40", "6:00 4.11 3.20 3.40"}
            << QStringList{"", "", "1 -3.1"};
        // With a single load there is no earlier point to compare with, so even with rises chosen
        // there is no alert.
        QTest::newRow("the first load has nothing to compare with")
            << 5 << 15 << true << QStringList{"0:00 1.50 3.20 3.40"} << QStringList{""};
    }
    void oneMatchOverLoads() {
        QFETCH(int, percent);
        QFETCH(int, minutes);
        QFETCH(bool, rises);
        QFETCH(QStringList, points);
        QFETCH(QStringList, expected);
        SteamRule rule = ruleOf(percent, minutes, rises);
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QStringList fields = points[i].split(QLatin1Char(' '));
            const QList<MatchAlert> alerts =
                load(rule, clockMs(fields[0]),
                     {record("7", price(fields[1]), price(fields[2]), price(fields[3]))});
            QStringList got;
            for (const MatchAlert& a : alerts)
                got << describe(a);
            // Alerts are joined with ';', so an empty expectation means the load gave no alert.
            QCOMPARE(got.join(QLatin1Char(';')), expected[i]);
        }
    }

    void alertCarriesTheMatchAndTheMove() {
        SteamRule rule = ruleOf(5, 30, false);
        const auto zenit = [](const QByteArray& k2) {
            return record(" 42 ", "2.00", "3.20", k2, toCp1251(u"Зенит"), toCp1251(u"Спартак"));
        };
        QVERIFY(load(rule, 0, {zenit("4.00")}).isEmpty());
        // The away price falls from 4.00 to 3.64, which is -9 %, past the 5 % level.
        const QList<MatchAlert> alerts = load(rule, 60'000, {zenit("3.64")});
        QCOMPARE(alerts.size(), 1);
        const MatchAlert& alert = alerts[0];
        // The record's id " 42 " comes back as "42" both as the byte key and as the text id.
        QCOMPARE(alert.key, QByteArray("42"));
        QCOMPARE(alert.id, QStringLiteral("42"));
        // The names are fed in code page 1251 and come back as Unicode text.
        QCOMPARE(alert.home, QStringLiteral("Зенит"));
        QCOMPARE(alert.away, QStringLiteral("Спартак"));
        QCOMPARE(alert.kind, AlertKind::Steam);
        QCOMPARE(alert.outcome, '2');
        QVERIFY(qAbs(alert.change - -9.0) < 1e-3);
        // The fall is kept as a whole -9 beside the exact change, while level and minutes repeat
        // the rule's options.
        QCOMPARE(alert.fall, -9);
        QCOMPARE(alert.level, 5);
        QCOMPARE(alert.minutes, 30);
    }

    // Which matches the rule watches: every one, or those of the scope; a
    // match's points are its own.
    void scope_data() {
        QTest::addColumn<QStringList>("scope"); // "*" for every match
        QTest::addColumn<QStringList>("alerted");
        QTest::newRow("every match") << QStringList{"*"} << QStringList{"7", "8"};
        QTest::newRow("one of them") << QStringList{"8"} << QStringList{"8"};
        QTest::newRow("none of them") << QStringList{"99"} << QStringList{};
        QTest::newRow("an empty scope") << QStringList{} << QStringList{};
    }
    void scope() {
        QFETCH(QStringList, scope);
        QFETCH(QStringList, alerted);
        SteamRule rule = ruleOf(5, 15, false);
        // A rule given no scope watches every match; "*" only marks that case in the table. An
        // empty set watches none.
        if (scope != QStringList{"*"}) {
            auto keys = std::make_shared<QSet<QByteArray>>();
            for (const QString& key : scope)
                keys->insert(key.toLatin1());
            rule.setScope(keys);
        }
        // Match 9 falls too, but only against match 7's price.
        load(rule, 0,
             {record("7", "2.00", "3", "3"), record("8", "3", "3", "4.00"),
              record("9", "1.80", "3", "3")});
        const QList<MatchAlert> alerts =
            load(rule, 60'000,
                 {record("7", "1.80", "3", "3"), record("8", "3", "3", "3.60"),
                  record("9", "1.80", "3", "3")});
        QStringList got;
        for (const MatchAlert& a : alerts)
            got << QString::fromLatin1(a.key);
        QCOMPARE(got, alerted);
    }

    // A match stays in mind while it has a point within the window: one that
    // left the feed goes after that.
    void forgetsMatchesThatLeft() {
        SteamRule rule = ruleOf(5, 15, false);
        const MatchRecord stays = record("1", "2.00", "3", "3");
        QVERIFY(load(rule, 0, {stays, record("2", "2.00", "3", "3")}).isEmpty());
        // Match 2 falls a minute later, then is never seen again.
        QCOMPARE(load(rule, 60'000, {stays, record("2", "1.80", "3", "3")}).size(), 1);
        // Match 2 is still held, since its last point at 1:00 is inside the window.
        QCOMPARE(rule.trackedMatches(), 2);
        load(rule, 16 * 60'000, {stays});
        // At 16:00 match 2's last point is exactly 15 minutes old, so it still counts.
        QCOMPARE(rule.trackedMatches(), 2);
        load(rule, 16 * 60'000 + 1000, {stays});
        // One second later that point has left the window and match 2 is forgotten.
        QCOMPARE(rule.trackedMatches(), 1);
    }

    // A match of steady prices keeps one point however many loads see it.
    void steadyPricesKeepOnePoint() {
        SteamRule rule = ruleOf(5, 15, false);
        // These are twenty loads at 0:00, 0:30, and so on up to 9:30, all at the same prices.
        for (int second = 0; second < 600; second += 30)
            load(rule, second * 1000, {record("1", "2.00", "3.20", "3.40")});
        // The latest of the run counts: a fall now is measured against it.
        QCOMPARE(load(rule, 24 * 60'000, {record("1", "1.90", "3.20", "3.40")}).size(), 1);
    }

    // Turning the rule off forgets what it saw; so does a clock set back.
    void startsAfresh_data() {
        QTest::addColumn<bool>("offAndOn");
        QTest::addColumn<qint64>("secondLoadMs");
        QTest::newRow("off and on again") << true << qint64(60'000);
        QTest::newRow("the clock set back") << false << qint64(-60'000);
    }
    void startsAfresh() {
        QFETCH(bool, offAndOn);
        QFETCH(qint64, secondLoadMs);
        SteamRule rule = ruleOf(5, 15, false);
        load(rule, 0, {record("1", "2.00", "3", "3")});
        QCOMPARE(rule.trackedMatches(), 1);
        if (offAndOn) {
            // Turning the rule off drops every match at once, and loads seen while it is off are
            // not kept.
            rule.setOptions({false, 5, 15, false});
            QCOMPARE(rule.trackedMatches(), 0);
            QVERIFY(load(rule, 30'000, {record("1", "1.80", "3", "3")}).isEmpty());
            QCOMPARE(rule.trackedMatches(), 0);
            rule.setOptions({true, 5, 15, false});
        }
        // Whether the rule was switched off and on, or the clock went back a minute, the 2.00 from
        // 0:00 is gone. So 1.80 gives no alert, and only this load's point is kept.
        QVERIFY(load(rule, secondLoadMs, {record("1", "1.80", "3", "3")}).isEmpty());
        QCOMPARE(rule.trackedMatches(), 1);
    }
};

// The tests build no widgets, so the runner starts without a GUI.
QTEST_GUILESS_MAIN(TestSteamRule)
#include "test_steamrule.moc"
