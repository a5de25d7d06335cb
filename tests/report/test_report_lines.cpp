/*
 * Tests the HTML report built from ReportRow values. ColorToHtml turns a stored colour, with red
 * in its lowest byte, into #RRGGBB and hands system colours to a resolver callback. ReportLines
 * emits a 15-line header and then 14 lines per row, with cell texts HTML-escaped and encoded into
 * the code page. ReportBytes joins lines with CR LF, and its overload that takes rows must give
 * the same bytes. The whiteDesktop and grey callbacks fix what the desktop's colour lookup
 * returns.
 */
#include "report/reportlines.h"

#include <QTest>

using namespace vantrel;

namespace {

// The window background as a white desktop resolves it.
QRgb whiteDesktop(Color) {
    // Returns white for whatever system colour is asked for, so clWindow comes out as #FFFFFF.
    return qRgb(0xFF, 0xFF, 0xFF);
}

// The header's colours are written into the text, not resolved. It has the table line, the opening
// of the red header row, 12 caption cells and the closing tag: 15 lines.
const QList<QByteArray> HeaderLines = {
    "<table border=1>",
    "<tr bgcolor=#cc0000>",
    "<td align=center><b><font color=#ffffff>Time</td>",
    "<td align=center><b><font color=#ffffff>Home</td>",
    "<td align=center><b><font color=#ffffff>Away</td>",
    "<td align=center><b><font color=#ffffff>Odd1</td>",
    "<td align=center><b><font color=#ffffff>%</td>",
    "<td align=center><b><font color=#ffffff>OddX</td>",
    "<td align=center><b><font color=#ffffff>%</td>",
    "<td align=center><b><font color=#ffffff>Odd2</td>",
    "<td align=center><b><font color=#ffffff>%</td>",
    "<td align=center><b><font color=#ffffff>Score</td>",
    "<td align=center><b><font color=#ffffff>Status</td>",
    "<td align=center><b><font color=#ffffff>League</td>",
    "</tr>",
};

// colorX is the system colour clWindow, so that cell's colour comes from the resolver, while the
// other two percent colours are written directly.
ReportRow sampleRow() {
    ReportRow row;
    row.time = QStringLiteral("18:30");
    row.home = QStringLiteral("Arsenal");
    row.away = QStringLiteral("Chelsea");
    row.odd1 = QStringLiteral("2.10");
    row.percent1 = QStringLiteral("-25");
    row.color1 = htmlColor(0x00FF00);
    row.oddX = QStringLiteral("3.40");
    row.percentX = QStringLiteral("0");
    row.colorX = clWindow;
    row.odd2 = QStringLiteral("3.75");
    row.percent2 = QStringLiteral("12");
    row.color2 = htmlColor(0xFF5353);
    row.score = QStringLiteral("1:0");
    row.status = QStringLiteral("LIVE");
    row.league = QStringLiteral("England. Premier League");
    return row;
}

std::vector<ReportRow> rowsWithHome(int count, const QString& home) {
    std::vector<ReportRow> rows(std::size_t(count), sampleRow());
    for (ReportRow& row : rows)
        row.home = home;
    return rows;
}

} // namespace

class TestReportLines : public QObject {
    Q_OBJECT
  private slots:
    void colorToHtml_data();
    void colorToHtml();
    void systemColorIsResolvedByItsValue();
    void emptyBoardIsTheHeaderAlone();
    void oneRowReport();
    void lineCountAndLineEnds();
    void percentCellColors();
    void emptyLeague();
    void cellTextsAreEscaped_data();
    void cellTextsAreEscaped();
    void cellTextsInTheCodePage_data();
    void cellTextsInTheCodePage();
    void bytesAreTheLinesJoined_data();
    void bytesAreTheLinesJoined();
};

void TestReportLines::colorToHtml_data() {
    QTest::addColumn<int>("color");
    QTest::addColumn<QByteArray>("html");

    // The int holds blue, green and red from high to low byte, so 0x0000FF is red; htmlColor takes
    // #RRGGBB order, which is why its rows come back unchanged.
    QTest::newRow("red is the lowest byte") << 0x0000FF << QByteArray("#FF0000");
    QTest::newRow("blue is the third byte") << 0xFF0000 << QByteArray("#0000FF");
    QTest::newRow("green") << 0x008000 << QByteArray("#008000");
    QTest::newRow("black") << 0 << QByteArray("#000000");
    // 0xEFCDAB has red AB, green CD and blue EF, printed as #ABCDEF with upper-case digits.
    QTest::newRow("letters in upper case") << 0xEFCDAB << QByteArray("#ABCDEF");
    QTest::newRow("pale green") << htmlColor(0xB7FFB7) << QByteArray("#B7FFB7");
    QTest::newRow("yellow-green") << htmlColor(0x80FF00) << QByteArray("#80FF00");
    QTest::newRow("window background") << clWindow << QByteArray("#FFFFFF");
}

void TestReportLines::colorToHtml() {
    QFETCH(int, color);
    QFETCH(QByteArray, html);
    QCOMPARE(ColorToHtml(color, whiteDesktop), html);
}

// The resolver receives the system colour value as given, and the RGB it returns is written in its
// place.
void TestReportLines::systemColorIsResolvedByItsValue() {
    Color asked = 0;
    const auto resolve = [&asked](Color color) {
        asked = color;
        return qRgb(0x12, 0x34, 0x56);
    };
    QCOMPARE(ColorToHtml(clBtnText, resolve), QByteArray("#123456"));
    QCOMPARE(asked, clBtnText);
}

void TestReportLines::emptyBoardIsTheHeaderAlone() {
    QCOMPARE(ReportLines({}, whiteDesktop), HeaderLines);
}

void TestReportLines::oneRowReport() {
    const QList<QByteArray> lines = ReportLines({sampleRow()}, whiteDesktop);
    // One row: 15 header lines plus 14 row lines make 29.
    QCOMPARE(lines.size(), 29);
    QCOMPARE(lines.first(15), HeaderLines);
    const QList<QByteArray> rowLines = {
        "<tr>",
        "<td align=center>18:30</td>",
        "<td>Arsenal</td>",
        "<td>Chelsea</td>",
        "<td align=center><b>2.10</td>",
        "<td align=center bgcolor=#00FF00>-25</td>",
        "<td align=center><b>3.40</td>",
        "<td align=center bgcolor=#FFFFFF>0</td>",
        "<td align=center><b>3.75</td>",
        "<td align=center bgcolor=#FF5353>12</td>",
        "<td align=center>1:0</td>",
        "<td align=center>LIVE</td>",
        "<td>England. Premier League</td>",
        "</tr>",
    };
    // Time, odds, percentages, score and status are centred, the odds are bold, the team and
    // league cells are plain, and each percentage cell takes its colour as bgcolor.
    QCOMPARE(lines.sliced(15), rowLines);

    // ReportBytes puts CR LF after every line, the last one included.
    const QByteArray bytes = ReportBytes(lines);
    QVERIFY(bytes.startsWith("<table border=1>\r\n<tr bgcolor=#cc0000>\r\n"));
    QVERIFY(bytes.endsWith("<td>England. Premier League</td>\r\n</tr>\r\n"));
}

void TestReportLines::lineCountAndLineEnds() {
    const QList<QByteArray> lines = ReportLines({sampleRow(), sampleRow()}, whiteDesktop);
    QCOMPARE(lines.size(), 15 + 14 * 2);
    const QByteArray bytes = ReportBytes(lines);
    // The three counts agree only if every LF follows a CR and no line itself holds either
    // character.
    QCOMPARE(bytes.count("\r\n"), lines.size());
    QCOMPARE(bytes.count('\n'), lines.size());
    QCOMPARE(bytes.count('\r'), lines.size());
    QVERIFY(bytes.endsWith("</tr>\r\n"));
    // No lines give no bytes, not a lone CR LF.
    QCOMPARE(ReportBytes({}), QByteArray());
}

void TestReportLines::percentCellColors() {
    ReportRow row = sampleRow();
    row.color1 = htmlColor(0xFF0000);
    row.colorX = htmlColor(0x80FF00);
    row.color2 = clWindow;
    const QList<QByteArray> lines = ReportLines({row}, whiteDesktop);
    // Offsets within a row: <tr> is 0, then come time, home, away and odd1, so percent 1 is at 5,
    // percent X at 7, percent 2 at 9 and league at 12.
    QCOMPARE(lines[15 + 5], QByteArray("<td align=center bgcolor=#FF0000>-25</td>"));
    QCOMPARE(lines[15 + 7], QByteArray("<td align=center bgcolor=#80FF00>0</td>"));
    QCOMPARE(lines[15 + 9], QByteArray("<td align=center bgcolor=#FFFFFF>12</td>"));
}

void TestReportLines::emptyLeague() {
    ReportRow row = sampleRow();
    row.league.clear();
    const QList<QByteArray> lines = ReportLines({row}, whiteDesktop);
    // An empty league still makes its cell, keeping the row at 14 lines.
    QCOMPARE(lines[15 + 12], QByteArray("<td></td>"));
    QCOMPARE(lines.last(), QByteArray("</tr>"));
}

// <, >, & and the double quote become entities, while the apostrophe is kept. & is replaced in the
// text as given, so an existing entity is escaped again.
void TestReportLines::cellTextsAreEscaped_data() {
    QTest::addColumn<QString>("home");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("less than") << QStringLiteral("A<B") << QByteArray("<td>A&lt;B</td>");
    QTest::newRow("ampersand") << QStringLiteral("Brighton & Hove")
                               << QByteArray("<td>Brighton &amp; Hove</td>");
    QTest::newRow("greater than") << QStringLiteral("A>B") << QByteArray("<td>A&gt;B</td>");
    QTest::newRow("double quote") << QStringLiteral("\"Ajax\"")
                                  << QByteArray("<td>&quot;Ajax&quot;</td>");
    QTest::newRow("markup") << QStringLiteral("<script>alert(1)</script>")
                            << QByteArray("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>");
    QTest::newRow("an entity is escaped again")
        << QStringLiteral("&amp;") << QByteArray("<td>&amp;amp;</td>");
    QTest::newRow("apostrophe stays")
        << QStringLiteral("Newell's") << QByteArray("<td>Newell's</td>");
}

void TestReportLines::cellTextsAreEscaped() {
    QFETCH(QString, home);
    QFETCH(QByteArray, line);
    ReportRow row = sampleRow();
    row.home = home;
    row.percent1 = home;
    row.league = home;
    const QList<QByteArray> lines = ReportLines({row}, whiteDesktop);
    QCOMPARE(lines[15 + 2], line);
    // sliced(4) drops the leading <td>, so the percent cell must hold the same escaped text after
    // its colour attribute.
    QCOMPARE(lines[15 + 5], "<td align=center bgcolor=#00FF00>" + line.sliced(4));
    QCOMPARE(lines[15 + 12], line);
}

// Texts are encoded into a single-byte code page, one byte per letter; any character the code page
// lacks becomes '?'.
void TestReportLines::cellTextsInTheCodePage_data() {
    QTest::addColumn<QString>("home");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("cyrillic") << QStringLiteral("Зенит")
                              << QByteArray("<td>\xC7\xE5\xED\xE8\xF2</td>");
    QTest::newRow("unmappable") << QStringLiteral("Malmö FF") << QByteArray("<td>Malm? FF</td>");
    // The star lies outside the BMP and takes two UTF-16 units, yet it becomes a single '?'.
    QTest::newRow("outside the BMP")
        << QString::fromUcs4(U"Star \U0001F31F") << QByteArray("<td>Star ?</td>");
    // A text with letters beyond ASCII is escaped like any other.
    QTest::newRow("cyrillic with markup")
        << QStringLiteral("Зенит <b>") << QByteArray("<td>\xC7\xE5\xED\xE8\xF2 &lt;b&gt;</td>");
    QTest::newRow("unmappable with an ampersand")
        << QStringLiteral("Malmö & Co") << QByteArray("<td>Malm? &amp; Co</td>");
}

void TestReportLines::cellTextsInTheCodePage() {
    QFETCH(QString, home);
    QFETCH(QByteArray, line);
    ReportRow row = sampleRow();
    row.home = home;
    row.league = home;
    const QList<QByteArray> lines = ReportLines({row}, whiteDesktop);
    QCOMPARE(lines[15 + 2], line);
    QCOMPARE(lines[15 + 12], line);
}

// The file's bytes are written straight from the rows, into a buffer sized
// for texts that need no escaping; these must come out as the report's lines
// joined with CR LF.
void TestReportLines::bytesAreTheLinesJoined_data() {
    QTest::addColumn<std::vector<ReportRow>>("rows");

    QTest::newRow("no rows") << std::vector<ReportRow>();
    QTest::newRow("one row") << std::vector<ReportRow>{sampleRow()};
    QTest::newRow("every text empty") << std::vector<ReportRow>(3);
    QTest::newRow("cyrillic, escaped")
        << rowsWithHome(2, QStringLiteral("Зенит & <Спартак> \"Д\""));
    QTest::newRow("outside the BMP, unmappable")
        << rowsWithHome(2, QString::fromUcs4(U"Malmö \U0001F31F\U0001F31F FF"));
    // A long text in the code page, then shorter ones: each is encoded on its own.
    std::vector<ReportRow> shrinking = rowsWithHome(3, QString(500, QChar(0x0416)));
    // The later texts are much shorter than the first one of 500 characters, so any bytes left
    // over from it would show in the output.
    shrinking[1].home = QStringLiteral("Ёж");
    shrinking[2].home = QStringLiteral("Ajax");
    QTest::newRow("long then short code-page texts") << shrinking;
    // Escaping makes these five times their size: the buffer outgrows its
    // first size several times over.
    QTest::newRow("escapes outgrow the buffer") << rowsWithHome(50, QString(2000, u'&'));
    // 100000 quotes become &quot;, six bytes each, which puts 600000 bytes in the league cell, the
    // row's last.
    std::vector<ReportRow> lastCell{sampleRow()};
    lastCell[0].league = QString(100000, u'"');
    QTest::newRow("the last cell outgrows the buffer") << lastCell;
}

void TestReportLines::bytesAreTheLinesJoined() {
    QFETCH(std::vector<ReportRow>, rows);
    // A desktop whose window background is not white.
    const auto grey = [](Color) { return qRgb(0xF0, 0xF0, 0xF0); };
    const QByteArray bytes = ReportBytes(rows, grey);
    QCOMPARE(bytes, ReportBytes(ReportLines(rows, grey)));
    // One CR LF per line: 15 for the header and 14 per row, so 50 rows give 715.
    QCOMPARE(bytes.count("\r\n"), 15 + 14 * qsizetype(rows.size()));
}

QTEST_APPLESS_MAIN(TestReportLines)
#include "test_report_lines.moc"
