// The big board's model over the board: which board row each shown row is
// through sorts and loads, its own columns (never a 0 for what is not known),
// their sort, the count it shows.
#include "watch/bigboardmodel.h"
#include "watch/watchlist.h"
#include "watchboard.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <cmath>
#include <limits>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Stands for a fall that is not known. market() gives it to Celtic's 60-minute fall and Everton's
// 15-minute fall, and the cells built from it are expected to show no text and carry no sort
// value.
constexpr double Unknown = std::numeric_limits<double>::quiet_NaN();

// The league is "League " plus the home side's first letter, so Arsenal lands in "League A". pr1
// goes to changes() with the other two as "0"; countText shows a "-20" passing fallAtLeast(20).
// The default odds 2.00/4.00/4.00 invert to 1/2 + 1/4 + 1/4 = 1, which the margin cells expect as
// 0.0%.
FeedRecord match(const QByteArray& id, const QByteArray& home, const QByteArray& pr1,
                 const QByteArrayList& odds = {"2.00", "4.00", "4.00"}) {
    FeedRecord record;
    record.id = id;
    record.home = home;
    record.liga = "League " + home.left(1);
    record.k1n = odds[0];
    record.kxn = odds[1];
    record.k2n = odds[2];
    return record.changes(pr1, "0", "0");
}

// Builds a match's recent moves: its kick-off, its last move and its 15- and 60-minute falls.
// Given one or two prices, it also builds a line whose first point is two hours before Now and
// whose second, if given, is at Now. Only the first value of each point varies, and a single point
// is expected to give no line value.
RecentMatch moves(const QByteArray& id, qint64 kickOff, qint64 lastMoveAt, double fall15,
                  double fall60, std::vector<float> firstAndLast = {}) {
    RecentMatch recent = recentMatch(id, kickOff, lastMoveAt);
    recent.fall = {fall15, fall60};
    if (!firstAndLast.empty()) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        std::vector<RecentPoint> line{{Now - 2 * Hour, {firstAndLast[0], nan, 3.0f}}};
        if (firstAndLast.size() > 1)
            line.push_back({Now, {firstAndLast[1], nan, 3.0f}});
        recent.line = RecentLine(line);
    }
    return recent;
}

// Five matches whose own columns tie, differ and lack values in turn.
QList<WatchedRecord> market() {
    // Arsenal and Celtic tie at -3 over 15 minutes and at a 0 margin. Bayern has no recent moves
    // at all, and Celtic's line has a single point. Dynamo never moved (last move 0) and lacks its
    // home price, so it has no margin. Everton's kick-off of 0 sorts with Bayern's unknown date.
    return {
        {match("a", "Arsenal", "-12"),
         moves("a", Now + 2 * Hour, Now - 10 * Minute, -3, -3, {2.0f, 1.9f})},
        {match("b", "Bayern", "0", {"1.50", "4.00", "6.00"}), std::nullopt},
        {match("c", "Celtic", "-30"),
         moves("c", Now + Hour, Now - 2 * Minute, -3, Unknown, {2.0f})},
        {match("d", "Dynamo", "-7", {"", "4.00", "4.00"}),
         moves("d", Now + 2 * Hour, 0, -1, -5, {2.0f, 2.2f})},
        {match("e", "Everton", "-1", {"1.80", "3.50", "4.50"}),
         moves("e", 0, Now - 10 * Minute, Unknown, 0, {3.0f, 2.4f})},
    };
}

// Keeps only the feed records for putRows; the recent moves go in separately through setRecent.
QList<FeedRecord> records(const QList<WatchedRecord>& matches) {
    QList<FeedRecord> records;
    for (const WatchedRecord& match : matches)
        records << match.record;
    return records;
}

// A board of the market, and the big board over it.
struct Boards {
    // Declared before the model, which takes its address. Members are built in declaration order,
    // so this order is required, and the tester comes last so it watches the model from the start.
    BoardModel board;
    BigBoardModel model{&board};
    // Checks the model's structural consistency for the whole life of Boards and reports any
    // breach as a QtTest failure.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};

    // Rows go in first. Then the clock is pinned at Now so ages such as "2 min" stay fixed. Then
    // the recent moves go in, and the tests expect them to be matched to rows by key.
    Boards() {
        putRows(board, records(market()));
        model.setClock([] { return Now; });
        model.setRecent(recentOf(market()));
    }
    // Maps a match id to its board row and then to the big board's row. A hidden match gives row
    // -1, hence an invalid index and an empty QVariant.
    QVariant cell(const QByteArray& id, int column, int role = Qt::DisplayRole) const {
        return model.index(model.rowOfSource(board.rowOfKey(id)), column).data(role);
    }
};

// A filter with only the fall criterion set. Over market(), fallAtLeast(5) keeps Arsenal (-12),
// Celtic (-30) and Dynamo (-7).
BoardFilter fallAtLeast(double percent) {
    BoardFilter filter;
    filter.fallAtLeast = percent;
    return filter;
}

} // namespace

class TestBigBoardModel : public QObject {
    Q_OBJECT
  private slots:
    void countText_data();
    void countText();
    void followsBoardSort();
    void followsNewLoad();
    void ownColumnSort_data();
    void ownColumnSort();
    void ownCells_data();
    void ownCells();
    void cellTexts();
    void boardColumnsAsTheBoard();
    void ownColumnsDrawnAsPlainCells_data();
    void ownColumnsDrawnAsPlainCells();
    void lineCell();
    void watchedOnlyFollowsTheList();
    void viewFollowsTheFilter();
    void leagues();
};

// The count reads shown-of-all with a comma as the thousands separator, as in 4,712.
void TestBigBoardModel::countText_data() {
    QTest::addColumn<int>("falling");
    QTest::addColumn<int>("all");
    QTest::addColumn<QString>("text");
    QTest::newRow("thousands") << 412 << 4712 << "412 of 4,712";
    QTest::newRow("none") << 0 << 0 << "0 of 0";
    QTest::newRow("just under a thousand") << 999 << 1000 << "999 of 1,000";
}

void TestBigBoardModel::countText() {
    QFETCH(int, falling);
    QFETCH(int, all);
    QFETCH(QString, text);
    QList<FeedRecord> feed;
    // The first `falling` matches fall by 20 and the rest not at all, so fallAtLeast(20) shows
    // exactly `falling` of them.
    for (int i = 0; i < all; ++i)
        feed << match(QByteArray::number(i), "Home", i < falling ? "-20" : "0");
    BoardModel board;
    BigBoardModel model(&board);
    QSignalSpy counts(&model, &BigBoardModel::countChanged);
    putRows(board, feed);
    model.setFilter(fallAtLeast(20));
    QCOMPARE(model.countText(), text);
    QCOMPARE(model.shownRows(), falling);
    QCOMPARE(model.allRows(), all);
    // An emitted count is expected only when rows were put, and the last emission must carry the
    // same text.
    if (all > 0)
        QCOMPARE(counts.last().first().toString(), text);
}

void TestBigBoardModel::followsBoardSort() {
    Boards boards;
    boards.model.setFilter(fallAtLeast(5)); // a, c, d
    QCOMPARE(idsOf(boards.model), (QStringList{"a", "c", "d"}));
    // A persistent index on Celtic, row 1 of a, c, d, taken before the sort.
    const QPersistentModelIndex celtic = boards.model.index(1, ColHome);

    // Sorting by a board column sorts the board itself, to e, d, c, b, a. The big board keeps its
    // filter over that order and shows d, c, a.
    boards.model.sort(ColHome, Qt::DescendingOrder);
    QCOMPARE(idsOf(boards.board), (QStringList{"e", "d", "c", "b", "a"}));
    QCOMPARE(idsOf(boards.model), (QStringList{"d", "c", "a"}));
    QCOMPARE(boards.model.sortColumn(), int(ColHome));
    QCOMPARE(boards.model.sortOrder(), Qt::DescendingOrder);
    QCOMPARE(celtic.row(), 1);
    QCOMPARE(celtic.data().toString(), QStringLiteral("Celtic"));
    // sourceRow and rowOfSource are inverses for every shown row. Hidden board rows, and rows past
    // the shown ones, map to -1.
    for (int row = 0; row < boards.model.shownRows(); ++row)
        QCOMPARE(boards.model.rowOfSource(boards.model.sourceRow(row)), row);
    QCOMPARE(boards.model.rowOfSource(boards.board.rowOfKey("e")), -1);
    QCOMPARE(boards.model.rowOfSource(boards.board.rowOfKey("b")), -1);
    QCOMPARE(boards.model.sourceRow(3), -1);
    // Its own columns moved with the rows.
    QCOMPARE(boards.cell("c", BigColLastMove).toString(), QStringLiteral("2 min"));
    // Row 0 is now Dynamo, whose 60-minute fall of -5 reads "-5.0%".
    QCOMPARE(boards.model.index(0, BigColFall60).data().toString(), QStringLiteral("-5.0%"));
}

void TestBigBoardModel::followsNewLoad() {
    Boards boards;
    boards.model.setFilter(fallAtLeast(5));
    QSignalSpy counts(&boards.model, &BigBoardModel::countChanged);
    QList<WatchedRecord> next = market();
    // Bayern now falls by 9 and passes the 5% filter, and Arsenal leaves the load, so the board
    // holds b, c, d, e.
    next[1].record.changes("-9", "0", "0");
    next.removeAt(0);
    putRows(boards.board, records(next));
    QCOMPARE(idsOf(boards.model), (QStringList{"b", "c", "d"}));
    QCOMPARE(boards.model.countText(), QStringLiteral("3 of 4"));
    // A new load is expected to emit countChanged exactly once.
    QCOMPARE(counts.size(), 1);
    // Board row 3 is Everton, which the filter hides.
    QCOMPARE(boards.model.rowOfSource(3), -1);
    QCOMPARE(boards.model.sourceRow(0), 0);
    // The recent moves of the old snapshot are matched by key, not row.
    QCOMPARE(boards.cell("c", BigColLastMove).toString(), QStringLiteral("2 min"));
    // Dynamo's last move of 0 shows no text.
    QCOMPARE(boards.cell("d", BigColLastMove).toString(), QString());

    // The next snapshot: Dynamo has moved a minute ago.
    BoardFilter movedLately;
    movedLately.movedWithinMinutes = 5;
    boards.model.setFilter(movedLately);
    QCOMPARE(idsOf(boards.model), (QStringList{"c"}));
    // After Arsenal's removal, next[2] is Dynamo. Its move a minute ago lets it pass the 5-minute
    // filter once setRecent has run the filter again.
    next[2].recent->lastMoveAt = Now - Minute;
    boards.model.setRecent(recentOf(next));
    QCOMPARE(idsOf(boards.model), (QStringList{"c", "d"}));
    QCOMPARE(boards.cell("d", BigColLastMove).toString(), QStringLiteral("1 min"));
    QCOMPARE(boards.cell("d", BigColFall60).toString(), QStringLiteral("-5.0%"));
}

// Own-column sorts put unknown values last in both orders and break ties by board order. Dates:
// Celtic kicks off in 1 h, Arsenal and Dynamo in 2 h (a tie kept as a, d), and Bayern and Everton
// have no known kick-off.
void TestBigBoardModel::ownColumnSort_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("ids");
    const auto up = Qt::AscendingOrder;
    const auto down = Qt::DescendingOrder;
    QTest::newRow("date up") << int(BigColDate) << up << QStringList{"c", "a", "d", "b", "e"};
    QTest::newRow("date down") << int(BigColDate) << down << QStringList{"a", "d", "c", "b", "e"};
    // Last move sorts by age, most recent first when ascending: Celtic at 2 min, then Arsenal and
    // Everton tied at 10 min. Bayern (no moves) and Dynamo (never moved) come last.
    QTest::newRow("last move up") << int(BigColLastMove) << up
                                  << QStringList{"c", "a", "e", "b", "d"};
    QTest::newRow("last move down")
        << int(BigColLastMove) << down << QStringList{"a", "e", "c", "b", "d"};
    // Over 15 minutes, Arsenal and Celtic tie at -3, Dynamo's -1 follows, and Bayern and Everton
    // have no value.
    QTest::newRow("15 min up") << int(BigColFall15) << up << QStringList{"a", "c", "d", "b", "e"};
    QTest::newRow("15 min down") << int(BigColFall15) << down
                                 << QStringList{"d", "a", "c", "b", "e"};
    QTest::newRow("60 min up") << int(BigColFall60) << up << QStringList{"d", "a", "e", "b", "c"};
    QTest::newRow("60 min down") << int(BigColFall60) << down
                                 << QStringList{"e", "a", "d", "b", "c"};
    // Margins: Bayern 1/1.5 + 1/4 + 1/6 ≈ 1.083 gives 8.3%, Everton 1/1.8 + 1/3.5 + 1/4.5 ≈ 1.064
    // gives 6.3%, Arsenal and Celtic 0, and Dynamo is unknown.
    QTest::newRow("margin up") << int(BigColMargin) << up << QStringList{"a", "c", "e", "b", "d"};
    QTest::newRow("margin down") << int(BigColMargin) << down
                                 << QStringList{"b", "e", "a", "c", "d"};
    // Line sorts by last/first - 1: Everton 2.4/3 gives -20%, Arsenal 1.9/2 gives -5%, Dynamo
    // 2.2/2 gives +10%. Celtic's single point and Bayern's missing line go last.
    QTest::newRow("line up") << int(BigColLine) << up << QStringList{"e", "a", "d", "b", "c"};
    QTest::newRow("line down") << int(BigColLine) << down << QStringList{"d", "a", "e", "b", "c"};
    // A column of -1 brings back the board's own order.
    QTest::newRow("board order again") << -1 << up << QStringList{"a", "b", "c", "d", "e"};
}

void TestBigBoardModel::ownColumnSort() {
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, ids);
    Boards boards;
    // A margin sort comes first. Under "last move up", Arsenal and Everton tie but come out a, e
    // as on the board, not e, a as the margin sort left them, so each sort breaks its ties from
    // board order.
    boards.model.sort(BigColMargin, Qt::DescendingOrder);
    boards.model.sort(column, order);
    QCOMPARE(idsOf(boards.model), ids);
    QCOMPARE(boards.model.sortColumn(), column);
    // The main board keeps its order.
    QCOMPARE(idsOf(boards.board), (QStringList{"a", "b", "c", "d", "e"}));
    // A filter keeps the sort.
    boards.model.setFilter(fallAtLeast(5));
    // The fall filter drops Bayern and Everton and leaves the rest in the sorted order.
    QStringList filtered = ids;
    filtered.removeAll("b");
    filtered.removeAll("e");
    QCOMPARE(idsOf(boards.model), filtered);
}

void TestBigBoardModel::ownCells_data() {
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");
    const QString noHistory = QStringLiteral("No history yet");
    QTest::newRow("date") << QByteArray("a") << int(BigColDate) << "01.06" << QString();
    QTest::newRow("date unknown") << QByteArray("b") << int(BigColDate) << "" << noHistory;
    QTest::newRow("last move") << QByteArray("c") << int(BigColLastMove) << "2 min"
                               << "";
    QTest::newRow("never moved") << QByteArray("d") << int(BigColLastMove) << ""
                                 << "No move seen yet";
    QTest::newRow("no moves known") << QByteArray("b") << int(BigColLastMove) << "" << noHistory;
    QTest::newRow("15 min") << QByteArray("a") << int(BigColFall15) << "-3.0%"
                            << "";
    QTest::newRow("15 min not yet") << QByteArray("e") << int(BigColFall15) << "" << noHistory;
    QTest::newRow("15 min, no moves") << QByteArray("b") << int(BigColFall15) << "" << noHistory;
    // Everton's 60-minute fall of 0 is a known value and is shown.
    QTest::newRow("60 min, no fall") << QByteArray("e") << int(BigColFall60) << "0.0%"
                                     << "";
    QTest::newRow("60 min not yet") << QByteArray("c") << int(BigColFall60) << "" << noHistory;
    QTest::newRow("margin") << QByteArray("b") << int(BigColMargin) << "8.3%"
                            << "";
    // Arsenal's odds give a margin of exactly 0, a known value that shows "0.0%" and sorts, unlike
    // Dynamo's missing price.
    QTest::newRow("no margin") << QByteArray("a") << int(BigColMargin) << "0.0%"
                               << "";
    QTest::newRow("a price missing") << QByteArray("d") << int(BigColMargin) << ""
                                     << "Not every odds priced";
    QTest::newRow("line of one point") << QByteArray("c") << int(BigColLine) << "" << noHistory;
    QTest::newRow("no line") << QByteArray("b") << int(BigColLine) << "" << noHistory;
}

void TestBigBoardModel::ownCells() {
    QFETCH(QByteArray, id);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, tip);
    Boards boards;
    QCOMPARE(boards.cell(id, column).toString(), text);
    // An empty tip in the data leaves the tooltip unchecked for that row.
    if (!tip.isEmpty())
        QCOMPARE(boards.cell(id, column, Qt::ToolTipRole).toString(), tip);
    // What is not known sorts as nothing, never as a 0.
    QCOMPARE(boards.cell(id, column, BigBoardSortRole).isValid(), !text.isEmpty());
}

void TestBigBoardModel::cellTexts() {
    // Ages below a minute, negative ones included, read "<1 min". Hours show their minutes, but
    // days show only hours, so 27 h 59 min reads "1 d 3 h".
    const QList<std::pair<qint64, QString>> ages = {
        {0, "<1 min"},      {Minute - 1, "<1 min"},
        {Minute, "1 min"},  {59 * Minute, "59 min"},
        {Hour, "1 h"},      {2 * Hour + 5 * Minute, "2 h 5 min"},
        {24 * Hour, "1 d"}, {27 * Hour + 59 * Minute, "1 d 3 h"},
        {-Minute, "<1 min"}};
    for (const auto& [age, text] : ages)
        QCOMPARE(LastMoveText(age), text);
    // Falls round to one decimal, with a plus sign on rises. -0.04 rounds to "0.0%" with no minus.
    const QList<std::pair<double, QString>> falls = {
        {-4.26, "-4.3%"}, {-0.04, "0.0%"}, {0, "0.0%"}, {1.5, "+1.5%"}, {-12, "-12.0%"}};
    for (const auto& [fall, text] : falls)
        QCOMPARE(FallText(fall), text);
    QCOMPARE(MarginPercent(2, 4, 4), 0.0);
    // The inverse odds sum to 1/1.5 + 1/4 + 1/6 = 13/12, so the margin is 100/12 = 25/3 ≈ 8.33
    // percent.
    QVERIFY(std::abs(*MarginPercent(1.5, 4, 6) - 25.0 / 3) < 1e-9);
    // A zero or unknown price gives no margin at all, not a number.
    QVERIFY(!MarginPercent(0, 4, 4));
    QVERIFY(!MarginPercent(2, Unknown, 4));
}

void TestBigBoardModel::boardColumnsAsTheBoard() {
    Boards boards;
    // With this filter, row 1 of the big board is Celtic, which is row 2 of the board. Every board
    // column must therefore read the same there, in each listed role, headers included.
    boards.model.setFilter(fallAtLeast(5));
    for (int column = 0; column < BoardColumnCount; ++column) {
        for (const int role :
             {int(Qt::DisplayRole), int(Qt::BackgroundRole), int(Qt::ForegroundRole),
              int(Qt::FontRole), int(Qt::ToolTipRole), int(Qt::TextAlignmentRole)}) {
            QCOMPARE(boards.model.index(1, column).data(role),
                     boards.board.index(2, column).data(role));
            QCOMPARE(boards.model.headerData(column, Qt::Horizontal, role),
                     boards.board.headerData(column, Qt::Horizontal, role));
        }
    }
    QStringList captions;
    // The own columns come after the board's, up to BigBoardColumnCount.
    for (int column = BoardColumnCount; column < BigBoardColumnCount; ++column)
        captions << boards.model.headerData(column, Qt::Horizontal).toString();
    QCOMPARE(captions, (QStringList{"Date", "Last move", "15 min", "60 min", "Margin", "Line"}));
}

void TestBigBoardModel::ownColumnsDrawnAsPlainCells_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QByteArray>("id");
    // The ids cover cells with and without values: Bayern has no 15-minute fall, Everton's
    // 60-minute fall is 0, and Celtic's margin is 0.
    QTest::newRow("date") << int(BigColDate) << QByteArray("a");
    QTest::newRow("last move") << int(BigColLastMove) << QByteArray("a");
    QTest::newRow("15 min") << int(BigColFall15) << QByteArray("b");
    QTest::newRow("60 min") << int(BigColFall60) << QByteArray("e");
    QTest::newRow("margin") << int(BigColMargin) << QByteArray("c");
    QTest::newRow("line") << int(BigColLine) << QByteArray("a");
}

// The own columns' cells look as the board's time cells, their text centred,
// with neither a picture nor a box.
void TestBigBoardModel::ownColumnsDrawnAsPlainCells() {
    QFETCH(int, column);
    QFETCH(QByteArray, id);
    Boards boards;
    // The board's time cell for the same match is the reference for background, foreground and
    // font.
    const QModelIndex time = boards.board.index(boards.board.rowOfKey(id), ColTime);
    for (const int role : {int(Qt::BackgroundRole), int(Qt::ForegroundRole), int(Qt::FontRole)}) {
        const QVariant own = boards.cell(id, column, role);
        QVERIFY(own.isValid());
        QCOMPARE(own, time.data(role));
    }
    QCOMPARE(boards.cell(id, column, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QVERIFY(!boards.cell(id, column, Qt::DecorationRole).isValid());
    QVERIFY(!boards.cell(id, column, Qt::CheckStateRole).isValid());
}

void TestBigBoardModel::lineCell() {
    Boards boards;
    const QModelIndex line = boards.model.index(0, BigColLine);
    // Row 0 is Arsenal. RecentMatchOf finds its recent moves from the index alone, and
    // recentMatch(0) is expected to give the same pointer.
    const RecentMatch* recent = BigBoardModel::RecentMatchOf(line);
    QVERIFY(recent);
    QCOMPARE(recent->key, QByteArray("a"));
    QCOMPARE(boards.model.recentMatch(0), recent);
    // Bayern, on row 1, has no recent moves.
    QVERIFY(!BigBoardModel::RecentMatchOf(boards.model.index(1, BigColLine)));
    QVERIFY(line.data(Qt::ToolTipRole).toString().contains(QStringLiteral("1: 2.00 → 1.90")));
    // The sort value is the percent change from the first price to the last, worked from the
    // floats: 1.9/2 - 1 gives -5%.
    QCOMPARE(line.data(BigBoardSortRole).toDouble(), (double(1.9f) / double(2.0f) - 1) * 100);
}

void TestBigBoardModel::watchedOnlyFollowsTheList() {
    Boards boards;
    WatchList watched;
    boards.model.setWatchList(&watched);
    BoardFilter filter;
    filter.watchedOnly = true;
    boards.model.setFilter(filter);
    // With watched-only set and an empty list, nothing shows.
    QCOMPARE(boards.model.shownRows(), 0);
    watched.toggle("d", QDate(2025, 6, 1));
    watched.toggle("b", QDate(2025, 6, 1));
    // The model reads the list again only when told through watchListChanged.
    boards.model.watchListChanged();
    QCOMPARE(idsOf(boards.model), (QStringList{"b", "d"}));
    // A second toggle of the same key takes Bayern off the list.
    watched.toggle("b", QDate(2025, 6, 1));
    boards.model.watchListChanged();
    QCOMPARE(idsOf(boards.model), (QStringList{"d"}));
    // Without a list, watched-only shows nothing.
    boards.model.setWatchList(nullptr);
    QCOMPARE(boards.model.shownRows(), 0);
}

void TestBigBoardModel::viewFollowsTheFilter() {
    Boards boards;
    QTableView view;
    view.setModel(&boards.model);
    // Row 2 is Celtic before filtering. Once fallAtLeast(5) leaves a, c, d, Celtic sits at row 1,
    // and both the current index and the selection follow it.
    view.selectRow(2); // c
    boards.model.setFilter(fallAtLeast(5));
    QCOMPARE(view.verticalHeader()->count(), 3);
    QCOMPARE(view.currentIndex().row(), 1);
    QCOMPARE(view.selectionModel()->selectedRows(0).value(0).data().toString(), "c");
    // Only Celtic falls by 20 or more.
    boards.model.setFilter(fallAtLeast(20));
    QCOMPARE(view.verticalHeader()->count(), 1);
    boards.model.setFilter({});
    QCOMPARE(view.verticalHeader()->count(), 5);
}

void TestBigBoardModel::leagues() {
    Boards boards;
    QList<WatchedRecord> more = market();
    // Bayern moves to League A, so the leagues are listed once each and League B drops out.
    more[1].record.liga = "League A";
    putRows(boards.board, records(more));
    QCOMPARE(boards.model.leagues(), (QStringList{"League A", "League C", "League D", "League E"}));
}

QTEST_MAIN(TestBigBoardModel)
#include "test_big_board_model.moc"
