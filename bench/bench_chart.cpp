// The odds history window's share of opening a chart: a window made from
// 10,000 recorded points (the history's read is bench_history's
// BM_HistoryChartQuery), laid out and painted once.
#include "app/chartwindow.h"

#include <QDateTime>
#include <QImage>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include <random>

using namespace vantrel;

namespace {

constexpr int ChartPoints = 10'000;

MatchChartData tenThousandPoints() {
    MatchChartData data;
    data.key = "418207";
    data.home = QStringLiteral("Arsenal");
    data.away = QStringLiteral("Chelsea");
    data.league = QStringLiteral("England. Premier League");
    data.opening = {2.10, 3.40, 3.60};
    std::mt19937 random(5);
    std::uniform_int_distribution<int> step(-2, 2);
    std::array<int, 3> hundredths = {210, 340, 360};
    QDateTime at = QDateTime::currentDateTimeUtc().addDays(-14);
    for (int i = 0; i < ChartPoints; ++i) {
        ChartPoint point;
        point.at = at.addSecs(qint64(i) * 120);
        for (std::size_t k = 0; k < 3; ++k) {
            hundredths[k] = std::max(101, hundredths[k] + step(random));
            point.odds[k] = hundredths[k] / 100.0;
        }
        point.score = QStringLiteral("%1:%2").arg(i / 4000).arg(i / 7000);
        point.status = i < 5000 ? QStringLiteral("SOON") : QStringLiteral("LIVE");
        data.points.push_back(point);
    }
    return data;
}

void BM_ChartWindowOpen(benchmark::State& state) {
    const MatchChartData data = tenThousandPoints();
    for (auto _ : state) {
        ChartWindow window(data);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        // A grab lays the window out and paints it, chart and all.
        const QImage image = window.grab().toImage();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["points"] = ChartPoints;
}

} // namespace

BENCHMARK(BM_ChartWindowOpen)->Unit(benchmark::kMillisecond);
