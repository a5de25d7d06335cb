#include "app/chartwindow.h"

#include <QCoreApplication>
#include <QLibrary>

namespace vantrel {

// The program's own: its chart windows live in a module of their own, loaded
// the first time one opens, so that the program starts without Qt Charts and
// the OpenGL libraries beneath it. The module lies where the build and the
// package put it, relative to the program.
ChartWindow* MakeChartWindow(MatchChartData data) {
    using Make = ChartWindow* (*)(MatchChartData*);
    static const Make make = []() -> Make {
        QLibrary module(QCoreApplication::applicationDirPath() +
                        QStringLiteral("/" VANTREL_CHART_MODULE));
        // A symbol the program lacks fails the load, not a call later on.
        module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        const auto entry = reinterpret_cast<Make>(module.resolve("vantrel_make_chart_window"));
        if (entry == nullptr)
            qWarning("%s", qPrintable(module.errorString()));
        return entry;
    }();
    return make != nullptr ? make(&data) : nullptr;
}

} // namespace vantrel
