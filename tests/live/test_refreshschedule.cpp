// When the board refreshes by itself, when it is stale, and what its updated
// label says.
#include "live/refreshschedule.h"

#include <QTest>

using namespace vantrel;

class TestRefreshSchedule : public QObject {
    Q_OBJECT

  private slots:
    // Each row gives the interval in seconds, the number of load failures in a row, the expected
    // wait before the next load and the backing-off flag. The first two failures keep the
    // interval; from the third on, the wait doubles with each failure, up to 300 s.
    void nextRefresh_data() {
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("next");
        QTest::addColumn<bool>("backingOff");
        QTest::newRow("off") << 0 << 0 << 0 << false;
        QTest::newRow("off after failures") << 0 << 5 << 0 << false;
        QTest::newRow("30 s") << 30 << 0 << 30 << false;
        QTest::newRow("30 s, two failures") << 30 << 2 << 30 << false;
        // 30 s is doubled once for the third failure, giving 60 s; each further failure doubles it
        // again.
        QTest::newRow("30 s, the third failure doubles") << 30 << 3 << 60 << true;
        QTest::newRow("30 s, the fourth doubles again") << 30 << 4 << 120 << true;
        QTest::newRow("30 s, the fifth") << 30 << 5 << 240 << true;
        // Six failures would give 30 × 2⁴ = 480 s, so the 300 s ceiling applies.
        QTest::newRow("30 s, never past 5 min") << 30 << 6 << 300 << true;
        QTest::newRow("30 s, a long outage") << 30 << 1000 << 300 << true;
        QTest::newRow("2 min, the third failure") << 120 << 3 << 240 << true;
        // The wait cannot grow past 300 s, yet the flag still reports backing off after three
        // failures.
        QTest::newRow("5 min stays 5 min") << 300 << 3 << 300 << true;
        // 45 is not one of the accepted intervals, so the schedule behaves as if refreshing were
        // off.
        QTest::newRow("a value that is no choice reads as off") << 45 << 0 << 0 << false;
    }
    void nextRefresh() {
        QFETCH(int, interval);
        QFETCH(int, failures);
        QFETCH(int, next);
        QFETCH(bool, backingOff);
        RefreshSchedule schedule;
        schedule.setInterval(interval);
        // All failures come before any success, so they count as one unbroken run.
        for (int i = 0; i < failures; ++i)
            schedule.loadFailed();
        QCOMPARE(schedule.nextInSeconds(), next);
        QCOMPARE(schedule.backingOff(), backingOff);
        // One success ends the run of failures.
        schedule.loadSucceeded();
        // Even after 1000 failures, the wait falls straight back to the plain interval.
        QCOMPARE(schedule.nextInSeconds(), schedule.interval());
    }

    // The rows agree with a board going stale once its age passes twice the interval: at 30 s, 60
    // s is still fresh. With refreshing off, it never goes stale until a load has failed, and then
    // the limit is 300 s.
    void stale_data() {
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("stale");
        QTest::newRow("30 s, 60 s old") << 30 << 0 << 60 << false;
        QTest::newRow("30 s, 61 s old") << 30 << 0 << 61 << true;
        QTest::newRow("5 min, 9 min old") << 300 << 0 << 540 << false;
        QTest::newRow("5 min, 11 min old") << 300 << 0 << 660 << true;
        QTest::newRow("off, an hour old, no failure") << 0 << 0 << 3600 << false;
        QTest::newRow("off, 5 min after a failure") << 0 << 1 << 300 << false;
        QTest::newRow("off, 5 min 1 s after a failure") << 0 << 1 << 301 << true;
    }
    void stale() {
        QFETCH(int, interval);
        QFETCH(int, failures);
        QFETCH(int, age);
        QFETCH(bool, stale);
        RefreshSchedule schedule;
        schedule.setInterval(interval);
        for (int i = 0; i < failures; ++i)
            schedule.loadFailed();
        // isStale takes the age in seconds; the interval and the failure count set above decide
        // the limit.
        QCOMPARE(schedule.isStale(age), stale);
    }

    // When not stale, the label shows the clock time of the load. When stale, it shows the age in
    // the largest whole unit, rounded down, so 419 s gives 6 min. A countdown of 0 leaves out the
    // "next in" part.
    void updatedText_data() {
        QTest::addColumn<int>("age");
        QTest::addColumn<int>("toNext");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<QString>("text");
        QTest::newRow("no countdown") << 5 << 0 << false << "Updated 15:32:10";
        QTest::newRow("countdown") << 5 << 25 << false << "Updated 15:32:10, next in 25 s";
        QTest::newRow("stale, minutes") << 6 * 60 + 59 << 0 << true << "Updated 6 min ago";
        QTest::newRow("stale, seconds") << 45 << 0 << true << "Updated 45 s ago";
        QTest::newRow("stale, hours") << 3 * 3600 + 10 << 0 << true << "Updated 3 h ago";
        // Backing off after failures, the board goes stale before the next try.
        QTest::newRow("stale, backing off")
            << 3 * 60 + 5 << 240 << true << "Updated 3 min ago, next in 240 s";
    }
    void updatedText() {
        QFETCH(int, age);
        QFETCH(int, toNext);
        QFETCH(bool, stale);
        QFETCH(QString, text);
        const QDateTime loaded(QDate(2026, 12, 12), QTime(15, 32, 10));
        QCOMPARE(UpdatedText(loaded, loaded.addSecs(age), toNext, stale), text);
        // A default, invalid load time gives an empty label whatever the other arguments are.
        QVERIFY(UpdatedText({}, loaded, toNext, stale).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRefreshSchedule)
#include "test_refreshschedule.moc"
