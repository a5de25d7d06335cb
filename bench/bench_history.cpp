// The odds history: recording a load of 100k records with 10 % of them
// moved, reading one match's 10,000 points out of a file of 10 million (as the
// chart window opens), and the file's bytes per point.
#include "history/historyreader.h"
#include "history/historyrecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <numeric>
#include <random>
#include <vector>

using namespace vantrel;

namespace {

constexpr int LoadRecords = 100'000;
constexpr int ChartPoints = 10'000;       // points of the charted match
constexpr qint64 FilePoints = 10'000'000; // points in the file it is read from
constexpr int PoolMatches = 20'000;       // the other matches of that file
constexpr qint64 LoadSeconds = 30;        // between two loads
const QByteArray ChartKey = "chart-match";

QByteArray oddsText(std::mt19937& random) {
    return QByteArray::number(1.01 + double(random() % 1200) / 100.0, 'f', 2);
}

// New odds, never the ones given: every record handed over is a move.
QByteArray movedOdds(const QByteArray& odds, std::mt19937& random) {
    QByteArray moved;
    do
        moved = oddsText(random);
    while (moved == odds);
    return moved;
}

MatchRecord match(const QByteArray& id, std::mt19937& random) {
    MatchRecord r;
    r.id = id;
    r.date = "14.03";
    r.time = "19:30";
    r.home = "Home " + id;
    r.away = "Away " + id;
    r.liga = "England. Premier League";
    r.k1o = oddsText(random);
    r.kxo = oddsText(random);
    r.k2o = oddsText(random);
    r.k1n = oddsText(random);
    r.kxn = oddsText(random);
    r.k2n = oddsText(random);
    r.score = "-:-";
    r.status = "SOON";
    return r;
}

// Hands one load to the recorder as the loader does (batches of 4096) and
// waits until its transaction is committed. Returns the loader thread's part.
double recordLoad(HistoryRecorder& recorder, const QDateTime& loadedAt,
                  const std::vector<MatchRecordView>& views) {
    QEventLoop loop;
    bool failed = false;
    const auto recorded = QObject::connect(&recorder, &HistoryRecorder::loadRecorded, &loop,
                                           [&](const QDateTime& at) {
                                               if (at == loadedAt)
                                                   loop.quit();
                                           });
    const auto off = QObject::connect(&recorder, &HistoryRecorder::off, &loop, [&] {
        failed = true;
        loop.quit();
    });
    QElapsedTimer observer;
    observer.start();
    recorder.beginLoad(loadedAt);
    for (size_t i = 0; i < views.size(); i += 4096)
        recorder.observe(std::span(views).subspan(i, std::min<size_t>(4096, views.size() - i)));
    recorder.endLoad();
    const double observerSeconds = double(observer.nsecsElapsed()) / 1e9;
    loop.exec();
    QObject::disconnect(recorded);
    QObject::disconnect(off);
    if (failed)
        qFatal("the history went off");
    return observerSeconds;
}

// CPU time of all the process's threads: the loader's part and the writer's
// together, which other work on the machine does not stretch as it does the
// wall clock.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

HistoryOptions keepAll(const QString& path) {
    HistoryOptions options;
    options.path = path;
    options.keepDays = 0;
    return options;
}

// The file of 10 million points, written by the recorder load after load:
// each load moves the charted match and 999 of 20,000 others. Kept beside the
// program (writing it takes minutes), renamed into place once whole.
QString tenMillionPointFile() {
    const QString path = QCoreApplication::applicationDirPath() + "/history-10m.sqlite";
    if (QFile::exists(path))
        return path;
    const QString partial = path + ".partial";
    for (const QString& leftover : {partial, partial + "-wal", partial + "-shm"})
        QFile::remove(leftover);
    std::mt19937 random(7);
    std::vector<MatchRecord> pool;
    for (int i = 0; i < PoolMatches; ++i)
        pool.push_back(match("pool-" + QByteArray::number(i), random));
    MatchRecord charted = match(ChartKey, random);
    const qint64 loads = FilePoints / 1000;
    const qint64 start = QDateTime::currentSecsSinceEpoch() - loads * LoadSeconds;
    {
        HistoryRecorder recorder(keepAll(partial));
        std::vector<MatchRecordView> views;
        for (qint64 load = 0; load < loads; ++load) {
            std::vector<MatchRecord> records{charted};
            charted.k1n = movedOdds(charted.k1n, random);
            for (int j = 0; j < 999; ++j) {
                MatchRecord& r = pool[size_t((load * 999 + j) % PoolMatches)];
                r.kxn = movedOdds(r.kxn, random);
                records.push_back(r);
            }
            views.clear();
            for (const MatchRecord& r : records)
                views.push_back(toView(r));
            recordLoad(recorder, QDateTime::fromSecsSinceEpoch(start + load * LoadSeconds, Qt::UTC),
                       views);
        }
    }
    QFile::rename(partial, path);
    return path;
}

// The file's pages per point, after the last connection has folded the WAL in.
double bytesPerPoint(const QString& path, qint64* points) {
    HistoryConnection connection;
    if (!connection.open(path, false, HistoryBusyTimeoutMs).ok())
        return 0;
    QSqlQuery query(connection.db());
    query.exec("SELECT count(*) FROM points");
    query.next();
    *points = query.value(0).toLongLong();
    query.finish();
    return double(QFile(path).size()) / double(*points);
}

void BM_HistoryChartQuery(benchmark::State& state) {
    const QString path = tenMillionPointFile();
    qint64 points = 0;
    const double perPoint = bytesPerPoint(path, &points);
    size_t read = 0;
    for (auto _ : state) {
        // A new reader each time, as each chart window has: opening counts.
        HistoryReader reader(path);
        const auto match = reader.match(ChartKey);
        if (!match.ok() || !match.value()) {
            state.SkipWithError("the charted match is missing");
            return;
        }
        const auto found = reader.points(match.value()->id);
        read = found.ok() ? found.value().size() : 0;
        benchmark::DoNotOptimize(read);
    }
    if (read != size_t(ChartPoints))
        state.SkipWithError("the charted match has not 10,000 points");
    state.counters["points_read"] = double(read);
    state.counters["file_points"] = double(points);
    state.counters["bytes_per_point"] = perPoint;
}

void BM_HistoryRecordLoad(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath("history.sqlite");
    std::mt19937 random(11);
    std::vector<MatchRecord> records;
    for (int i = 0; i < LoadRecords; ++i)
        records.push_back(match(QByteArray::number(100000 + i), random));
    std::vector<MatchRecordView> views;
    for (const MatchRecord& r : records)
        views.push_back(toView(r));
    std::vector<size_t> order(records.size());
    std::iota(order.begin(), order.end(), size_t(0));
    HistoryRecorder recorder(keepAll(path));
    qint64 at = QDateTime::currentSecsSinceEpoch() - 86400;
    // The first sight of every match is written before the timing.
    recordLoad(recorder, QDateTime::fromSecsSinceEpoch(at, Qt::UTC), views);
    double observerSeconds = 0, cpuSeconds = 0;
    for (auto _ : state) {
        // Another 10 % of the matches move; the other 90 % stand still.
        std::shuffle(order.begin(), order.end(), random);
        for (int i = 0; i < LoadRecords / 10; ++i) {
            MatchRecord& r = records[order[size_t(i)]];
            r.k1n = movedOdds(r.k1n, random);
            views[order[size_t(i)]] = toView(r);
        }
        at += LoadSeconds;
        const auto begin = std::chrono::steady_clock::now();
        const double cpuBegin = processCpuSeconds();
        observerSeconds += recordLoad(recorder, QDateTime::fromSecsSinceEpoch(at, Qt::UTC), views);
        cpuSeconds += processCpuSeconds() - cpuBegin;
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    state.counters["observer_ms"] = observerSeconds * 1e3 / double(state.iterations());
    state.counters["cpu_ms"] = cpuSeconds * 1e3 / double(state.iterations());
}

} // namespace

BENCHMARK(BM_HistoryRecordLoad)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryChartQuery)->Unit(benchmark::kMillisecond);
