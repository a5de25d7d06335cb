#include "app/gridlinedelegate.h"

#include "board/boardmodel.h"

#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QPixmap>

namespace vantrel {

void GridLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.typeId() == QMetaType::QPixmap &&
        !cell.features.testFlag(QStyleOptionViewItem::HasDisplay)) {
        // A picture cell: the style keeps a picture at the left for a text to
        // follow it; alone in its cell it belongs in the middle.
        const QPixmap picture = qvariant_cast<QPixmap>(decoration);
        cell.features &= ~QStyleOptionViewItem::HasDecoration;
        cell.icon = QIcon();
        QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        const QSize size = picture.deviceIndependentSize().toSize();
        painter->drawPixmap(QStyle::alignedRect(cell.direction, Qt::AlignCenter, size, cell.rect),
                            picture);
    } else {
        QStyledItemDelegate::paint(painter, option, index);
    }
    painter->save();
    painter->setPen(QColor(ResolveColor(cl3DDkShadow)));
    const QRect r = option.rect;
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

} // namespace vantrel
