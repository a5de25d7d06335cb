/*
 * Emits clicked only for a left-button release inside the label's rect, so a press dragged off the
 * label before release gives no click.
 */
#include "app/linklabel.h"

#include <QMouseEvent>

namespace vantrel {

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace vantrel
