#pragma once

#include "board/boardmodel.h"
#include "watch/boardfilter.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel {

class RecentMarket;
struct RecentMatch;
class WatchList;

// The big board's columns: the board's, then its own.
enum BigBoardColumn : int {
    BigColDate = BoardColumnCount,
    BigColLastMove,
    BigColFall15,
    BigColFall60,
    BigColMargin,
    BigColLine,
    BigBoardColumnCount
};

// The role under which every own column gives the value it sorts by (a
// double; none where the cell is empty). Qt::UserRole gives the same, but for
// the line column, where it is the row's RecentMatch (see RecentMatchOf).
inline constexpr int BigBoardSortRole = Qt::UserRole + 1;

// "3 min", "2 h 5 min", "1 d 4 h"; "<1 min" under a minute.
QString LastMoveText(qint64 ageMs);
// A fall in per cent with one decimal and its sign: "-4.3%", "0.0%".
QString FallText(double percent);
// The bookmaker's margin of a 1-X-2, 1/o1 + 1/oX + 1/o2 - 1, in per cent;
// none where a price is missing.
std::optional<double> MarginPercent(double one, double draw, double two);
// The largest fall of the three outcomes from the line's first point to its
// last, in per cent (a rise is above 0); none with fewer than two points.
std::optional<double> LineMovePercent(const RecentMatch& match);

// The big board's rows: the board's rows that pass the filter, in the board's
// order or sorted by an own column, with the board's sixteen columns (every
// role as the board gives it) and its own. It follows the board: a new load, a
// sort, rows added. Window's thread only.
class BigBoardModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit BigBoardModel(BoardModel* board, QObject* parent = nullptr);
    ~BigBoardModel() override;

    // The moves of the latest load; the model keeps it while it shows it.
    void setRecent(std::shared_ptr<const RecentMarket> recent);
    void setWatchList(const WatchList* watched); // not owned; may be null
    // After the list changed: the watched marks and "watched only" again.
    void watchListChanged();
    // Applies the filter, also when it is the same: the kick-off and "moved
    // within" windows are counted from the clock's time at each call.
    void setFilter(const BoardFilter& filter);
    const BoardFilter& filter() const { return filter_; }
    // The time "Last move", "moved within" and the kick-off windows count
    // from; the system clock by default.
    void setClock(std::function<qint64()> msSinceEpoch);

    int shownRows() const { return int(shown_.size()); }
    int allRows() const { return board_->rows(); }
    // "412 of 4,712".
    QString countText() const;
    int sourceRow(int row) const;        // the board's row of a shown row, -1 for none
    int rowOfSource(int boardRow) const; // -1 when hidden
    // Made from every row the first time it is asked for after the board changed.
    QStringList leagues() const;
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    // The recent moves of a shown row's match; null where none are known.
    const RecentMatch* recentMatch(int row) const;
    // The RecentMatch a line cell's Qt::UserRole gives; null for none.
    static const RecentMatch* RecentMatchOf(const QModelIndex& lineCell);

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A board column sorts the board itself (the main board shows the same
    // order); an own column orders the shown rows alone, stably, empty cells
    // last in either direction. -1 goes back to the board's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Whether a filter or an own column's sort reads the rows' facts: the
    // loads should then bring them along with the rows (FeedLoader's
    // setMakesRowFacts), or each new board makes them here.
    bool needsFacts() const;

  signals:
    void countChanged(const QString& text);
    void needsFactsChanged(bool needs);

  private:
    void rebuildFacts();
    // The facts of every row, made where they are out of date.
    void ensureFacts() const;
    const RecentMatch* recentOfBoardRow(int boardRow) const;
    // shown_ and shownOf_ from the facts, the filter and the sort.
    void refilter();
    std::optional<double> sortValue(int column, int boardRow, qint64 now) const;
    QVariant ownData(int column, int boardRow, int role) const;
    // A change that moves or hides rows, persistent indexes kept on their
    // board rows.
    void beginLayoutChange();
    void endLayoutChange();
    void relayout();
    void beginBoardReset();
    void endBoardReset();
    void tellCount();
    qint64 now() const;

    BoardModel* board_;
    std::shared_ptr<const RecentMarket> recent_;
    const WatchList* watched_ = nullptr;
    BoardFilter filter_;
    std::function<qint64()> clock_;
    // Made only while a filter or an own column's sort needs them (or the
    // leagues are asked for): with neither, a new board costs nothing here.
    mutable BoardFacts facts_;
    mutable bool factsStale_ = true;
    std::vector<int> shown_;   // board row of each shown row
    std::vector<int> shownOf_; // shown row of each board row, -1 when hidden
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QModelIndexList layoutBefore_;
    QList<QPersistentModelIndex> layoutSources_;
    QString countText_;
    bool neededFacts_ = false;
};

} // namespace vantrel
