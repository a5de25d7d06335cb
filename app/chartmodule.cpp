#include "app/chartwindow.h"
#include "app/messages.h"
#include "app/modules.h"

namespace vantrel {

// The program's own: its chart windows live in a module of their own, loaded
// the first time one opens, so that the program starts without Qt Charts and
// the OpenGL libraries beneath it.
ChartWindow* MakeChartWindow(MatchChartData data) {
    using Make = ChartWindow* (*)(MatchChartData*);
    static QString error;
    static const auto make = reinterpret_cast<Make>(
        ModuleEntry("vantrel-charts.so", "vantrel_make_chart_window", error));
    if (make == nullptr) {
        // A chart that does not open must not look like a click that missed.
        MessageBoxSink().showError(
            ErrorBoxText(QStringLiteral("The odds history cannot be shown: %1").arg(error)));
        return nullptr;
    }
    return make(&data);
}

} // namespace vantrel
