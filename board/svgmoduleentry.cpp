// The SVG module's one entry, which the program looks up by name.
#include "board/svgpicture.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT void vantrel_render_svg(const QString* resource, QPainter* painter,
                                                 const QRectF* bounds) {
    vantrel::RenderSvg(*resource, *painter, *bounds);
}
