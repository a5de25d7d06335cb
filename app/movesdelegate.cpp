#include "app/movesdelegate.h"

#include "board/boardmodel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace vantrel {

namespace {

// Bright on the odds cells' navy and on every background the rules give.
const QColor FellColor(0x00, 0xE0, 0x00);
const QColor RoseColor(0xFF, 0x30, 0x30);
// A frame and a dot the status colours (black, red, blue, green) never are.
const QColor ChangedColor(0xFF, 0x8C, 0x00);
// The frame's dark outer ring: where the orange is close to the cell's own
// colour (a red LIVE, a green SOON), the dark stands out, and the orange
// where the cell is dark; one of them always does.
const QColor FrameEdgeColor(0x10, 0x10, 0x10);
// The mark of a watched match: a gold bar edged dark, at the left of the home
// team's cell.
const QColor WatchedColor(0xFF, 0xC4, 0x00);

// The largest triangle of a moved price, and the thickest bar under its figures.
constexpr qreal ArrowHeight = 7;
constexpr qreal ArrowWidth = 11;
constexpr int BarThickness = 3;

bool isTeamName(int column) {
    return column == ColHome || column == ColAway;
}

int oddsSlot(int column) {
    return column == ColOdd1 ? 0 : column == ColOddX ? 1 : column == ColOdd2 ? 2 : -1;
}

QColor faded(QColor color, double strength) {
    color.setAlphaF(float(strength));
    return color;
}

QString localTime(qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

MovesDelegate::MovesDelegate(QObject* parent)
    : GridLineDelegate(parent), clock_([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

void MovesDelegate::setMoves(std::shared_ptr<const MarketMoves> moves) {
    moves_ = std::move(moves);
}

void MovesDelegate::setKeyOf(std::function<QByteArray(int)> keyOf) {
    keyOf_ = std::move(keyOf);
}

void MovesDelegate::setClock(std::function<qint64()> clock) {
    clock_ = std::move(clock);
}

void MovesDelegate::setWatchedOf(std::function<bool(int)> watchedOf) {
    watchedOf_ = std::move(watchedOf);
}

QRect MovesDelegate::inkRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    if (cell.text.isEmpty())
        return {};
    const QWidget* widget = cell.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // The text as the style lays it out: in the text box less a margin either
    // side, aligned as the model says.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget)
                           .adjusted(margin, 0, -margin, 0);
    const QFontMetrics& metrics = cell.fontMetrics;
    const QRect laid =
        metrics.boundingRect(room, int(cell.displayAlignment) | Qt::TextSingleLine, cell.text);
    const QRect ink = metrics.tightBoundingRect(cell.text);
    // A pixel round it for the antialiased edges and the style's rounding.
    return QRect(laid.left() + ink.left(), laid.top() + metrics.ascent() + ink.top(), ink.width(),
                 ink.height())
        .adjusted(-1, -1, 1, 1);
}

void MovesDelegate::paintMovedPrice(QPainter* painter, const QRect& cell, const QRect& ink,
                                    bool fell, double strength) const {
    const QColor color = faded(fell ? FellColor : RoseColor, strength);
    // A bar under the figures, across the cell: seen at a glance.
    const int belowInk = ink.isNull() ? BarThickness : cell.bottom() - ink.bottom();
    if (const int thickness = qMin(BarThickness, belowInk); thickness > 0)
        painter->fillRect(
            QRect(cell.left(), cell.bottom() - thickness + 1, cell.width(), thickness), color);
    // A triangle pointing the way the odds went: beside the figures where
    // the cell has room, else above them in the top right corner, as large
    // as the room allows.
    const qreal right = cell.right() + 1.0;
    const qreal besideInk = ink.isNull() ? 0 : right - ink.right() - 1;
    const qreal aboveInk = ink.isNull() ? ArrowHeight : ink.top() - cell.top() - 1;
    QRectF arrow;
    if (besideInk >= ArrowHeight) {
        const qreal width = qMin(ArrowWidth, besideInk);
        const qreal height = qMin(ArrowHeight, width * 0.65);
        arrow = QRectF(right - width, cell.center().y() + 0.5 - height / 2, width, height);
    } else if (aboveInk >= 3) {
        const qreal height = qMin(ArrowHeight, aboveInk);
        const qreal width = qMin(ArrowWidth, height * 1.6);
        arrow = QRectF(right - width, cell.top(), width, height);
    } else {
        return;
    }
    QPainterPath path;
    path.moveTo(arrow.left(), fell ? arrow.top() : arrow.bottom());
    path.lineTo(arrow.right(), fell ? arrow.top() : arrow.bottom());
    path.lineTo(arrow.center().x(), fell ? arrow.bottom() : arrow.top());
    path.closeSubpath();
    painter->fillPath(path, color);
}

void MovesDelegate::paintChangedFrame(QPainter* painter, const QRect& cell, double strength) const {
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(faded(FrameEdgeColor, strength), 1));
    painter->drawRect(cell.adjusted(0, 0, -1, -1));
    painter->setPen(QPen(faded(ChangedColor, strength), 1));
    painter->drawRect(cell.adjusted(1, 1, -2, -2));
}

void MovesDelegate::paintWatched(QPainter* painter, const QRect& cell, const QRect& ink) const {
    // Left of the name, which starts a few pixels in.
    const int room = ink.isNull() ? 3 : ink.left() - cell.left();
    const int width = qBound(2, room, 3);
    painter->fillRect(QRect(cell.left(), cell.top(), width, cell.height()), WatchedColor);
    painter->fillRect(QRect(cell.left(), cell.top(), 1, cell.height()), FrameEdgeColor);
}

bool MovesDelegate::hasVisibleMarks() const {
    // The newest mark fades last.
    return moves_ && moves_->newestMarkAt != 0 && MarkStrength(moves_->newestMarkAt, clock_()) > 0;
}

const MatchMoves* MovesDelegate::movesAt(const QModelIndex& index) const {
    if (!moves_ || moves_->isEmpty() || !keyOf_ || !index.isValid())
        return nullptr;
    const int column = index.column();
    if (column != ColFlag && oddsSlot(column) < 0 && column != ColScore && column != ColStatus)
        return nullptr;
    return moves_->find(keyOf_(index.row()));
}

const CellMove* MovesDelegate::cellMove(const MatchMoves& moves, int column) const {
    const int slot = oddsSlot(column);
    const CellMove* move = slot >= 0             ? &moves.odds[std::size_t(slot)]
                           : column == ColScore  ? &moves.score
                           : column == ColStatus ? &moves.status
                                                 : nullptr;
    return move && move->moved() ? move : nullptr;
}

void MovesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    GridLineDelegate::paint(painter, option, index);
    // Inside the grid lines, which take the cell's right and bottom pixel.
    const QRect cell = option.rect.adjusted(0, 0, -1, -1);
    if (index.isValid() && index.column() == ColHome && watchedOf_ && watchedOf_(index.row())) {
        painter->save();
        paintWatched(painter, cell, inkRect(option, index));
        painter->restore();
    }
    const MatchMoves* moves = movesAt(index);
    if (!moves)
        return;
    const qint64 now = clock_();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.column() == ColFlag) {
        const double strength = moves->newAt != 0 ? MarkStrength(moves->newAt, now) : 0.0;
        if (strength > 0) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(faded(ChangedColor, strength));
            painter->drawEllipse(QRectF(cell.left() + 2, cell.top() + 2, 5, 5));
        }
    } else if (const CellMove* move = cellMove(*moves, index.column())) {
        const double strength = MarkStrength(move->at, now);
        if (strength > 0 && oddsSlot(index.column()) >= 0)
            paintMovedPrice(painter, cell, inkRect(option, index),
                            move->kind == CellMove::Kind::Fell, strength);
        else if (strength > 0)
            paintChangedFrame(painter, cell, strength);
    }
    painter->restore();
}

QString MovesDelegate::moveToolTip(const QModelIndex& index) const {
    const MatchMoves* moves = movesAt(index);
    if (!moves)
        return {};
    const qint64 now = clock_();
    if (index.column() == ColFlag) {
        if (moves->newAt == 0 || MarkStrength(moves->newAt, now) <= 0)
            return {};
        // The league stays first: it is what the flag cell tells.
        const QString league = index.data(Qt::ToolTipRole).toString();
        const QString added = tr("New match at %1").arg(localTime(moves->newAt));
        return league.isEmpty() ? added : league + QLatin1Char('\n') + added;
    }
    const CellMove* move = cellMove(*moves, index.column());
    if (!move || MarkStrength(move->at, now) <= 0)
        return {};
    return MoveTooltip(index.data(Qt::DisplayRole).toString(), *move);
}

void MovesDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    GridLineDelegate::initStyleOption(option, index);
    // The view clips every other cell at its edges: a number cut to "1…"
    // would tell less than its clipped figures.
    if (isTeamName(index.column()))
        option->textElideMode = Qt::ElideRight;
}

QString MovesDelegate::elidedToolTip(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    if (!isTeamName(index.column()))
        return {};
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = cell.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect textBox = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
    // The style keeps a margin either side of the text inside that box.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int room = textBox.width() - 2 * margin;
    return cell.fontMetrics.horizontalAdvance(cell.text) > room ? cell.text : QString();
}

bool MovesDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                              const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event && event->type() == QEvent::ToolTip) {
        QString text = moveToolTip(index);
        if (text.isEmpty())
            text = elidedToolTip(option, index);
        if (!text.isEmpty()) {
            QToolTip::showText(event->globalPos(), text, view, view->visualRect(index));
            return true;
        }
    }
    return GridLineDelegate::helpEvent(event, view, option, index);
}

} // namespace vantrel
