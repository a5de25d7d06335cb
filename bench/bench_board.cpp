// The board with a hundred thousand admitted records: filling it (row by row,
// and in one batch as the feed load does) beside a QStandardItemModel holding
// the same cells, the memory the filled board holds, and sorting it.
#include "base/codepage.h"
#include "bench/benchfeeds.h"
#include "board/boardmodel.h"
#include "board/numbers.h"
#include "feed/dropfilter.h"
#include "feed/feedreader.h"
#include "tests/support/boardfill.h"

#include <QBrush>
#include <QColor>
#include <QStandardItemModel>
#include <array>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>
#include <unordered_map>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int BoardRows = 100000;
constexpr QChar Point = QLatin1Char('.');

// Both models read numbers with a point, whatever the locale.
void prepare(BoardModel& board) {
    board.setDecimalSeparator(Point);
}

bool fillBoard(BoardModel& board, const AdmittedRecords& admitted) {
    board.clear();
    return AddMatchRows(board, admitted.records).empty();
}

// --- The same cells in a QStandardItemModel ------------------------------------

// The odds columns' own colours, as the board gives them.
constexpr Color Silver = htmlColor(0xC0C0C0);
constexpr Color Navy = htmlColor(0x000080);

// The QStandardItemModel side gets every advantage a careful hand would give
// it: brushes made once per colour, and no background on the cells that keep
// the window colour (the view draws those alike).
class StandardBoard {
  public:
    StandardBoard() : model_(0, BoardColumnCount) {}

    QStandardItemModel& model() { return model_; }

    void clear() { model_.setRowCount(0); }

    // A row of the record's cells, as AddMatchRow builds them; false (and no
    // row) when a percentage does not convert.
    bool appendRow(const MatchRecordView& record) {
        const std::array<QByteArrayView, 3> percentFields = {record.pr1, record.prx, record.pr2};
        std::array<double, 3> percents{};
        for (std::size_t i = 0; i < percentFields.size(); ++i) {
            const std::optional<double> value =
                ParseNumberCell(fromCp1251(percentFields[i]), Point);
            if (!value)
                return false;
            percents[i] = *value;
        }
        QList<QStandardItem*> row;
        row.reserve(BoardColumnCount);
        row << text(record.id);
        auto* flag = new QStandardItem;
        flag->setToolTip(fromCp1251(record.liga));
        row << flag << text(record.time) << text(record.home) << text(record.away);
        row << text(record.k1o, Silver) << text(record.k1n, Navy) << percent(percents[0]);
        row << text(record.kxo, Silver) << text(record.kxn, Navy) << percent(percents[1]);
        row << text(record.k2o, Silver) << text(record.k2n, Navy) << percent(percents[2]);
        row << text(record.score);
        QStandardItem* status = text(record.status);
        if (const std::optional<Color> color = StatusColor(status->text()))
            status->setBackground(brush(*color));
        row << status;
        model_.appendRow(row);
        return true;
    }

  private:
    QStandardItem* text(QByteArrayView field, Color color = clWindow) {
        auto* item = new QStandardItem(fromCp1251(field));
        if (color != clWindow)
            item->setBackground(brush(color));
        return item;
    }

    QStandardItem* percent(double value) {
        auto* item = new QStandardItem;
        item->setData(value, Qt::DisplayRole);
        if (const std::optional<Color> color = PercentColor(NumberCellInteger(value)))
            item->setBackground(brush(*color));
        return item;
    }

    const QBrush& brush(Color color) {
        const auto known = brushes_.find(color);
        if (known != brushes_.end())
            return known->second;
        return brushes_.emplace(color, QBrush(QColor(ResolveColor(color)))).first->second;
    }

    QStandardItemModel model_;
    std::unordered_map<Color, QBrush> brushes_;
};

bool fillStandard(StandardBoard& standard, const AdmittedRecords& admitted) {
    standard.clear();
    for (const MatchRecordView& record : admitted.records)
        if (!standard.appendRow(record))
            return false;
    return true;
}

// Cells that differ between the two models: texts (the numbers by their text
// form), the flag's hint and every background.
qint64 differences(const BoardModel& board, const QStandardItemModel& standard) {
    if (board.rows() != standard.rowCount())
        return qint64(board.rows()) * BoardColumnCount;
    qint64 count = 0;
    for (int row = 0; row < board.rows(); ++row) {
        for (int column = 0; column < BoardColumnCount; ++column) {
            const QStandardItem* item = standard.item(row, column);
            QString text = item->text();
            if (column == ColPercent1 || column == ColPercentX || column == ColPercent2)
                text = NumberCellText(item->data(Qt::DisplayRole).toDouble(), Point);
            const bool sameText =
                column == ColFlag
                    ? text.isEmpty() && item->toolTip() == board.cellHint(ColFlag, row)
                    : text == board.cellText(column, row);
            const Color color = board.cellColor(column, row);
            const QVariant background = item->data(Qt::BackgroundRole);
            const bool sameColor =
                color == clWindow ? !background.isValid()
                                  : background.value<QBrush>().color().rgb() == ResolveColor(color);
            count += !sameText || !sameColor;
        }
    }
    return count;
}

void countRows(benchmark::State& state, const AdmittedRecords& admitted) {
    state.counters["records"] = double(admitted.records.size());
    state.counters["feed_bytes"] = double(admitted.feedBytes);
}

// --- Fill ---------------------------------------------------------------------

void BM_BoardFillRows(benchmark::State& state) {
    const AdmittedRecords& admitted = admittedRecords(BoardRows);
    BoardModel board;
    prepare(board);
    BoardFiller filler(board);
    qint64 leftOff = 0;
    for (auto _ : state) {
        board.clear();
        for (const MatchRecordView& record : admitted.records)
            leftOff += !filler.AddMatchRow(record);
    }
    if (leftOff != 0 || board.rows() != BoardRows)
        state.SkipWithError("records were left off");
    countRows(state, admitted);
}

void BM_BoardFillBatch(benchmark::State& state) {
    const AdmittedRecords& admitted = admittedRecords(BoardRows);
    BoardModel board;
    prepare(board);
    bool whole = true;
    for (auto _ : state)
        whole = fillBoard(board, admitted) && whole;
    if (!whole || board.rows() != BoardRows)
        state.SkipWithError("records were left off");
    countRows(state, admitted);
}

// The rows of a refresh, read from its feed and built over the rows that left
// the board at the refresh before, as the loader does with a refresh interval
// set: each refresh moves the odds of another tenth of the matches, so two
// loads apart 20 % of the records differ (range 0). Range 1 builds over the
// rows of a feed in which every match moved since: the same memory, no row
// to keep.
void BM_BoardRefreshRows(benchmark::State& state) {
    const QByteArray& feed = benchFeed(BoardRows);
    const QByteArray before = state.range(0) == 0 ? movedFeed(feed, 0) : [&] {
        QByteArray all = feed;
        for (int tenth = 0; tenth < 10; ++tenth)
            all = movedFeed(all, tenth);
        return all;
    }();
    const QByteArray now = movedFeed(movedFeed(feed, 0), 1);
    const auto build = [](const QByteArray& text, vantrel::BoardRows recycled) {
        BoardRowBuilder builder(Point);
        builder.recycle(std::move(recycled));
        builder.reserve(MaxWholeRecords(text));
        ReadFeed(text, 4096, [&](std::span<MatchRecordView> batch) {
            const auto admitted =
                std::remove_if(batch.begin(), batch.end(),
                               [](const MatchRecordView& r) { return !IsAdmitted(r, 1); });
            builder.AddMatchRows(std::span(batch.begin(), admitted));
        });
        return builder.take();
    };
    vantrel::BoardRows spare = build(before, {});
    vantrel::BoardRows rows;
    for (auto _ : state) {
        rows = build(now, std::move(spare));
        state.PauseTiming();
        spare = build(before, std::move(rows));
        state.ResumeTiming();
    }
    state.counters["rows"] = double(spare.size());
    state.counters["feed_bytes"] = double(now.size());
}

void BM_StandardItemFill(benchmark::State& state) {
    const AdmittedRecords& admitted = admittedRecords(BoardRows);
    StandardBoard standard;
    bool whole = true;
    for (auto _ : state)
        whole = fillStandard(standard, admitted) && whole;
    if (!whole) {
        state.SkipWithError("records were left off");
        return;
    }
    // Once per program: the two models hold the same cells.
    static const qint64 differing = [&] {
        BoardModel board;
        prepare(board);
        fillBoard(board, admitted);
        return differences(board, standard.model());
    }();
    if (differing != 0)
        state.SkipWithError((std::to_string(differing) + " cells differ from the board's").c_str());
    countRows(state, admitted);
}

// --- Memory -------------------------------------------------------------------

qint64 residentBytes() {
    long size = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return qint64(resident) * sysconf(_SC_PAGESIZE);
}

qint64 heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// Resident memory before and after a fill, starting from a trimmed heap each
// time: "resident" is what the process holds after the fill, freed temporaries
// that the allocator kept included; "resident_trimmed" the same once the
// allocator has handed its free pages back; "heap" the bytes allocated and
// not freed. Argument: 0 AddMatchRow row by row, 1 AddMatchRows, 2 the
// QStandardItemModel.
void BM_BoardMemory(benchmark::State& state) {
    const AdmittedRecords& admitted = admittedRecords(BoardRows);
    const int how = int(state.range(0));
    state.SetLabel(how == 0 ? "AddMatchRow" : how == 1 ? "AddMatchRows" : "QStandardItemModel");
    qint64 resident = 0, trimmed = 0, heap = 0;
    bool whole = true;
    for (auto _ : state) {
        BoardModel board;
        prepare(board);
        StandardBoard standard;
        malloc_trim(0);
        const qint64 residentBefore = residentBytes();
        const qint64 heapBefore = heapInUse();
        if (how == 0) {
            BoardFiller filler(board);
            for (const MatchRecordView& record : admitted.records)
                whole = filler.AddMatchRow(record) && whole;
        } else if (how == 1) {
            whole = fillBoard(board, admitted) && whole;
        } else {
            whole = fillStandard(standard, admitted) && whole;
        }
        resident = residentBytes() - residentBefore;
        heap = heapInUse() - heapBefore;
        malloc_trim(0);
        trimmed = residentBytes() - residentBefore;
    }
    if (!whole)
        state.SkipWithError("records were left off");
    malloc_trim(0);
    state.counters["resident"] = double(resident);
    state.counters["resident_trimmed"] = double(trimmed);
    state.counters["heap"] = double(heap);
    countRows(state, admitted);
}

// --- Sort ---------------------------------------------------------------------

// One sort of the board in feed order per iteration: the refill that restores
// that order between sorts is not timed.
void BM_BoardSort(benchmark::State& state) {
    const AdmittedRecords& admitted = admittedRecords(BoardRows);
    const int column = int(state.range(0));
    state.SetLabel(column == ColHome ? "Home (text)" : "% of 1 (number)");
    BoardModel board;
    prepare(board);
    bool whole = fillBoard(board, admitted);
    for (auto _ : state) {
        board.sort(column, Qt::AscendingOrder);
        state.PauseTiming();
        whole = fillBoard(board, admitted) && whole;
        state.ResumeTiming();
    }
    if (!whole)
        state.SkipWithError("records were left off");
    countRows(state, admitted);
}

} // namespace

BENCHMARK(BM_BoardMemory)->DenseRange(0, 2)->Iterations(1);
BENCHMARK(BM_BoardFillRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardFillBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardItemFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardRefreshRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardSort)->Arg(ColHome)->Arg(ColPercent1)->Unit(benchmark::kMillisecond);
