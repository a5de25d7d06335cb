#include "report/boardreport.h"

#include "board/boardmodel.h"

#include <QColor>
#include <QTest>

using namespace vantrel;

namespace {

constexpr Color BrightGreen = htmlColor(0x00FF00);

// A readable name for a stored colour, so a failed comparison says which.
QString describe(Color color) {
    if (color == clWindow)
        return QStringLiteral("window");
    if (isSystemColor(color))
        return QStringLiteral("system %1").arg(systemColorIndex(color));
    return QColor(ResolveColor(color)).name(QColor::HexRgb).toUpper();
}

MatchRecord sampleRecord() {
    MatchRecord r;
    r.id = "1001";
    r.date = "2024-05-01";
    r.time = "18:30";
    r.home = "Arsenal";
    r.away = "Chelsea";
    r.liga = "England. Premier League";
    r.k1o = "2.10";
    r.kxo = "3.40";
    r.k2o = "3.60";
    r.k1n = "1.95";
    r.kxn = "3.50";
    r.k2n = "3.90";
    r.pr1 = "-7";
    r.prx = "3";
    r.pr2 = "8";
    r.score = "1:0";
    r.status = "LIVE";
    return r;
}

} // namespace

class TestBoardReport : public QObject {
    Q_OBJECT
  private slots:
    void readsRowsInBoardOrder();
};

void TestBoardReport::readsRowsInBoardOrder() {
    BoardModel model;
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
    QVERIFY(model.AddMatchRow(first));
    QVERIFY(model.AddMatchRow(second));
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
