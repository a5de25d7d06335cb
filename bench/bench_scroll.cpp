// Scrolling a board of a hundred thousand matches a page at a time in the real
// window, shown offscreen, after a feed load from a local server: for each
// page, from the scroll bar's page step to the view painted, on the wall clock
// and in the CPU time of the window's thread. The main board in its window,
// and the big board at 1920 × 1080, as it shows maximised on a full-HD screen:
// after the first load, its own columns mostly empty, and with every match's
// moves of a long run, each line of odds at its most points.
#include "app/bigboardwindow.h"
#include "bench/benchfeeds.h"
#include "bench/feedserver.h"
#include "bench/loadfeedbench.h"
#include "bench/loopgaps.h"
#include "board/boardmodel.h"
#include "live/recentmarket.h"
#include "watch/bigboardmodel.h"

#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cmath>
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

// Every row's match with the moves a run of hours gives it: a date, a last
// move, falls in both windows and a line of the three odds at its most points,
// each outcome drifting its own way.
std::shared_ptr<const RecentMarket> longRunMoves(const BoardModel& board, qint64 now) {
    auto market = std::make_shared<RecentMarket>();
    market->reserve(std::size_t(board.rows()));
    const qint64 step = RecentLineSpanMs / RecentLinePoints;
    std::vector<RecentPoint> points(RecentLinePoints);
    for (int row = 0; row < board.rows(); ++row) {
        RecentMatch match;
        match.key = board.matchKey(row);
        if (market->find(match.key))
            continue;
        match.date = QStringLiteral("14.12");
        match.lastMoveAt = now - (row % 240) * 60'000;
        match.fall = {-0.1 * (row % 50), -0.2 * (row % 70)};
        for (int i = 0; i < RecentLinePoints; ++i) {
            const float wave = float(std::sin(0.7 * i + row));
            points[std::size_t(i)] = {
                now - (RecentLinePoints - 1 - i) * step,
                {2.0f + 0.05f * wave, 3.4f - 0.01f * float(i), 3.1f + 0.02f * float(i % 5)}};
        }
        match.line = RecentLine(std::span<const RecentPoint>(points));
        market->add(std::move(match));
    }
    return market;
}

enum class Board { Main, Big, BigWithMoves };

void ScrollBoard(benchmark::State& state, Board which) {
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
    BigBoardWindow* big = nullptr;
    if (which != Board::Main) {
        form.findChild<QAction*>(QStringLiteral("bigboard"))->trigger();
        big = form.findChild<BigBoardWindow*>(QStringLiteral("bigBoard"));
        big->resize(1920, 1080);
        view = big->view();
    }
    // The rows first shown are painted, and the fonts' glyphs cached, as on
    // a board the user has looked at before scrolling it.
    settle(300);
    if (which == Board::BigWithMoves) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        big->model()->setRecent(
            longRunMoves(*form.findChild<BoardModel*>(QStringLiteral("board")), now));
        settle(300);
    }
    const auto hasLongRunLine = [big] {
        const RecentMatch* match = big ? big->model()->recentMatch(0) : nullptr;
        return match && match->line.size() == std::size_t(RecentLinePoints);
    };
    if (which == Board::BigWithMoves && !hasLongRunLine()) {
        state.SkipWithError("the board's own moves came in place of the long run's");
        return;
    }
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
    if (which == Board::BigWithMoves && !hasLongRunLine()) {
        state.SkipWithError("the board's own moves came in place of the long run's");
        return;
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
    ScrollBoard(state, Board::Main);
}

void BM_ScrollBigBoard(benchmark::State& state) {
    ScrollBoard(state, Board::Big);
}

void BM_ScrollBigBoardWithMoves(benchmark::State& state) {
    ScrollBoard(state, Board::BigWithMoves);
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
BENCHMARK(BM_ScrollBigBoardWithMoves)->Apply(PageSteps);
