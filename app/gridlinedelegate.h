#pragma once

#include <QStyledItemDelegate>

namespace vantrel {

// Draws each cell's right and bottom border in the 3-D dark shadow colour.
// The view's own grid is off because it also covers the empty space below the
// last row; lines drawn per cell appear across existing rows only. A cell that
// shows a picture and no text (a flag) has its picture centred.
class GridLineDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace vantrel
