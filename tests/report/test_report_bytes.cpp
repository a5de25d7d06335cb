#include "report/reportlines.h"

#include <QTest>

using namespace vantrel;

namespace {

ReportRow plainRow() {
    ReportRow row;
    row.time = QStringLiteral("18:30");
    row.home = QStringLiteral("Arsenal");
    row.away = QStringLiteral("Chelsea");
    row.odd1 = QStringLiteral("2.10");
    row.percent1 = QStringLiteral("-25");
    row.color1 = htmlColor(0x00FF00);
    row.oddX = QStringLiteral("3.40");
    row.percentX = QStringLiteral("0");
    row.odd2 = QStringLiteral("3.75");
    row.percent2 = QStringLiteral("12");
    row.color2 = htmlColor(0xFF5353);
    row.score = QStringLiteral("1:0");
    row.status = QStringLiteral("LIVE");
    row.league = QStringLiteral("England. Premier League");
    return row;
}

std::vector<ReportRow> rowsWithHome(int count, const QString& home) {
    std::vector<ReportRow> rows(std::size_t(count), plainRow());
    for (ReportRow& row : rows)
        row.home = home;
    return rows;
}

} // namespace

// The file's bytes are written straight from the rows, into a buffer sized
// for texts that need no escaping; these must come out as the report's lines
// joined with CR LF.
class TestReportBytes : public QObject {
    Q_OBJECT
  private slots:
    void sameAsTheLinesJoined_data();
    void sameAsTheLinesJoined();
};

void TestReportBytes::sameAsTheLinesJoined_data() {
    QTest::addColumn<std::vector<ReportRow>>("rows");

    QTest::newRow("no rows") << std::vector<ReportRow>();
    QTest::newRow("one row") << std::vector<ReportRow>{plainRow()};
    QTest::newRow("every text empty") << std::vector<ReportRow>(3);
    QTest::newRow("cyrillic, escaped")
        << rowsWithHome(2, QStringLiteral("Зенит & <Спартак> \"Д\""));
    QTest::newRow("outside the BMP, unmappable")
        << rowsWithHome(2, QString::fromUcs4(U"Malmö \U0001F31F\U0001F31F FF"));
    // A long text in the code page, then shorter ones: each is encoded on its own.
    std::vector<ReportRow> shrinking = rowsWithHome(3, QString(500, QChar(0x0416)));
    shrinking[1].home = QStringLiteral("Ёж");
    shrinking[2].home = QStringLiteral("Ajax");
    QTest::newRow("long then short code-page texts") << shrinking;
    // Escaping makes these five times their size: the buffer outgrows its
    // first size several times over.
    QTest::newRow("escapes outgrow the buffer") << rowsWithHome(50, QString(2000, u'&'));
    std::vector<ReportRow> lastCell{plainRow()};
    lastCell[0].league = QString(100000, u'"');
    QTest::newRow("the last cell outgrows the buffer") << lastCell;
}

void TestReportBytes::sameAsTheLinesJoined() {
    QFETCH(std::vector<ReportRow>, rows);
    // A desktop whose window background is not white.
    const auto grey = [](Color) { return qRgb(0xF0, 0xF0, 0xF0); };
    const QByteArray bytes = ReportBytes(rows, grey);
    QCOMPARE(bytes, ReportBytes(ReportLines(rows, grey)));
    QCOMPARE(bytes.count("\r\n"), 15 + 14 * qsizetype(rows.size()));
}

QTEST_APPLESS_MAIN(TestReportBytes)
#include "test_report_bytes.moc"
