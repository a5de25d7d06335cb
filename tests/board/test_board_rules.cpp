/*
 * Checks the board rules that turn feed text into flags, colours and shown numbers, using Qt
 * Test's data-driven style. The rules covered are the league flag lookup, percentage and status
 * colouring, and number cell parsing, formatting and rounding. Each X_data slot fills a table of
 * named rows, and Qt Test then runs slot X once per row, where QFETCH reads that row's columns by
 * name and type. Some slots chain the rules the way a cell uses them. ParseNumberCell feeds
 * NumberCellInteger and PercentColor, or feeds NumberCellText. Colours are compared as plain ints,
 * with an empty optional folded to NotSet.
 */
#include "board/colors.h"
#include "board/flagtable.h"
#include "board/numbers.h"

#include <QTest>
#include <climits>
#include <cmath>
#include <iterator>
#include <limits>

using namespace vantrel;

namespace {

// A colour rule that sets nothing; real colours are never negative here.
constexpr int NotSet = -1;

} // namespace

// Every private slot is a test that Qt Test finds through moc, and each slot ending in _data runs
// before its partner to supply the rows; the partner must declare the same column names and types
// it fetches.
class TestBoardRules : public QObject {
    Q_OBJECT
  private slots:
    void everyTableNameSelectsItsPicture_data();
    void everyTableNameSelectsItsPicture();
    void leagueKey_data();
    void leagueKey();

    void percentColor_data();
    void percentColor();
    void percentCellColor_data();
    void percentCellColor();
    void statusColor_data();
    void statusColor();

    void parseNumberCell_data();
    void parseNumberCell();
    void numberCellError();
    void numberCellText_data();
    void numberCellText();
    void fieldReadsBack_data();
    void fieldReadsBack();
    void numberCellInteger_data();
    void numberCellInteger();
};

// Each table name maps to a flag index, and several names share one index: Colombia and Ecuador
// share 15, and six confederation names share 25. So 107 rows cover 101 distinct values from 1 to
// 102, and no row maps to 49.
void TestBoardRules::everyTableNameSelectsItsPicture_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("index");

    const struct {
        const char* name;
        int index;
    } table[] = {
        {"Argentina", 1},      {"Armenia", 2},       {"Australia", 3},     {"Austria", 4},
        {"Bahrain", 5},        {"Belarus", 6},       {"Belgium", 7},       {"Bosnia", 8},
        {"Brazil", 9},         {"Bulgaria", 10},     {"Cameroon", 11},     {"Canada", 12},
        {"Chile", 13},         {"China", 14},        {"Colombia", 15},     {"Ecuador", 15},
        {"Costa Rica", 16},    {"Croatia", 17},      {"Cyprus", 18},       {"Czech Rep", 19},
        {"Denmark", 20},       {"Egypt", 21},        {"El Salvador", 22},  {"England", 23},
        {"Estonia", 24},       {"UEFA", 25},         {"AFC", 25},          {"CAF", 25},
        {"CONCACAF", 25},      {"CONMEBOL", 25},     {"FIFA", 25},         {"Finland", 26},
        {"France", 27},        {"Georgia", 28},      {"Germany", 29},      {"Greece", 30},
        {"Guatemala", 31},     {"Honduras", 32},     {"Hong Kong", 33},    {"Hungary", 34},
        {"Iceland", 35},       {"India", 36},        {"Indonesia", 37},    {"Iran", 38},
        {"Iraq", 39},          {"Ireland", 40},      {"Israel", 41},       {"Italy", 42},
        {"Japan", 43},         {"Jordan", 44},       {"Kazakhstan", 45},   {"Kuwait", 46},
        {"Lebanon", 47},       {"Lithuania", 48},    {"Malaysia", 50},     {"Mexico", 51},
        {"Moldova", 52},       {"Montenegro", 53},   {"Morocco", 54},      {"Holland", 55},
        {"New Zealand", 56},   {"Norway", 57},       {"Paraguay", 58},     {"Peru", 59},
        {"Philippines", 60},   {"Poland", 61},       {"Portugal", 62},     {"Qatar", 63},
        {"Romania", 64},       {"Russia", 65},       {"Saudi Arabia", 66}, {"Scotland", 67},
        {"Senegal", 68},       {"Serbia", 69},       {"Singapoure", 70},   {"Slovakia", 71},
        {"Slovenia", 72},      {"South Africa", 73}, {"South Korea", 74},  {"Spain", 75},
        {"Sweden", 76},        {"Switzerland", 77},  {"Thailand", 78},     {"Tunisia", 79},
        {"Turkey", 80},        {"Ukraine", 81},      {"UAE", 82},          {"United States", 83},
        {"Uruguay", 84},       {"Uzbekistan", 85},   {"Venezuela", 86},    {"Vietnam", 87},
        {"Wales", 88},         {"Yemen", 89},        {"Andorra", 90},      {"Nigeria", 91},
        {"Swaziland", 92},     {"Algeria", 93},      {"Syria", 94},        {"Malta", 95},
        {"Macedonia FYR", 96}, {"Albania", 97},      {"Kosovo", 98},       {"Azerbaijan", 99},
        {"Uganda", 100},       {"Latvia", 101},      {"Luxemburg", 102},
    };
    // Pins the row count at compile time, so adding or dropping a name without updating the count
    // stops the build.
    static_assert(std::size(table) == 107);
    // Each row is named after its table name, so a failure report shows which name broke.
    for (const auto& entry : table)
        QTest::newRow(entry.name) << QByteArray(entry.name) << entry.index;
}

void TestBoardRules::everyTableNameSelectsItsPicture() {
    QFETCH(QByteArray, name);
    QFETCH(int, index);
    // Both forms must resolve to the same index, so only the text before the first dot may decide.
    // For example, "Brazil. Premier League" and "Brazil." must both give 9.
    QCOMPARE(LeagueFlagIndex(name + ". Premier League"), index);
    QCOMPARE(LeagueFlagIndex(name + '.'), index);
}

void TestBoardRules::leagueKey_data() {
    QTest::addColumn<QByteArray>("liga");
    QTest::addColumn<int>("index");

    // Every row that gives 0 shows a key the lookup must reject. It matches exactly and
    // case-sensitively, with no trimming of blanks and no prefix or partial match. Text with no
    // dot, or with nothing before the first dot, finds nothing.
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("a name without a dot") << QByteArray("Brazil") << 0;
    QTest::newRow("a name and a league without a dot") << QByteArray("Brazil Serie A") << 0;
    QTest::newRow("leading dot") << QByteArray(".Brazil. Serie A") << 0;
    QTest::newRow("only a dot") << QByteArray(".") << 0;
    QTest::newRow("other case") << QByteArray("brazil. Serie A") << 0;
    QTest::newRow("upper case") << QByteArray("BRAZIL. Serie A") << 0;
    QTest::newRow("blank before the dot") << QByteArray("Brazil . Serie A") << 0;
    QTest::newRow("blank before the name") << QByteArray(" Brazil. Serie A") << 0;
    QTest::newRow("prefix of a name") << QByteArray("Braz. Serie A") << 0;
    QTest::newRow("name with more after it") << QByteArray("BrazilX. Serie A") << 0;
    // The key ends at the first dot, so "Czech Rep. 1. Liga. Group A" looks up "Czech Rep" and
    // gets 19. The later dots are ignored.
    QTest::newRow("only the first dot counts") << QByteArray("Czech Rep. 1. Liga. Group A") << 19;
    // The first dot here falls inside the word, leaving the key "Czech Rep", which is still in the
    // table.
    QTest::newRow("a dot inside the name") << QByteArray("Czech Rep.ublic") << 19;
    // The table holds the spelling "Singapoure", so the usual spelling finds nothing. In the same
    // way, only "Holland" matches where "Netherlands" does not, and only the short "Luxemburg"
    // matches.
    QTest::newRow("usual spelling of Singapore") << QByteArray("Singapore. S-League") << 0;
    QTest::newRow("feed spelling of Singapore") << QByteArray("Singapoure. S-League") << 70;
    QTest::newRow("Netherlands") << QByteArray("Netherlands. Eredivisie") << 0;
    QTest::newRow("Holland") << QByteArray("Holland. Eredivisie") << 55;
    QTest::newRow("Luxembourg spelled in full")
        << QByteArray("Luxembourg. Division Nationale") << 0;
    QTest::newRow("Czech Republic in full") << QByteArray("Czech Republic. 1. Liga") << 0;
    // A key made of non-ASCII bytes matches no entry and gives 0.
    QTest::newRow("Cyrillic key") << QByteArray(
                                         "\xD0\xEE\xF1\xF1\xE8\xFF. \xCF\xF0\xE5\xEC\xFC\xE5\xF0")
                                  << 0;
    // The explicit length of 16 keeps the NUL and the text after it in the array. Without it the
    // constructor would stop at the NUL, leave "Brazil" with no dot, and pass without testing the
    // embedded byte. With it, the key must not match "Brazil" by stopping early.
    QTest::newRow("NUL before the dot") << QByteArray("Brazil\0. Serie A", 16) << 0;
}

void TestBoardRules::leagueKey() {
    QFETCH(QByteArray, liga);
    QFETCH(int, index);
    QCOMPARE(LeagueFlagIndex(liga), index);
}

// The grading bands are: -20 and below, -19 to -10, -9 to -1, zero with no colour, 1 to 9, 10 to
// 19, and 20 and above. Both ends of each band are tested, and INT_MIN and INT_MAX show the
// extremes stay in the outer bands.
void TestBoardRules::percentColor_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("color");

    QTest::newRow("-150") << -150 << htmlColor(0x00FF00);
    QTest::newRow("-20") << -20 << htmlColor(0x00FF00);
    QTest::newRow("-19") << -19 << htmlColor(0x80FF00);
    QTest::newRow("-10") << -10 << htmlColor(0x80FF00);
    QTest::newRow("-9") << -9 << htmlColor(0xB7FFB7);
    QTest::newRow("-1") << -1 << htmlColor(0xB7FFB7);
    // Zero is the only value that gets no colour, so PercentColor returns an empty optional here.
    QTest::newRow("0") << 0 << NotSet;
    QTest::newRow("1") << 1 << htmlColor(0xFFAEAE);
    QTest::newRow("9") << 9 << htmlColor(0xFFAEAE);
    QTest::newRow("10") << 10 << htmlColor(0xFF5353);
    QTest::newRow("19") << 19 << htmlColor(0xFF5353);
    QTest::newRow("20") << 20 << htmlColor(0xFF0000);
    QTest::newRow("150") << 150 << htmlColor(0xFF0000);
    QTest::newRow("INT_MIN") << INT_MIN << htmlColor(0x00FF00);
    QTest::newRow("INT_MAX") << INT_MAX << htmlColor(0xFF0000);
}

void TestBoardRules::percentColor() {
    QFETCH(int, value);
    QFETCH(int, color);
    // value_or turns an empty result into NotSet, so a single int column can expect either a
    // colour or no colour.
    QCOMPARE(PercentColor(value).value_or(NotSet), color);
}

// A percentage field on its way to a cell colour: converted, rounded half to
// even, then graded.
void TestBoardRules::percentCellColor_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("color");

    QTest::newRow("-9.5 rounds to -10") << QStringLiteral("-9.5") << htmlColor(0x80FF00);
    QTest::newRow("-10.5 rounds to -10") << QStringLiteral("-10.5") << htmlColor(0x80FF00);
    QTest::newRow("-19.5 rounds to -20") << QStringLiteral("-19.5") << htmlColor(0x00FF00);
    // Both 0.5 and -0.5 round to 0, so neither gets a colour.
    QTest::newRow("0.5 rounds to 0") << QStringLiteral("0.5") << NotSet;
    QTest::newRow("-0.5 rounds to 0") << QStringLiteral("-0.5") << NotSet;
    QTest::newRow("1.5 rounds to 2") << QStringLiteral("1.5") << htmlColor(0xFFAEAE);
    QTest::newRow("9.5 rounds to 10") << QStringLiteral("9.5") << htmlColor(0xFF5353);
    QTest::newRow("+5") << QStringLiteral("+5") << htmlColor(0xFFAEAE);
    QTest::newRow("-25") << QStringLiteral("-25") << htmlColor(0x00FF00);
    QTest::newRow("12") << QStringLiteral("12") << htmlColor(0xFF5353);
}

void TestBoardRules::percentCellColor() {
    QFETCH(QString, field);
    QFETCH(int, color);
    // Only the point separator is used, because every field in this table is written with a point.
    const std::optional<double> number = ParseNumberCell(field, u'.');
    // QVERIFY ends the row when parsing fails, so the dereference below never reads an empty
    // optional.
    QVERIFY(number);
    QCOMPARE(PercentColor(NumberCellInteger(*number)).value_or(NotSet), color);
}

void TestBoardRules::statusColor_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("color");

    // Only these four exact upper-case words are coloured. Any change of case, an added blank,
    // extra text, an empty string or another word gives no colour.
    QTest::newRow("FINISH") << QStringLiteral("FINISH") << htmlColor(0x000000);
    QTest::newRow("LIVE") << QStringLiteral("LIVE") << htmlColor(0xFF0000);
    QTest::newRow("CANCEL") << QStringLiteral("CANCEL") << htmlColor(0x0000FF);
    QTest::newRow("SOON") << QStringLiteral("SOON") << htmlColor(0x008000);
    QTest::newRow("live") << QStringLiteral("live") << NotSet;
    QTest::newRow("Live") << QStringLiteral("Live") << NotSet;
    QTest::newRow("LIVE with a blank") << QStringLiteral("LIVE ") << NotSet;
    QTest::newRow("LIVE within a text") << QStringLiteral("LIVE 45'") << NotSet;
    QTest::newRow("empty") << QString() << NotSet;
    QTest::newRow("other word") << QStringLiteral("POSTPONED") << NotSet;
}

void TestBoardRules::statusColor() {
    QFETCH(QString, status);
    QFETCH(int, color);
    QCOMPARE(StatusColor(status).value_or(NotSet), color);
}

// Accepted text has an optional single sign, then ASCII digits with at most one separator. At
// least one of those digits must be present, and an optional exponent may follow: e or E, an
// optional sign, then digits. Spaces may surround the number. The separator comes from the caller,
// and the other one is rejected.
void TestBoardRules::parseNumberCell_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");

    const QChar point = u'.';
    const QChar comma = u',';
    QTest::newRow("integer") << QStringLiteral("-12") << point << true << -12.0;
    QTest::newRow("plus sign") << QStringLiteral("+5") << point << true << 5.0;
    QTest::newRow("leading zeros") << QStringLiteral("007") << point << true << 7.0;
    QTest::newRow("fraction") << QStringLiteral("7.50") << point << true << 7.5;
    QTest::newRow("negative fraction") << QStringLiteral("-9.5") << point << true << -9.5;
    QTest::newRow("no integer digits") << QStringLiteral(".5") << point << true << 0.5;
    QTest::newRow("no fraction digits") << QStringLiteral("5.") << point << true << 5.0;
    QTest::newRow("blanks around") << QStringLiteral("  -9.5  ") << point << true << -9.5;
    QTest::newRow("exponent") << QStringLiteral("1e3") << point << true << 1000.0;
    QTest::newRow("upper-case exponent with sign")
        << QStringLiteral("25E-1") << point << true << 2.5;
    QTest::newRow("exponent with plus") << QStringLiteral("-1.5e+2") << point << true << -150.0;
    QTest::newRow("comma separator") << QStringLiteral("-9,5") << comma << true << -9.5;
    // 1e-300 still fits in a double and is accepted, while 1e400 further down goes beyond the
    // range and is rejected instead of becoming infinity.
    QTest::newRow("tiny but representable") << QStringLiteral("1e-300") << point << true << 1e-300;

    // In rows where valid is false, the value column is a filler that parseNumberCell never
    // compares.
    QTest::newRow("empty") << QString() << point << false << 0.0;
    QTest::newRow("only blanks") << QStringLiteral("   ") << point << false << 0.0;
    QTest::newRow("lone minus") << QStringLiteral("-") << point << false << 0.0;
    QTest::newRow("lone plus") << QStringLiteral("+") << point << false << 0.0;
    QTest::newRow("lone separator") << QStringLiteral(".") << point << false << 0.0;
    QTest::newRow("sign and separator") << QStringLiteral("-.") << point << false << 0.0;
    QTest::newRow("letters") << QStringLiteral("abc") << point << false << 0.0;
    QTest::newRow("per cent sign") << QStringLiteral("12%") << point << false << 0.0;
    QTest::newRow("two signs") << QStringLiteral("--5") << point << false << 0.0;
    // A sign must touch its digits, and blanks are allowed only at the two ends.
    QTest::newRow("blank after the sign") << QStringLiteral("- 5") << point << false << 0.0;
    QTest::newRow("blank inside the digits") << QStringLiteral("1 2") << point << false << 0.0;
    QTest::newRow("two separators") << QStringLiteral("1.2.3") << point << false << 0.0;
    QTest::newRow("point when the locale uses a comma")
        << QStringLiteral("-9.5") << comma << false << 0.0;
    QTest::newRow("comma when the locale uses a point")
        << QStringLiteral("-9,5") << point << false << 0.0;
    QTest::newRow("exponent without digits") << QStringLiteral("1e") << point << false << 0.0;
    QTest::newRow("exponent with only a sign") << QStringLiteral("1e-") << point << false << 0.0;
    QTest::newRow("exponent without mantissa") << QStringLiteral("e5") << point << false << 0.0;
    QTest::newRow("hex") << QStringLiteral("0x1A") << point << false << 0.0;
    // Spelled-out infinity and NaN are rejected, so a parsed cell always holds a finite number.
    QTest::newRow("infinity") << QStringLiteral("inf") << point << false << 0.0;
    QTest::newRow("nan") << QStringLiteral("nan") << point << false << 0.0;
    // Only the space counts as a blank, so a leading tab makes the text invalid.
    QTest::newRow("tab is no blank") << QStringLiteral("\t5") << point << false << 0.0;
    // Only the ASCII digits 0 to 9 count, so digits from other scripts and full-width digits are
    // rejected.
    QTest::newRow("non-ASCII digits") << QStringLiteral("\u0661\u0662") << point << false << 0.0;
    QTest::newRow("full-width digits") << QStringLiteral("\uFF15") << point << false << 0.0;
    QTest::newRow("beyond the double range") << QStringLiteral("1e400") << point << false << 0.0;
}

void TestBoardRules::parseNumberCell() {
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    QFETCH(bool, valid);
    QFETCH(double, value);

    const std::optional<double> number = ParseNumberCell(text, separator);
    // Whether a number was found is checked first, so a failed row is never dereferenced. The
    // value is compared only for rows that should parse.
    QCOMPARE(number.has_value(), valid);
    if (valid)
        QCOMPARE(*number, value);
}

// The message quotes the raw text in single quotes, even when it is empty. The "%1" case shows the
// text is placed literally, not treated as a format argument.
void TestBoardRules::numberCellError() {
    QCOMPARE(NumberCellError(u"12%"), QStringLiteral("'12%' is not a valid floating point value"));
    QCOMPARE(NumberCellError(u""), QStringLiteral("'' is not a valid floating point value"));
    QCOMPARE(NumberCellError(u"%1"), QStringLiteral("'%1' is not a valid floating point value"));
}

// The expected texts show the format. A number gets at most 15 significant digits with trailing
// zeros trimmed. It is plain for decimal exponents from -5 to 14 and otherwise a mantissa with an
// upper-case E and an exponent that has no plus or leading zeros. The caller's separator is used
// in both forms, negative zero is shown as "0", and infinity and NaN come out in upper case.
void TestBoardRules::numberCellText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("text");

    const QChar point = u'.';
    QTest::newRow("negative integer") << -12.0 << point << QStringLiteral("-12");
    QTest::newRow("no trailing zeros") << 7.5 << point << QStringLiteral("7.5");
    QTest::newRow("zero") << 0.0 << point << QStringLiteral("0");
    QTest::newRow("negative zero") << -0.0 << point << QStringLiteral("0");
    QTest::newRow("tens keep their zeros") << 100.0 << point << QStringLiteral("100");
    QTest::newRow("comma separator") << -9.5 << QChar(u',') << QStringLiteral("-9,5");
    QTest::newRow("below one") << 0.25 << point << QStringLiteral("0.25");
    QTest::newRow("fifteen significant digits")
        << 2.0 / 3.0 << point << QStringLiteral("0.666666666666667");
    // The sum is stored just above 0.3, and rounding to 15 significant digits removes the excess.
    QTest::newRow("binary noise rounded away") << 0.1 + 0.2 << point << QStringLiteral("0.3");
    QTest::newRow("largest plain form")
        << 999999999999999.0 << point << QStringLiteral("999999999999999");
    // 9999999999999999 rounded to 15 significant digits becomes 1 followed by 16 zeros. Its
    // exponent of 16 is past the plain range, giving "1E16".
    QTest::newRow("rounding up to the next power")
        << 9999999999999999.0 << point << QStringLiteral("1E16");
    // Sixteen integer digits exceed the 15-digit limit. The value rounds to 1.23456789012346 and,
    // with exponent 15, takes the E form.
    QTest::newRow("sixteen integer digits")
        << 1234567890123456.0 << point << QStringLiteral("1.23456789012346E15");
    QTest::newRow("large") << 1e20 << point << QStringLiteral("1E20");
    QTest::newRow("large with fraction") << -1.5e20 << point << QStringLiteral("-1.5E20");
    // 0.00001 has exponent -5, the smallest still shown plain, while 0.000001 has exponent -6 and
    // switches to "1E-6".
    QTest::newRow("smallest plain form") << 0.00001 << point << QStringLiteral("0.00001");
    QTest::newRow("small") << 0.000001 << point << QStringLiteral("1E-6");
    QTest::newRow("smaller") << 1e-7 << point << QStringLiteral("1E-7");
    QTest::newRow("small with comma") << -2.5e-7 << QChar(u',') << QStringLiteral("-2,5E-7");
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << point
                              << QStringLiteral("INF");
    QTest::newRow("negative infinity")
        << -std::numeric_limits<double>::infinity() << point << QStringLiteral("-INF");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << point
                         << QStringLiteral("NAN");
}

void TestBoardRules::numberCellText() {
    QFETCH(double, value);
    QFETCH(QChar, separator);
    QFETCH(QString, text);
    QCOMPARE(NumberCellText(value, separator), text);
}

// What a percentage cell shows for the field it was set from.
void TestBoardRules::fieldReadsBack_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("shown");

    const QChar point = u'.';
    QTest::newRow("-12") << QStringLiteral("-12") << point << QStringLiteral("-12");
    QTest::newRow("+5") << QStringLiteral("+5") << point << QStringLiteral("5");
    QTest::newRow("007") << QStringLiteral("007") << point << QStringLiteral("7");
    QTest::newRow("07") << QStringLiteral("07") << point << QStringLiteral("7");
    QTest::newRow("7.50") << QStringLiteral("7.50") << point << QStringLiteral("7.5");
    QTest::newRow("-10.5") << QStringLiteral("-10.5") << point << QStringLiteral("-10.5");
    QTest::newRow("-0") << QStringLiteral("-0") << point << QStringLiteral("0");
    // The blanks are trimmed, and 1e3 reads back as 1000 in plain form.
    QTest::newRow("exponent") << QStringLiteral(" 1e3 ") << point << QStringLiteral("1000");
    QTest::newRow("7,50 with a comma")
        << QStringLiteral("7,50") << QChar(u',') << QStringLiteral("7,5");
}

void TestBoardRules::fieldReadsBack() {
    QFETCH(QString, field);
    QFETCH(QChar, separator);
    QFETCH(QString, shown);
    const std::optional<double> number = ParseNumberCell(field, separator);
    QVERIFY(number);
    QCOMPARE(NumberCellText(*number, separator), shown);
}

// The rows show the rules. Exact halves go to the even neighbour and other values go to the
// nearest integer. Results clamp to the int range, infinity gives INT_MAX, and NaN gives 0.
void TestBoardRules::numberCellInteger_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("integer");

    QTest::newRow("2.5 to even 2") << 2.5 << 2;
    QTest::newRow("3.5 to even 4") << 3.5 << 4;
    QTest::newRow("0.5 to even 0") << 0.5 << 0;
    QTest::newRow("1.5 to even 2") << 1.5 << 2;
    QTest::newRow("9.5 to even 10") << 9.5 << 10;
    QTest::newRow("-0.5 to even 0") << -0.5 << 0;
    QTest::newRow("-9.5 to even -10") << -9.5 << -10;
    QTest::newRow("-10.5 to even -10") << -10.5 << -10;
    // Values just off a half round to the nearest integer, so the even rule applies only to exact
    // halves.
    QTest::newRow("just below a half") << 2.4999999 << 2;
    QTest::newRow("just above a half") << 2.5000001 << 3;
    QTest::newRow("negative just above a half") << -2.5000001 << -3;
    QTest::newRow("whole") << -12.0 << -12;
    QTest::newRow("int max") << 2147483647.0 << INT_MAX;
    // 2147483646.5 is exactly representable as a double. It is a half whose even neighbour is
    // 2147483646, so rounding stays in range instead of pushing past INT_MAX.
    QTest::newRow("half below int max") << 2147483646.5 << 2147483646;
    // Values past either end of the int range clamp to INT_MAX or INT_MIN; they do not overflow.
    QTest::newRow("above int max") << 1e20 << INT_MAX;
    QTest::newRow("int min") << -2147483648.0 << INT_MIN;
    QTest::newRow("below int min") << -1e20 << INT_MIN;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << INT_MAX;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0;
}

void TestBoardRules::numberCellInteger() {
    QFETCH(double, value);
    QFETCH(int, integer);
    QCOMPARE(NumberCellInteger(value), integer);
}

// The generated main runs every slot without creating an application object, which none of these
// tests use.
QTEST_APPLESS_MAIN(TestBoardRules)
#include "test_board_rules.moc"
