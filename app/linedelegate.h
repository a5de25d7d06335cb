#pragma once

#include <QColor>
#include <QPolygonF>
#include <QRectF>
#include <QStyledItemDelegate>
#include <array>
#include <vector>

namespace vantrel {

struct RecentMatch;

// The colours of the outcomes 1, X and 2: apart from each other and dark
// enough on white.
inline constexpr std::array<QRgb, 3> LineOutcomeColors = {0xFF1565C0, 0xFFE65100, 0xFF2E7D32};

// Where each outcome's odds of the match's line go in `cell`: the outcomes in
// three bands, top to bottom, each scaled to its own range (but for a range
// under 2 % of its first value, which keeps a jitter of a cent flat), time
// from left to right; a gap in the prices breaks a line. Nothing for a line of
// fewer than two moments.
std::array<std::vector<QPolygonF>, 3> LineOutcomePaths(const RecentMatch& match,
                                                       const QRectF& cell);

// Draws the big board's line cells: each outcome's odds over the last hours as
// a small line, from the RecentMatch the cell gives (BigBoardModel's
// Qt::UserRole). Window's thread.
class LineDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace vantrel
