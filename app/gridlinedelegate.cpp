#include "app/gridlinedelegate.h"

#include "board/boardmodel.h"

#include <QColor>
#include <QPainter>

namespace vantrel {

void GridLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(QColor(ResolveColor(cl3DDkShadow)));
    const QRect r = option.rect;
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

} // namespace vantrel
