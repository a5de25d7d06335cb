// The odds history: recording a load of the demo service's feed of 100k
// matches (the first load of a new file, a load with 10 % of the current odds
// moved, in a young file and in one of 100 such loads, with the loads that
// move the recent points into the table ordered by match shown apart, a load
// in which nothing moved), what the recorder keeps per match
// for 100k and 1M matches and how fast it finds them,
// reading one match's 10,000 points out of a file of 10 million (as the chart
// window opens) beside reading the same number of points out of a file that
// holds nothing else, the file's bytes per point, and the check of every page
// of that file at the recorder's start.
#include "base/memory.h"
#include "bench/benchfeeds.h"
#include "feed/feedreader.h"
#include "history/historyreader.h"
#include "history/historyrecorder.h"
#include "history/knownmatches.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <limits>
#include <malloc.h>
#include <random>
#include <sys/resource.h>
#include <vector>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int LoadRecords = 100'000;
constexpr int ChartPoints = 10'000;       // points of the charted match
constexpr qint64 FilePoints = 10'000'000; // points in the file it is read from
constexpr int PoolMatches = 20'000;       // the other matches of that file
constexpr qint64 LoadSeconds = 30;        // between two loads
const QByteArray ChartKey = "chart-match";

// CPU time of all the process's threads: the recorder's thread and the one
// that hands it the load together, which other work on the machine does not
// stretch as it does the wall clock.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Page faults of the whole process so far.
long pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// What one load cost: the wall clock from the hand-over to the commit, and
// the CPU time and page faults of all threads over it.
struct LoadCost {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long faults = 0;
};

// Hands one load to the recorder as the loader does and waits until its
// transaction is committed.
LoadCost recordLoad(HistoryRecorder& recorder, const QDateTime& loadedAt, const QByteArray& feed) {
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
    // The loader hands the free pages back before every load, the
    // recorder's thread's among them: its memory is faulted in afresh.
    ReleaseFreeMemory();
    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = processCpuSeconds();
    const long faultsBegin = pageFaults();
    recorder.feedLoaded(loadedAt, feed);
    loop.exec();
    LoadCost cost;
    cost.cpuSeconds = processCpuSeconds() - cpuBegin;
    cost.faults = pageFaults() - faultsBegin;
    cost.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    QObject::disconnect(recorded);
    QObject::disconnect(off);
    if (failed)
        qFatal("the history went off");
    return cost;
}

HistoryOptions keepAll(const QString& path) {
    HistoryOptions options;
    options.path = path;
    options.keepDays = 0;
    return options;
}

QDateTime dayAgo() {
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 86400, Qt::UTC);
}

// Wall clock per load as the iteration's time; the CPU time and page faults
// of all threads beside it.
void report(benchmark::State& state, const LoadCost& cost, LoadCost& total) {
    state.SetIterationTime(cost.wallSeconds);
    total.cpuSeconds += cost.cpuSeconds;
    total.faults += cost.faults;
}

void reportCpu(benchmark::State& state, const LoadCost& total, const QByteArray& feed) {
    state.counters["cpu_ms"] = total.cpuSeconds * 1e3 / double(state.iterations());
    state.counters["faults"] = double(total.faults) / double(state.iterations());
    state.counters["records"] = LoadRecords;
    state.counters["bytes"] = double(feed.size());
}

// The first load into a new file: every match's first sight.
void BM_HistoryFirstLoad(benchmark::State& state) {
    const QByteArray& feed = benchFeed(LoadRecords);
    LoadCost total;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        auto recorder = std::make_unique<HistoryRecorder>(keepAll(folder.filePath("h.sqlite")));
        state.ResumeTiming();
        report(state, recordLoad(*recorder, dayAgo(), feed), total);
        state.PauseTiming();
        recorder.reset();
        state.ResumeTiming();
    }
    reportCpu(state, total, feed);
}

// Points in the file's recent table, read on a connection of the benchmark's
// own between two loads.
qint64 recentPoints(HistoryConnection& connection) {
    const Result<qint64> count =
        connection.number(QStringLiteral("SELECT count(*) FROM points_recent"));
    if (!count.ok())
        qFatal("the recent points cannot be counted");
    return count.value();
}

// Loads 30 s apart after the first: with `moves`, each moves the odds of
// another tenth of the matches since the load before (10 % of the odds move
// each time, and every match once in ten loads, as a market drifts); without,
// every load is the same feed. `loadsBefore` such loads are recorded before
// the timing: a file that holds many points of each moving match is where a
// load's points would scatter over many pages of the table ordered by match.
//
// A load whose recent points reach the recorder's count moves them all into
// that table: the mean over the run counts those loads, whose own figures
// are shown beside it (moves, move_ms, move_cpu_ms, beside other_ms and
// other_cpu_ms), with the worst single load (worst_ms, worst_cpu_ms).
void recordRefreshes(benchmark::State& state, bool moves, int loadsBefore = 0) {
    const QByteArray& feed = benchFeed(LoadRecords);
    QByteArray answer = feed;
    int tenth = 0;
    // Made between the loads' timings (the recorder's own time is measured).
    const auto nextAnswer = [&]() -> const QByteArray& {
        if (moves)
            answer = movedFeed(answer, tenth++ % 10);
        return answer;
    };
    QTemporaryDir folder;
    const QString path = folder.filePath("h.sqlite");
    HistoryRecorder recorder(keepAll(path));
    QDateTime at = dayAgo();
    // The first sight of every match is written before the timing.
    recordLoad(recorder, at, feed);
    for (int load = 0; load < loadsBefore; ++load) {
        at = at.addSecs(LoadSeconds);
        recordLoad(recorder, at, nextAnswer());
    }
    HistoryConnection counter;
    if (!counter.open(path, false, HistoryBusyTimeoutMs).ok())
        qFatal("the history file cannot be opened");
    qint64 recent = recentPoints(counter);
    LoadCost total, moving, others, worst;
    int moveLoads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        at = at.addSecs(LoadSeconds);
        const QByteArray& next = nextAnswer();
        state.ResumeTiming();
        const LoadCost cost = recordLoad(recorder, at, next);
        report(state, cost, total);
        state.PauseTiming();
        const qint64 now = recentPoints(counter);
        LoadCost& kind = now < recent ? moving : others;
        moveLoads += now < recent;
        recent = now;
        kind.wallSeconds += cost.wallSeconds;
        kind.cpuSeconds += cost.cpuSeconds;
        worst.wallSeconds = std::max(worst.wallSeconds, cost.wallSeconds);
        worst.cpuSeconds = std::max(worst.cpuSeconds, cost.cpuSeconds);
        state.ResumeTiming();
    }
    reportCpu(state, total, feed);
    const double loads = double(state.iterations());
    state.counters["worst_ms"] = worst.wallSeconds * 1e3;
    state.counters["worst_cpu_ms"] = worst.cpuSeconds * 1e3;
    state.counters["moves"] = moveLoads;
    if (moveLoads > 0) {
        state.counters["move_ms"] = moving.wallSeconds * 1e3 / moveLoads;
        state.counters["move_cpu_ms"] = moving.cpuSeconds * 1e3 / moveLoads;
    }
    if (loads > moveLoads) {
        state.counters["other_ms"] = others.wallSeconds * 1e3 / (loads - moveLoads);
        state.counters["other_cpu_ms"] = others.cpuSeconds * 1e3 / (loads - moveLoads);
    }
}

// The recorder moves the recent points every 20 such loads (200,000
// points): 40 loads hold two moves.
constexpr int MoveRunLoads = 2 * HistoryMoveAtPoints / (LoadRecords / 10);

void BM_HistoryRecordLoad(benchmark::State& state) {
    recordRefreshes(state, true);
}

// After 100 loads (50 minutes at a 30 s refresh): every match holds about
// ten points.
void BM_HistoryRecordLoad_After100Loads(benchmark::State& state) {
    recordRefreshes(state, true, 100);
}

void BM_HistoryRecordLoad_NothingMoved(benchmark::State& state) {
    recordRefreshes(state, false);
}

// Bytes the heap has handed out, in every thread's arena.
double heapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// What the recorder keeps per match for the run, in heap bytes, and a load's
// lookups of every match in feed order (the same order as the last load).
void BM_HistoryKnownMatches(benchmark::State& state) {
    std::vector<QByteArrayView> keys;
    ReadFeed(benchFeed(int(state.range(0))), 4096, [&](std::span<MatchRecordView> batch) {
        for (const MatchRecordView& r : batch)
            keys.push_back(TrimBlanks(r.id));
    });
    const double before = heapBytes();
    KnownMatches known;
    for (const QByteArrayView key : keys)
        known.add(key, {});
    const double bytes = heapBytes() - before;
    qint64 found = 0;
    for (auto _ : state) {
        known.startLoad();
        for (const QByteArrayView key : keys)
            found += known.find(key) != nullptr;
    }
    if (found != qint64(keys.size()) * state.iterations())
        state.SkipWithError("a match went missing");
    state.counters["matches"] = double(known.size());
    state.counters["bytes_per_match"] = bytes / double(known.size());
}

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
    r.pr1 = r.prx = r.pr2 = "0";
    r.score = "-:-";
    r.status = "SOON";
    return r;
}

// The records as the service writes them.
QByteArray feedOf(const std::vector<MatchRecord>& records) {
    QByteArray feed = "<feed>\n";
    for (const MatchRecord& r : records) {
        feed += "<match>";
        r.forEachField([&](int i, const QByteArray& value) {
            feed += '<' + QByteArray(MatchFieldNames[i]) + '>' + value + "</" +
                    QByteArray(MatchFieldNames[i]) + '>';
        });
        feed += "</match>\n";
    }
    return feed + "</feed>\n";
}

// The file of 10 million points, written by the recorder load after load:
// each load moves the charted match and 999 of 20,000 others. Kept beside the
// program (writing it takes minutes), renamed into place once whole.
QString tenMillionPointFile() {
    const QString path = QCoreApplication::applicationDirPath() + "/history-10m.sqlite";
    if (QFile::exists(path)) {
        // A file an older version wrote is upgraded in place first, as the
        // program does at its start.
        const HistoryRecorder upgrade(keepAll(path));
        return path;
    }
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
        for (qint64 load = 0; load < loads; ++load) {
            std::vector<MatchRecord> records{charted};
            charted.k1n = movedOdds(charted.k1n, random);
            for (int j = 0; j < 999; ++j) {
                MatchRecord& r = pool[size_t((load * 999 + j) % PoolMatches)];
                r.kxn = movedOdds(r.kxn, random);
                records.push_back(r);
            }
            recordLoad(recorder, QDateTime::fromSecsSinceEpoch(start + load * LoadSeconds, Qt::UTC),
                       feedOf(records));
        }
    }
    QFile::rename(partial, path);
    return path;
}

// The file's pages per point, after the last connection has folded the WAL
// in, and its schema's version.
double bytesPerPoint(const QString& path, qint64* points, int* version) {
    HistoryConnection connection;
    if (!connection.open(path, false, HistoryBusyTimeoutMs).ok())
        return 0;
    const Result<qint64> count = connection.number(QStringLiteral("SELECT count(*) FROM points"));
    const Result<qint64> schema = connection.number(QStringLiteral("PRAGMA user_version"));
    *points = count.ok() ? count.value() : 0;
    *version = schema.ok() ? int(schema.value()) : 0;
    return double(QFile(path).size()) / double(*points);
}

void BM_HistoryChartQuery(benchmark::State& state) {
    const QString path = tenMillionPointFile();
    qint64 points = 0;
    int version = 0;
    const double perPoint = bytesPerPoint(path, &points, &version);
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
    state.counters["version"] = version;
}

// What SQLite and the disk make reading 10,000 points cost on this machine:
// the chart's query through a new connection, on a file of their own with
// one table of them, ordered as the chart reads them.
void BM_HistoryChartPeerRead(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("points-alone.sqlite"));
    {
        HistoryConnection connection;
        HistoryStatement insert;
        if (!connection.open(path, true, HistoryBusyTimeoutMs).ok() ||
            !connection
                 .exec(QStringLiteral("CREATE TABLE points (match INTEGER NOT NULL, "
                                      "utc INTEGER NOT NULL, k1 REAL, kx REAL, k2 REAL, "
                                      "score TEXT, status TEXT, PRIMARY KEY (match, utc)) "
                                      "WITHOUT ROWID; BEGIN"))
                 .ok() ||
            !connection
                 .prepare(
                     QStringLiteral("INSERT INTO points VALUES (1, ?, ?, ?, ?, '-:-', 'SOON')"),
                     insert)
                 .ok()) {
            state.SkipWithError("the file of points cannot be made");
            return;
        }
        std::mt19937 random(7);
        const qint64 start = QDateTime::currentSecsSinceEpoch() - ChartPoints * LoadSeconds;
        for (int point = 0; point < ChartPoints; ++point) {
            insert.bind(1, start + point * LoadSeconds);
            for (int column = 2; column <= 4; ++column)
                insert.bind(column, oddsText(random).toDouble());
            if (!insert.run().ok()) {
                state.SkipWithError("a point was not written");
                return;
            }
            insert.reset();
        }
        if (!connection.exec(QStringLiteral("COMMIT")).ok()) {
            state.SkipWithError("the points were not committed");
            return;
        }
    }
    size_t read = 0;
    for (auto _ : state) {
        HistoryConnection connection;
        HistoryStatement query;
        if (!connection.open(path, false, HistoryBusyTimeoutMs).ok() ||
            !connection
                 .prepare(QStringLiteral("SELECT utc, k1, kx, k2, score, status FROM points "
                                         "WHERE match = ? AND utc > ? ORDER BY utc"),
                          query)
                 .ok()) {
            state.SkipWithError("the file of points cannot be read");
            return;
        }
        query.bind(1, qint64(1));
        query.bind(2, std::numeric_limits<qint64>::min());
        std::vector<HistoryPoint> points;
        for (Result<bool> row = query.step(); row.ok() && row.value(); row = query.step())
            points.push_back({QDateTime::fromSecsSinceEpoch(query.integer(0), Qt::UTC),
                              query.number(1), query.number(2), query.number(3), query.text(4),
                              query.text(5)});
        read = points.size();
        benchmark::DoNotOptimize(points.data());
    }
    if (read != size_t(ChartPoints))
        state.SkipWithError("not every point was read");
    state.counters["points_read"] = double(read);
}

// The check of every page the recorder runs at its start, before it writes,
// on the file of 10 million points (in the page cache, as after a recent run).
void BM_HistoryQuickCheck(benchmark::State& state) {
    const QString path = tenMillionPointFile();
    for (auto _ : state) {
        HistoryConnection connection;
        if (!connection.open(path, false, HistoryBusyTimeoutMs).ok()) {
            state.SkipWithError("the file cannot be opened");
            return;
        }
        HistoryStatement check;
        if (!connection.prepare(QStringLiteral("PRAGMA quick_check(1)"), check).ok() ||
            !check.step().ok() || check.text(0) != QLatin1String("ok")) {
            state.SkipWithError("the file is not whole");
            return;
        }
    }
    state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
}

} // namespace

BENCHMARK(BM_HistoryFirstLoad)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryRecordLoad)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(MoveRunLoads);
BENCHMARK(BM_HistoryRecordLoad_After100Loads)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(MoveRunLoads);
BENCHMARK(BM_HistoryRecordLoad_NothingMoved)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryKnownMatches)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryChartQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryChartPeerRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryQuickCheck)->Unit(benchmark::kMillisecond)->Iterations(3);
