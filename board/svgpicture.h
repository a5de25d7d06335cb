#pragma once

class QPainter;
class QRectF;
class QString;

namespace vantrel {

// Draws the SVG `resource` stretched into `bounds` with what `painter` has set
// (hints, clip). Any thread may call it.
void RenderSvg(const QString& resource, QPainter& painter, const QRectF& bounds);

} // namespace vantrel
