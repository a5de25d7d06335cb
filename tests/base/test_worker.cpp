#include "base/worker.h"
#include "testserver.h"

#include <QList>
#include <QSemaphore>
#include <QTest>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace vantrel;
using vantrel::test::HungMs;

namespace {

// Notes the thread it is destroyed on.
class Freed {
  public:
    explicit Freed(QThread** on) : on_(on) {}
    ~Freed() { *on_ = QThread::currentThread(); }

  private:
    QThread** on_;
};

} // namespace

class TestWorker : public QObject {
    Q_OBJECT
  private slots:
    void jobsRunInOrderOnTheWorker_data();
    void jobsRunInOrderOnTheWorker();
    void resultsComeOnTheCallersThread();
    void whatAJobHoldsIsFreedOnTheWorker();
    void destructionRunsTheQueuedJobs_data();
    void destructionRunsTheQueuedJobs();
    void aWaitForAQueuedJobWaitsForItToRun();
    void aThrowingJobFailsItsFutureAlone();
};

void TestWorker::jobsRunInOrderOnTheWorker_data() {
    QTest::addColumn<int>("jobs");
    QTest::newRow("one") << 1;
    QTest::newRow("many") << 500;
}

// Jobs posted from two threads keep each thread's order.
void TestWorker::jobsRunInOrderOnTheWorker() {
    QFETCH(int, jobs);
    Worker worker(QStringLiteral("test"));
    QList<int> ran;          // the worker's alone until the last job is done
    QList<QThread*> threads; // the same
    QList<QFuture<void>> futures;
    for (int i = 0; i < jobs; ++i)
        futures << worker.post([&ran, &threads, i] {
            ran << i;
            threads << QThread::currentThread();
        });
    std::unique_ptr<QThread> other(QThread::create([&] {
        for (int i = 0; i < jobs; ++i)
            futures << worker.post([&ran, i] { ran << -1 - i; });
    }));
    other->start();
    QVERIFY(other->wait(HungMs));
    for (QFuture<void>& future : futures)
        future.waitForFinished();

    QList<int> mine, theirs;
    for (int value : ran)
        (value >= 0 ? mine : theirs) << value;
    QCOMPARE(mine.size(), jobs);
    QCOMPARE(theirs.size(), jobs);
    for (int i = 0; i < jobs; ++i) {
        QCOMPARE(mine[i], i);
        QCOMPARE(theirs[i], -1 - i);
    }
    for (QThread* thread : threads) {
        QVERIFY(thread != QThread::currentThread());
        QCOMPARE(thread, threads.first());
    }
}

// Through post(job, context, then): each result on the context's thread, in
// order, never within the call that posted it.
void TestWorker::resultsComeOnTheCallersThread() {
    Worker worker(QStringLiteral("test"));
    QObject context;
    QList<int> values;
    QList<QThread*> threads;
    for (int i = 0; i < 3; ++i) {
        worker.post([i] { return i * 10; }, &context,
                    [&](int value) {
                        values << value;
                        threads << QThread::currentThread();
                    });
        QVERIFY(values.isEmpty());
    }
    QVERIFY(QTest::qWaitFor([&] { return values.size() == 3; }, HungMs));
    QCOMPARE(values, (QList<int>{0, 10, 20}));
    for (QThread* thread : threads)
        QCOMPARE(thread, QThread::currentThread());
}

// The loader frees a board's rows by handing them to a job: they must go
// there, not on the window's thread.
void TestWorker::whatAJobHoldsIsFreedOnTheWorker() {
    Worker worker(QStringLiteral("test"));
    QThread* freedOn = nullptr;
    QThread* ranOn = nullptr;
    worker
        .post([held = std::make_shared<Freed>(&freedOn), &ranOn] {
            ranOn = QThread::currentThread();
        })
        .waitForFinished();
    QVERIFY(ranOn != QThread::currentThread());
    QCOMPARE(freedOn, ranOn);
}

void TestWorker::destructionRunsTheQueuedJobs_data() {
    QTest::addColumn<int>("queued");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("many") << 200;
}

// The jobs queued behind one still running when the worker goes all run, in
// order, before its destructor returns.
void TestWorker::destructionRunsTheQueuedJobs() {
    QFETCH(int, queued);
    QSemaphore gate;
    QList<int> ran;
    {
        // The gate opens as the worker's destructor is about to run: the
        // holder's members go in the reverse order of their declaration.
        struct Opener {
            QSemaphore* gate;
            ~Opener() { gate->release(); }
        };
        struct Holder {
            Worker worker{QStringLiteral("test")};
            Opener opener;
        } holder{.opener = {&gate}};
        holder.worker.post([&gate] { gate.acquire(); });
        for (int i = 0; i < queued; ++i)
            holder.worker.post([&ran, i] { ran << i; });
    }
    QCOMPARE(ran.size(), queued);
    for (int i = 0; i < queued; ++i)
        QCOMPARE(ran[i], i);
}

// The loader's reader waits for the observers' batches this way: a job still
// queued behind another has no result yet, and the wait must not take it as
// done.
void TestWorker::aWaitForAQueuedJobWaitsForItToRun() {
    Worker worker(QStringLiteral("test"));
    QSemaphore gate;
    worker.post([&gate] { gate.acquire(); });
    QFuture<QList<int>> queued = worker.post([] { return QList<int>{1, 2, 3}; });
    gate.release();
    QCOMPARE(queued.takeResult(), (QList<int>{1, 2, 3}));
}

void TestWorker::aThrowingJobFailsItsFutureAlone() {
    Worker worker(QStringLiteral("test"));
    QObject context;
    bool continued = false;
    std::optional<QString> failure;
    worker.post([]() -> int { throw std::runtime_error("no room"); })
        .then(&context, [&](int) { continued = true; })
        .onFailed(&context, [&](const std::runtime_error& error) {
            failure = QString::fromLatin1(error.what());
        });
    // Nor is the result of a throwing job handed to its context.
    bool handed = false;
    worker.post([]() -> int { throw std::runtime_error("no room"); }, &context,
                [&](int) { handed = true; });
    std::optional<int> next;
    worker.post([] { return 7; }, &context, [&](int value) { next = value; });
    QVERIFY(QTest::qWaitFor([&] { return failure.has_value() && next.has_value(); }, HungMs));
    QCOMPARE(*failure, QStringLiteral("no room"));
    QVERIFY(!continued);
    QVERIFY(!handed);
    QCOMPARE(*next, 7);
}

QTEST_GUILESS_MAIN(TestWorker)
#include "test_worker.moc"
