// "Save Report" over a board of a hundred thousand rows: the rows read off the
// board, the report's bytes written from them, and the file written in place;
// beside it, the same bytes saved by QSaveFile alone, which is what the disk
// and the file system make any safe save of them cost on this machine.
#include "bench/benchfeeds.h"
#include "board/boardmodel.h"
#include "report/boardreport.h"
#include "report/reportfile.h"
#include "report/reportlines.h"
#include "tests/support/boardfill.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>
#include <chrono>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int BoardRows = 100000;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point& start) {
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double, std::milli>(now - start).count();
    start = now;
    return elapsed;
}

// The whole of it is timed; the counters split each iteration's wall time
// into its three steps.
void BM_Report(benchmark::State& state) {
    BoardModel board;
    board.setDecimalSeparator(QLatin1Char('.'));
    if (!AddMatchRows(board, admittedRecords(BoardRows).records).empty()) {
        state.SkipWithError("records were left off");
        return;
    }
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QString::fromLatin1(ReportFileName));
    double rowsMs = 0, bytesMs = 0, writeMs = 0;
    qsizetype size = 0;
    for (auto _ : state) {
        Clock::time_point at = Clock::now();
        const std::vector<ReportRow> rows = ReportRows(board);
        rowsMs += millisecondsSince(at);
        const QByteArray bytes = ReportBytes(rows, ResolveColor);
        bytesMs += millisecondsSince(at);
        const Result<void> written = WriteReportFile(path, bytes);
        writeMs += millisecondsSince(at);
        if (!written.ok()) {
            state.SkipWithError(written.error().toStdString().c_str());
            return;
        }
        size = bytes.size();
    }
    const auto perIteration = benchmark::Counter::kAvgIterations;
    state.counters["rows_ms"] = benchmark::Counter(rowsMs, perIteration);
    state.counters["bytes_ms"] = benchmark::Counter(bytesMs, perIteration);
    state.counters["write_ms"] = benchmark::Counter(writeMs, perIteration);
    state.counters["records"] = BoardRows;
    state.counters["report_bytes"] = double(size);
}

// The report's bytes, made outside the timing, written to a temporary file,
// synced and renamed into place by Qt alone.
void BM_ReportPeerSave(benchmark::State& state) {
    BoardModel board;
    board.setDecimalSeparator(QLatin1Char('.'));
    if (!AddMatchRows(board, admittedRecords(BoardRows).records).empty()) {
        state.SkipWithError("records were left off");
        return;
    }
    const QByteArray bytes = ReportBytes(ReportRows(board), ResolveColor);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QString::fromLatin1(ReportFileName));
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.commit()) {
            state.SkipWithError(file.errorString().toStdString().c_str());
            return;
        }
    }
    state.counters["report_bytes"] = double(bytes.size());
}

} // namespace

BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportPeerSave)->Unit(benchmark::kMillisecond);
