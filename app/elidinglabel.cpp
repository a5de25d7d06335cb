/*
 * Draws the label's text cut short at the right to fit its contents box, keeping text() whole; its
 * minimum width is one ellipsis plus margins.
 */
#include "app/elidinglabel.h"

#include <QPainter>
#include <QStyle>

namespace vantrel {

bool ElidingLabel::isElided() const {
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QSize ElidingLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + margins.left() +
                margins.right(),
            QLabel::minimumSizeHint().height()};
}

void ElidingLabel::paintEvent(QPaintEvent* event) {
    // Only the frame is painted here, not QLabel's own text, so the elided string is the one text
    // drawn.
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect box = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, box.width());
    style()->drawItemText(&painter, box, int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

} // namespace vantrel
