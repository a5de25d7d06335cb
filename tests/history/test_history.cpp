// The odds history: what a load records, what survives a restart and the
// pruning, and the files the recorder must leave alone.
#include "base/appfiles.h"
#include "base/codepage.h"
#include "feed/feedreader.h"
#include "feedrecord.h"
#include "history/historyreader.h"
#include "history/historyrecorder.h"
#include "testfiles.h"
#include "testserver.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::test::FeedRecord;
using vantrel::test::feedText;
using vantrel::test::HungMs;
using vantrel::test::readFile;
using vantrel::test::writeFile;

namespace {

// Arsenal v Chelsea as a load here starts out; each case changes the fields it
// is about.
struct Fields : FeedRecord {
    Fields() : FeedRecord{.id = "418311", .date = "14.03", .time = "21:00", .home = "Arsenal"} {
        away = "Chelsea";
        k1o = "1.95";
        kxo = "3.50";
        k2o = "4.00";
        k1n = "1.70";
        kxn = "3.80";
        k2n = "5.00";
        pr1 = "-12";
        prx = "8";
        pr2 = "25";
        score = "1:0";
        status = "LIVE";
    }
};

QDateTime at(qint64 secondsFromNow) {
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + secondsFromNow,
                                         Qt::UTC);
}

HistoryOptions options(const QString& path, int keepDays = 0, int busyTimeoutMs = 5000,
                       qint64 moveAtPoints = HistoryMoveAtPoints) {
    HistoryOptions o;
    o.path = path;
    o.keepDays = keepDays;
    o.busyTimeoutMs = busyTimeoutMs;
    o.moveAtPoints = moveAtPoints;
    return o;
}

// Hands one load to the recorder as the loader does.
void observeLoad(HistoryRecorder& recorder, const QDateTime& loadedAt, const QByteArray& body) {
    recorder.feedLoaded(loadedAt, body);
}

// One load, waited for until it is in the file.
void recordLoad(HistoryRecorder& recorder, const QDateTime& loadedAt, const QByteArray& body) {
    QSignalSpy recorded(&recorder, &HistoryRecorder::loadRecorded);
    QSignalSpy off(&recorder, &HistoryRecorder::off);
    observeLoad(recorder, loadedAt, body);
    QTRY_VERIFY_WITH_TIMEOUT(!recorded.isEmpty() || !off.isEmpty(), HungMs);
    QVERIFY2(off.isEmpty(), off.isEmpty() ? "" : qPrintable(off.first().first().toString()));
    QCOMPARE(recorded.first().first().toDateTime(), loadedAt);
}

std::vector<HistoryPoint> pointsOf(const QString& path, const QByteArray& key) {
    HistoryReader reader(path);
    const auto match = reader.match(key);
    if (!match.ok() || !match.value())
        return {};
    const auto points = reader.points(match.value()->id);
    return points.ok() ? points.value() : std::vector<HistoryPoint>();
}

double number(const QByteArray& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : std::nan("");
}

bool sameNumber(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// A point as the test expects it: its time and one of its odds.
struct Expected {
    QDateTime time;
    double odds;
    bool operator==(const Expected&) const = default;
};

char* toString(const Expected& e) {
    return qstrdup(
        QByteArray(e.time.toString(Qt::ISODate).toLatin1() + " " + QByteArray::number(e.odds))
            .constData());
}

// The match's points as the chart reads them, with their k1 (or k2).
QList<Expected> readBack(const QString& path, const QByteArray& key, bool k2 = false) {
    QList<Expected> read;
    for (const HistoryPoint& p : pointsOf(path, key))
        read.push_back({p.time, k2 ? p.k2 : p.k1});
    return read;
}

// Runs SQL on a connection of the test's own.
class Sql {
  public:
    explicit Sql(const QString& path)
        : db_(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test"))) {
        db_.setDatabaseName(path);
        db_.open();
    }
    ~Sql() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("test"));
    }
    bool exec(const QString& statement) {
        QSqlQuery query(db_);
        const bool ok = query.exec(statement);
        if (!ok)
            qWarning() << statement << query.lastError().text();
        return ok;
    }
    QVariant value(const QString& statement) {
        QSqlQuery query(db_);
        return query.exec(statement) && query.next() ? query.value(0) : QVariant();
    }

  private:
    QSqlDatabase db_;
};

// A file as version 1 of the program left it: the points in one table
// ordered by match. Match "418311" has the points (t0, 1.70) and (t1, 1.60),
// match "2" the point (t0, 1.70); last_seen is stamped at t0, as the
// recorder stamps it at most once an hour.
void writeVersion1File(const QString& path, qint64 t0, qint64 t1) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    Sql sql(path);
    const QString statements[] = {
        "CREATE TABLE matches (id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, date TEXT, "
        "time TEXT, home TEXT, away TEXT, league TEXT, k1o REAL, kxo REAL, k2o REAL, "
        "first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL)",
        "CREATE TABLE points (match INTEGER NOT NULL REFERENCES matches(id), utc INTEGER NOT "
        "NULL, k1 REAL, kx REAL, k2 REAL, score TEXT, status TEXT, PRIMARY KEY (match, utc)) "
        "WITHOUT ROWID",
        QString("INSERT INTO matches VALUES (1, '418311', '14.03', '21:00', 'Arsenal', "
                "'Chelsea', 'England. Premier League', 1.95, 3.5, 4.0, %1, %1), (2, '2', "
                "'14.03', '21:00', 'Arsenal', 'Chelsea', 'England. Premier League', 1.95, 3.5, "
                "4.0, %1, %1)")
            .arg(t0),
        QString("INSERT INTO points VALUES (1, %1, 1.7, 3.8, 5.0, '1:0', 'LIVE'), "
                "(1, %2, 1.6, 3.8, 5.0, '1:0', 'LIVE'), (2, %1, 1.7, 3.8, 5.0, '1:0', 'LIVE')")
            .arg(t0)
            .arg(t1),
        "PRAGMA user_version = 1",
    };
    for (const QString& statement : statements)
        QVERIFY(sql.exec(statement));
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir home_;
    QString newPath() {
        static int n = 0;
        return home_.filePath(QStringLiteral("data/Vantrel/h%1.sqlite").arg(++n));
    }

    // Two windows started at once on one file, each recording one load of the
    // same match: neither may give up on the file. The test holds the file
    // as they start, so that both read it at once when it lets go.
    void twoRecordersLoadOnce(const QString& path, const Fields& match) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // An empty file is a new one to SQLite; the test's lock needs one.
        if (!QFile::exists(path))
            writeFile(path, {});
        std::unique_ptr<HistoryRecorder> first, second;
        Sql holder(path);
        QVERIFY(holder.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        first = std::make_unique<HistoryRecorder>(options(path, 0, HungMs));
        second = std::make_unique<HistoryRecorder>(options(path, 0, HungMs));
        QSignalSpy waitFirst(first.get(), &HistoryRecorder::waiting),
            waitSecond(second.get(), &HistoryRecorder::waiting);
        QSignalSpy offFirst(first.get(), &HistoryRecorder::off);
        QSignalSpy offSecond(second.get(), &HistoryRecorder::off);
        QSignalSpy doneFirst(first.get(), &HistoryRecorder::loadRecorded);
        QSignalSpy doneSecond(second.get(), &HistoryRecorder::loadRecorded);
        first->feedLoaded(at(-30), feedText({match.text()}));
        second->feedLoaded(at(0), feedText({match.text()}));
        QTRY_VERIFY_WITH_TIMEOUT((!waitFirst.isEmpty() && !waitSecond.isEmpty()) ||
                                     !offFirst.isEmpty() || !offSecond.isEmpty(),
                                 HungMs);
        QVERIFY(holder.exec(QStringLiteral("ROLLBACK")));
        QTRY_VERIFY_WITH_TIMEOUT((!doneFirst.isEmpty() && !doneSecond.isEmpty()) ||
                                     !offFirst.isEmpty() || !offSecond.isEmpty(),
                                 HungMs);
        const QList<QList<QVariant>> off = offFirst + offSecond;
        QVERIFY2(off.isEmpty(), off.isEmpty() ? "" : qPrintable(off.first().first().toString()));
    }

  private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        // Nothing of the user's own settings or history is ever touched.
        qputenv("XDG_CONFIG_HOME", home_.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", home_.filePath(QStringLiteral("data")).toLocal8Bit());
    }

    void pointsOnChange_data() {
        QTest::addColumn<QByteArray>("before"); // empty: not in the first load
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("home");

        const Fields f;
        const auto with = [](auto change) {
            Fields g;
            change(g);
            return g.text();
        };
        QTest::newRow("unchanged") << f.text() << f.text() << f.id << 1 << "Arsenal";
        QTest::newRow("1 fell") << f.text() << with([](Fields& g) { g.k1n = "1.65"; }) << f.id << 2
                                << "Arsenal";
        QTest::newRow("X rose") << f.text() << with([](Fields& g) { g.kxn = "3.9"; }) << f.id << 2
                                << "Arsenal";
        QTest::newRow("2 fell") << f.text() << with([](Fields& g) { g.k2n = "4.75"; }) << f.id << 2
                                << "Arsenal";
        QTest::newRow("the same number written otherwise")
            << f.text() << with([](Fields& g) { g.k1n = " 1.7"; }) << f.id << 1 << "Arsenal";
        QTest::newRow("score changed")
            << f.text() << with([](Fields& g) { g.score = "2:0"; }) << f.id << 2 << "Arsenal";
        QTest::newRow("status changed")
            << f.text() << with([](Fields& g) { g.status = "FINISH"; }) << f.id << 2 << "Arsenal";
        QTest::newRow("odds gone")
            << f.text() << with([](Fields& g) { g.k1n = ""; }) << f.id << 2 << "Arsenal";
        QTest::newRow("no odds, twice")
            << with([](Fields& g) { g.k1n = "-"; }) << with([](Fields& g) { g.k1n = "-"; }) << f.id
            << 1 << "Arsenal";
        QTest::newRow("elements missing")
            << f.text() << f.text().replace("<k2n>5.00</k2n>", "").replace("<score>1:0</score>", "")
            << f.id << 2 << "Arsenal";
        QTest::newRow("new in the second load")
            << QByteArray() << f.text() << f.id << 1 << "Arsenal";
        const QByteArray cyrillic = toCp1251(u"Спартак Москва");
        QTest::newRow("Cyrillic names")
            << with([&](Fields& g) { g.home = cyrillic; })
            << with([&](Fields& g) { g.home = cyrillic, g.k1n = "1.6"; }) << f.id << 2
            << QString::fromUtf16(u"Спартак Москва");
        QTest::newRow("status changed, in Cyrillic")
            << f.text() << with([](Fields& g) { g.status = toCp1251(u"Перерыв"); }) << f.id << 2
            << "Arsenal";
        const QByteArray emptyIdKey = "14.03\x1f"
                                      "Arsenal\x1f"
                                      "Chelsea";
        QTest::newRow("empty id, unchanged")
            << with([](Fields& g) { g.id = " "; }) << with([](Fields& g) { g.id = ""; })
            << emptyIdKey << 1 << "Arsenal";
        QTest::newRow("empty id, moved")
            << with([](Fields& g) { g.id = ""; })
            << with([](Fields& g) { g.id = "", g.kxn = "3.60"; }) << emptyIdKey << 2 << "Arsenal";
    }

    // Two loads; the second holds `after` and another match that never moves.
    void pointsOnChange() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QByteArray, key);
        QFETCH(int, points);
        QFETCH(QString, home);

        Fields steady;
        steady.id = "1";
        const QString path = newPath();
        const QDateTime first = at(-60), second = at(-30);
        {
            HistoryRecorder recorder(options(path));
            recordLoad(recorder, first, feedText({steady.text(), before}));
            recordLoad(recorder, second, feedText({after, steady.text()}));
        }
        QCOMPARE(int(pointsOf(path, "1").size()), 1);

        HistoryReader reader(path);
        const auto match = reader.match(key);
        QVERIFY2(match.ok(), qPrintable(match.error()));
        QVERIFY(match.value().has_value());
        QCOMPARE(match.value()->home, home);
        QCOMPARE(match.value()->k1o, 1.95);
        QCOMPARE(match.value()->firstSeen, before.isEmpty() ? second : first);
        const auto recorded = reader.points(match.value()->id);
        QVERIFY2(recorded.ok(), qPrintable(recorded.error()));
        QCOMPARE(int(recorded.value().size()), points);

        // The last point is the second load's record.
        const std::vector<MatchRecordView> last = ReadFeed(after);
        const HistoryPoint& point = recorded.value().back();
        QCOMPARE(point.time, points == 2 || before.isEmpty() ? second : first);
        QVERIFY(sameNumber(point.k1, number(TrimBlanks(last[0].k1n).toByteArray())));
        QVERIFY(sameNumber(point.kx, number(TrimBlanks(last[0].kxn).toByteArray())));
        QVERIFY(sameNumber(point.k2, number(TrimBlanks(last[0].k2n).toByteArray())));
        QCOMPARE(point.score, fromCp1251(last[0].score));
        QCOMPARE(point.status, fromCp1251(last[0].status));
        // A missing element is an empty text, not NULL.
        QCOMPARE(Sql(path).value(QStringLiteral("SELECT count(*) FROM points WHERE score IS NULL "
                                                "OR status IS NULL")),
                 QVariant(0));
    }

    void readsTheHandedText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArrayList>("keys"); // of the matches recorded, with their home
        QTest::addColumn<QStringList>("homes");
        QTest::addColumn<QList<double>>("k1"); // of each match's point
        Fields a, b, c;
        b.id = "2";
        b.home = "Everton";
        c.id = "";
        c.home = "Everton";
        const QByteArray cKey = "14.03\x1f"
                                "Everton\x1f"
                                "Chelsea";
        // What the loader hands over of an answer that broke off: its text up
        // to the last record's end.
        QTest::newRow("broken off after a record")
            << QByteArray("<matches>\r\n" + a.text() + b.text().chopped(2))
            << QByteArrayList{a.id, b.id} << QStringList{"Arsenal", "Everton"}
            << QList<double>{1.7, 1.7};
        // The later record of a match listed twice stands, as the later of
        // two loads in one second does.
        Fields again = a;
        again.k1n = "1.55";
        QTest::newRow("a match listed twice")
            << feedText({a.text(), b.text(), again.text()}) << QByteArrayList{a.id, b.id}
            << QStringList{"Arsenal", "Everton"} << QList<double>{1.55, 1.7};
        Fields d = c;
        d.home = "Arsenal";
        QTest::newRow("matches without an id, side by side")
            << feedText({d.text(), c.text(), b.text()})
            << QByteArrayList{"14.03\x1f"
                              "Arsenal\x1f"
                              "Chelsea",
                              cKey, b.id}
            << QStringList{"Arsenal", "Everton", "Everton"} << QList<double>{1.7, 1.7, 1.7};
        // Junk read as records: no id, no date, no teams. They name no match
        // and are not recorded as one of an empty key.
        QTest::newRow("records that name no match")
            << feedText({a.text(), "<match></match>\r\n",
                         "<match><id> </id><home> "
                         "</home><k1n>1.5</k1n><status>LIVE</status></match>\r\n",
                         "<match>\x01\x7f<<k1n>></match>\r\n", b.text()})
            << QByteArrayList{a.id, b.id} << QStringList{"Arsenal", "Everton"}
            << QList<double>{1.7, 1.7};
    }

    // Every record of the text is read on the recorder's thread and recorded
    // once, under its own key.
    void readsTheHandedText() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArrayList, keys);
        QFETCH(QStringList, homes);
        QFETCH(QList<double>, k1);
        const QString path = newPath();
        {
            HistoryRecorder recorder(options(path));
            recordLoad(recorder, at(-30), text);
        }
        QCOMPARE(Sql(path).value(QStringLiteral("SELECT count(*) FROM matches")),
                 QVariant(keys.size()));
        for (int i = 0; i < keys.size(); ++i) {
            const auto points = pointsOf(path, keys[i]);
            QCOMPARE(int(points.size()), 1);
            QCOMPARE(points[0].k1, k1[i]);
            QCOMPARE(HistoryReader(path).match(keys[i]).value()->home, homes[i]);
        }
    }

    // An answer of several megabytes, which the recorder lets go of as it
    // reads where it alone holds it: every record is recorded all the same,
    // and an answer someone else still holds is left as it was.
    void readsALargeAnswer_data() {
        QTest::addColumn<bool>("keptByCaller");
        QTest::newRow("handed over alone") << false;
        QTest::newRow("still held by the caller") << true;
    }

    void readsALargeAnswer() {
        QFETCH(bool, keptByCaller);
        constexpr int Matches = 60000; // about 20 MB
        const auto priceOf = [](int i) { return 1.01 + (i % 97) / 100.0; };
        QByteArrayList texts;
        for (int i = 0; i < Matches; ++i) {
            Fields match;
            match.id = QByteArray::number(100000 + i);
            match.k1n = QByteArray::number(priceOf(i), 'f', 2);
            texts << match.text();
        }
        QByteArray body = feedText(texts);
        texts.clear();
        const QByteArray copy(body.constData(), body.size());
        const QString path = newPath();
        {
            HistoryRecorder recorder(options(path));
            QSignalSpy recorded(&recorder, &HistoryRecorder::loadRecorded);
            observeLoad(recorder, at(-30), body);
            if (!keptByCaller)
                body = QByteArray();
            QTRY_VERIFY_WITH_TIMEOUT(!recorded.isEmpty(), HungMs);
        }
        QCOMPARE(Sql(path).value(QStringLiteral("SELECT count(*) FROM matches")),
                 QVariant(Matches));
        for (int i = 0; i < Matches; i += 997) {
            const auto points = pointsOf(path, QByteArray::number(100000 + i));
            QCOMPARE(int(points.size()), 1);
            QCOMPARE(points[0].k1, priceOf(i));
        }
        if (keptByCaller)
            QVERIFY(body == copy);
    }

    void oddsTexts_data() {
        QTest::addColumn<QByteArray>("text"); // of k1n
        QTest::addColumn<double>("k1");       // NaN: NULL in the file
        const double none = std::nan("");
        QTest::newRow("point") << QByteArray("1.55") << 1.55;
        QTest::newRow("decimal comma") << QByteArray("1,55") << 1.55;
        QTest::newRow("decimal comma, blanks around") << QByteArray(" 2,5 ") << 2.5;
        QTest::newRow("whole number") << QByteArray("3") << 3.0;
        QTest::newRow("a dash") << QByteArray("-") << none;
        QTest::newRow("empty") << QByteArray() << none;
        QTest::newRow("two separators") << QByteArray("1,5.5") << none;
        QTest::newRow("too large") << QByteArray("1e400") << none;
    }

    // The current odds as the file holds them, against values written here
    // rather than read from the text again.
    void oddsTexts() {
        QFETCH(QByteArray, text);
        QFETCH(double, k1);
        Fields f;
        f.k1n = text;
        const QString path = newPath();
        {
            HistoryRecorder recorder(options(path));
            recordLoad(recorder, at(-30), feedText({f.text()}));
        }
        const auto points = pointsOf(path, f.id);
        QCOMPARE(int(points.size()), 1);
        if (std::isnan(k1))
            QVERIFY2(std::isnan(points[0].k1), qPrintable(QString::number(points[0].k1)));
        else
            QCOMPARE(points[0].k1, k1);
    }

    // Loads handed over faster than they are written wait their turn with
    // their own bytes: the caller's later changes to its text do not reach
    // them, they are written in the order they came, and the recorder lets go
    // of every text it has written.
    void loadsQueueUp() {
        const QString path = newPath();
        Fields f;
        QByteArray first = feedText({f.text()});
        f.k1n = "1.60";
        QByteArray second = feedText({f.text()});
        const QDateTime firstAt = at(-60), secondAt = at(-30);
        HistoryRecorder recorder(options(path));
        QSignalSpy recorded(&recorder, &HistoryRecorder::loadRecorded);
        QSignalSpy off(&recorder, &HistoryRecorder::off);
        recorder.feedLoaded(firstAt, first);
        recorder.feedLoaded(secondAt, second);
        // The caller's buffers change at once (as the loader's are reused).
        first.replace("1.70", "9.99");
        second.replace("1.60", "8.88");
        QTRY_VERIFY_WITH_TIMEOUT(recorded.size() == 2 || !off.isEmpty(), HungMs);
        QVERIFY(off.isEmpty());
        QCOMPARE(recorded[0].first().toDateTime(), firstAt);
        QCOMPARE(recorded[1].first().toDateTime(), secondAt);
        const auto points = pointsOf(path, f.id);
        QCOMPARE(int(points.size()), 2);
        QCOMPARE(points[0].k1, 1.7);
        QCOMPARE(points[1].k1, 1.6);

        const QByteArray third = feedText({f.text()});
        recordLoad(recorder, at(0), third);
        QVERIFY(third.isDetached());
    }

    void restartRemembersLastPoint_data() {
        QTest::addColumn<QByteArray>("k1n");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("odds and a Latin status") << QByteArray("1.70") << QByteArray("LIVE");
        // Read back from the file: a NULL number, a text in Unicode.
        QTest::newRow("no odds, a Cyrillic status") << QByteArray("") << toCp1251(u"Перерыв");
    }

    // The file is the memory: a new recorder records nothing for a match
    // that did not move, and a recorder closed right after a load has written it.
    void restartRemembersLastPoint() {
        QFETCH(QByteArray, k1n);
        QFETCH(QByteArray, status);
        const QString path = newPath();
        Fields f;
        f.k1n = k1n;
        f.status = status;
        {
            HistoryRecorder recorder(options(path));
            observeLoad(recorder, at(-90), feedText({f.text()}));
        }
        QCOMPARE(int(pointsOf(path, f.id).size()), 1);
        {
            HistoryRecorder recorder(options(path));
            recordLoad(recorder, at(-60), feedText({f.text()}));
            f.k2n = "5.50";
            recordLoad(recorder, at(-30), feedText({f.text()}));
        }
        const auto points = pointsOf(path, f.id);
        QCOMPARE(int(points.size()), 2);
        QCOMPARE(points.back().k2, 5.5);
        // Only the points after a time, as the chart asks for new ones.
        HistoryReader reader(path);
        const auto later = reader.points(reader.match(f.id).value()->id, points.front().time);
        QCOMPARE(int(later.value().size()), 1);
    }

    void prune_data() {
        QTest::addColumn<int>("keepDays");
        QTest::addColumn<int>("oldPoints"); // left of the two points 20 and 30 days old
        QTest::addColumn<bool>("goneMatchKept");
        // The first sights go straight to points_settled; the later points
        // stay in points_recent, or are moved at once.
        QTest::addColumn<qint64>("moveAtPoints");
        for (const qint64 moveAt : {HistoryMoveAtPoints, qint64(1)}) {
            const char* where = moveAt == 1 ? ", moved" : ", recent";
            QTest::addRow("14 days%s", where) << 14 << 0 << false << moveAt;
            QTest::addRow("25 days%s", where) << 25 << 1 << false << moveAt;
            QTest::addRow("0 keeps all%s", where) << 0 << 2 << true << moveAt;
        }
    }

    void prune() {
        QFETCH(int, keepDays);
        QFETCH(int, oldPoints);
        QFETCH(bool, goneMatchKept);
        QFETCH(qint64, moveAtPoints);

        const qint64 day = 86400;
        const QString path = newPath();
        // `steady` stays in the feed and never moves: its one point is old,
        // but the match is seen to this day and stays.
        Fields moving, gone, steady;
        gone.id = "2";
        steady.id = "3";
        const QDateTime lastLoad = at(-1 * day);
        {
            HistoryRecorder recorder(options(path, 0, 5000, moveAtPoints));
            recordLoad(recorder, at(-30 * day),
                       feedText({moving.text(), gone.text(), steady.text()}));
            moving.k1n = "1.60";
            recordLoad(recorder, at(-20 * day), feedText({moving.text(), steady.text()}));
            moving.k1n = "1.50";
            recordLoad(recorder, lastLoad, feedText({moving.text(), steady.text()}));
        }
        {
            Sql sql(path);
            QCOMPARE(sql.value("SELECT last_seen FROM matches WHERE key = '3'").toLongLong(),
                     lastLoad.toSecsSinceEpoch());
            QCOMPARE(sql.value("SELECT last_seen FROM matches WHERE key = '2'").toLongLong(),
                     lastLoad.toSecsSinceEpoch() - 29 * day);
        }
        {
            // Pruning runs before the first load is written.
            HistoryRecorder recorder(options(path, keepDays));
            recordLoad(recorder, at(0), feedText({moving.text()}));
        }
        QCOMPARE(int(pointsOf(path, moving.id).size()), oldPoints + 1);
        QCOMPARE(pointsOf(path, moving.id).back().k1, 1.5);
        QCOMPARE(HistoryReader(path).match(gone.id).value().has_value(), goneMatchKept);
        QVERIFY(HistoryReader(path).match(steady.id).value().has_value());
    }

    void keepDaysSetting_data() {
        QTest::addColumn<QString>("value"); // empty: unset
        QTest::addColumn<int>("days");
        QTest::newRow("unset") << QString() << 14;
        QTest::newRow("30") << "30" << 30;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("negative") << "-3" << 14;
        QTest::newRow("not a number") << "two weeks" << 14;
    }

    void keepDaysSetting() {
        QFETCH(QString, value);
        QFETCH(int, days);
        QFile::remove(SettingsFilePath());
        if (!value.isEmpty()) {
            QDir().mkpath(QFileInfo(SettingsFilePath()).absolutePath());
            writeFile(SettingsFilePath(), "[history]\nkeepDays=" + value.toUtf8() + "\n");
        }
        QCOMPARE(DefaultHistoryOptions(Settings::Load()).keepDays, days);
    }

    void unusableFile_data() {
        QTest::addColumn<QByteArray>("setup"); // "garbage", or SQL run on a new file
        QTest::addColumn<QString>("reason");
        QTest::newRow("garbage") << QByteArray("garbage") << "%1: file is not a database";
        QTest::newRow("newer version")
            << QByteArray("CREATE TABLE later (x); PRAGMA user_version = 3")
            << "%1 has version 3; this program writes version 2 and leaves it alone";
        QTest::newRow("another program's tables")
            << QByteArray("CREATE TABLE notes (x)") << "holds tables of another program";
        // "%1" stands for the file. Refused before anything is written: the
        // switch to WAL alone would change four bytes of the header.
        QTest::newRow("version 2, no tables")
            << QByteArray("PRAGMA user_version = 2")
            << "%1 has version 2 but is no odds history (no table matches)";
        QTest::newRow("version 2, another program's tables")
            << QByteArray("CREATE TABLE notes (x); PRAGMA user_version = 2")
            << "%1 has version 2 but is no odds history (no table matches)";
        QTest::newRow("version 2, a table missing")
            << QByteArray("CREATE TABLE matches (id INTEGER PRIMARY KEY, key TEXT, date TEXT, "
                          "time TEXT, home TEXT, away TEXT, league TEXT, k1o REAL, kxo REAL, "
                          "k2o REAL, first_seen INTEGER, last_seen INTEGER); "
                          "CREATE TABLE points_settled (match, utc, k1, kx, k2, score, status); "
                          "PRAGMA user_version = 2")
            << "%1 has version 2 but is no odds history (no table points_recent)";
        QTest::newRow("version 1, a column missing")
            << QByteArray("CREATE TABLE matches (id INTEGER PRIMARY KEY, key TEXT, date TEXT, "
                          "time TEXT, home TEXT, away TEXT, league TEXT, k1o REAL, kxo REAL, "
                          "k2o REAL, first_seen INTEGER, last_seen INTEGER); "
                          "CREATE TABLE points (match, utc, k1, kx, k2, score); "
                          "PRAGMA user_version = 1")
            << "%1 has version 1 but is no odds history (no column status in points)";
    }

    // The recorder reports once, writes nothing, and takes loads on.
    void unusableFile() {
        QFETCH(QByteArray, setup);
        QFETCH(QString, reason);
        const QString path = newPath();
        reason.replace(QStringLiteral("%1"), path);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (setup == "garbage") {
            QByteArray bytes;
            for (int i = 0; i < 8192; ++i)
                bytes.append(char(i * 37 + 11));
            writeFile(path, bytes);
        } else {
            Sql sql(path);
            for (const QByteArray& statement : setup.split(';'))
                QVERIFY(sql.exec(QString::fromUtf8(statement)));
        }
        const QByteArray bytes = readFile(path);
        QVERIFY(!bytes.isEmpty());

        {
            HistoryRecorder recorder(options(path));
            QSignalSpy spy(&recorder, &HistoryRecorder::off);
            QVERIFY(spy.wait(HungMs) || !spy.isEmpty());
            QVERIFY2(
                spy.first().first().toString().startsWith(QStringLiteral("Odds history is off: ")),
                qPrintable(spy.first().first().toString()));
            QVERIFY2(spy.first().first().toString().contains(reason),
                     qPrintable(spy.first().first().toString()));
            // Loads go on, and none is written.
            observeLoad(recorder, at(-30), feedText({Fields().text()}));
            observeLoad(recorder, at(0), feedText({Fields().text()}));
        }
        QCOMPARE(readFile(path), bytes);
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        // Unreadable, or read and without the match.
        const auto found = HistoryReader(path).match("418311");
        QVERIFY(!found.ok() || !found.value().has_value());
    }

    void damagedPage_data() {
        QTest::addColumn<QString>("btree"); // whose leftmost leaf is damaged
        QTest::newRow("points ordered by match") << "points_settled";
        QTest::newRow("matches") << "matches";
        QTest::newRow("the index of match keys") << "sqlite_autoindex_matches_1";
    }

    // A page that a load would never read (the first matches' part of a
    // b-tree, where the load holds only the newest match) is damaged: the
    // file is refused at start, with its name and why, and left as it is.
    void damagedPage() {
        QFETCH(QString, btree);
        const QString path = newPath();
        QByteArrayList many;
        Fields last;
        for (int i = 0; i < 3000; ++i) {
            last.id = QByteArray::number(100000 + i);
            many << last.text();
        }
        {
            HistoryRecorder recorder(options(path));
            recordLoad(recorder, at(-60), feedText(many));
        }
        const int root = Sql(path)
                             .value(QStringLiteral("SELECT rootpage FROM sqlite_schema "
                                                   "WHERE name = '%1'")
                                        .arg(btree))
                             .toInt();
        QByteArray bytes = readFile(path);
        const auto bigEndian = [&bytes](qsizetype at, int size) {
            qint64 value = 0;
            for (int i = 0; i < size; ++i)
                value = value << 8 | uchar(bytes[at + i]);
            return value;
        };
        const qsizetype pageSize = bigEndian(16, 2);
        QVERIFY(root > 1 && root * pageSize <= bytes.size());
        // An interior page (0x02 of an index, 0x05 of a table); its first
        // cell begins with the number of its leftmost child.
        const qsizetype rootAt = (root - 1) * pageSize;
        QVERIFY2(bytes[rootAt] == 0x02 || bytes[rootAt] == 0x05, "the b-tree has one page");
        const qint64 leaf = bigEndian(rootAt + bigEndian(rootAt + 12, 2), 4);
        QVERIFY(leaf > 1 && leaf * pageSize <= bytes.size());
        // Its header and first cell pointers as no b-tree page has them.
        bytes.replace((leaf - 1) * pageSize, 16, QByteArray(16, '\xee'));
        writeFile(path, bytes);

        {
            HistoryRecorder recorder(options(path));
            QSignalSpy off(&recorder, &HistoryRecorder::off);
            QSignalSpy recorded(&recorder, &HistoryRecorder::loadRecorded);
            last.k1n = "1.55";
            observeLoad(recorder, at(0), feedText({last.text()}));
            QTRY_VERIFY_WITH_TIMEOUT(!off.isEmpty() || !recorded.isEmpty(), HungMs);
            QVERIFY2(recorded.isEmpty(), "the load was recorded");
            const QString text = off.first().first().toString();
            QVERIFY2(
                text.startsWith(QStringLiteral("Odds history is off: %1 is damaged (").arg(path)),
                qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("move it away to start a new history")),
                     qPrintable(text));
        }
        QCOMPARE(readFile(path), bytes);
    }

    void lockedFile_data() {
        QTest::addColumn<QStringList>("lock"); // run by another connection, which then holds it
        QTest::newRow("write transaction open")
            << QStringList{"BEGIN IMMEDIATE", "UPDATE matches SET league = 'x'"};
        QTest::newRow("exclusive lock") << QStringList{
            "PRAGMA locking_mode = EXCLUSIVE", "BEGIN EXCLUSIVE", "SELECT count(*) FROM points"};
    }

    // Another connection holds the file: the recorder waits for its busy
    // time-out on its own thread, says so, and leaves the file as it is.
    void lockedFile() {
        QFETCH(QStringList, lock);
        const QString path = newPath();
        {
            HistoryRecorder recorder(options(path));
            recordLoad(recorder, at(-60), feedText({Fields().text()}));
        }
        auto locker = std::make_unique<Sql>(path);
        for (const QString& statement : lock)
            QVERIFY(locker->exec(statement));
        const QByteArray bytes = readFile(path);
        {
            HistoryRecorder recorder(options(path, 14, 100));
            QSignalSpy off(&recorder, &HistoryRecorder::off);
            QSignalSpy recorded(&recorder, &HistoryRecorder::loadRecorded);
            Fields moved;
            moved.k1n = "1.50";
            observeLoad(recorder, at(-30), feedText({moved.text()}));
            QVERIFY(off.wait(HungMs) || !off.isEmpty());
            QCOMPARE(off.first().first().toString(),
                     QStringLiteral("Odds history is off: database is locked"));
            QVERIFY(recorded.isEmpty());
        }
        QCOMPARE(readFile(path), bytes);
        // Closing the other connection ends its lock; the file is as it was.
        locker.reset();
        QCOMPARE(int(pointsOf(path, Fields().id).size()), 1);
    }

    void readOnly_data() {
        QTest::addColumn<bool>("history"); // recorded before
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<bool>("ownFile"); // the plain user's, rather than root's
        QTest::addColumn<QString>("reason");
        QTest::newRow("a read-only folder, no history yet")
            << false << 0555 << 0 << false << "cannot be made: Permission denied";
        QTest::newRow("a read-only folder, a history")
            << true << 0555 << 0644 << false << "cannot be opened for writing: Permission denied";
        // The file may be written, but not the WAL beside it.
        QTest::newRow("a read-only folder, one's own history")
            << true << 0555 << 0644 << true << ": attempt to write a readonly database";
        QTest::newRow("a read-only history")
            << true << 0777 << 0444 << false << "cannot be opened for writing: Permission denied";
    }

    // Checked as a plain user's (root's file access drops to nobody's on every
    // thread, the recorder's too): the history is refused with the file and
    // the reason, nothing is written, and loads go on.
    void readOnly() {
        QFETCH(bool, history);
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        QFETCH(bool, ownFile);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("Vantrel"));
        const QString path = folder + QStringLiteral("/history.sqlite");
        QVERIFY(QDir().mkpath(folder));
        if (history) {
            HistoryRecorder recorder(options(path));
            recordLoad(recorder, at(-60), feedText({Fields().text()}));
        }
        const QByteArray bytes = readFile(path);
        QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        QVERIFY(chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        if (history)
            QVERIFY(chmod(QFile::encodeName(path).constData(), mode_t(fileMode)) == 0);
        if (ownFile && geteuid() == 0)
            QVERIFY(chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        const auto writable =
            qScopeGuard([&] { chmod(QFile::encodeName(folder).constData(), 0755); });
        {
            const test::PlainUserFileAccess plainUser;
            QVERIFY(plainUser.ok());
            HistoryRecorder recorder(options(path));
            QSignalSpy off(&recorder, &HistoryRecorder::off);
            QSignalSpy recorded(&recorder, &HistoryRecorder::loadRecorded);
            Fields moved;
            moved.k1n = "1.50";
            observeLoad(recorder, at(-30), feedText({moved.text()}));
            QTRY_VERIFY_WITH_TIMEOUT(!off.isEmpty() || !recorded.isEmpty(), HungMs);
            QVERIFY2(recorded.isEmpty(), "the load was recorded");
            const QString text = off.first().first().toString();
            QVERIFY2(text.startsWith(QStringLiteral("Odds history is off: ") + path) &&
                         text.contains(reason),
                     qPrintable(text));
            observeLoad(recorder, at(0), feedText({moved.text()}));
        }
        QCOMPARE(QFile::exists(path), history);
        QCOMPARE(readFile(path), bytes);
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    }

    // A write that the disk refuses (a file size limit stands in for a full
    // disk): told once, the load rolled back, the file as it was.
    void fullDisk() {
        const QString path = newPath();
        {
            HistoryRecorder recorder(options(path));
            recordLoad(recorder, at(-60), feedText({Fields().text()}));
        }
        const QByteArray bytes = readFile(path);
        QByteArrayList many;
        for (int i = 0; i < 2000; ++i) {
            Fields f;
            f.id = QByteArray::number(500000 + i);
            many << f.text();
        }
        {
            // Room for the WAL index (32 KiB), not for the load's pages.
            test::FileSizeLimit limit(48 * 1024);
            QVERIFY(limit.ok());
            HistoryRecorder recorder(options(path));
            QSignalSpy off(&recorder, &HistoryRecorder::off);
            observeLoad(recorder, at(-30), feedText(many));
            QVERIFY(off.wait(HungMs) || !off.isEmpty());
            // SQLite reads the limit's EFBIG as an I/O error (ENOSPC would be
            // "database or disk is full").
            QCOMPARE(off.first().first().toString(),
                     QStringLiteral("Odds history is off: disk I/O error"));
        }
        QCOMPARE(readFile(path), bytes);
        QCOMPARE(int(pointsOf(path, Fields().id).size()), 1);
        QVERIFY(!HistoryReader(path).match("500000").value().has_value());
    }

    // Two windows record into one file, their loads interleaved: neither is
    // refused, and a match first seen by the one is known to the other.
    void twoRecordersShareFile() {
        const QString path = newPath();
        // Each waits for the other's lock as long as a hung test is given: a
        // busy machine must not pass for a refused file.
        HistoryRecorder first(options(path, 0, HungMs)), second(options(path, 0, HungMs));
        QSignalSpy offFirst(&first, &HistoryRecorder::off),
            offSecond(&second, &HistoryRecorder::off);
        Fields a, b;
        b.id = "2";
        const QDateTime start = at(-100);
        recordLoad(first, start, feedText({a.text(), b.text()}));
        recordLoad(second, start.addSecs(1), feedText({a.text(), b.text()}));
        a.k1n = "1.60";
        recordLoad(first, start.addSecs(2), feedText({a.text(), b.text()}));
        const auto points = pointsOf(path, a.id);
        QCOMPARE(int(points.size()), 2);
        QCOMPARE(points.front().time, start);
        QCOMPARE(int(pointsOf(path, b.id).size()), 1);

        QSignalSpy doneFirst(&first, &HistoryRecorder::loadRecorded);
        QSignalSpy doneSecond(&second, &HistoryRecorder::loadRecorded);
        constexpr int Loads = 20;
        for (int i = 0; i < Loads; ++i) {
            a.k1n = QByteArray::number(2.0 + i / 100.0);
            observeLoad(first, start.addSecs(20 + 2 * i), feedText({a.text(), b.text()}));
            b.k2n = QByteArray::number(6.0 + i / 100.0);
            observeLoad(second, start.addSecs(21 + 2 * i), feedText({a.text(), b.text()}));
        }
        QTRY_VERIFY_WITH_TIMEOUT((doneFirst.size() == Loads && doneSecond.size() == Loads) ||
                                     !offFirst.isEmpty() || !offSecond.isEmpty(),
                                 HungMs);
        QVERIFY(offFirst.isEmpty() && offSecond.isEmpty());
        QCOMPARE(pointsOf(path, a.id).back().k1, 2.19);
        QCOMPARE(pointsOf(path, b.id).back().k2, 6.19);
    }

    // Two windows take turns on one file, each seeing the market as it is
    // at its load: after every load, the file's latest point of every match
    // is what that load saw, whichever window recorded the point before.
    void twoRecordersLatestPoint() {
        const QString path = newPath();
        HistoryRecorder first(options(path, 0, HungMs)), second(options(path, 0, HungMs));
        HistoryRecorder* const windows[] = {&first, &second};
        // Each match's values at load i: `flip` goes back and forth at
        // every load (the first window always sees one value, the second the
        // other), `status` every other load, `late` moves once, in the
        // second window, and back in the first.
        const auto market = [](int load) {
            Fields flip, status, late;
            flip.k1n = load % 2 ? "1.60" : "1.50";
            status.id = "2";
            status.status = load / 2 % 2 ? "HT" : "LIVE";
            status.score = load / 2 % 2 ? "1:1" : "1:0";
            late.id = "3";
            late.k2n = load == 5 ? "4.40" : "5.00";
            return std::vector<Fields>{flip, status, late};
        };
        const QDateTime start = at(-100);
        for (int load = 0; load < 10; ++load) {
            const std::vector<Fields> matches = market(load);
            QByteArrayList records;
            for (const Fields& f : matches)
                records << f.text();
            recordLoad(*windows[load % 2], start.addSecs(load), feedText(records));
            for (const Fields& f : matches) {
                const auto points = pointsOf(path, f.id);
                QVERIFY(!points.empty());
                const HistoryPoint& latest = points.back();
                const QByteArray seen = QByteArray::number(latest.k1) + " " +
                                        QByteArray::number(latest.k2) + " " +
                                        latest.score.toLatin1() + " " + latest.status.toLatin1();
                QCOMPARE(seen + " after load " + QByteArray::number(load),
                         QByteArray::number(f.k1n.toDouble()) + " " +
                             QByteArray::number(f.k2n.toDouble()) + " " + f.score + " " + f.status +
                             " after load " + QByteArray::number(load));
            }
        }
    }

    // Two windows started at once on a file that does not exist yet: one
    // creates the tables, and the other must not take them, half seen, for
    // another program's. Many rounds, as the moment varies.
    void twoRecordersStartOnNewFile() {
        for (int round = 0; round < 50; ++round) {
            twoRecordersLoadOnce(newPath(), Fields());
            if (QTest::currentTestFailed())
                return;
        }
    }

    void upgradesVersion1File_data() {
        QTest::addColumn<qint64>("loadAt"); // seconds after the file's last point
        QTest::addColumn<QByteArray>("k1n");
        QTest::addColumn<QList<int>>("expected"); // the points' seconds after t0
        QTest::addColumn<QList<double>>("odds");
        QTest::newRow("nothing moved")
            << qint64(30) << QByteArray("1.60") << QList<int>{0, 60} << QList<double>{1.7, 1.6};
        QTest::newRow("moved") << qint64(30) << QByteArray("1.50") << QList<int>{0, 60, 90}
                               << QList<double>{1.7, 1.6, 1.5};
        // Within the second of the file's last point: the later load's point
        // stands in its place.
        QTest::newRow("moved in the last point's second")
            << qint64(0) << QByteArray("1.55") << QList<int>{0, 60} << QList<double>{1.7, 1.55};
    }

    // A version 1 file is upgraded in place, its points left where they are:
    // readers see every one of them before and after, and the recorder goes on
    // from its last points.
    void upgradesVersion1File() {
        QFETCH(qint64, loadAt);
        QFETCH(QByteArray, k1n);
        QFETCH(QList<int>, expected);
        QFETCH(QList<double>, odds);
        const QString path = newPath();
        const qint64 t0 = QDateTime::currentSecsSinceEpoch() - 600, t1 = t0 + 60;
        writeVersion1File(path, t0, t1);
        const auto second = [](qint64 utc) { return QDateTime::fromSecsSinceEpoch(utc, Qt::UTC); };
        // Read as it is, before any recorder has opened it.
        QCOMPARE(readBack(path, "418311"), (QList<Expected>{{second(t0), 1.7}, {second(t1), 1.6}}));
        const QVariant pointsRoot =
            Sql(path).value("SELECT rootpage FROM sqlite_schema WHERE name = 'points'");
        QVERIFY(pointsRoot.toInt() > 0);

        Fields a, b;
        a.k1n = k1n;
        b.id = "2";
        {
            HistoryRecorder recorder(options(path));
            recordLoad(recorder, second(t1 + loadAt), feedText({a.text(), b.text()}));
        }
        {
            Sql sql(path);
            QCOMPARE(sql.value("PRAGMA user_version"), QVariant(2));
            // Renamed, not rewritten.
            QCOMPARE(sql.value("SELECT rootpage FROM sqlite_schema WHERE name = 'points_settled'"),
                     pointsRoot);
            QCOMPARE(sql.value("SELECT count(*) FROM points"), QVariant(expected.size() + 1));
        }
        QList<Expected> want;
        for (int i = 0; i < expected.size(); ++i)
            want.push_back({second(t0 + expected[i]), odds[i]});
        QCOMPARE(readBack(path, a.id), want);
        QCOMPARE(readBack(path, b.id), (QList<Expected>{{second(t0), 1.7}}));
    }

    // Two windows started at once on a version 1 file: one upgrades it, the
    // other finds it upgraded. Several rounds, as the moment varies.
    void twoRecordersStartOnVersion1File() {
        for (int round = 0; round < 10; ++round) {
            const QString path = newPath();
            const qint64 t0 = QDateTime::currentSecsSinceEpoch() - 600;
            writeVersion1File(path, t0, t0 + 60);
            Fields moved;
            moved.k1n = "1.50";
            twoRecordersLoadOnce(path, moved);
            if (QTest::currentTestFailed())
                return;
            // The move is recorded once: the window that writes second finds
            // it in the file.
            QCOMPARE(int(pointsOf(path, moved.id).size()), 3);
        }
    }

    void readerAcrossMoves_data() {
        QTest::addColumn<qint64>("moveAtPoints");
        QTest::addColumn<int>("recentLeft"); // points left in points_recent at the end
        QTest::newRow("never moved") << HistoryMoveAtPoints << 9;
        QTest::newRow("moved at every load") << qint64(1) << 0;
        QTest::newRow("moved every third point") << qint64(3) << 0;
    }

    // The chart's reader sees every point of a match, recent and moved, in
    // time order and once, after every load, whether or not that load moved
    // the recent points; two loads in one second keep the later one's point
    // even when the earlier one has been moved.
    void readerAcrossMoves() {
        QFETCH(qint64, moveAtPoints);
        QFETCH(int, recentLeft);
        struct Load {
            int second;
            QByteArray k1n; // of match a, which moves at every load
            QByteArray k2n; // of match b, which moves at some
        };
        const Load loads[] = {
            {0, "1.50", "5.00"},   {0, "1.49", "5.00"},   {30, "1.51", "5.00"},
            {60, "1.52", "5.10"},  {90, "1.53", "5.10"},  {120, "1.54", "5.20"},
            {120, "1.55", "5.20"}, {150, "1.56", "5.30"},
        };
        const QString path = newPath();
        const QDateTime start = at(-600);
        QList<Expected> wantA, wantB;
        HistoryRecorder recorder(options(path, 0, 5000, moveAtPoints));
        for (const Load& load : loads) {
            Fields a, b;
            a.k1n = load.k1n;
            b.id = "2";
            b.k2n = load.k2n;
            const QDateTime time = start.addSecs(load.second);
            recordLoad(recorder, time, feedText({a.text(), b.text()}));
            if (!wantA.empty() && wantA.back().time == time)
                wantA.pop_back();
            wantA.push_back({time, load.k1n.toDouble()});
            if (wantB.empty() || wantB.back().odds != load.k2n.toDouble())
                wantB.push_back({time, load.k2n.toDouble()});
            QCOMPARE(readBack(path, a.id), wantA);
            QCOMPARE(readBack(path, b.id, true), wantB);
        }
        Sql sql(path);
        QCOMPARE(sql.value("SELECT count(*) FROM points_recent"), QVariant(recentLeft));
        QCOMPARE(sql.value("SELECT count(*) FROM points"),
                 QVariant(int(wantA.size() + wantB.size())));
    }

    // Two windows record their loads at once, each moving its own match, and
    // both find the recent points enough to move now and then: every point
    // of either is in the file once, in order.
    void twoRecordersMove() {
        const QString path = newPath();
        constexpr qint64 MoveAt = 3;
        constexpr int Loads = 15;
        HistoryRecorder first(options(path, 0, HungMs, MoveAt)),
            second(options(path, 0, HungMs, MoveAt));
        QSignalSpy offFirst(&first, &HistoryRecorder::off),
            offSecond(&second, &HistoryRecorder::off);
        QSignalSpy doneFirst(&first, &HistoryRecorder::loadRecorded);
        QSignalSpy doneSecond(&second, &HistoryRecorder::loadRecorded);
        QSignalSpy waitFirst(&first, &HistoryRecorder::waiting),
            waitSecond(&second, &HistoryRecorder::waiting);
        const QDateTime start = at(-600);
        // Both have started once each has recorded a load of a match of
        // their own (a point each, left in points_recent or moved).
        Fields c, d;
        c.id = "3";
        d.id = "4";
        recordLoad(first, start.addSecs(-2), feedText({c.text()}));
        recordLoad(second, start.addSecs(-1), feedText({d.text()}));
        waitFirst.clear();
        waitSecond.clear();
        // The test holds the write lock until each waits for it with its
        // first load: then their loads overlap, however the threads run.
        auto holder = std::make_unique<Sql>(path);
        QVERIFY(holder->exec(QStringLiteral("BEGIN IMMEDIATE")));
        QList<Expected> wantA, wantB;
        for (int i = 0; i < Loads; ++i) {
            Fields a, b;
            a.k1n = QByteArray::number(2.0 + i / 100.0);
            b.id = "2";
            b.k1n = QByteArray::number(3.0 + i / 100.0);
            observeLoad(first, start.addSecs(2 * i), feedText({a.text()}));
            observeLoad(second, start.addSecs(2 * i + 1), feedText({b.text()}));
            wantA.push_back({start.addSecs(2 * i), a.k1n.toDouble()});
            wantB.push_back({start.addSecs(2 * i + 1), b.k1n.toDouble()});
        }
        QTRY_VERIFY_WITH_TIMEOUT((!waitFirst.isEmpty() && !waitSecond.isEmpty()) ||
                                     !offFirst.isEmpty() || !offSecond.isEmpty(),
                                 HungMs);
        holder.reset();
        QTRY_VERIFY_WITH_TIMEOUT(
            (doneFirst.size() == Loads + 1 && doneSecond.size() == Loads + 1) ||
                !offFirst.isEmpty() || !offSecond.isEmpty(),
            HungMs);
        const QList<QList<QVariant>> off = offFirst + offSecond;
        QVERIFY2(off.isEmpty(), off.isEmpty() ? "" : qPrintable(off.first().first().toString()));
        QCOMPARE(readBack(path, "418311"), wantA);
        QCOMPARE(readBack(path, "2"), wantB);
        Sql sql(path);
        QCOMPARE(sql.value("SELECT count(*) FROM points"), QVariant(2 * Loads + 2));
        // The last load to count the recent points moved them if they were enough.
        QVERIFY(sql.value("SELECT count(*) FROM points_recent").toInt() < MoveAt);
    }

    void restartWithRecentPoints_data() {
        QTest::addColumn<qint64>("moveAtPoints"); // of the second run
        QTest::addColumn<int>("recentLeft");
        QTest::newRow("left where they are") << HistoryMoveAtPoints << 2;
        QTest::newRow("moved by the next run") << qint64(1) << 0;
    }

    // A run ends with points in points_recent: the next run takes the newest
    // of them as the match's last point, and its moves take them along.
    void restartWithRecentPoints() {
        QFETCH(qint64, moveAtPoints);
        QFETCH(int, recentLeft);
        const QString path = newPath();
        const QDateTime start = at(-600);
        Fields a;
        {
            HistoryRecorder recorder(options(path));
            recordLoad(recorder, start, feedText({a.text()}));
            a.k1n = "1.60";
            recordLoad(recorder, start.addSecs(30), feedText({a.text()}));
        }
        {
            HistoryRecorder recorder(options(path, 0, 5000, moveAtPoints));
            recordLoad(recorder, start.addSecs(60), feedText({a.text()}));
            a.k1n = "1.50";
            recordLoad(recorder, start.addSecs(90), feedText({a.text()}));
        }
        QCOMPARE(
            readBack(path, a.id),
            (QList<Expected>{{start, 1.7}, {start.addSecs(30), 1.6}, {start.addSecs(90), 1.5}}));
        QCOMPARE(Sql(path).value("SELECT count(*) FROM points_recent"), QVariant(recentLeft));
    }

    void recentReadAtStart_data() {
        QTest::addColumn<qint64>("moveAtPoints"); // of the first run
        QTest::addColumn<QString>("loads");       // "minutes ago: home-win price of A"
        QTest::addColumn<int>("lastLoad");        // minutes ago, as the file tells it
        QTest::addColumn<QString>("seed");        // "key first-seen: minutes ago price, ..."

        // B never moves; C is in the first load only.
        const QString fell = QStringLiteral("240 2.00; 120 1.90; 10 1.80; 5 1.80");
        const QString fellSeed = QStringLiteral("A 240: 240 2.00, 120 1.90, 10 1.80 | "
                                                "B 240: 240 3.00");
        QTest::newRow("the last three hours and the point standing before")
            << HistoryMoveAtPoints << fell << 10 << fellSeed;
        QTest::newRow("points moved to the table by match") << qint64(1) << fell << 10 << fellSeed;
        QTest::newRow("only the one standing before the three hours")
            << HistoryMoveAtPoints << "300 2.00; 200 1.90; 10 1.90" << 10
            << "A 300: 200 1.90 | B 300: 300 3.00";
        QTest::newRow("the latest load 14 minutes ago; C, gone within the hour, too")
            << HistoryMoveAtPoints << "60 2.00; 14 1.90" << 14
            << "A 60: 60 2.00, 14 1.90 | B 60: 60 3.00 | C 60: 60 1.70";
        QTest::newRow("the latest load 16 minutes ago: none")
            << HistoryMoveAtPoints << "60 2.00; 16 1.90" << 16 << "";
    }

    // A new run's recorder tells what the file holds of the latest load's
    // matches over the last three hours, before it writes anything. The file
    // keeps no loads: the latest is the newest point or stamp of a match
    // (stamped at most hourly), so a load that changed nothing is not seen.
    void recentReadAtStart() {
        QFETCH(qint64, moveAtPoints);
        QFETCH(QString, loads);
        QFETCH(int, lastLoad);
        QFETCH(QString, seed);

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString path = newPath();
        {
            HistoryRecorder recorder(options(path, 0, 5000, moveAtPoints));
            bool first = true;
            for (const QString& load : loads.split(QLatin1Char(';'))) {
                const QStringList parts = load.simplified().split(QLatin1Char(' '));
                Fields a, b, c;
                a.id = "A";
                a.k1n = parts[1].toLatin1();
                b.id = "B";
                b.k1n = "3.00";
                c.id = "C";
                QByteArrayList records = {a.text(), b.text()};
                if (std::exchange(first, false))
                    records << c.text();
                const QDateTime loadedAt =
                    QDateTime::fromSecsSinceEpoch(now - parts[0].toInt() * 60, Qt::UTC);
                recordLoad(recorder, loadedAt, feedText(records));
            }
        }

        HistoryRecorder recorder(options(path));
        QSignalSpy read(&recorder, &HistoryRecorder::recentRead);
        // Told before the first load is written.
        recordLoad(recorder, QDateTime::fromSecsSinceEpoch(now, Qt::UTC),
                   feedText(QByteArrayList()));
        QStringList told;
        if (!read.isEmpty()) {
            QCOMPARE(read.size(), 1);
            const auto got = read.first().first().value<std::shared_ptr<const RecentSeed>>();
            QVERIFY(got);
            QCOMPARE(got->lastLoadAt / 1000, now - lastLoad * 60);
            const auto ago = [&](qint64 ms) { return QString::number((now * 1000 - ms) / 60000); };
            for (const RecentSeed::Match& match : got->matches) {
                QStringList points;
                for (const RecentPoint& point : match.points)
                    points << ago(point.at) + QLatin1Char(' ') +
                                  QString::number(point.odds[0], 'f', 2);
                told << QString::fromLatin1(match.key) + QLatin1Char(' ') + ago(match.firstSeenAt) +
                            QStringLiteral(": ") + points.join(QStringLiteral(", "));
            }
        }
        told.sort();
        QCOMPARE(told.join(QStringLiteral(" | ")), seed);
    }

    // The pages SQLite keeps at hand stay within a few megabytes however
    // large the file grows: a cache that filled with the whole file would
    // hold tens of megabytes for the whole run.
    void cacheStaysSmallAsTheFileGrows() {
        const QString path = newPath();
        HistoryRecorder recorder(options(path));
        constexpr int Matches = 100'000;
        const char* const prices[] = {"1.70", "1.65", "1.60", "1.55"};
        for (int load = 0; load < int(std::size(prices)); ++load) {
            QByteArrayList records;
            records.reserve(Matches);
            Fields f;
            f.k1n = prices[load];
            for (int match = 0; match < Matches; ++match) {
                f.id = QByteArray::number(418'000 + match);
                f.home = "Home " + f.id;
                records.append(f.text());
            }
            recordLoad(recorder, at(-600 + 60 * load), feedText(records));
        }
        constexpr qint64 MB = 1 << 20;
        QVERIFY2(QFileInfo(path).size() > 24 * MB,
                 qPrintable(QString::number(QFileInfo(path).size())));
        QVERIFY2(sqlite3_memory_used() < 12 * MB,
                 qPrintable(QString::number(sqlite3_memory_used())));
    }

    // Once the recorder has written every load handed to it, SQLite keeps
    // none of the file's pages: a refresh every 30 s reads back the few it
    // needs, where a cache kept from load to load fills as the file grows.
    void freesTheFilesPagesOnceCaughtUp() {
        const QString path = newPath();
        HistoryRecorder recorder(options(path));
        constexpr int Matches = 20'000;
        QByteArrayList records;
        records.reserve(Matches);
        Fields f;
        for (int match = 0; match < Matches; ++match) {
            f.id = QByteArray::number(418'000 + match);
            f.home = "Home " + f.id;
            records.append(f.text());
        }
        recordLoad(recorder, at(-60), feedText(records));
        constexpr qint64 MB = 1 << 20;
        // The load's pages, in the file or still in its write-ahead log.
        const qint64 written =
            QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
        QVERIFY2(written > 2 * MB, qPrintable(QString::number(written)));
        QVERIFY2(sqlite3_memory_used() < MB / 2,
                 qPrintable(QString::number(sqlite3_memory_used())));
    }

    // A load that filled SQLite's cache with megabytes of pages (a market's
    // first sight, a move of the recent points) leaves them freed with the
    // allocator of the recorder's thread: given back, as a small load's are not.
    void givesMemoryBackAfterALargeCache_data() {
        QTest::addColumn<int>("matches");
        QTest::addColumn<int>("released");
        QTest::newRow("a thousand matches") << 1'000 << 0;
        QTest::newRow("forty thousand matches") << 40'000 << 1;
    }

    void givesMemoryBackAfterALargeCache() {
        QFETCH(int, matches);
        QFETCH(int, released);
        std::atomic<int> trims = 0;
        HistoryOptions o = options(newPath());
        o.releaseFreeMemory = [&trims] { ++trims; };
        HistoryRecorder recorder(o);
        QByteArrayList records;
        records.reserve(matches);
        Fields f;
        for (int match = 0; match < matches; ++match) {
            f.id = QByteArray::number(418'000 + match);
            f.home = "Home " + f.id;
            records.append(f.text());
        }
        recordLoad(recorder, at(-60), feedText(records));
        QCOMPARE(trims.load(), released);
    }

    // Loads that waited for the recorder held their answers until written:
    // the memory they leave with the allocator is given back once it has
    // caught up, and a recorder that keeps up never trims.
    void givesMemoryBackAfterABacklog() {
        const QString path = newPath();
        {
            HistoryRecorder recorder(options(path));
            recordLoad(recorder, at(-90), feedText({Fields().text()}));
        }
        std::atomic<int> released = 0;
        HistoryOptions o = options(path);
        o.releaseFreeMemory = [&released] { ++released; };
        HistoryRecorder recorder(o);
        Fields f;
        f.k1n = "1.60";
        recordLoad(recorder, at(-80), feedText({f.text()}));
        f.k1n = "1.50";
        recordLoad(recorder, at(-70), feedText({f.text()}));
        QCOMPARE(released.load(), 0);

        // Another connection holds the file while two loads come.
        auto locker = std::make_unique<Sql>(path);
        QVERIFY(locker->exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(locker->exec(QStringLiteral("UPDATE matches SET league = 'x'")));
        QSignalSpy waiting(&recorder, &HistoryRecorder::waiting);
        QSignalSpy recorded(&recorder, &HistoryRecorder::loadRecorded);
        f.k1n = "1.40";
        observeLoad(recorder, at(-40), feedText({f.text()}));
        QVERIFY(waiting.wait(HungMs) || !waiting.isEmpty());
        f.k1n = "1.30";
        observeLoad(recorder, at(-30), feedText({f.text()}));
        locker.reset();
        QTRY_COMPARE_WITH_TIMEOUT(recorded.size(), 2, HungMs);
        QCOMPARE(released.load(), 1);
        // Caught up: the next load that keeps up trims nothing again.
        f.k1n = "1.20";
        recordLoad(recorder, at(-20), feedText({f.text()}));
        QCOMPARE(released.load(), 1);
    }

    // The example queries of docs/history.md, run as written by the sqlite3
    // shell against a file the recorder wrote.
    void documentedQueries() {
        const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        QVERIFY2(!sqlite3.isEmpty(), "the sqlite3 shell (Debian's sqlite3) is missing");
        QByteArray body = readFile(QStringLiteral(VANTREL_TEST_DATA "/feed-sample.txt"));
        QVERIFY(!body.isEmpty());
        const QString path = newPath();
        {
            HistoryRecorder recorder(options(path));
            recordLoad(recorder, at(0), body);
            const qsizetype odds = body.indexOf("<k1n>2.25</k1n>", body.indexOf("418207"));
            QVERIFY(odds > 0);
            body.replace(odds, 15, "<k1n>2.10</k1n>");
            recordLoad(recorder, at(1), body);
        }

        const QString doc = QString::fromUtf8(readFile(QStringLiteral(VANTREL_DOCS "/history.md")));
        static const QRegularExpression block(QStringLiteral("```sql\\n(.*?)```"),
                                              QRegularExpression::DotMatchesEverythingOption);
        QStringList queries;
        for (const auto& match : block.globalMatch(doc))
            queries << match.captured(1);
        // What each query shows of the two loads, in this order: the Cyrillic
        // match's 1 fell from 2.25 to 2.10, 19.2 % below its opening 2.60.
        const QList<QStringList> expected = {
            {QStringLiteral("|2.25|3.3|3.2|-:-|SOON\n"), QStringLiteral("|2.1|3.3|3.2|-:-|SOON\n")},
            {QStringLiteral(" - Zenit St. Petersburg|Russia. Premier League|1\n")},
            {QStringLiteral(" - Zenit St. Petersburg|2.6|2.1|-19.2\n")},
        };
        QCOMPARE(queries.size(), expected.size());
        for (int i = 0; i < queries.size(); ++i) {
            QProcess shell;
            shell.start(sqlite3, {QStringLiteral("-batch"), QStringLiteral("-bail"), path});
            QVERIFY(shell.waitForStarted(HungMs));
            shell.write(queries[i].toUtf8());
            shell.closeWriteChannel();
            QVERIFY(shell.waitForFinished(HungMs));
            const QString out = QString::fromUtf8(shell.readAllStandardOutput());
            const QString errors = QString::fromUtf8(shell.readAllStandardError());
            QVERIFY2(shell.exitCode() == 0 && errors.isEmpty(), qPrintable(queries[i] + errors));
            qsizetype from = 0;
            for (const QString& line : expected[i]) {
                from = out.indexOf(line, from);
                QVERIFY2(from >= 0, qPrintable(queries[i] + QStringLiteral("\n") + out));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "test_history.moc"
