/*
 * Renders an SVG resource into a rectangle with a renderer made for this call.
 */
#include "board/svgpicture.h"

#include <QSvgRenderer>

namespace vantrel {

void RenderSvg(const QString& resource, QPainter& painter, const QRectF& bounds) {
    QSvgRenderer(resource).render(&painter, bounds);
}

} // namespace vantrel
