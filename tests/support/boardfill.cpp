/*
 * Builds board rows from match records with a BoardRowBuilder and appends them to a BoardModel,
 * either one at a time or as prepared batches inserted with a single appendRows. The builder takes
 * the board's decimal separator once, at construction. A modelReset connection throws away rows
 * prepared before a reset. The free functions wrap a temporary filler for a single call.
 */
#include "tests/support/boardfill.h"

#include "base/codepage.h"
#include "board/numbers.h"

namespace vantrel {

BoardFiller::BoardFiller(BoardModel& board)
    : board_(board), prepared_(board.decimalSeparator()),
      reset_(QObject::connect(&board, &QAbstractItemModel::modelReset,
                              [this] { prepared_.take(); })) {}

BoardFiller::~BoardFiller() {
    QObject::disconnect(reset_);
}

bool BoardFiller::AddMatchRow(const MatchRecordView& record, QString* error) {
    BoardRow row;
    QByteArrayView badField;
    // On failure the row is not appended. badField holds the offending bytes, which are decoded as
    // Windows-1251 for the message.
    if (!prepared_.AddMatchRow(record, row, &badField)) {
        if (error)
            *error = NumberCellError(fromCp1251(badField));
        return false;
    }
    board_.appendRow(std::move(row));
    return true;
}

bool BoardFiller::AddMatchRow(const MatchRecord& record, QString* error) {
    return AddMatchRow(toView(record), error);
}

std::vector<RowFailure> BoardFiller::AddMatchRows(std::span<const MatchRecordView> records) {
    // Reserves for every record, including those that will fail.
    prepared_.reserve(qsizetype(records.size()));
    std::vector<RowFailure> failures = prepareMatchRows(records);
    // The rows that did convert are inserted even when some records failed.
    insertPreparedRows();
    return failures;
}

std::vector<RowFailure> BoardFiller::prepareMatchRows(std::span<const MatchRecordView> records) {
    return prepared_.AddMatchRows(records);
}

void BoardFiller::reservePreparedRows(qsizetype rows) {
    prepared_.reserve(rows);
}

void BoardFiller::insertPreparedRows() {
    board_.appendRows(prepared_.take());
}

// Each call builds a new filler, so it uses the board's separator as of that call.
bool AddMatchRow(BoardModel& board, const MatchRecordView& record, QString* error) {
    return BoardFiller(board).AddMatchRow(record, error);
}

bool AddMatchRow(BoardModel& board, const MatchRecord& record, QString* error) {
    return BoardFiller(board).AddMatchRow(record, error);
}

std::vector<RowFailure> AddMatchRows(BoardModel& board, std::span<const MatchRecordView> records) {
    return BoardFiller(board).AddMatchRows(records);
}

} // namespace vantrel
