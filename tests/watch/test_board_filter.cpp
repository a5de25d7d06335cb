// The big board's filters: each criterion alone, at its edges, and combined,
// over a small board against a fixed clock; and their saved form.
#include "base/codepage.h"
#include "watch/bigboardmodel.h"
#include "watch/boardfilter.h"
#include "watch/watchlist.h"
#include "watchboard.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

// Lets BoardFilter travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(vantrel::BoardFilter)

namespace {

using KickOff = BoardFilter::KickOff;

// The home name goes through toCp1251, while the other fields are stored as the bytes given. The
// last three are the prices handed to changes(), each "0" when left out.
FeedRecord match(const QByteArray& id, const QString& home, const QByteArray& away,
                 const QByteArray& liga, const QByteArray& status, const QByteArray& pr1,
                 const QByteArray& prx = "0", const QByteArray& pr2 = "0") {
    FeedRecord record;
    record.id = id;
    record.home = toCp1251(home);
    record.away = away;
    record.liga = liga;
    record.status = status;
    return record.changes(pr1, prx, pr2);
}

// Six matches whose kick-offs, moves and falls sit on the filters' edges.
QList<WatchedRecord> market() {
    // Arsenal kicks off in 30 min and falls 15. Bayern is LIVE, began an hour ago and moved 15 min
    // ago. Barcelona is at "ht" with no last move. Bayern Munich kicks off just past 12 h and
    // moved 16 min ago. Juventus falls 20 on the draw and kicks off at exactly 24 h. Ajax has no
    // recent moves.
    return {
        {match("a", "Arsenal", "Chelsea", "England. Premier League", "SOON", "-15"),
         recentMatch("a", Now + 30 * Minute, Now - 5 * Minute)},
        {match("b", QStringLiteral("СПАРТАК"), "Zenit", "Russia. Premier League", "LIVE", "-10",
               "-3", "5"),
         recentMatch("b", Now - Hour, Now - 15 * Minute)},
        {match("c", "Barcelona", "Real Madrid", "Spain. La Liga", "ht", "0"),
         recentMatch("c", Now + 3 * Hour)},
        {match("d", "Bayern", "Dortmund", "Germany. Bundesliga", "SOON", "-9.9"),
         recentMatch("d", Now + 12 * Hour + 1, Now - 16 * Minute)},
        {match("e", "Juventus", "Milan", "Italy. Serie A", "SOON", "0", "-20"),
         recentMatch("e", Now + 24 * Hour, Now - Hour)},
        {match("f", "Ajax", "PSV", "Netherlands. Eredivisie", "SOON", "-1"), std::nullopt},
    };
}

// A filter told criterion by criterion: Filter().leagues({...}).fall(10).
struct Filter {
    // Each setter sets one field and returns the builder so calls chain, and the conversion hands
    // over the finished filter.
    BoardFilter value;
    Filter& text(const QString& text) { return value.text = text, *this; }
    Filter& leagues(const QStringList& leagues) { return value.leagues = leagues, *this; }
    Filter& kickOff(KickOff window) { return value.kickOff = window, *this; }
    Filter& movedWithin(int minutes) { return value.movedWithinMinutes = minutes, *this; }
    Filter& fall(double percent) { return value.fallAtLeast = percent, *this; }
    Filter& watchedOnly() { return value.watchedOnly = true, *this; }
    operator BoardFilter() const { return value; }
};

BoardFilter text(const QString& text) {
    return Filter().text(text);
}

} // namespace

class TestBoardFilter : public QObject {
    Q_OBJECT
  private slots:
    void filters_data();
    void filters();
    void emptiness_data();
    void emptiness();
    void savedForm();
    void badSavedForm_data();
    void badSavedForm();
};

void TestBoardFilter::filters_data() {
    QTest::addColumn<BoardFilter>("filter");
    QTest::addColumn<QByteArrayList>("watched");
    QTest::addColumn<QStringList>("shown");
    const QByteArrayList none;
    // The shown lists are kept in alphabetical order, because filters() sorts the model's ids
    // before comparing them in the sorted cases.
    const QStringList all = {"a", "b", "c", "d", "e", "f"};

    QTest::newRow("no filter") << BoardFilter() << none << all;
    QTest::newRow("home") << text("arsenal") << none << QStringList{"a"};
    QTest::newRow("away, upper case") << text("CHELSEA") << none << QStringList{"a"};
    QTest::newRow("Cyrillic, lower case")
        << text(QStringLiteral("спартак")) << none << QStringList{"b"};
    QTest::newRow("league") << text("premier") << none << QStringList{"a", "b"};
    // Text is trimmed, case-insensitive and matched in the home name, the away name or the league.
    // It does not match across the two names joined, as "nalchel" would across Arsenal and
    // Chelsea.
    QTest::newRow("blanks around") << text("  madrid ") << none << QStringList{"c"};
    QTest::newRow("not across home and away") << text("nalchel") << none << QStringList{};
    // Text of blanks alone filters nothing.
    QTest::newRow("blanks only") << text("   ") << none << all;

    QTest::newRow("one league") << BoardFilter(Filter().leagues(QStringList{"Spain. La Liga"}))
                                << none << QStringList{"c"};
    // Any one of the listed leagues passes, and a league absent from the board shows nothing.
    QTest::newRow("two leagues") << BoardFilter(Filter().leagues(
                                        QStringList{"Italy. Serie A", "Spain. La Liga"}))
                                 << none << QStringList{"c", "e"};
    QTest::newRow("a league not on the board")
        << BoardFilter(Filter().leagues(QStringList{"Nowhere"})) << none << QStringList{};

    // Live is read from the status, LIVE or ht, so Barcelona counts even though its kick-off is
    // three hours away.
    QTest::newRow("live now: LIVE and ht")
        << BoardFilter(Filter().kickOff(KickOff::LiveNow)) << none << QStringList{"b", "c"};
    // Bayern began an hour ago, so it is not an upcoming kick-off.
    QTest::newRow("within an hour, not begun")
        << BoardFilter(Filter().kickOff(KickOff::WithinHour)) << none << QStringList{"a"};
    // Barcelona kicks off at exactly 3 h, so the window's end is inside it. Bayern Munich at 12 h
    // + 1 falls just outside 12 h.
    QTest::newRow("within 3 h: its very end")
        << BoardFilter(Filter().kickOff(KickOff::Within3Hours)) << none << QStringList{"a", "c"};
    QTest::newRow("within 12 h: just past it")
        << BoardFilter(Filter().kickOff(KickOff::Within12Hours)) << none << QStringList{"a", "c"};
    // Juventus at exactly 24 h counts. Bayern, already begun, and Ajax, with no kick-off known,
    // are left out.
    QTest::newRow("within 24 h: unknown kick-off left out")
        << BoardFilter(Filter().kickOff(KickOff::Within24Hours)) << none
        << QStringList{"a", "c", "d", "e"};

    // Last moves were 5, 15 and 16 minutes ago and the limit is inclusive. Barcelona, with no
    // move, never passes.
    QTest::newRow("moved within 15 min: its very start")
        << BoardFilter(Filter().movedWithin(15)) << none << QStringList{"a", "b"};
    QTest::newRow("moved within 16 min")
        << BoardFilter(Filter().movedWithin(16)) << none << QStringList{"a", "b", "d"};
    QTest::newRow("moved within 4 min")
        << BoardFilter(Filter().movedWithin(4)) << none << QStringList{};

    // Bayern's home fall of exactly 10 passes. Juventus passes on its draw fall of 20, so a fall
    // on any of the three prices can count. Bayern Munich's 9.9 passes only at 9.9.
    QTest::newRow("fall of 10 %: exactly at it")
        << BoardFilter(Filter().fall(10)) << none << QStringList{"a", "b", "e"};
    QTest::newRow("fall of 9.9 %")
        << BoardFilter(Filter().fall(9.9)) << none << QStringList{"a", "b", "d", "e"};
    QTest::newRow("fall of 10.5 %")
        << BoardFilter(Filter().fall(10.5)) << none << QStringList{"a", "e"};
    QTest::newRow("fall of the draw") << BoardFilter(Filter().fall(20)) << none << QStringList{"e"};

    // Watched keys filter only with watchedOnly set; the list alone filters nothing.
    QTest::newRow("watched only, none watched")
        << BoardFilter(Filter().watchedOnly()) << none << QStringList{};
    QTest::newRow("watched only") << BoardFilter(Filter().watchedOnly()) << QByteArrayList{"e", "c"}
                                  << QStringList{"c", "e"};
    QTest::newRow("watched, not only") << BoardFilter() << QByteArrayList{"e"} << all;

    // Criteria combine. "premier" matches a and b, and a fall of 12 then keeps Arsenal (15) but
    // not Bayern (10).
    QTest::newRow("text and fall")
        << BoardFilter(Filter().text("premier").fall(12)) << none << QStringList{"a"};
    QTest::newRow("leagues and live")
        << BoardFilter(Filter()
                           .leagues(QStringList{"Russia. Premier League", "Spain. La Liga"})
                           .kickOff(KickOff::LiveNow))
        << none << QStringList{"b", "c"};
    // Adding moved-within-15 drops Barcelona, which has no move.
    QTest::newRow("leagues, live and moved")
        << BoardFilter(Filter()
                           .leagues(QStringList{"Russia. Premier League", "Spain. La Liga"})
                           .kickOff(KickOff::LiveNow)
                           .movedWithin(15))
        << none << QStringList{"b"};
    // Bayern is watched but began an hour ago, so only Arsenal is left.
    QTest::newRow("watched and within an hour")
        << BoardFilter(Filter().kickOff(KickOff::WithinHour).watchedOnly())
        << QByteArrayList{"a", "b"} << QStringList{"a"};
}

void TestBoardFilter::filters() {
    QFETCH(BoardFilter, filter);
    QFETCH(QByteArrayList, watched);
    QFETCH(QStringList, shown);

    QList<FeedRecord> records;
    for (const WatchedRecord& match : market())
        records << match.record;
    WatchList list;
    // Each watched key is toggled once, which puts it on the list.
    for (const QByteArray& key : watched)
        list.toggle(key, QDate(2025, 6, 1));

    // The facts a filter reads are made on the board, or come with the rows
    // from the load; a board sorted since keeps them and maps its rows anew.
    const std::pair<FactsCome, bool> ways[] = {{FactsCome::Later, false},
                                               {FactsCome::WithTheRows, false},
                                               {FactsCome::WithSortedRows, false},
                                               {FactsCome::WithTheRows, true},
                                               {FactsCome::WithSortedRows, true}};
    // Every way of getting the facts, sorted later or not, must give the same rows.
    for (const auto& [facts, sortedSince] : ways) {
        BoardModel board;
        putRows(board, records, facts);
        BigBoardModel model(&board);
        model.setClock([] { return Now; });
        model.setRecent(recentOf(market()));
        model.setWatchList(&list);
        model.setFilter(filter);
        // The board is sorted after the filter is set, so the model must remap rows it has already
        // filtered.
        if (sortedSince) {
            board.sort(ColAway, Qt::DescendingOrder);
            board.sort(ColStatus, Qt::AscendingOrder);
        }
        // Rows come in the board's order, which a sort changed.
        QStringList ids = idsOf(model);
        if (facts == FactsCome::WithSortedRows || sortedSince)
            ids.sort();
        QVERIFY2(ids == shown, qPrintable(QStringLiteral("facts %1, sorted since %2: %3")
                                              .arg(int(facts))
                                              .arg(sortedSince)
                                              .arg(ids.join(u','))));
        QCOMPARE(model.shownRows(), int(shown.size()));
        // filter() is expected to give back the filter that was set.
        QCOMPARE(model.filter(), filter);
    }
}

void TestBoardFilter::emptiness_data() {
    QTest::addColumn<BoardFilter>("filter");
    QTest::addColumn<bool>("empty");
    QTest::newRow("default") << BoardFilter() << true;
    // Blank text is as empty as the default, which agrees with the "blanks only" row showing every
    // match.
    QTest::newRow("blank text") << text(" ") << true;
    QTest::newRow("text") << text("a") << false;
    QTest::newRow("league") << BoardFilter(Filter().leagues(QStringList{"x"})) << false;
    QTest::newRow("kick-off") << BoardFilter(Filter().kickOff(KickOff::LiveNow)) << false;
    QTest::newRow("moved") << BoardFilter(Filter().movedWithin(1)) << false;
    QTest::newRow("fall") << BoardFilter(Filter().fall(0.5)) << false;
    QTest::newRow("watched") << BoardFilter(Filter().watchedOnly()) << false;
}

void TestBoardFilter::emptiness() {
    QFETCH(BoardFilter, filter);
    QFETCH(bool, empty);
    QCOMPARE(filter.isEmpty(), empty);
}

void TestBoardFilter::savedForm() {
    const BoardFilter filter = Filter()
                                   .text(QStringLiteral("Спартак"))
                                   .leagues({"Spain. La Liga", "Italy. Serie A"})
                                   .kickOff(KickOff::Within12Hours)
                                   .movedWithin(30)
                                   .fall(7.5)
                                   .watchedOnly();
    // A round trip through JSON text, so Cyrillic text, two leagues, a fractional fall and every
    // flag must survive.
    const QByteArray saved = QJsonDocument(FilterToJson(filter)).toJson();
    QCOMPARE(FilterFromJson(QJsonDocument::fromJson(saved).object()), filter);
    // Each remaining kick-off window, Any included, must round-trip on its own.
    for (const KickOff kickOff : {KickOff::Any, KickOff::LiveNow, KickOff::WithinHour,
                                  KickOff::Within3Hours, KickOff::Within24Hours}) {
        const BoardFilter window = Filter().kickOff(kickOff);
        QCOMPARE(FilterFromJson(FilterToJson(window)), window);
    }
}

void TestBoardFilter::badSavedForm_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<BoardFilter>("filter");
    QTest::newRow("nothing") << QByteArray("{}") << BoardFilter();
    // Each bad field falls back to its default on its own rather than failing the load. This
    // covers wrong types, a numeric kick-off, an unknown window name, negative minutes or falls,
    // and a fractional minute count.
    QTest::newRow("wrong types")
        << QByteArray(R"({"text": 5, "leagues": "x", "kickOff": 3, "movedWithinMinutes": "9",)"
                      R"( "fallAtLeast": true, "watchedOnly": 1})")
        << BoardFilter();
    QTest::newRow("out of range")
        << QByteArray(R"({"kickOff": "7h", "movedWithinMinutes": -5, "fallAtLeast": -3})")
        << BoardFilter();
    QTest::newRow("a fraction of a minute")
        << QByteArray(R"({"movedWithinMinutes": 2.5})") << BoardFilter();
    // In a league list only non-empty strings are kept, and unknown keys are ignored.
    QTest::newRow("bad leagues among good")
        << QByteArray(R"({"leagues": ["A", 3, "", "B"], "unknown": 1})")
        << BoardFilter(Filter().leagues(QStringList{"A", "B"}));
}

void TestBoardFilter::badSavedForm() {
    QFETCH(QByteArray, json);
    QFETCH(BoardFilter, filter);
    QCOMPARE(FilterFromJson(QJsonDocument::fromJson(json).object()), filter);
}

QTEST_MAIN(TestBoardFilter)
#include "test_board_filter.moc"
