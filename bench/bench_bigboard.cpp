// The big board's filters over a board of a hundred thousand rows: a change of
// the filter (by text, by league, by fall and all three) through BigBoardModel,
// beside a QSortFilterProxyModel over the same board that asks the same of
// each row through the board's data(), and beside the board fill, in one run.
// Also the table of row facts the filters read, made anew after each load,
// and what of it is left for the window's thread.
#include "bench/benchfeeds.h"
#include "board/boardmodel.h"
#include "board/rowfacts.h"
#include "live/recentmarket.h"
#include "tests/support/boardfill.h"
#include "watch/bigboardmodel.h"
#include "watch/boardfilter.h"

#include <QDateTime>
#include <QSet>
#include <QSortFilterProxyModel>
#include <algorithm>
#include <array>
#include <memory>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int BoardRows = 100000;
constexpr qint64 Minute = 60 * 1000;

enum FilterKind { ByText, ByLeague, ByFall, Combined };

// The board, filled once, with recent moves for every match: kick-offs over
// the next day, last moves over the last two hours.
struct Market {
    BoardModel board;
    std::shared_ptr<const RecentMarket> recent;
    qint64 now = QDateTime::currentMSecsSinceEpoch();

    Market() {
        board.setDecimalSeparator(QLatin1Char('.'));
        AddMatchRows(board, admittedRecords(BoardRows).records);
        auto market = std::make_shared<RecentMarket>();
        for (int row = 0; row < board.rows(); ++row) {
            RecentMatch match;
            match.key = board.matchKey(row);
            if (market->find(match.key))
                continue;
            match.kickOff = now + (row % 48) * 30 * Minute;
            match.lastMoveAt = row % 3 == 0 ? 0 : now - (row % 120) * Minute;
            market->add(std::move(match));
        }
        recent = std::move(market);
    }
};

Market& market() {
    static Market shared;
    return shared;
}

// Two filters of a kind that a person switches between (typing one more
// letter, ticking another league, another threshold).
std::array<BoardFilter, 2> filtersOf(FilterKind kind) {
    const BoardModel& board = market().board;
    const QString home = board.cellText(ColHome, BoardRows / 3);
    std::array<BoardFilter, 2> filters;
    switch (kind) {
    case ByText:
        filters[0].text = home.left(3).toLower();
        filters[1].text = home.left(4).toUpper();
        break;
    case ByLeague:
        filters[0].leagues = {board.cellHint(ColFlag, 0)};
        filters[1].leagues = {board.cellHint(ColFlag, 0), board.cellHint(ColFlag, BoardRows / 2)};
        break;
    case ByFall:
        filters[0].fallAtLeast = 10;
        filters[1].fallAtLeast = 20;
        break;
    case Combined:
        for (BoardFilter& filter : filters) {
            filter.text = QStringLiteral("a");
            filter.leagues = {board.cellHint(ColFlag, 0), board.cellHint(ColFlag, BoardRows / 2)};
        }
        filters[0].fallAtLeast = 5;
        filters[1].fallAtLeast = 10;
        break;
    }
    return filters;
}

// The same predicate as BoardFilter's text, leagues and fall, asked of each
// row through the board's data(), as a QSortFilterProxyModel is written.
class ProxyFilter : public QSortFilterProxyModel {
  public:
    void setFilter(const BoardFilter& filter) {
        text_ = filter.text.trimmed();
        leagues_ = QSet<QString>(filter.leagues.begin(), filter.leagues.end());
        fallAtLeast_ = filter.fallAtLeast;
        invalidateFilter();
    }

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const QAbstractItemModel* board = sourceModel();
        const auto cell = [&](int column, int role = Qt::DisplayRole) {
            return board->index(row, column, parent).data(role);
        };
        const QString league = cell(ColFlag, Qt::ToolTipRole).toString();
        if (!text_.isEmpty() && !cell(ColHome).toString().contains(text_, Qt::CaseInsensitive) &&
            !cell(ColAway).toString().contains(text_, Qt::CaseInsensitive) &&
            !league.contains(text_, Qt::CaseInsensitive))
            return false;
        if (!leagues_.isEmpty() && !leagues_.contains(league))
            return false;
        if (fallAtLeast_ > 0) {
            double lowest = 0;
            for (const int column : {ColPercent1, ColPercentX, ColPercent2})
                lowest = std::min(lowest, cell(column).toString().toDouble());
            if (!(lowest <= -fallAtLeast_))
                return false;
        }
        return true;
    }

  private:
    QString text_;
    QSet<QString> leagues_;
    double fallAtLeast_ = 0;
};

// Switches between the two filters of the benchmark's kind, each change
// applied through `apply`, which answers the rows shown.
template <typename Apply> void switchFilters(benchmark::State& state, Apply apply) {
    const auto filters = filtersOf(FilterKind(state.range(0)));
    std::size_t next = 0;
    qint64 shown = 0;
    for (auto _ : state) {
        shown += apply(filters[next]);
        next ^= 1;
    }
    state.counters["shown"] = double(shown) / double(state.iterations());
}

void BM_BigBoardFilter(benchmark::State& state) {
    Market& shared = market();
    BigBoardModel model(&shared.board);
    model.setClock([&] { return shared.now; });
    model.setRecent(shared.recent);
    switchFilters(state, [&](const BoardFilter& filter) {
        model.setFilter(filter);
        return model.shownRows();
    });
}

void BM_ProxyModelFilter(benchmark::State& state) {
    ProxyFilter proxy;
    proxy.setSourceModel(&market().board);
    switchFilters(state, [&](const BoardFilter& filter) {
        proxy.setFilter(filter);
        return proxy.rowCount();
    });
}

// The peer: the board filled with the same records in one batch.
void BM_BigBoardPeerFill(benchmark::State& state) {
    const AdmittedRecords& admitted = admittedRecords(BoardRows);
    BoardModel board;
    board.setDecimalSeparator(QLatin1Char('.'));
    for (auto _ : state) {
        board.clear();
        AddMatchRows(board, admitted.records);
    }
    state.counters["rows"] = double(board.rows());
}

// The rows' facts the filters read, made next to the rows of each load on the
// loader's worker while the big board filters: over the board in the feed's
// order.
void BM_RowFacts(benchmark::State& state) {
    const BoardModel& board = market().board;
    for (auto _ : state)
        benchmark::DoNotOptimize(RowFacts::Of(board.heldRows()));
}

// What is left for the window's thread after each load: the rows' facts taken
// as they came (came_with_rows, made in the feed's order) or made there (a
// board filled without them), each row's recent moves and watched mark; over
// the board in the feed's order or sorted by the home team since.
void BM_BigBoardFacts(benchmark::State& state) {
    BoardModel board;
    board.setDecimalSeparator(QLatin1Char('.'));
    AddMatchRows(board, admittedRecords(BoardRows).records);
    if (state.range(0) == 1) {
        auto rows = board.replaceRows({});
        std::shared_ptr<const RowFacts> made = RowFacts::Of(rows);
        board.replaceRows(std::move(rows), std::move(made));
    }
    if (state.range(1) == 1)
        board.sort(ColHome);
    BoardFacts facts;
    for (auto _ : state)
        facts.build(board, market().recent.get(), nullptr);
    state.counters["leagues"] = double(facts.leagues().size());
}

const auto FilterKinds = [](benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("kind")->Arg(ByText)->Arg(ByLeague)->Arg(ByFall)->Arg(Combined);
    benchmark->Unit(benchmark::kMillisecond);
};

} // namespace

BENCHMARK(BM_BigBoardPeerFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigBoardFilter)->Apply(FilterKinds);
BENCHMARK(BM_ProxyModelFilter)->Apply(FilterKinds);
BENCHMARK(BM_RowFacts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigBoardFacts)
    ->ArgNames({"came_with_rows", "sorted"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);
