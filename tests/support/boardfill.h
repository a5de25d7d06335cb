#pragma once

#include "board/boardmodel.h"

#include <QMetaObject>
#include <QString>
#include <span>
#include <vector>

namespace vantrel {

// Fills a board with rows built from records one at a time or in batches, as
// the tests and benchmarks need it. The program itself builds a load's rows
// with a BoardRowBuilder off the window's thread and hands them to the board
// in one step.
class BoardFiller {
  public:
    // Rows are built with the board's decimal separator as it is now.
    explicit BoardFiller(BoardModel& board);
    ~BoardFiller();
    BoardFiller(const BoardFiller&) = delete;
    BoardFiller& operator=(const BoardFiller&) = delete;

    // Appends one row for the record. A percentage that does not convert adds
    // nothing and returns false with "'%s' is not a valid floating point value"
    // in *error.
    bool AddMatchRow(const MatchRecordView& record, QString* error = nullptr);
    bool AddMatchRow(const MatchRecord& record, QString* error = nullptr);

    // Appends a row for every record that converts, in order, in one insertion;
    // the others are left off and returned in input order.
    std::vector<RowFailure> AddMatchRows(std::span<const MatchRecordView> records);

    // AddMatchRows in steps, for records that come in batches: builds the
    // rows of the records that convert, off the board, and returns the others
    // (positions in `records`)...
    std::vector<RowFailure> prepareMatchRows(std::span<const MatchRecordView> records);
    // Room for `rows` prepared rows at once.
    void reservePreparedRows(qsizetype rows);
    // ...then appends every row prepared so far in one insertion. A reset of
    // the board (clear) drops the rows prepared before it.
    void insertPreparedRows();

  private:
    BoardModel& board_;
    BoardRowBuilder prepared_;
    QMetaObject::Connection reset_;
};

// The same, for one call.
bool AddMatchRow(BoardModel& board, const MatchRecordView& record, QString* error = nullptr);
bool AddMatchRow(BoardModel& board, const MatchRecord& record, QString* error = nullptr);
std::vector<RowFailure> AddMatchRows(BoardModel& board, std::span<const MatchRecordView> records);

} // namespace vantrel
