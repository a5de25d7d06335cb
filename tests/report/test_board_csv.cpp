// The CSV export and the copied row: RFC 4180 quoting, the columns and their
// captions, the board's order, UTF-8 and CR LF, and percentages written with
// a point under a locale whose decimal separator is a comma.

#include "base/codepage.h"
#include "board/boardmodel.h"
#include "report/boardcsv.h"
#include "tests/board/boardsamples.h"
#include "tests/support/boardfill.h"

#include <QLocale>
#include <QTest>

using namespace vantrel;
using vantrel::test::sampleRecord;

namespace {

// Starts from the shared sample record and replaces the home team, the pr1 bytes and the league.
// The texts go through toCp1251 because the record holds them in that code page, while pr1 keeps
// the feed's raw bytes so the locale decides how it is read.
MatchRecord record(const QString& home, const QByteArray& pr1, const QString& league) {
    MatchRecord r = sampleRecord();
    r.home = toCp1251(home);
    r.pr1 = pr1;
    r.liga = toCp1251(league);
    return r;
}

// Fifteen captions; the header ends in CR LF like every row, and an empty board's export is
// exactly this line.
constexpr char Header[] = "League,Time,Home,Away,old1,1,%,oldX,X,%,old2,2,%,Score,Status\r\n";

} // namespace

class TestBoardCsv : public QObject {
    Q_OBJECT

  private slots:
    void cleanup();

    void quoting_data();
    void quoting();
    void boardFile_data();
    void boardFile();
    void fileDefusesFormulas();
    void followsSorting();
    void emptyBoardIsTheHeaderAlone();
    void formulasDefused_data();
    void formulasDefused();
    void copiedRow_data();
    void copiedRow();
    void fileName();
};

// Restores the C locale after each test function, so a comma-separator locale set by one data row
// cannot change how later tests read pr1.
void TestBoardCsv::cleanup() {
    QLocale::setDefault(QLocale::c());
}

// A field is quoted only when it holds the separator in use, a double quote, CR or LF, and inner
// quotes are doubled. So a comma forces quotes in the comma join but not in the tab join, and a
// tab does the reverse.
void TestBoardCsv::quoting_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("comma");
    QTest::addColumn<QString>("tab");

    QTest::newRow("plain") << QStringList{"a", "b c", ""} << "a,b c,"
                           << "a\tb c\t";
    QTest::newRow("comma") << QStringList{"Paris, Texas", "x"} << "\"Paris, Texas\",x"
                           << "Paris, Texas\tx";
    QTest::newRow("tab") << QStringList{"a\tb", "x"} << "a\tb,x"
                         << "\"a\tb\"\tx";
    QTest::newRow("quote doubled") << QStringList{"The \"Reds\"", "x"} << "\"The \"\"Reds\"\"\",x"
                                   << "\"The \"\"Reds\"\"\"\tx";
    // The one quote is doubled to two and then wrapped, giving four quote characters.
    QTest::newRow("lone quote") << QStringList{"\""} << "\"\"\"\""
                                << "\"\"\"\"";
    QTest::newRow("line feed") << QStringList{"a\nb"} << "\"a\nb\""
                               << "\"a\nb\"";
    QTest::newRow("carriage return") << QStringList{"a\rb"} << "\"a\rb\""
                                     << "\"a\rb\"";
    QTest::newRow("blanks kept, unquoted") << QStringList{" a ", "b"} << " a ,b"
                                           << " a \tb";
    QTest::newRow("semicolon needs no quotes") << QStringList{"a;b"} << "a;b"
                                               << "a;b";
}

void TestBoardCsv::quoting() {
    QFETCH(QStringList, fields);
    QFETCH(QString, comma);
    QFETCH(QString, tab);
    QCOMPARE(JoinFields(fields, QLatin1Char(',')), comma);
    QCOMPARE(JoinFields(fields, QLatin1Char('\t')), tab);
}

// pr1 is what the feed sends; written is what must appear in the percent column after the number
// is read with the locale's separator and written back with a point.
void TestBoardCsv::boardFile_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("pr1");
    QTest::addColumn<QByteArray>("written");

    // The board reads and shows a fraction with the locale's separator; the
    // file always has the point.
    QTest::newRow("point locale, fraction") << "en_GB" << QByteArray("-7.5") << QByteArray("-7.5");
    QTest::newRow("comma locale, fraction") << "de_DE" << QByteArray("-7,5") << QByteArray("-7.5");
    QTest::newRow("comma locale, whole") << "ru_RU" << QByteArray("12") << QByteArray("12");
    // The value is parsed and formatted again, not merely re-punctuated: +07,50 reads as 7.5, so
    // the sign and the extra zeros vanish.
    QTest::newRow("comma locale, sign and zeros")
        << "fr_FR" << QByteArray("+07,50") << QByteArray("7.5");
    // 1,25e1 is 1.25 × 10 = 12.5.
    QTest::newRow("comma locale, exponent")
        << "de_DE" << QByteArray("1,25e1") << QByteArray("12.5");
}

void TestBoardCsv::boardFile() {
    QFETCH(QString, locale);
    QFETCH(QByteArray, pr1);
    QFETCH(QByteArray, written);
    // Set before the board is built and filled, since the board reads pr1 with the default
    // locale's separator.
    QLocale::setDefault(QLocale(locale));
    BoardModel board;
    QVERIFY(AddMatchRow(board, record(QStringLiteral("Зенит, СПб"), pr1,
                                      QStringLiteral("Russia. Premier League"))));
    // An empty league makes the row's first field empty, so its line begins with a comma.
    MatchRecord quoted = record(QStringLiteral("The \"Reds\""), "0", QString());
    quoted.status = "FINISH";
    QVERIFY(AddMatchRow(board, quoted));

    // Rows come out in the order they were added. The home containing a comma is quoted, the
    // quotes around Reds are doubled, and every line ends in CR LF.
    const QByteArray expected =
        QByteArray(Header) +
        // UTF-8, not the service's code page.
        QStringLiteral("Russia. Premier League,18:30,\"Зенит, СПб\",Chelsea,2.10,1.95,").toUtf8() +
        written + ",3.40,3.50,3,3.60,3.90,8,1:0,LIVE\r\n" +
        ",18:30,\"The \"\"Reds\"\"\",Chelsea,2.10,1.95,0,3.40,3.50,3,3.60,3.90,8,1:0,FINISH\r\n";
    QCOMPARE(BoardCsv(board), expected);
}

// A hostile feed's texts reach the file defused, and the clipboard as they are.
void TestBoardCsv::fileDefusesFormulas() {
    BoardModel board;
    // The home starts with '=', so the file writes it after an apostrophe. The -:- score starts
    // with a minus but is not a number, so it is prefixed too, while pr1 -3 is a number and stays
    // as it is.
    MatchRecord hostile = record(QStringLiteral("=cmd|' /c calc'!A0"), "-3", QString());
    hostile.score = "-:-";
    QVERIFY(AddMatchRow(board, hostile));
    const QByteArray expected = QByteArray(Header) +
                                ",18:30,'=cmd|' /c calc'!A0,Chelsea,2.10,1.95,-3,3.40,3.50,3,3.60,"
                                "3.90,8,'-:-,LIVE\r\n";
    QCOMPARE(BoardCsv(board), expected);
    // The copied row keeps the raw text between its tab separators.
    QVERIFY(BoardRowText(board, 0).contains(QStringLiteral("\t=cmd|' /c calc'!A0\t")));
}

void TestBoardCsv::followsSorting() {
    BoardModel board;
    for (const char* home : {"Charlie", "Alpha", "Bravo"})
        QVERIFY(AddMatchRow(board, record(QLatin1String(home), "1", QString())));
    // Sorting the model changes the export order: descending by home gives Charlie, Bravo, Alpha,
    // whatever order the rows were added in.
    board.sort(ColHome, Qt::DescendingOrder);
    const QList<QByteArray> lines = BoardCsv(board).split('\n');
    QCOMPARE(lines.size(), 5); // header, three rows, and the empty rest after the last CR LF
    // Each split part still ends in CR, since only LF was split on; startsWith checks just the
    // beginning.
    QVERIFY(lines.at(1).startsWith(",18:30,Charlie,"));
    QVERIFY(lines.at(2).startsWith(",18:30,Bravo,"));
    QVERIFY(lines.at(3).startsWith(",18:30,Alpha,"));
    QVERIFY(lines.at(4).isEmpty());
}

void TestBoardCsv::emptyBoardIsTheHeaderAlone() {
    // The window writes no file for an empty board; the text itself is just
    // the header.
    BoardModel board;
    QCOMPARE(BoardCsv(board), QByteArray(Header));
}

// An apostrophe goes in front when the first character is =, +, -, @, tab or CR, unless the whole
// field reads as a number. A leading LF and an empty field are left as they are.
void TestBoardCsv::formulasDefused_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("written");
    QTest::newRow("a formula") << "=HYPERLINK(\"http://x\")"
                               << "'=HYPERLINK(\"http://x\")";
    QTest::newRow("a plus") << "+A1"
                            << "'+A1";
    QTest::newRow("a score not yet played") << "-:-"
                                            << "'-:-";
    QTest::newRow("an at") << "@SUM(A1)"
                           << "'@SUM(A1)";
    QTest::newRow("a tab first") << "\tx"
                                 << "'\tx";
    QTest::newRow("a carriage return first") << "\r=1+1"
                                             << "'\r=1+1";
    QTest::newRow("a line feed first is no formula") << "\nx"
                                                     << "\nx";
    // A sign in front of a plain number is not a formula, so it stays.
    QTest::newRow("a negative number") << "-7"
                                       << "-7";
    QTest::newRow("a signed fraction") << "+1.95"
                                       << "+1.95";
    QTest::newRow("plain text") << "Arsenal"
                                << "Arsenal";
    QTest::newRow("an equals sign inside") << "A=B"
                                           << "A=B";
    QTest::newRow("empty") << ""
                           << "";
}

void TestBoardCsv::formulasDefused() {
    QFETCH(QString, field);
    QFETCH(QString, written);
    QCOMPARE(DefuseFormula(field), written);
}

// The copied row joins its fields with tabs and has no line end; under a comma locale the
// percentage is still written with a point.
void TestBoardCsv::copiedRow_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("pr1");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("text");

    QTest::newRow("plain row") << "en_GB" << QByteArray("-7") << "Arsenal"
                               << "England. Premier League\t18:30\tArsenal\tChelsea\t2.10\t1.95\t-7"
                                  "\t3.40\t3.50\t3\t3.60\t3.90\t8\t1:0\tLIVE";
    QTest::newRow("comma locale, point written")
        << "de_DE" << QByteArray("2,5") << "Зенит"
        << "England. Premier League\t18:30\tЗенит\tChelsea\t2.10\t1.95\t2.5"
           "\t3.40\t3.50\t3\t3.60\t3.90\t8\t1:0\tLIVE";
    // In a tab join a comma needs no quotes but a tab does, so the home cell is quoted.
    QTest::newRow("a comma needs no quotes, a tab does")
        << "en_GB" << QByteArray("1") << "A, B\tC"
        << "England. Premier League\t18:30\t\"A, B\tC\"\tChelsea\t2.10\t1.95\t1"
           "\t3.40\t3.50\t3\t3.60\t3.90\t8\t1:0\tLIVE";
}

void TestBoardCsv::copiedRow() {
    QFETCH(QString, locale);
    QFETCH(QByteArray, pr1);
    QFETCH(QString, home);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(locale));
    BoardModel board;
    // A first row is added so that the row read is index 1, the second one added, which shows that
    // the index argument is honoured.
    QVERIFY(AddMatchRow(board, record(QStringLiteral("First"), "0", QString())));
    QVERIFY(AddMatchRow(board, record(home, pr1, QStringLiteral("England. Premier League"))));
    QCOMPARE(BoardRowText(board, 1), text);
}

void TestBoardCsv::fileName() {
    // The name is vantrel-, then the date as year, month and day, a dash, then hour and minute.
    // Seconds are dropped, so 09:05:59 gives 0905, not 0906.
    QCOMPARE(ExportFileName(QDateTime(QDate(2026, 3, 4), QTime(9, 5, 59))),
             QStringLiteral("vantrel-20260304-0905.csv"));
    QCOMPARE(ExportFileName(QDateTime(QDate(2026, 12, 31), QTime(23, 59))),
             QStringLiteral("vantrel-20261231-2359.csv"));
}

QTEST_MAIN(TestBoardCsv)
#include "test_board_csv.moc"
