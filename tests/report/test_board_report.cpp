/*
 * Checks that ReportRows copies a board's rows into ReportRow values in the board's current order,
 * carrying the league, the current odds beside each percentage, the percentage cell's colour and
 * the status. Two records differ in id, pr1, league and home-win odds; the model is filled, then
 * sorted, then read.
 */
#include "report/boardreport.h"
#include "tests/board/boardsamples.h"

#include "board/boardmodel.h"
#include "tests/support/boardfill.h"

#include <QColor>
#include <QTest>

using namespace vantrel;
using vantrel::test::describe;
using vantrel::test::sampleRecord;

namespace {

constexpr Color BrightGreen = htmlColor(0x00FF00);

} // namespace

class TestBoardReport : public QObject {
    Q_OBJECT
  private slots:
    void readsRowsInBoardOrder();
};

void TestBoardReport::readsRowsInBoardOrder() {
    BoardModel model;
    // A fixed point separator, so pr1 is read the same way under any locale.
    model.setDecimalSeparator(QLatin1Char('.'));
    MatchRecord first = sampleRecord();
    first.id = "first";
    first.pr1 = "25";
    first.liga = "Spain. Liga";
    first.k1n = "2.20";
    MatchRecord second = sampleRecord();
    second.id = "second";
    second.pr1 = "-25";
    second.liga = "Italy. Serie A";
    second.k1n = "1.40";
    QVERIFY(AddMatchRow(model, first));
    QVERIFY(AddMatchRow(model, second));
    // Sorting ascending by percent 1 puts -25 before 25, so the second record added becomes
    // report[0].
    model.sort(ColPercent1, Qt::AscendingOrder);

    // The report reads the rows in board order, the current odds beside each %.
    const std::vector<ReportRow> report = ReportRows(model);
    QCOMPARE(report.size(), std::size_t(2));
    QCOMPARE(report[0].league, QStringLiteral("Italy. Serie A"));
    QCOMPARE(report[0].odd1, QStringLiteral("1.40"));
    QCOMPARE(report[0].percent1, QStringLiteral("-25"));
    QCOMPARE(describe(report[0].color1), describe(BrightGreen));
    QCOMPARE(report[1].odd1, QStringLiteral("2.20"));
    QCOMPARE(report[1].oddX, QStringLiteral("3.50"));
    QCOMPARE(report[1].odd2, QStringLiteral("3.90"));
    QCOMPARE(report[1].status, QStringLiteral("LIVE"));
}

QTEST_MAIN(TestBoardReport)
#include "test_board_report.moc"
