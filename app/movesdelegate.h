#pragma once

#include "app/gridlinedelegate.h"
#include "live/marketmemory.h"

#include <QByteArray>
#include <functional>
#include <memory>

namespace vantrel {

// The board's cells with the marks of what moved drawn over them: a green "▼"
// or red "▲" at the right edge of a current-odds cell that fell or rose, with
// a bar of the same colour under its figures, neither covering them; a frame,
// dark outside and orange inside, round a changed score or status, seen on any
// cell colour; a dot in the flag cell of a new match; a gold bar at the left
// of a watched match's home team.
// Marks fade over MoveFadeMs and are gone after it. The cells' texts and
// colours are the model's, untouched: the marks exist only on screen.
// A team name too long for its cell ends in "…", and its tooltip is the whole
// name.
class MovesDelegate : public GridLineDelegate {
    Q_OBJECT
  public:
    explicit MovesDelegate(QObject* parent = nullptr);

    // The marks to draw; null for none.
    void setMoves(std::shared_ptr<const MarketMoves> moves);
    const std::shared_ptr<const MarketMoves>& moves() const { return moves_; }
    // The match key (MatchKey) of a row of the view's model.
    void setKeyOf(std::function<QByteArray(int row)> keyOf);
    // The time the marks fade by, in ms since the epoch; the wall clock unless
    // a test sets another.
    void setClock(std::function<qint64()> clock);
    // Whether a row of the view's model is a watched match; none when unset.
    void setWatchedOf(std::function<bool(int row)> watchedOf);

    // Whether any mark still shows now: while one does, the view needs
    // repainting now and then for it to fade.
    bool hasVisibleMarks() const;
    // The tooltip of a marked cell ("1.95, was 2.10 at 15:31:40"); empty for
    // a cell without a mark that shows.
    QString moveToolTip(const QModelIndex& index) const;
    // The whole text of a team name cut short in its cell as `option` lays
    // it out; empty for one that fits and for every other column.
    QString elidedToolTip(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

  private:
    // Where the cell's text puts ink as the style lays it out, a pixel round
    // it; null for a cell without text.
    QRect inkRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintMovedPrice(QPainter* painter, const QRect& cell, const QRect& ink, bool fell,
                         double strength) const;
    void paintChangedFrame(QPainter* painter, const QRect& cell, double strength) const;
    void paintWatched(QPainter* painter, const QRect& cell, const QRect& ink) const;
    const MatchMoves* movesAt(const QModelIndex& index) const;
    // The mark of the cell's column, if the column shows one.
    const CellMove* cellMove(const MatchMoves& moves, int column) const;

    std::shared_ptr<const MarketMoves> moves_;
    std::function<QByteArray(int)> keyOf_;
    std::function<qint64()> clock_;
    std::function<bool(int)> watchedOf_;
};

} // namespace vantrel
