#include "app/modules.h"
#include "board/svgpicture.h"

namespace vantrel {

// The program's own: SVG pictures are drawn in a module of their own, loaded
// the first time one is drawn (after the first frame, whose pictures the build
// rendered), so that the program starts without Qt Svg.
void RenderSvg(const QString& resource, QPainter& painter, const QRectF& bounds) {
    using Render = void (*)(const QString*, QPainter*, const QRectF*);
    static const auto render = [] {
        QString error;
        const auto entry =
            reinterpret_cast<Render>(ModuleEntry("vantrel-svg.so", "vantrel_render_svg", error));
        // The pictures stay blank; a broken install is told once.
        if (entry == nullptr)
            qWarning("%s", qPrintable(error));
        return entry;
    }();
    if (render != nullptr)
        render(&resource, &painter, &bounds);
}

} // namespace vantrel
