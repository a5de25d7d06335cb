#include "board/colors.h"

namespace vantrel {

std::optional<Color> PercentColor(int value) {
    // A fall shows green, a rise red, deeper for a larger change; 10 and 20
    // belong to the stronger band on both sides.
    if (value <= -20)
        return htmlColor(0x00FF00);
    if (value <= -10)
        return htmlColor(0x80FF00);
    if (value < 0)
        return htmlColor(0xB7FFB7);
    if (value == 0)
        return std::nullopt;
    if (value < 10)
        return htmlColor(0xFFAEAE);
    if (value < 20)
        return htmlColor(0xFF5353);
    return htmlColor(0xFF0000);
}

std::optional<Color> StatusColor(QStringView status) {
    if (status == u"FINISH")
        return htmlColor(0x000000);
    if (status == u"LIVE")
        return htmlColor(0xFF0000);
    if (status == u"CANCEL")
        return htmlColor(0x0000FF);
    if (status == u"SOON")
        return htmlColor(0x008000);
    return std::nullopt;
}

} // namespace vantrel
