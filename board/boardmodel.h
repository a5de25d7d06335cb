#pragma once

#include "board/colors.h"
#include "feed/matchrecord.h"
#include "report/reportlines.h"

#include <QAbstractTableModel>
#include <QChar>
#include <QString>
#include <array>
#include <vector>

namespace vantrel {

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

// One cell: its value (text, or the number of a number/picture cell), its
// background colour and its hint.
struct BoardCell {
    QString text;
    double number = 0;
    Color color = clWindow;
    QString hint;
};
using BoardRow = std::array<BoardCell, BoardColumnCount>;

// The board `NG`'s rows: plain rows of cells, reordered in place by sorting so
// that row indices always follow the order on screen.
class BoardModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit BoardModel(QObject* parent = nullptr);

    // The decimal separator number cells use (the user's locale by default).
    void setDecimalSeparator(QChar separator);

    // Appends one row for the record. A percentage that does not convert adds
    // nothing and returns false with "'%s' is not a valid floating point value"
    // in *error.
    bool AddMatchRow(const MatchRecordView& record, QString* error = nullptr);
    bool AddMatchRow(const MatchRecord& record, QString* error = nullptr);

    void clear();
    int rows() const;
    QString cellText(int column, int row) const;
    Color cellColor(int column, int row) const;
    QString cellHint(int column, int row) const;

    // The rows as the report reads them, in board order.
    std::vector<ReportRow> reportRows() const;

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    std::vector<BoardRow> rows_;
    QChar decimalSeparator_;
};

} // namespace vantrel
