// The chart module's one entry, which the program looks up by name.
#include "app/chartwindow.h"

extern "C" Q_DECL_EXPORT vantrel::ChartWindow*
vantrel_make_chart_window(vantrel::MatchChartData* data) {
    return new vantrel::ChartWindow(std::move(*data));
}
