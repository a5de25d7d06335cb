#pragma once

#include "base/openindex.h"
#include "board/colors.h"
#include "feed/matchrecord.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QChar>
#include <QFont>
#include <QRgb>
#include <QString>
#include <QStringView>
#include <array>
#include <memory>
#include <span>
#include <vector>

namespace vantrel {

struct RowFacts;

// Board columns by index.
enum BoardColumn : int {
    ColId = 0,
    ColFlag,
    ColTime,
    ColHome,
    ColAway,
    ColOld1,
    ColOdd1,
    ColPercent1,
    ColOldX,
    ColOddX,
    ColPercentX,
    ColOld2,
    ColOdd2,
    ColPercent2,
    ColScore,
    ColStatus,
    BoardColumnCount
};

// Column widths in pixels; the id column is hidden.
inline constexpr std::array<int, BoardColumnCount> BoardColumnWidths = {
    0, 30, 42, 140, 127, 35, 35, 40, 35, 40, 40, 35, 38, 40, 40, 60};

// The header's background.
inline constexpr QRgb BoardHeaderColor = 0xFF66A1DC;

// One board row. Every cell has a text (a number cell's text form; the flag
// cell's is empty), a background colour and a hint (only the flag cell's, the
// league, is ever set). The texts and the league lie back to back in one
// buffer so that a row costs one allocation: a board may hold a feed of
// a hundred thousand matches.
struct BoardRow {
    static constexpr int LeagueSegment = BoardColumnCount;
    // The match's key (MatchKey of its record), one character per byte: what
    // a row is found by from one load to the next. Kept in the row's buffer,
    // so that it costs no allocation of its own.
    static constexpr int KeySegment = BoardColumnCount + 1;

    QString texts;
    // Segment k (a column, the league or the key) ends at ends[k] and starts where
    // segment k - 1 ends. 32 bits are plenty for one row's text and save 72
    // bytes a row: a board may hold a million rows.
    std::array<qint32, BoardColumnCount + 2> ends{};
    int flag = 0;
    // The values of the number cells 7, 10 and 13.
    std::array<double, 3> percents{};
    std::array<Color, BoardColumnCount> colors{};
    // A seeded hash of the fields of the record the row was built from (0:
    // unknown): a later load that brings the same record again keeps the row
    // as it is instead of building it anew.
    std::size_t source = 0;

    QStringView segment(int k) const {
        const qsizetype start = k == 0 ? 0 : ends[std::size_t(k - 1)];
        return QStringView(texts).mid(start, ends[std::size_t(k)] - start);
    }
    bool hasKey(QByteArrayView key) const;
};

// A record that BoardRowBuilder::add left off: its position in the input and
// the percentage field that did not convert (a view into the record's text,
// so a feed of a million bad records costs no million error texts).
struct RowFailure {
    qsizetype record = 0;
    QByteArrayView field;

    // "'%s' is not a valid floating point value" for that field.
    QString error() const;
};

using BoardRows = std::vector<BoardRow>;

// Builds board rows from records without a model, so that a feed load can
// build them on a worker thread; a BoardModel then takes them in one step.
// Not shared between threads: one builder per load.
class BoardRowBuilder {
  public:
    explicit BoardRowBuilder(QChar decimalSeparator);

    // Room for `rows` rows at once, where a caller knows about how many will
    // come: growing a vector of wide rows step by step moves them all each
    // time. Room never used takes no memory.
    void reserve(qsizetype rows);
    // Rows that have left a board, taken before the first row is built: the rows built
    // next are written over them, reusing their memory. Fresh memory costs a
    // page fault per page, which for a board of a hundred thousand rows is
    // dearer than building them. A record whose fields are those a recycled
    // row was built from takes that row as it is: between two refreshes most
    // of a market stands still.
    void recycle(BoardRows rows);
    // Builds a row for every record that converts, in order; the others are
    // left off and returned (positions in `records`).
    std::vector<RowFailure> AddMatchRows(std::span<const MatchRecordView> records);
    // One row; a percentage that does not convert builds nothing and returns
    // false with that field in *badField.
    bool AddMatchRow(const MatchRecordView& record, BoardRow& row, QByteArrayView* badField);
    // Whether `record` would build a row, without building it: false with the
    // percentage that does not convert in *badField.
    bool converts(const MatchRecordView& record, QByteArrayView* badField) const;
    qsizetype size() const { return qsizetype(built_); }
    // The rows built so far; the builder starts over empty.
    BoardRows take();

    // The hash of the fields a row is built from (never 0), as BoardRow::source
    // holds it; it differs between builders of other decimal separators.
    std::size_t sourceOf(const MatchRecordView& record) const;

  private:
    QString numberText(double value);
    // Moves the recycled row built from `record` (of hash `source`) to slot
    // built_, if there is one; returns whether it did.
    bool takeRecycled(const MatchRecordView& record, std::size_t source);
    // Fills recycledBySource_ with the slots from built_ on.
    void indexRecycled();

    // Rows 0 to built_ - 1 are built; those after them are recycled slots.
    BoardRows rows_;
    std::size_t built_ = 0;
    // The recycled slots by their rows' source, made when first needed. An
    // entry whose slot has been built over, or whose row has moved on, no
    // longer matches its row's source and is passed over.
    OpenIndex recycledBySource_;
    std::size_t sourceSeed_;
    QChar decimalSeparator_;
    // Text forms of the whole percentages, by value + WholeTextLimit, made on
    // first use: most changes are whole per cents.
    static constexpr int WholeTextLimit = 1000;
    std::vector<QString> wholeTexts_;
};

// Sorts rows stably by a column the way the board's header does, in either
// direction; returns, for each row's old position, its new one.
std::vector<int> SortBoardRows(BoardRows& rows, int column, Qt::SortOrder order);

// The colour as drawn: system colours resolved through the application's
// palette (window background = the palette's base, so the grid is white on
// a light theme).
QRgb ResolveColor(Color color);

// The board `NG`'s rows: plain rows of cells, reordered in place by sorting so
// that row indices always follow the order on screen.
class BoardModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit BoardModel(QObject* parent = nullptr);

    // The decimal separator number cells use (the user's locale by default).
    void setDecimalSeparator(QChar separator);
    QChar decimalSeparator() const { return decimalSeparator_; }

    // Appends `rows` (built by a BoardRowBuilder of this board's decimal
    // separator) after the rows it holds, in one insertion.
    void appendRows(BoardRows rows);
    // The same for one row: no list of one row made and freed for it.
    void appendRow(BoardRow row);

    void clear();
    // Puts `rows` on the board in place of the rows it holds, in one step,
    // and returns the old rows, so that the caller can free them elsewhere:
    // freeing a large board takes time. `facts`, where given, were made of
    // `rows` in their order (RowFacts::Of) on the thread that built them.
    BoardRows replaceRows(BoardRows rows, std::shared_ptr<const RowFacts> facts = {});
    // The facts that came with the rows on the board, null where none did
    // (rows filled or appended); a sort keeps them and maps the rows anew.
    const std::shared_ptr<const RowFacts>& rowFacts() const { return facts_; }
    // The facts' slot of each row; empty while each row is in its own slot.
    const std::vector<int>& rowFactSlots() const { return factSlots_; }
    int rows() const;
    // The match key of a row (MatchKey of its record); empty for no row.
    QByteArray matchKey(int row) const;
    // The row of the match with this key, -1 when none.
    int rowOfKey(QByteArrayView key) const;
    QString cellText(int column, int row) const;
    Color cellColor(int column, int row) const;
    QString cellHint(int column, int row) const;

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Stable: rows with equal keys keep their order, in either direction.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // A row as it is held, null for no row: for a reader that goes over every
    // row (a filter over a hundred thousand) without a text copy per cell.
    const BoardRow* rowAt(int row) const;
    std::span<const BoardRow> heldRows() const { return rows_; }

  private:
    void forgetFacts();
    void takeFacts(std::shared_ptr<const RowFacts> facts);

    BoardRows rows_;
    std::shared_ptr<const RowFacts> facts_;
    std::vector<int> factSlots_;
    QChar decimalSeparator_;
    QFont normalFont_;
    QFont boldFont_;
    QFont statusFont_;
};

} // namespace vantrel
