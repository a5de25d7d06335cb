/*
 * Turns a match's recent odds into up to three polylines, one for each outcome in its own
 * horizontal band. The delegate strokes them over the cell as the base delegate draws it. The
 * geometry is a separate function that returns the paths without painting, and the delegate also
 * fixes the column's hinted width.
 */
#include "app/linedelegate.h"

#include "live/recentmarket.h"
#include "watch/bigboardmodel.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// The least range a band shows, as a share of the outcome's first price.
constexpr double LeastSpanShare = 0.02;
// Wider than half the pen and its antialiased edge.
constexpr qreal Margin = 2;
// The hinted width of a line cell; its height comes from the base delegate.
constexpr int Width = 96;

} // namespace

std::array<std::vector<QPolygonF>, 3> LineOutcomePaths(const RecentMatch& match,
                                                       const QRectF& cell) {
    std::array<std::vector<QPolygonF>, 3> paths;
    const RecentLine& line = match.line;
    // At least two moments and a positive duration are needed, since x divides by the duration.
    if (line.size() < 2 || line.back().at <= line.front().at)
        return paths;
    const QRectF area = cell.adjusted(Margin, Margin, -Margin, -Margin);
    if (area.width() <= 0 || area.height() <= 0)
        return paths;
    const double from = double(line.front().at);
    const double duration = double(line.back().at) - from;
    const qreal bandHeight = area.height() / 3;

    for (std::size_t outcome = 0; outcome < 3; ++outcome) {
        double low = INFINITY;
        double high = -INFINITY;
        double first = NAN;
        for (const RecentPoint& point : line) {
            const double odds = point.odds[outcome];
            // Also skips NaN, which fails every comparison.
            if (!(odds > 0))
                continue;
            if (std::isnan(first))
                first = odds;
            low = std::min(low, odds);
            high = std::max(high, odds);
        }
        if (std::isnan(first))
            continue;
        // For example, with a first price of 2.00 and prices from 1.99 to 2.01, the range 0.02 is
        // under the least span of 0.04. The bottom is 1.98, so 2.01 sits a quarter of the band
        // below its top.
        const double span = std::max(high - low, first * LeastSpanShare);
        // Centres the actual range within the span.
        const double bottom = (low + high) / 2 - span / 2;
        const qreal bandTop = area.top() + qreal(outcome) * bandHeight;

        QPolygonF piece;
        for (const RecentPoint& point : line) {
            const double odds = point.odds[outcome];
            // A missing or non-positive price ends the current piece; a piece of one point is
            // dropped.
            if (!(odds > 0)) {
                if (piece.size() > 1)
                    paths[outcome].push_back(piece);
                piece.clear();
                continue;
            }
            const qreal x =
                area.left() + area.width() * qreal((double(point.at) - from) / duration);
            // Inverted so that higher odds sit higher in the band.
            const qreal y = bandTop + bandHeight * (1 - qreal((odds - bottom) / span));
            piece << QPointF(x, y);
        }
        if (piece.size() > 1)
            paths[outcome].push_back(piece);
    }
    return paths;
}

void LineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    // A cell that gives no match keeps only the base drawing.
    const RecentMatch* match = BigBoardModel::RecentMatchOf(index);
    if (!match)
        return;
    const auto paths = LineOutcomePaths(*match, QRectF(option.rect));
    painter->save();
    // No clip: the margin keeps every stroke inside the cell, and a clip costs
    // a sixth of the line's drawing.
    painter->setRenderHint(QPainter::Antialiasing);
    for (std::size_t outcome = 0; outcome < paths.size(); ++outcome) {
        painter->setPen(QPen(QColor::fromRgba(LineOutcomeColors[outcome]), 1.5));
        for (const QPolygonF& piece : paths[outcome])
            painter->drawPolyline(piece);
    }
    painter->restore();
}

QSize LineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return QSize(Width, QStyledItemDelegate::sizeHint(option, index).height());
}

} // namespace vantrel
