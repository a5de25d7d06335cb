#include "app/gridlinedelegate.h"

#include "board/boardmodel.h"

#include <QApplication>
#include <QColor>
#include <QFontMetrics>
#include <QHashFunctions>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>
#include <QTextOption>

namespace vantrel {

namespace {

constexpr std::size_t MaxTextPalettes = 16;

// Lays `layout` out as the style does a view item's text: as one line of the
// box's width at the top left.
void layOutOneLine(QTextLayout& layout, int width) {
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

} // namespace

GridLineDelegate::GridLineDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

GridLineDelegate::~GridLineDelegate() = default;

std::size_t GridLineDelegate::LayoutKeyHash::operator()(const LayoutKey& key) const {
    return qHashMulti(0, key.text, key.font, key.width, key.height, key.alignment, key.elideMode,
                      key.direction);
}

bool GridLineDelegate::isPlainCell(const QStyleOptionViewItem& cell) {
    using Feature = QStyleOptionViewItem::ViewItemFeature;
    if (cell.features & (Feature::HasDecoration | Feature::HasCheckIndicator | Feature::WrapText))
        return false;
    // The style draws the current cell's focus frame over its text.
    if (cell.state & (QStyle::State_Editing | QStyle::State_HasFocus))
        return false;
    for (const QChar c : cell.text)
        if (c == QChar::LineSeparator || c == QLatin1Char('\n'))
            return false;
    return true;
}

const GridLineDelegate::KeptLayout& GridLineDelegate::layoutOf(const QStyleOptionViewItem& cell,
                                                               const QRect& textBox) const {
    LayoutKey key{cell.text,
                  cell.font,
                  textBox.width(),
                  textBox.height(),
                  int(cell.displayAlignment),
                  int(cell.textElideMode),
                  int(cell.direction)};
    if (const auto found = layouts_.find(key); found != layouts_.end()) {
        keptOrder_.splice(keptOrder_.end(), keptOrder_, found->second);
        return found->second->kept;
    }
    if (layouts_.size() >= MaxKeptLayouts) {
        layouts_.erase(keptOrder_.front().key);
        keptOrder_.pop_front();
    }

    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(cell.direction);
    textOption.setAlignment(QStyle::visualAlignment(cell.direction, cell.displayAlignment));
    auto layout = std::make_unique<QTextLayout>(cell.text, cell.font);
    layout->setTextOption(textOption);
    // Its glyphs kept too: without, each draw shapes the text anew.
    layout->setCacheEnabled(true);
    layOutOneLine(*layout, textBox.width());
    // The line's place in the box is that of the whole text, before any
    // eliding, as the style places it.
    const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, cell.displayAlignment,
                                             layout->boundingRect().size().toSize(), textBox);
    if (layout->lineCount() > 0 && layout->lineAt(0).naturalTextWidth() > textBox.width()) {
        const QString elided =
            QFontMetrics(cell.font).elidedText(cell.text, cell.textElideMode, textBox.width());
        layout = std::make_unique<QTextLayout>(elided, cell.font);
        layout->setTextOption(textOption);
        layout->setCacheEnabled(true);
        layOutOneLine(*layout, textBox.width());
    }
    keptOrder_.push_back({key, KeptLayout{std::move(layout), placed.top() - textBox.top()}});
    layouts_.emplace(std::move(key), std::prev(keptOrder_.end()));
    return keptOrder_.back().kept;
}

void GridLineDelegate::paintPlainCell(QPainter* painter, const QStyleOptionViewItem& cell) const {
    const QWidget* widget = cell.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    if (cell.state.testFlag(QStyle::State_Selected) ||
        cell.features.testFlag(QStyleOptionViewItem::Alternate)) {
        // The selection as the style draws it, without the text.
        QStyleOptionViewItem background = cell;
        background.text.clear();
        background.features &= ~QStyleOptionViewItem::HasDisplay;
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    } else if (cell.backgroundBrush.style() != Qt::NoBrush) {
        // What the style draws under the text of a cell neither selected nor
        // current: the cell's own background, its pattern starting at the
        // cell.
        const QPointF origin = painter->brushOrigin();
        painter->setBrushOrigin(cell.rect.topLeft());
        painter->fillRect(cell.rect, cell.backgroundBrush);
        painter->setBrushOrigin(origin);
    }

    // The style draws no text where there is none: the cell is its background.
    if (cell.text.isEmpty())
        return;
    // The text where and as the style puts it: in the cell less a margin
    // either side, in the text colour of the cell's state, clipped to it.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textBox = cell.rect.adjusted(margin, 0, -margin, 0);
    const KeptLayout& kept = layoutOf(cell, textBox);
    QPalette::ColorGroup group =
        cell.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !cell.state.testFlag(QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    painter->setClipRect(cell.rect, Qt::IntersectClip);
    painter->setPen(cell.palette.color(group, cell.state.testFlag(QStyle::State_Selected)
                                                  ? QPalette::HighlightedText
                                                  : QPalette::Text));
    kept.layout->draw(painter, QPointF(textBox.left(), textBox.top() + kept.top));
    painter->restore();
}

QPalette GridLineDelegate::paletteForText(const QPalette& palette, const QModelIndex& index) const {
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (!foreground.canConvert<QBrush>())
        return palette;
    const QBrush text = qvariant_cast<QBrush>(foreground);
    const qint64 base = palette.cacheKey();
    for (const TextPalette& kept : textPalettes_)
        if (kept.base == base && kept.text == text)
            return kept.palette;
    // A board has a few foregrounds; a new palette of the view brings new ones.
    if (textPalettes_.size() >= MaxTextPalettes)
        textPalettes_.clear();
    QPalette made = palette;
    made.setBrush(QPalette::Text, text);
    textPalettes_.push_back({base, text, made});
    return made;
}

void GridLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    // Already in the text colour the cell's foreground sets: the style option
    // finds nothing to change in it.
    cell.palette = paletteForText(option.palette, index);
    initStyleOption(&cell, index);
    using Feature = QStyleOptionViewItem::ViewItemFeature;
    const QVariant decoration = cell.features.testFlag(Feature::HasDecoration) &&
                                        !cell.features.testFlag(Feature::HasDisplay)
                                    ? index.data(Qt::DecorationRole)
                                    : QVariant();
    if (decoration.typeId() == QMetaType::QPixmap) {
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
    } else if (keepsLayouts_ && isPlainCell(cell)) {
        paintPlainCell(painter, cell);
    } else {
        QStyledItemDelegate::paint(painter, option, index);
    }
    const QColor gridColor(ResolveColor(cl3DDkShadow));
    const QRect r = option.rect;
    if (painter->deviceTransform().type() <= QTransform::TxTranslate) {
        // A pixel to a device pixel: the lines are the cell's last column and
        // row of pixels, filled at a fraction of the cost of stroking them.
        painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), gridColor);
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), gridColor);
    } else {
        painter->save();
        painter->setPen(gridColor);
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
}

} // namespace vantrel
