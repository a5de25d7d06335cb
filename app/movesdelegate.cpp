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
    const MatchMoves* moves = movesAt(index);
    if (!moves)
        return;
    const qint64 now = clock_();
    // Inside the grid lines, which take the cell's right and bottom pixel.
    const QRect cell = option.rect.adjusted(0, 0, -1, -1);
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
        if (strength > 0 && oddsSlot(index.column()) >= 0) {
            // A small triangle in the top right corner, pointing the way the
            // odds went: above the figures, which fill a narrow cell's width.
            const bool fell = move->kind == CellMove::Kind::Fell;
            const qreal right = cell.right() + 0.5;
            const qreal top = cell.top() + 1.0;
            const qreal bottom = top + 4.5;
            QPainterPath arrow;
            arrow.moveTo(right - 7, fell ? top : bottom);
            arrow.lineTo(right, fell ? top : bottom);
            arrow.lineTo(right - 3.5, fell ? bottom : top);
            arrow.closeSubpath();
            painter->fillPath(arrow, faded(fell ? FellColor : RoseColor, strength));
        } else if (strength > 0) {
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setPen(QPen(faded(ChangedColor, strength), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(cell.adjusted(0, 0, -1, -1));
        }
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
