// The drop filter and the feed load: what an answer of the service puts on the board.
#include "board/boardmodel.h"
#include "board/rowfacts.h"
#include "feed/dropfilter.h"
#include "feed/feedreader.h"
#include "feedrecord.h"
#include "live/feedload.h"
#include "live/feedobserver.h"
#include "service/httpclient.h"
#include "testserver.h"

#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>

using namespace vantrel;
using vantrel::test::Answer;
using vantrel::test::FeedRecord;
using vantrel::test::feedText;
using vantrel::test::HungMs;
using vantrel::test::settle;
using vantrel::test::TestServer;

// Registering these types lets QFETCH carry them through the data tables, and lets the finished
// signal's argument be read back from a QSignalSpy with value<FeedLoadOutcome>().
Q_DECLARE_METATYPE(vantrel::FeedLoadOutcome)
Q_DECLARE_METATYPE(vantrel::test::Answer)
Q_DECLARE_METATYPE(vantrel::HttpError)

namespace {

// The away team is always "Away" and the date is always empty. Giving an empty id therefore makes
// the teams the record's only key, as the "NoId" row in observersSeeEveryRecord_data expects.
QByteArray record(const QByteArray& id, const QByteArray& pr1, const QByteArray& prx,
                  const QByteArray& pr2, const QByteArray& home = "Home") {
    // No date: a record without an id is known by its teams alone.
    return FeedRecord{.id = id, .date = "", .home = home, .away = "Away"}
        .changes(pr1, prx, pr2)
        .text();
}

// Builds an answer as the client would hand it, so FillBoard and BuildLoad can be tried against
// cut, timed-out, refused or oversized bodies without a socket. By default the answer is whole,
// with status 200 and no error.
HttpResult answer(const QByteArray& body, HttpError error = HttpError::None, int status = 200) {
    HttpResult r;
    r.body = body;
    r.error = error;
    r.status = status;
    return r;
}

// Reads the id column in display order, so comparing it with an expected list checks both which
// rows are shown and their order.
QStringList ids(const BoardModel& board) {
    QStringList out;
    for (int row = 0; row < board.rows(); ++row)
        out << board.cellText(ColId, row);
    return out;
}

// Every cell of the board, row by row.
QStringList allCells(const BoardModel& board) {
    // Joins each cell's text and hint with '|'. Two boards then compare equal only when every cell
    // and every hint match, position by position.
    QStringList cells;
    for (int row = 0; row < board.rows(); ++row)
        for (int column = 0; column < BoardColumnCount; ++column)
            cells << board.cellText(column, row) + u'|' + board.cellHint(column, row);
    return cells;
}

// Writes down what the loader tells it, and on which thread.
class RecordingObserver : public FeedObserver {
  public:
    // Keeps the load's loadedAt so the test can check that it is UTC, not earlier than the start,
    // and equal to the outcome's answeredAt.
    void beginLoad(const LoadStart& load) override {
        calls << QStringLiteral("begin");
        loadedAts << load.loadedAt;
        threads << QThread::currentThread();
    }
    // Appends one key for each record, so calls lists every record in the order the batches reach
    // this observer. Nothing marks where one batch ends and the next begins.
    void observe(std::span<const MatchRecordView> records) override {
        for (const MatchRecordView& r : records)
            calls << QString::fromLatin1(MatchKey(r));
        threads << QThread::currentThread();
    }
    // Hands nothing back to the loader's thread. Every call records its thread, so the test can
    // check that none ran on the test's own thread.
    OnLoaderThread endLoad() override {
        calls << QStringLiteral("end");
        threads << QThread::currentThread();
        return {};
    }

    // These are filled from the observers' thread and are read by the test only after the finished
    // signal has been waited for.
    QStringList calls;
    QList<QDateTime> loadedAts;
    QList<QThread*> threads;
};

// Writes down each feed it is handed whole.
class RecordingTextObserver : public FeedTextObserver {
  public:
    // Holds the mutex while appending because the feed is handed over off the test's thread. A
    // test compares feeds with the served body, so it expects either exactly one feed or none.
    void feedLoaded(const QDateTime&, const QByteArray& records) override {
        const QMutexLocker lock(&mutex);
        feeds << records;
    }

    // Guards feeds for the appends made in feedLoaded.
    QMutex mutex;
    QByteArrayList feeds;
};

// Hands back, with each load, how many records it saw: its owner hears
// "name:count", on the thread the delivery runs on.
class CountingObserver : public FeedObserver {
  public:
    // Keeps pointers to its owner's lists rather than copies. The lists must outlive every
    // hand-back the loader still runs.
    CountingObserver(QString name, QStringList* told, QList<QThread*>* threads)
        : name_(std::move(name)), told_(told), threads_(threads) {}

    // Resets the count so that each load is counted on its own, starting from zero.
    void beginLoad(const LoadStart&) override { seen_ = 0; }
    void observe(std::span<const MatchRecordView> records) override {
        seen_ += qsizetype(records.size());
    }
    // Captures the count by value. The lambda runs later on the loader's thread, and by then the
    // next load's beginLoad may already have reset seen_. The replaced case relies on this,
    // expecting "first:30000" and then "first:1".
    OnLoaderThread endLoad() override {
        return [this, seen = seen_] {
            *told_ << name_ + u':' + QString::number(seen);
            *threads_ << QThread::currentThread();
        };
    }

  private:
    QString name_;
    QStringList* told_;
    QList<QThread*>* threads_;
    qsizetype seen_ = 0; // the observers' thread's
};

// Holds the observers' thread at the first batch of a load until released,
// and with it, once a few batches wait, the worker that reads them.
class HoldingObserver : public FeedObserver {
  public:
    void beginLoad(const LoadStart&) override {}
    // The flag never goes back to false, so only the first batch this observer ever sees is held.
    // Every later batch, of this load or any other, passes straight through.
    void observe(std::span<const MatchRecordView>) override {
        if (held_.exchange(true))
            return;
        // Tells the test that the observers' thread is now held, then waits until the test (or its
        // scope guard) releases it.
        atFirstBatch.release();
        release.acquire();
    }
    OnLoaderThread endLoad() override { return {}; }

    // The observer releases atFirstBatch exactly once and the test acquires it. The test releases
    // release, and its scope guard may release it a second time, which is harmless once the hold
    // is over.
    QSemaphore atFirstBatch;
    QSemaphore release;

  private:
    // This is atomic because observe runs on the observers' thread while the object was built on
    // the test's.
    std::atomic<bool> held_{false};
};

// What a service gone wrong may send: a record cut inside a whole answer, then bytes
// that are no feed.
const QByteArray Junk = QByteArray("<matches><match><id>1</id><k1n>1.5") + "\x01\xff#~junk~";

// A feed of `unreadable` records whose percentages are no numbers, then `good`.
// A feed of 30,000 records, batches enough that the worker waits for a held
// observer, then a feed of one record ("new").
void enqueueLongThenShort(TestServer& server) {
    // Every one of the 30,000 records reads -12, so all are admitted under "All". The answers are
    // queued in the order in which the two loads ask for them.
    QList<QByteArray> many;
    for (int i = 0; i < 30000; ++i)
        many << record("old" + QByteArray::number(i), "-12", "3", "4");
    server.enqueue(Answer::text(feedText(many)));
    server.enqueue(Answer::text(feedText({record("new", "-12", "3", "4")})));
}

// Each unreadable record is named u0, u1 and so on, and carries "x" as its first percentage, which
// fails to convert ('x' is not a valid floating point value). Its -20 means it is still admitted
// under thresholds of -20 and above. The good records follow in the order given.
QByteArray unreadableThen(int unreadable, const QList<QByteArray>& good) {
    QList<QByteArray> records;
    for (int i = 0; i < unreadable; ++i)
        records << record("u" + QByteArray::number(i), "x", "-20", "1");
    return feedText(records + good);
}

} // namespace

// Runs the pure parts (the threshold, admission, FillBoard and BuildLoad) directly, then drives
// FeedLoader against a TestServer to check the thread hand-offs, load replacement and keep mode.
class TestFeedLoad : public QObject {
    Q_OBJECT

  private slots:
    // Three flags map to one threshold: none set gives 1 ("All"), and otherwise the strongest flag
    // set wins. For example, f1 and f2 both set give -20, not -10.
    void dropThreshold_data() {
        QTest::addColumn<bool>("f1");
        QTest::addColumn<bool>("f2");
        QTest::addColumn<bool>("f3");
        QTest::addColumn<int>("threshold");
        QTest::newRow("All") << false << false << false << 1;
        QTest::newRow(">10 %") << true << false << false << -10;
        QTest::newRow(">20 %") << false << true << false << -20;
        QTest::newRow(">30 %") << false << false << true << -30;
        QTest::newRow(">30 % wins over the others") << true << true << true << -30;
        QTest::newRow(">20 % wins over >10 %") << true << true << false << -20;
    }
    void dropThreshold() {
        QFETCH(bool, f1);
        QFETCH(bool, f2);
        QFETCH(bool, f3);
        QFETCH(int, threshold);
        QCOMPARE(DropThreshold(f1, f2, f3), threshold);
    }

    // The rows below show the rule: a record passes when any of its three fields, read as a whole
    // number, is at most the threshold. A field that does not read as one counts as 0. Under "All"
    // (1), the row 1/5/5 passes because 1 ≤ 1, while 2/3/5 does not. Empty fields read as 0, so
    // they pass at 1 but fail at -10. "-12.5", "-15%" and a value beyond 32 bits also read as 0.
    void admission_data() {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QByteArray>("pr1");
        QTest::addColumn<QByteArray>("prx");
        QTest::addColumn<QByteArray>("pr2");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("All hides 2/3/5")
            << 1 << QByteArray("2") << QByteArray("3") << QByteArray("5") << false;
        QTest::newRow("All shows 1/5/5")
            << 1 << QByteArray("1") << QByteArray("5") << QByteArray("5") << true;
        QTest::newRow("All shows empty fields")
            << 1 << QByteArray() << QByteArray() << QByteArray() << true;
        QTest::newRow(">10 % takes -10 in pr2")
            << -10 << QByteArray("0") << QByteArray("4") << QByteArray("-10") << true;
        QTest::newRow(">10 % drops -9/0/0")
            << -10 << QByteArray("-9") << QByteArray("0") << QByteArray("0") << false;
        QTest::newRow(">10 % drops empty fields")
            << -10 << QByteArray() << QByteArray() << QByteArray() << false;
        QTest::newRow(">30 % takes -30")
            << -30 << QByteArray("5") << QByteArray("-30") << QByteArray("5") << true;
        QTest::newRow(">30 % drops -29")
            << -30 << QByteArray("-29") << QByteArray("5") << QByteArray("5") << false;
        QTest::newRow("a fraction reads as 0")
            << -10 << QByteArray("-12.5") << QByteArray("0") << QByteArray("0") << false;
        QTest::newRow("a per-cent sign reads as 0")
            << -10 << QByteArray("-15%") << QByteArray("0") << QByteArray("0") << false;
        QTest::newRow("beyond 32 bits reads as 0")
            << -10 << QByteArray("-99999999999") << QByteArray("0") << QByteArray("0") << false;
    }
    // This first checks that the text really yields a single record, so that the admission result
    // belongs to it.
    void admission() {
        QFETCH(int, threshold);
        QFETCH(QByteArray, pr1);
        QFETCH(QByteArray, prx);
        QFETCH(QByteArray, pr2);
        QFETCH(bool, admitted);
        const QByteArray text = record("1", pr1, prx, pr2);
        const std::vector<MatchRecordView> records = ReadFeed(text);
        QCOMPARE(records.size(), 1u);
        QCOMPARE(IsAdmitted(records[0], threshold), admitted);
    }

    // In the good feed under "All", a (-12) and c (1) pass and b (2/3/4) does not, so the rows are
    // a and c in feed order. Under -20 only c's -25 passes, and under -30 nothing does. "leftOff"
    // counts admitted records whose percentages then fail to convert.
    void fillBoard_data() {
        QTest::addColumn<HttpResult>("answer");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("leftOff");

        const QByteArray good = feedText({record("a", "-12", "3", "4"), record("b", "2", "3", "4"),
                                          record("c", "1", "-25", "0")});
        const int loaded = int(FeedLoadOutcome::Kind::Loaded);
        QTest::newRow("All, in feed order")
            << answer(good) << 1 << loaded << QStringList{"a", "c"} << 0;
        QTest::newRow(">20 %") << answer(good) << -20 << loaded << QStringList{"c"} << 0;
        QTest::newRow("nothing admitted") << answer(good) << -30 << loaded << QStringList{} << 0;
        // The word "Failed" anywhere in the body refuses the whole load, even inside a team name
        // next to otherwise good records.
        QTest::newRow("\"Failed\" in a team name refuses")
            << answer(feedText({record("a", "-12", "3", "4", "Failed United")})) << 1
            << int(FeedLoadOutcome::Kind::Refused) << QStringList{} << 0;
        QTest::newRow("\"Login Failed\"")
            << answer("Login Failed") << 1 << int(FeedLoadOutcome::Kind::Refused) << QStringList{}
            << 0;
        QTest::newRow("no <match") << answer("<html>maintenance</html>") << 1
                                   << int(FeedLoadOutcome::Kind::NoRecords) << QStringList{} << 0;
        // A good body still yields no records when the status is an error, so the transport result
        // decides before the body is read.
        QTest::newRow("an error status reads as empty")
            << answer(good, HttpError::ErrorStatus, 500) << 1
            << int(FeedLoadOutcome::Kind::NoRecords) << QStringList{} << 0;
        QTest::newRow("no connection reads as empty")
            << answer({}, HttpError::NoConnection, 0) << 1 << int(FeedLoadOutcome::Kind::NoRecords)
            << QStringList{} << 0;
        // Under "All", "bad" passes because its empty fields read as 0, then fails to convert. c
        // passes on its -25, then fails on "x1". That leaves a and d on the board and 2 records
        // left off.
        QTest::newRow("a bad percentage is left off, the load goes on")
            << answer(feedText({record("a", "-12", "3", "4"), record("bad", "", "", ""),
                                record("c", "x1", "-25", "0"), record("d", "1", "1", "1")}))
            << 1 << loaded << QStringList{"a", "d"} << 2;
        // a is admitted by its -15 and then left off because its empty second field does not
        // convert. b passes on -11, giving one row and one record left off.
        QTest::newRow("a bad percentage under >10 % with -15 admits then leaves off")
            << answer(feedText({record("a", "-15", "", "3"), record("b", "-11", "0", "3")})) << -10
            << loaded << QStringList{"b"} << 1;
        const QByteArray cut =
            feedText({record("a", "-12", "3", "4"), record("b", "-12", "3", "4")});
        // The expected rows show that the cut falls inside b, after a ends. A cut-off or timed-out
        // body therefore still counts as Loaded with its whole records.
        QTest::newRow("a body cut off keeps the whole records")
            << answer(cut.first(cut.indexOf("<match>", 20) + 40), HttpError::CutOff) << 1 << loaded
            << QStringList{"a"} << 0;
        QTest::newRow("a time-out keeps the whole records")
            << answer(cut.first(cut.indexOf("<match>", 20) + 40), HttpError::Timeout) << 1 << loaded
            << QStringList{"a"} << 0;
        const QByteArray refusal = "<html><body>Login Failed: wrong password</body></html>";
        // The body is cut 10 bytes past "Failed", so the word arrived whole and the load is
        // refused even though the page never finished.
        QTest::newRow("a refusal page cut off")
            << answer(refusal.first(refusal.indexOf("Failed") + 10), HttpError::CutOff) << 1
            << int(FeedLoadOutcome::Kind::Refused) << QStringList{} << 0;
        QTest::newRow("a refusal page timed out")
            << answer(refusal.first(refusal.indexOf("Failed") + 10), HttpError::Timeout) << 1
            << int(FeedLoadOutcome::Kind::Refused) << QStringList{} << 0;
        const QByteArray failedAfter =
            feedText({record("a", "-12", "3", "4"), record("b", "-12", "3", "4", "Failed United")});
        // a arrived whole before the cut, but "Failed" in b's home team still refuses the whole
        // load, leaving no rows.
        QTest::newRow("\"Failed\" in the record cut off")
            << answer(failedAfter.first(failedAfter.indexOf("Failed") + 8), HttpError::CutOff) << 1
            << int(FeedLoadOutcome::Kind::Refused) << QStringList{} << 0;
        // A good body flagged TooLarge is not read at all and counts as having no records.
        QTest::newRow("an oversized body is not read")
            << answer(good, HttpError::TooLarge) << 1 << int(FeedLoadOutcome::Kind::NoRecords)
            << QStringList{} << 0;
    }
    // The run also checks that outcome.rows matches the board's row count, and that a first error
    // is named exactly when some record was left off.
    void fillBoard() {
        QFETCH(HttpResult, answer);
        QFETCH(int, threshold);
        QFETCH(int, kind);
        QFETCH(QStringList, rows);
        QFETCH(int, leftOff);

        BoardModel board;
        const FeedLoadOutcome outcome = FillBoard(answer, threshold, board);
        QCOMPARE(int(outcome.kind), kind);
        QCOMPARE(ids(board), rows);
        QCOMPARE(outcome.rows, rows.size());
        QCOMPARE(outcome.leftOff, leftOff);
        QCOMPARE(outcome.firstLeftOffError.isEmpty(), leftOff == 0);
    }

    // Whether an answer's records hold one that converts, and what the
    // records' sink sees: all the records of a whole answer that holds one,
    // in feed order, and nothing of any other.
    void recordsSeenOfASucceededLoad_data() {
        // "records" counts the records read, "readable" says whether at least one converts, and
        // "seen" counts the keys the batch sink received. The Junk row counts its one cut record
        // as unreadable, with the empty-text message. The 5000-unreadable row shows that the sink
        // still gets every record, the unreadable ones included, when the only readable record
        // comes after the first batch.
        QTest::addColumn<HttpResult>("answer");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("unreadableError");
        QTest::addColumn<int>("seen");

        const QByteArray good =
            feedText({record("a", "-12", "3", "4"), record("b", "2", "3", "4")});
        const QString empty = QStringLiteral("'' is not a valid floating point value");
        QTest::newRow("a whole feed") << answer(good) << 1 << 2 << true << QString() << 2;
        QTest::newRow("a record cut inside a whole answer, then junk")
            << answer(Junk) << 1 << 1 << false << empty << 0;
        QTest::newRow("unreadable records, none admitted")
            << answer(unreadableThen(3, {})) << -30 << 3 << false
            << QStringLiteral("'x' is not a valid floating point value") << 0;
        QTest::newRow("an unreadable record before a readable one")
            << answer(unreadableThen(1, {record("a", "-12", "3", "4")})) << 1 << 2 << true
            << QString() << 2;
        QTest::newRow("readable only after the first batch")
            << answer(unreadableThen(5000, {record("a", "-12", "3", "4")})) << 1 << 5001 << true
            << QString() << 5001;
        const QByteArray cut =
            feedText({record("a", "-12", "3", "4"), record("b", "-12", "3", "4")});
        const QByteArray cutAfterA = cut.first(cut.indexOf("<id>b</id>"));
        // The body ends just before "<id>b</id>", so only a is whole. It is readable, yet the sink
        // sees nothing because the transport failed.
        QTest::newRow("whole records of a body cut off")
            << answer(cutAfterA, HttpError::CutOff) << 1 << 1 << true << QString() << 0;
        QTest::newRow("whole records of a body timed out")
            << answer(cutAfterA, HttpError::Timeout) << 1 << 1 << true << QString() << 0;
        QTest::newRow("a refusal")
            << answer(feedText({record("a", "-12", "3", "4", "Failed United")})) << 1 << 0 << false
            << QString() << 0;
        QTest::newRow("an empty list of matches")
            << answer("<matches></matches>") << 1 << 0 << false << QString() << 0;
    }
    void recordsSeenOfASucceededLoad() {
        QFETCH(HttpResult, answer);
        QFETCH(int, threshold);
        QFETCH(int, records);
        QFETCH(bool, readable);
        QFETCH(QString, unreadableError);
        QFETCH(int, seen);

        // The sink collects the key of every record in each batch it is handed, in arrival order.
        QStringList seenKeys;
        const BuiltLoad built = BuildLoad(answer, threshold, QLatin1Char('.'), {}, {}, {},
                                          [&](std::span<const MatchRecordView> batch) {
                                              for (const MatchRecordView& r : batch)
                                                  seenKeys << QString::fromLatin1(MatchKey(r));
                                          });
        QCOMPARE(built.outcome.records, records);
        QCOMPARE(built.outcome.readable, readable);
        QCOMPARE(built.outcome.unreadableError, unreadableError);
        QCOMPARE(seenKeys.size(), seen);
        // Checks the sink against a fresh ReadFeed of the same body, so that every record arrives
        // once and none is skipped or repeated across batches.
        if (seen > 0) {
            // Every record, in feed order, once.
            std::vector<MatchRecordView> all = ReadFeed(answer.body);
            QStringList keys;
            for (const MatchRecordView& r : all)
                keys << QString::fromLatin1(MatchKey(r));
            QCOMPARE(seenKeys, keys);
        }
        // An empty list of matches is a market without matches, no failure.
        const bool emptyList = built.outcome.kind == FeedLoadOutcome::Kind::Loaded && records == 0;
        // Success needs a readable record, or an empty list of matches, and also no transport
        // error. A cut-off body with whole readable records is therefore not a success.
        QCOMPARE(built.outcome.succeeded(),
                 (readable || emptyList) && answer.error == HttpError::None);
    }

    // Under "All", "12%" reads as 0 for admission and passes. Conversion then fails, and its error
    // quotes the text as it stood.
    void leftOffRecordNamesItsText() {
        BoardModel board;
        const FeedLoadOutcome outcome =
            FillBoard(answer(feedText({record("a", "12%", "0", "0")})), 1, board);
        QCOMPARE(outcome.firstLeftOffError,
                 QStringLiteral("'12%' is not a valid floating point value"));
        QCOMPARE(board.rows(), 0);
    }

    // A feed of many batches of records, with bad ones in several of them:
    // every good record in feed order, one insertion, the first bad one named.
    void feedOfManyBatches() {
        // i % 3000 == 1500 picks records 1500, 4500 and 7500, since 10500 lies past the end. That
        // makes three records left off, with "bad1500" named first. Each "bad…" text reads as 0,
        // so it is admitted before failing.
        constexpr int Records = 10000;
        QList<QByteArray> records;
        QStringList good;
        for (int i = 0; i < Records; ++i) {
            const QByteArray id = QByteArray::number(i);
            const bool bad = i % 3000 == 1500;
            records << record(id, bad ? "bad" + id : "-12", "3", "4");
            if (!bad)
                good << QString::fromLatin1(id);
        }
        BoardModel board;
        // A single rowsInserted signal shows that the board takes all the good rows in one
        // insertion, however many batches they were read in.
        QSignalSpy inserted(&board, &QAbstractItemModel::rowsInserted);
        const FeedLoadOutcome outcome = FillBoard(answer(feedText(records)), 1, board);
        QCOMPARE(int(outcome.kind), int(FeedLoadOutcome::Kind::Loaded));
        QCOMPARE(ids(board), good);
        QCOMPARE(outcome.leftOff, 3);
        QCOMPARE(outcome.firstLeftOffError,
                 QStringLiteral("'bad1500' is not a valid floating point value"));
        QCOMPARE(inserted.count(), 1);
    }

    // The loader against a real socket: clears first, reads the answer, and
    // ignores the answer of a load that a newer one replaced.
    void loaderAgainstServer() {
        TestServer server;
        QVERIFY(server.isListening());
        // Under -30, a (-12) is dropped and b (-31) passes, so the board should show b alone.
        const QByteArray body =
            feedText({record("a", "-12", "3", "4"), record("b", "-31", "3", "4")});
        server.route("/login/vantrel.php", Answer::text(body));

        HttpClient client;
        BoardModel board;
        FeedLoader loader(&client, &board);
        QSignalSpy finished(&loader, &FeedLoader::finished);
        QSignalSpy progress(&loader, &FeedLoader::progress);

        loader.start(server.url("/login/vantrel.php?login=a&pass=b"), -30);
        QVERIFY(loader.isRunning());
        QVERIFY(finished.wait(HungMs));
        QVERIFY(!loader.isRunning());
        const auto outcome = finished.at(0).at(0).value<FeedLoadOutcome>();
        QCOMPARE(outcome.kind, FeedLoadOutcome::Kind::Loaded);
        QCOMPARE(ids(board), QStringList{"b"});
        QVERIFY(!progress.isEmpty());
        // The last progress report carries the byte count of the whole body.
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(body.size()));

        // A new load clears the board before its answer comes.
        loader.start(server.url("/login/vantrel.php?login=a&pass=b"), 1);
        // The board is emptied at once, before any answer arrives, because the default mode clears
        // it.
        QCOMPARE(board.rows(), 0);
        // Replaces the load just started. That load's request was still sent, so the server sees
        // three requests in all, yet only two loads finish.
        loader.start(server.url("/login/vantrel.php?login=a&pass=b"), -30);
        QVERIFY(finished.wait(HungMs));
        // The load that was replaced ends without a word: once no request
        // is left in flight, nothing more can come.
        QTRY_VERIFY_WITH_TIMEOUT(!client.isBusy(), HungMs);
        settle();
        QCOMPARE(finished.size(), 2);
        QCOMPARE(ids(board), QStringList{"b"});
        QCOMPARE(server.requests().size(), 3);
    }

    // A load started while the last one's rows are being built: the rows of
    // the load it replaced never reach the board, and only it finishes.
    void loadReplacedDuringItsBuild_data() {
        // The row names tie FeedLoadMode::Clear to a radio change and FeedLoadMode::Keep to a
        // refresh.
        QTest::addColumn<int>("mode");
        QTest::newRow("a radio change") << int(FeedLoadMode::Clear);
        QTest::newRow("a refresh") << int(FeedLoadMode::Keep);
    }
    // The 30,000-record load is held at its first batch, a second load starts while it waits, and
    // then the hold is released. The first load's rows must never be shown: rowsReplaced fires
    // once, with the single "new" row.
    void loadReplacedDuringItsBuild() {
        QFETCH(int, mode);
        TestServer server;
        enqueueLongThenShort(server);
        HttpClient client;
        BoardModel board;
        FeedLoader loader(&client, &board);
        HoldingObserver& holding = *loader.addObserver(std::make_unique<HoldingObserver>());
        // A failed check returns from the test early. The guard then frees the held observers'
        // thread so that the loader can still be destroyed.
        const auto releaseAnyway = qScopeGuard([&] { holding.release.release(); });
        QSignalSpy finished(&loader, &FeedLoader::finished);
        QList<int> rowsTaken;
        connect(&loader, &FeedLoader::rowsReplaced, this, [&] { rowsTaken << board.rows(); });
        const QUrl url = server.url("/login/vantrel.php?login=a&pass=b");

        loader.start(url, 1);
        // Polls until the observer reports that it holds the first batch of the first load.
        QVERIFY(QTest::qWaitFor([&] { return holding.atFirstBatch.tryAcquire(); }, HungMs));
        loader.start(url, 1, FeedLoadMode(mode));
        holding.release.release();
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, HungMs));
        QTRY_VERIFY_WITH_TIMEOUT(!client.isBusy(), HungMs);
        settle();
        QCOMPARE(ids(board), QStringList{"new"});
        QCOMPARE(rowsTaken, QList<int>{1});
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).value<FeedLoadOutcome>().rows, 1);
        QVERIFY(!loader.isRunning());
    }

    // What the observers keep of a load reaches their owner on the loader's
    // thread, in the observers' order, before the load finishes; also for a
    // load whose rows a later load made stale, as they saw its records.
    void observersHandBackWithTheLoad_data() {
        // Hand-backs arrive in the order the observers were added. The held observer hands back
        // nothing, and everything comes before the one "finished". In the replaced case the stale
        // first load still reports its 30,000 records.
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("one load") << false
                                  << QStringList{"first:30000", "second:30000", "finished"};
        QTest::newRow("a load replaced during its build")
            << true
            << QStringList{"first:30000", "second:30000", "first:1", "second:1", "finished"};
    }
    void observersHandBackWithTheLoad() {
        QFETCH(bool, replaced);
        QFETCH(QStringList, heard);
        TestServer server;
        enqueueLongThenShort(server);
        HttpClient client;
        BoardModel board;
        FeedLoader loader(&client, &board);
        HoldingObserver& holding = *loader.addObserver(std::make_unique<HoldingObserver>());
        const auto releaseAnyway = qScopeGuard([&] { holding.release.release(); });
        QStringList told;
        QList<QThread*> threads;
        for (const char* name : {"first", "second"})
            loader.addObserver(
                std::make_unique<CountingObserver>(QString::fromLatin1(name), &told, &threads));
        // The finished connection appends to the same list, so its place among the hand-backs is
        // checked.
        connect(&loader, &FeedLoader::finished, this, [&] { told << QStringLiteral("finished"); });
        const QUrl url = server.url("/login/vantrel.php?login=a&pass=b");

        loader.start(url, 1);
        QVERIFY(QTest::qWaitFor([&] { return holding.atFirstBatch.tryAcquire(); }, HungMs));
        if (replaced)
            loader.start(url, 1, FeedLoadMode::Keep);
        holding.release.release();
        QVERIFY(QTest::qWaitFor([&] { return told.contains(QStringLiteral("finished")); }, HungMs));
        QTRY_VERIFY_WITH_TIMEOUT(!client.isBusy(), HungMs);
        settle();
        QCOMPARE(told, heard);
        // Every hand-back ran on the test's thread, which is the thread the loader lives on.
        for (QThread* thread : threads)
            QCOMPARE(thread, QThread::currentThread());
    }

    // An answer that ends short of what it announced, whichever way it ends,
    // puts only the records that arrived whole on the board: under "All" a
    // record cut before its "</match>" would otherwise be admitted and fail.
    void shortAnswerKeepsWholeRecords_data() {
        // The expected error is CutOff for both ways the answer can end short.
        QTest::addColumn<Answer>("feedAnswer");
        QTest::addColumn<HttpError>("error");
        QTest::addColumn<QStringList>("rows");

        const QByteArray whole =
            feedText({record("a", "-12", "3", "4"), record("b", "-31", "3", "4"),
                      record("c", "1", "1", "1")});
        // Cut after the percentages of "b", before its "</match>".
        const qsizetype cut = whole.indexOf("<score>", whole.indexOf("<id>b</id>"));

        // The server closes the connection after cut bytes, in the middle of b's record.
        Answer closed = Answer::text(whole);
        closed.closeAfter = cut;
        QTest::newRow("connection closed mid-record")
            << closed << HttpError::CutOff << QStringList{"a"};

        // The chunked body holds only cut bytes but announces the whole length. The client should
        // see that it ended short and report CutOff.
        Answer chunked = Answer::text(whole.first(cut));
        chunked.chunked = true;
        chunked.contentLength = whole.size();
        QTest::newRow("chunked, ended short of its Content-Length")
            << chunked << HttpError::CutOff << QStringList{"a"};
    }
    // Under "All", b's -31 would admit it if its cut text were read as a record. The load still
    // counts as Loaded, with CutOff recorded in outcome.error.
    void shortAnswerKeepsWholeRecords() {
        QFETCH(Answer, feedAnswer);
        QFETCH(HttpError, error);
        QFETCH(QStringList, rows);

        TestServer server;
        server.route("/login/vantrel.php", feedAnswer);
        HttpClient client;
        BoardModel board;
        FeedLoader loader(&client, &board);
        QSignalSpy finished(&loader, &FeedLoader::finished);
        loader.start(server.url("/login/vantrel.php?login=a&pass=b"), 1);
        QVERIFY(finished.wait(HungMs));

        const auto outcome = finished.at(0).at(0).value<FeedLoadOutcome>();
        QCOMPARE(outcome.kind, FeedLoadOutcome::Kind::Loaded);
        QCOMPARE(ids(board), rows);
        QCOMPARE(outcome.rows, int(rows.size()));
        QCOMPARE(outcome.leftOff, 0);
        QCOMPARE(outcome.error, error);
    }

    // The observers see every record of a load that brought records, before
    // the drop filter, on the worker; never a refusal, no answer or no records.
    void observersSeeEveryRecord_data() {
        // "calls" is what each of the two recording observers should hear, and "rows" is what the
        // board should show.
        QTest::addColumn<Answer>("feedAnswer");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("rows");

        const QByteArray body = feedText({record("a", "-12", "3", "4"), record("b", "2", "3", "4"),
                                          record("", "x", "", "", "NoId")});
        // Under -10 only a passes. b (2/3/4) and the id-less record ("x" reads as 0) are dropped,
        // yet the observers still hear all three keys. The id-less record's key is built from its
        // teams, as the expected string shows.
        QTest::newRow("every record, the dropped and the left off too")
            << Answer::text(body) << -10
            << QStringList{"begin", "a", "b", QString(QChar(0x1f)) + "NoId" + QChar(0x1f) + "Away",
                           "end"}
            << QStringList{"a"};
        QTest::newRow("a refusal")
            << Answer::text("Login Failed") << 1 << QStringList{} << QStringList{};
        QTest::newRow("no records")
            << Answer::text("<html>maintenance</html>") << 1 << QStringList{} << QStringList{};
        // Even though an empty list counts as success, there are no records, so the observers hear
        // no begin and no end.
        QTest::newRow("an empty list of matches")
            << Answer::text("<matches>\r\n</matches>\r\n") << 1 << QStringList{} << QStringList{};
        QTest::newRow("an error status")
            << Answer::text(body, 500) << 1 << QStringList{} << QStringList{};
        // A load that failed is observed in no part: its rows are not shown.
        Answer cut = Answer::text(body);
        // The close falls right where b starts, so a arrives whole and reaches the board under the
        // default mode, while the observers hear nothing.
        cut.closeAfter = body.indexOf("<match><id>b</id>");
        QTest::newRow("whole records of a body cut off")
            << cut << 1 << QStringList{} << QStringList{"a"};
        QTest::newRow("records of which none converts")
            << Answer::text(Junk) << 1 << QStringList{} << QStringList{};
        QTest::newRow("records of which none converts, none admitted")
            << Answer::text(unreadableThen(2, {})) << -30 << QStringList{} << QStringList{};
        // The observers hear both records. The board stays empty because u0 is admitted and then
        // left off, while a (5/5/5) does not pass "All".
        QTest::newRow("an unreadable record, then one that converts")
            << Answer::text(unreadableThen(1, {record("a", "5", "5", "5")})) << 1
            << QStringList{"begin", "u0", "a", "end"} << QStringList{};
    }
    // Two observers added one after the other must hear the same calls. The text observer gets the
    // whole body exactly once when the records observers were called, and nothing otherwise.
    void observersSeeEveryRecord() {
        QFETCH(Answer, feedAnswer);
        QFETCH(int, threshold);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, rows);

        TestServer server;
        server.route("/login/vantrel.php", feedAnswer);
        HttpClient client;
        BoardModel board;
        FeedLoader loader(&client, &board);
        RecordingObserver& first = *loader.addObserver(std::make_unique<RecordingObserver>());
        RecordingObserver& second = *loader.addObserver(std::make_unique<RecordingObserver>());
        RecordingTextObserver& text =
            *loader.addTextObserver(std::make_unique<RecordingTextObserver>());
        QSignalSpy finished(&loader, &FeedLoader::finished);
        const QDateTime before = QDateTime::currentDateTimeUtc();
        loader.start(server.url("/login/vantrel.php?login=a&pass=b"), threshold);
        QVERIFY(finished.wait(HungMs));

        QCOMPARE(first.calls, calls);
        QCOMPARE(second.calls, calls);
        QCOMPARE(text.feeds, calls.isEmpty() ? QByteArrayList() : QByteArrayList{feedAnswer.body});
        QCOMPARE(ids(board), rows);
        // Every observer call ran off the test's thread, that is, on the worker.
        for (QThread* thread : first.threads)
            QVERIFY(thread != QThread::currentThread());
        if (!calls.isEmpty()) {
            QCOMPARE(first.loadedAts.size(), 1);
            QVERIFY(first.loadedAts.first() >= before);
            QCOMPARE(first.loadedAts.first().timeSpec(), Qt::UTC);
            QCOMPARE(finished.at(0).at(0).value<FeedLoadOutcome>().answeredAt,
                     first.loadedAts.first());
        }
    }

    // The observers see each load's records whole and in turn, also when the
    // next load's records come while they are still at the last one's, and
    // when a load has more batches than wait for them at once.
    void observersSeeLoadsInTurn() {
        // Each of the 20,000 first records and the 3 second records reads -1, so all pass "All".
        // The expected list brackets each load's keys between "begin" and "end", with nothing
        // interleaved.
        QList<QByteArray> first;
        QList<QByteArray> second;
        QStringList expected{"begin"};
        for (int i = 0; i < 20000; ++i) {
            first << record("a" + QByteArray::number(i), "-1", "0", "0");
            expected << "a" + QString::number(i);
        }
        expected << "end"
                 << "begin";
        for (int i = 0; i < 3; ++i) {
            second << record("b" + QByteArray::number(i), "-1", "0", "0");
            expected << "b" + QString::number(i);
        }
        expected << "end";
        TestServer server;
        server.enqueue(Answer::text(feedText(first)));
        server.enqueue(Answer::text(feedText(second)));
        HttpClient client;
        BoardModel board;
        FeedLoader loader(&client, &board);
        RecordingObserver& observer = *loader.addObserver(std::make_unique<RecordingObserver>());
        QSignalSpy finished(&loader, &FeedLoader::finished);
        const QUrl url = server.url("/login/vantrel.php?login=a&pass=b");
        // The second load starts once the first one's rows are on the board,
        // before its observers are done.
        connect(&loader, &FeedLoader::rowsReplaced, this, [&] {
            // Only the first load's 20,000 rows trigger the restart. The second load's 3 rows do
            // not, so no further loads follow.
            if (board.rows() == first.size())
                loader.start(url, 1, FeedLoadMode::Keep);
        });
        loader.start(url, 1);
        // Waits until the second answer's rows lead the board and one finished has been counted.
        QVERIFY(QTest::qWaitFor([&] { return ids(board).value(0) == "b0" && finished.size() == 1; },
                                HungMs));
        QCOMPARE(observer.calls, expected);
    }

    // A load that keeps the rows leaves them on screen until a whole answer
    // with records replaces them in one reset; a failed one leaves them be.
    void keepModeReplacesOnlyOnSuccess_data() {
        // "replaced" says whether the kept rows a and b give way.
        QTest::addColumn<Answer>("second");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("a whole answer")
            << Answer::text(feedText({record("c", "-1", "0", "0"), record("a", "-2", "0", "0")}))
            << QStringList{"c", "a"} << true;
        // An answer none of whose records passes still replaces the rows, leaving the board empty.
        QTest::newRow("an answer none of which passes")
            << Answer::text(feedText({record("c", "5", "5", "5")})) << QStringList{} << true;
        QTest::newRow("an error status")
            << Answer::text("oops", 503) << QStringList{"a", "b"} << false;
        QTest::newRow("no records")
            << Answer::text("<html></html>") << QStringList{"a", "b"} << false;
        Answer cut =
            Answer::text(feedText({record("c", "-1", "0", "0"), record("d", "-1", "0", "0")}));
        // Closes after 60 bytes, far inside the body.
        cut.closeAfter = 60;
        QTest::newRow("a body cut off") << cut << QStringList{"a", "b"} << false;
        // Closes 20 bytes into d, so c arrived whole. The load is still not a success and leaves a
        // and b untouched.
        cut.closeAfter = cut.body.indexOf("<match><id>d</id>") + 20;
        QTest::newRow("a body cut off after a whole record")
            << cut << QStringList{"a", "b"} << false;
        QTest::newRow("records of which none converts")
            << Answer::text(Junk) << QStringList{"a", "b"} << false;
        QTest::newRow("an empty list of matches")
            << Answer::text("<matches>\r\n</matches>\r\n") << QStringList{} << true;
        // u0 is admitted and left off, and c converts, so the board becomes c alone.
        QTest::newRow("an unreadable record beside one that converts")
            << Answer::text(unreadableThen(1, {record("c", "-1", "0", "0")})) << QStringList{"c"}
            << true;
    }
    // A first, clearing load puts a and b on the board. The keep-mode load then must leave them on
    // screen while it runs.
    void keepModeReplacesOnlyOnSuccess() {
        QFETCH(Answer, second);
        QFETCH(QStringList, rows);
        QFETCH(bool, replaced);

        TestServer server;
        server.enqueue(
            Answer::text(feedText({record("a", "-1", "0", "0"), record("b", "-1", "0", "0")})));
        server.enqueue(second);
        HttpClient client;
        BoardModel board;
        FeedLoader loader(&client, &board);
        QSignalSpy finished(&loader, &FeedLoader::finished);
        const QUrl url = server.url("/login/vantrel.php?login=a&pass=b");
        loader.start(url, 1);
        QVERIFY(finished.wait(HungMs));

        QSignalSpy reset(&board, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&board, &QAbstractItemModel::rowsRemoved);
        loader.start(url, 1, FeedLoadMode::Keep);
        QCOMPARE(ids(board), (QStringList{"a", "b"}));
        QVERIFY(loader.isRunning());
        QVERIFY(finished.wait(HungMs));
        const auto outcome = finished.at(1).at(0).value<FeedLoadOutcome>();
        QCOMPARE(outcome.replaced, replaced);
        QCOMPARE(outcome.succeeded(), replaced);
        QCOMPARE(ids(board), rows);
        // Replacement goes through exactly one model reset and never through row removal.
        QCOMPARE(reset.size(), replaced ? 1 : 0);
        QCOMPARE(removed.size(), 0);
    }

    // Loads that keep the memory of the last ones build their rows over the
    // rows that left the board: each board must be the answer's alone.
    void spareMemoryGivesEachAnswersRows() {
        // Over a megabyte, so that the first is built into room faulted in
        // ahead of the rows; then most records again, some moved, then the
        // first answer again, whose rows are those of two loads before.
        QList<QByteArray> many;
        // The change -(i % 40) runs from 0 to -39, so every record passes "All". Every seventh
        // record in the moved list gets -3 as its second field. "new" is inserted at 100 before
        // removeAt(3000), so the record removed is the one first at 2999.
        QList<QByteArray> manyMoved;
        for (int i = 0; i < 6000; ++i) {
            const QByteArray id = QByteArray::number(i);
            const QByteArray change = QByteArray::number(-(i % 40));
            many << record(id, change, "0", "1", "Home team " + id);
            manyMoved << (i % 7 == 0 ? record(id, change, "-3", "1", "Home team " + id)
                                     : many.back());
        }
        manyMoved.insert(100, record("new", "-50", "0", "0"));
        manyMoved.removeAt(3000);
        const QList<QByteArray> answers = {
            feedText(many),
            feedText(manyMoved),
            feedText(many),
            feedText({record("a", "-1", "0", "0"), record("b", "-12", "3", "0", "Borussia II")}),
            feedText({record("c", "-35", "0", "1", "A very long name of a home team"),
                      record("a", "-1", "0", "0"), record("d", "-2", "-2", "-2")}),
            "oops",
            feedText({record("e", "-4", "0", "0", "X")}),
            feedText({record("f", "-1", "-50", "0"), record("g", "-9", "0", "0", "Home team")}),
        };
        TestServer server;
        for (const QByteArray& body : answers)
            server.enqueue(Answer::text(body, body == "oops" ? 503 : 200));
        HttpClient client;
        BoardModel board;
        // Both this board and the reference board use '.', so their cell texts can match exactly.
        board.setDecimalSeparator(QLatin1Char('.'));
        FeedLoader loader(&client, &board);
        // From here on, each load builds its rows over the rows that left the board.
        loader.setKeepsSpareMemory(true);
        QSignalSpy finished(&loader, &FeedLoader::finished);
        QStringList order;
        connect(&loader, &FeedLoader::rowsReplaced, this, [&] { order << "rows"; });
        connect(&loader, &FeedLoader::finished, this, [&] { order << "finished"; });
        const QUrl url = server.url("/login/vantrel.php?login=a&pass=b");
        QStringList expected;
        for (const QByteArray& body : answers) {
            loader.start(url, 1, FeedLoadMode::Keep);
            QVERIFY(finished.wait(HungMs));
            if (body != "oops") {
                // The reference is a fresh board filled directly from the same body, without spare
                // memory.
                BoardModel fresh;
                fresh.setDecimalSeparator(QLatin1Char('.'));
                FillBoard(answer(body), 1, fresh);
                expected = allCells(fresh);
            }
            QCOMPARE(allCells(board), expected);
        }
        // Seven answers give "rows" then "finished", and the 503 answer gives "finished" alone, so
        // rowsReplaced always comes before its load's finished.
        QCOMPARE(order, (QStringList{"rows", "finished", "rows", "finished", "rows", "finished",
                                     "rows", "finished", "rows", "finished", "finished", "rows",
                                     "finished", "rows", "finished"}));
    }

    // Asked for, the rows' facts come with the rows, in the feed's order
    // however the kept sort put the rows, and the board maps each row to its
    // own slot.
    void rowFactsInTheFeedsOrder_data() {
        // A sortColumn of -1 means the board is not sorted.
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("sortColumn");
        QTest::newRow("not asked") << false << -1;
        QTest::newRow("unsorted") << true << -1;
        QTest::newRow("sorted by home, kept") << true << int(ColHome);
    }

    void rowFactsInTheFeedsOrder() {
        QFETCH(bool, asked);
        QFETCH(int, sortColumn);
        const QByteArray body =
            feedText({record("a", "-1", "0", "0", "Zulu"), record("b", "-1", "0", "0", "Alpha"),
                      record("c", "-1", "0", "0", "Mike")});
        QList<QByteArray> feedOrder;
        // Builds the same body without any sort, to learn the feed order of the keys: a, b, c.
        for (const BoardRow& row : BuildLoad(answer(body), 1, QLatin1Char('.'), {}).rows)
            feedOrder << row.segment(BoardRow::KeySegment).toLatin1();
        TestServer server;
        server.enqueue(Answer::text(body));
        HttpClient client;
        BoardModel board;
        FeedLoader loader(&client, &board);
        // The row facts are asked for, or not, according to the test row.
        loader.setMakesRowFacts(asked);
        QSignalSpy finished(&loader, &FeedLoader::finished);
        BoardPlace place;
        place.sortColumn = sortColumn;
        place.sortOrder = Qt::DescendingOrder;
        loader.start(server.url("/login/vantrel.php?login=a&pass=b"), 1, FeedLoadMode::Clear,
                     place);
        QVERIFY(QTest::qWaitFor([&] { return finished.size() == 1; }, HungMs));
        QCOMPARE(board.rows(), 3);
        const std::shared_ptr<const RowFacts>& facts = board.rowFacts();
        QCOMPARE(bool(facts), asked);
        if (!facts)
            return;
        QList<QByteArray> slotKeys;
        for (int slot = 0; slot < facts->size(); ++slot)
            slotKeys << facts->key(slot).toByteArray();
        QCOMPARE(slotKeys, feedOrder);
        // Sorted by home team descending, the rows become Zulu (a), Mike (c) and Alpha (b), so
        // their slots are 0, 2 and 1. An empty mapping is taken to mean that each row's slot is
        // its own index.
        const std::vector<int>& slotOfRow = board.rowFactSlots();
        for (int row = 0; row < board.rows(); ++row) {
            const int slot = slotOfRow.empty() ? row : slotOfRow[std::size_t(row)];
            QCOMPARE(facts->key(slot).toByteArray(), board.matchKey(row));
        }
    }

    // A refresh sorts its rows again as the user last sorted the board.
    void keepModeSortsAgain() {
        // The homes Zulu, Alpha and Mike arrive in that feed order, and the place asks for home
        // descending.
        const QByteArray body =
            feedText({record("a", "-1", "0", "0", "Zulu"), record("b", "-1", "0", "0", "Alpha"),
                      record("c", "-1", "0", "0", "Mike")});
        BoardPlace place;
        place.sortColumn = ColHome;
        place.sortOrder = Qt::DescendingOrder;
        const BuiltLoad built = BuildLoad(answer(body), 1, QLatin1Char('.'), place);
        QStringList homes;
        for (const BoardRow& row : built.rows)
            homes << row.segment(ColHome).toString();
        QCOMPARE(homes, (QStringList{"Zulu", "Mike", "Alpha"}));
    }
};

// Runs the tests with an event loop but no GUI. Signals, queued hand-backs and the TestServer
// sockets all need that loop.
QTEST_GUILESS_MAIN(TestFeedLoad)
#include "test_feedload.moc"
