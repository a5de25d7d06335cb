// Scrolling a board of a hundred thousand matches a page at a time in the real
// window, shown offscreen, after a feed load from a local server: for each
// page, from the scroll bar's page step to the view painted, on the wall clock
// and in the CPU time of the window's thread. The main board in its window,
// and the big board at 1920 × 1080, as it shows maximised on a full-HD screen.
#include "app/bigboardwindow.h"
#include "bench/benchfeeds.h"
#include "bench/feedserver.h"
#include "bench/loadfeedbench.h"
#include "bench/loopgaps.h"
#include "board/boardmodel.h"

#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <vector>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int FeedRecords = 100000;
// Page steps per window, each timed: a benchmark iteration each.
constexpr int Pages = 100;

// Runs the event loop for `ms`: the window paints what changed.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double milliseconds(std::chrono::nanoseconds duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The median of `values`, which it reorders.
double median(std::vector<double>& values) {
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

void ScrollBoard(benchmark::State& state, bool bigBoard) {
    FeedServer server(benchFeed(FeedRecords));
    if (server.port() == 0) {
        state.SkipWithError("no local server");
        return;
    }
    SignedInWindow window(server.port());
    TForm1& form = *window.form;
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&form, &TForm1::feedLoadFinished, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(std::chrono::seconds(120), &loop, &QEventLoop::quit);
    form.LoadFeed();
    loop.exec();
    const int rows = form.findChild<BoardModel*>(QStringLiteral("board"))->rows();
    if (!finished || rows == 0) {
        state.SkipWithError(
            ("the load ended with " + form.findChild<QLabel*>(QStringLiteral("status"))->text())
                .toStdString()
                .c_str());
        return;
    }
    QTableView* view = form.findChild<QTableView*>(QStringLiteral("NG"));
    if (bigBoard) {
        form.findChild<QAction*>(QStringLiteral("bigboard"))->trigger();
        auto* big = form.findChild<BigBoardWindow*>(QStringLiteral("bigBoard"));
        big->resize(1920, 1080);
        view = big->view();
    }
    // The rows first shown are painted, and the fonts' glyphs cached, as on
    // a board the user has looked at before scrolling it.
    settle(300);
    QScrollBar* bar = view->verticalScrollBar();

    std::vector<double> walls, cpus;
    for (auto _ : state) {
        if (bar->value() == bar->maximum()) {
            state.SkipWithError("the board ended before the last page");
            return;
        }
        const LoopGaps::Clock::time_point start = LoopGaps::Clock::now();
        const std::chrono::nanoseconds startCpu = ThreadCpu();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // Paints now what the step made dirty, then runs whatever else the
        // step left for the event loop, as the next turn of the loop would.
        view->viewport()->repaint();
        QApplication::processEvents();
        const double wall = milliseconds(LoopGaps::Clock::now() - start);
        cpus.push_back(milliseconds(ThreadCpu() - startCpu));
        walls.push_back(wall);
        state.SetIterationTime(wall / 1e3);
    }
    state.counters["longest_ms"] = *std::max_element(walls.begin(), walls.end());
    state.counters["longest_cpu_ms"] = *std::max_element(cpus.begin(), cpus.end());
    state.counters["median_ms"] = median(walls);
    state.counters["median_cpu_ms"] = median(cpus);
    state.counters["rows"] = rows;
    state.counters["page_step"] = bar->pageStep();
    state.counters["width"] = view->viewport()->width();
    state.counters["height"] = view->viewport()->height();
}

void BM_ScrollBoard(benchmark::State& state) {
    ScrollBoard(state, false);
}

void BM_ScrollBigBoard(benchmark::State& state) {
    ScrollBoard(state, true);
}

const auto PageSteps = [](benchmark::internal::Benchmark* benchmark) {
    benchmark->UseManualTime()->Iterations(Pages)->Unit(benchmark::kMillisecond);
    // The longest page of all repetitions counts, not a typical one.
    benchmark->ComputeStatistics("max", [](const std::vector<double>& values) {
        return *std::max_element(values.begin(), values.end());
    });
};

} // namespace

// Manual time: the wall clock of a page, from the step to the paint.
BENCHMARK(BM_ScrollBoard)->Apply(PageSteps);
BENCHMARK(BM_ScrollBigBoard)->Apply(PageSteps);
