#include "app/chartwindow.h"
#include "app/modules.h"

namespace vantrel {

// The program's own: its chart windows live in a module of their own, loaded
// the first time one opens, so that the program starts without Qt Charts and
// the OpenGL libraries beneath it.
ChartWindow* MakeChartWindow(MatchChartData data) {
    using Make = ChartWindow* (*)(MatchChartData*);
    static const auto make =
        reinterpret_cast<Make>(ModuleEntry("vantrel-charts.so", "vantrel_make_chart_window"));
    return make != nullptr ? make(&data) : nullptr;
}

} // namespace vantrel
