// The find bar's search: which rows hold the text in home, away or league,
// case ignored in any script, and where Enter, F3 and their Shift forms go
// from the row selected, wrapping past either end.

#include "base/codepage.h"
#include "board/boardfind.h"
#include "board/boardmodel.h"
#include "tests/board/boardsamples.h"
#include "tests/support/boardfill.h"

#include <QTest>

using namespace vantrel;
using vantrel::test::sampleRecord;

namespace {

// One board row per "home|away|league" (Windows-1251 where the text needs it).
void fill(BoardModel& board, const QStringList& rows) {
    // Each row string is split on '|' into home, away and league. A missing part comes back empty
    // from value() rather than failing.
    for (const QString& row : rows) {
        const QStringList parts = row.split(QLatin1Char('|'));
        // Starting from the sample keeps every other field valid, including the percentages, so
        // AddMatchRow can succeed.
        MatchRecord record = sampleRecord();
        // The board holds its texts in Windows-1251, so each part is converted before it is stored
        // in the record.
        record.home = toCp1251(parts.value(0));
        record.away = toCp1251(parts.value(1));
        record.liga = toCp1251(parts.value(2));
        // A failure here is recorded, but QVERIFY returns only from fill, so the calling test slot
        // carries on.
        QVERIFY(AddMatchRow(board, record));
    }
}

// Renders the hits as "row:column" pairs joined by spaces. For example, hits in rows 1 and 3 give
// "1:3 3:4"; no hits give an empty string.
QString hitsText(const std::vector<FindHit>& hits) {
    QStringList parts;
    for (const FindHit& hit : hits)
        parts << QStringLiteral("%1:%2").arg(hit.row).arg(hit.column);
    return parts.join(QLatin1Char(' '));
}

// The rows mix Latin and Cyrillic text in both cases, including Ё. Some names appear in several
// rows, so one search can hit a different column in each row.
const QStringList Board = {
    QStringLiteral("Зенит|Спартак|Russia. Premier League"),    // 0
    QStringLiteral("Arsenal|Chelsea|England. Premier League"), // 1
    QStringLiteral("Bayern|Dortmund|Germany. Bundesliga"),     // 2
    QStringLiteral("Chelsea U21|Arsenal U21|England. U21"),    // 3
    QStringLiteral("Ёлкино|Zenit II|Austria. Regionalliga"),   // 4
};

} // namespace

class TestBoardFind : public QObject {
    Q_OBJECT

  private slots:
    void findRows_data();
    void findRows();
    void steps_data();
    void steps();
};

void TestBoardFind::findRows_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hits"); // row:column, in board order

    // Columns: 3 home, 4 away, 1 the flag's cell, whose hint is the league.
    QTest::newRow("home, case ignored") << Board << "ARSENAL"
                                        << "1:3 3:4";
    QTest::newRow("away when the home has it not") << Board << "dortm"
                                                   << "2:4";
    // Row 1 has Chelsea away and row 3 has it at home. Each row gives a single hit, and the hits
    // are listed in row order.
    QTest::newRow("home counts first in a row that has both") << Board << "chelsea"
                                                              << "1:4 3:3";
    QTest::newRow("league") << Board << "premier"
                            << "0:1 1:1";
    QTest::newRow("Cyrillic, lower case finds capital") << Board << "зен"
                                                        << "0:3";
    QTest::newRow("Cyrillic, upper case finds lower") << Board << "СПАРТ"
                                                      << "0:4";
    // "zen" hits only the Latin away text of row 4, never the Cyrillic home text of row 0.
    QTest::newRow("Latin does not find Cyrillic") << Board << "zen"
                                                  << "4:4";
    QTest::newRow("Ё, lower case finds capital") << Board << "ёлк"
                                                 << "4:3";
    QTest::newRow("part of a word") << Board << "u21"
                                    << "3:3";
    QTest::newRow("no match") << Board << "Barcelona"
                              << "";
    // An empty search text returns no hits rather than every row.
    QTest::newRow("empty text finds nothing") << Board << ""
                                              << "";
    QTest::newRow("empty board") << QStringList() << "a"
                                 << "";
    // The time and odds columns are not searched, so text that appears only there gives no hit.
    QTest::newRow("time and odds are not searched") << Board << "18:30"
                                                    << "";
}

void TestBoardFind::findRows() {
    QFETCH(QStringList, rows);
    QFETCH(QString, text);
    QFETCH(QString, hits);
    BoardModel board;
    fill(board, rows);
    QCOMPARE(hitsText(FindRows(board, text)), hits);
}

void TestBoardFind::steps_data() {
    // hitRows are the board rows of the hits, current is the selected row (-1 for none), and index
    // is the position in the hit list that FindStepIndex must return.
    QTest::addColumn<QList<int>>("hitRows");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("index"); // into the hits, -1 for none

    const QList<int> hits = {2, 5, 9};
    const int here = int(FindStep::Here), next = int(FindStep::Next),
              previous = int(FindStep::Previous);
    // Here keeps a selected row that is a hit. Otherwise it takes the first hit below that row,
    // wrapping to the first hit when the row is past the last one; from row 6 that is row 9, index
    // 2.
    QTest::newRow("typing keeps the row that still fits") << hits << 5 << here << 1;
    QTest::newRow("typing moves on from a row that does not fit") << hits << 6 << here << 2;
    QTest::newRow("typing with no row selected takes the first") << hits << -1 << here << 0;
    QTest::newRow("typing past the last hit wraps") << hits << 10 << here << 0;
    // Next takes the first hit strictly below the current row, so from row 3 it is row 5, index 1.
    // Past the last hit it wraps to index 0.
    QTest::newRow("next from a hit") << hits << 5 << next << 2;
    QTest::newRow("next from between hits") << hits << 3 << next << 1;
    QTest::newRow("next from the last wraps to the first") << hits << 9 << next << 0;
    QTest::newRow("next with no row selected") << hits << -1 << next << 0;
    // Previous takes the last hit strictly above the current row, so from row 7 it is row 5, index
    // 1. At or above the first hit it wraps to the last.
    QTest::newRow("previous from a hit") << hits << 5 << previous << 0;
    QTest::newRow("previous from between hits") << hits << 7 << previous << 1;
    QTest::newRow("previous from the first wraps to the last") << hits << 2 << previous << 2;
    QTest::newRow("previous from above the first wraps") << hits << 0 << previous << 2;
    QTest::newRow("previous with no row selected takes the last") << hits << -1 << previous << 2;
    // With a single hit, both directions wrap back onto that same hit.
    QTest::newRow("one hit: next stays on it") << QList<int>{4} << 4 << next << 0;
    QTest::newRow("one hit: previous stays on it") << QList<int>{4} << 4 << previous << 0;
    // With no hits, every step gives -1.
    QTest::newRow("no hits") << QList<int>() << 3 << next << -1;
    QTest::newRow("no hits backwards") << QList<int>() << 3 << previous << -1;
}

void TestBoardFind::steps() {
    QFETCH(QList<int>, hitRows);
    QFETCH(int, current);
    QFETCH(int, step);
    QFETCH(int, index);
    std::vector<FindHit> hits;
    // Every hit gets the home column, since these rows vary only the hit's row.
    for (const int row : hitRows)
        hits.push_back({row, ColHome});
    QCOMPARE(FindStepIndex(hits, current, FindStep(step)), index);
}

QTEST_MAIN(TestBoardFind)
#include "test_board_find.moc"
