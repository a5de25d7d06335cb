/*
 * Checks how a match record becomes a board row: each column's text, hint and colour, with
 * percentages parsed under the model's decimal separator and banded into colours. A bad percentage
 * keeps its record off the board. The tests follow single, batched and prepared insertions, and
 * the rowsInserted signals each one sends. Further tests cover display roles, the header, sorting
 * by each column kind with stability, the header click rule, and lookup by match key. Last come
 * rows built over recycled rows, which must equal fresh builds. Records are the shared sample with
 * one field changed through recordWith.
 */
#include "board/boardmodel.h"
#include "board/flagimages.h"
#include "board/rowfacts.h"
#include "board/sortorder.h"
#include "tests/board/boardsamples.h"
#include "tests/support/boardfill.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

using namespace vantrel;
using vantrel::test::describe;
using vantrel::test::sampleRecord;

namespace {

// The colours that cells are expected to hold; describe() turns both sides of a comparison into
// names, so a failure shows which colour was wrong.
constexpr Color PaleGreen = htmlColor(0xB7FFB7);
constexpr Color PaleRed = htmlColor(0xFFAEAE);
constexpr Color LightRed = htmlColor(0xFF5353);
constexpr Color Red = htmlColor(0xFF0000);
constexpr Color YellowGreen = htmlColor(0x80FF00);
constexpr Color BrightGreen = htmlColor(0x00FF00);
constexpr Color Blue = htmlColor(0x0000FF);
constexpr Color Black = htmlColor(0x000000);
constexpr Color Green = htmlColor(0x008000);
constexpr Color Silver = htmlColor(0xC0C0C0);
constexpr Color Navy = htmlColor(0x000080);

// Copies the sample, sets its id, then overwrites the one field whose position forEachField
// reports as field. The positions are those named in the Field enum below.
MatchRecord recordWith(const QByteArray& id, int field, const QByteArray& value) {
    MatchRecord r = sampleRecord();
    r.id = id;
    // forEachField passes each field by reference with its index, so the matching field is
    // replaced in place.
    r.forEachField([&](int i, QByteArray& text) {
        if (i == field)
            text = value;
    });
    return r;
}

// Reads one column down every row, top to bottom, so row order can be compared as a list of texts.
QStringList columnTexts(const BoardModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.rows(); ++row)
        texts << model.cellText(column, row);
    return texts;
}

// The background and foreground roles return a QBrush, and only its colour is compared.
QColor brushColor(const QVariant& value) {
    return value.value<QBrush>().color();
}

// Everything a row holds, readable: a row built over a recycled one must hold
// nothing of the old one.
QString describeRow(const BoardRow& row) {
    QStringList parts;
    // The segments from 0 up to and including KeySegment come first, then every colour, every
    // percent and the flag index, all joined by '|'.
    for (int k = 0; k <= BoardRow::KeySegment; ++k)
        parts << row.segment(k).toString();
    for (const Color color : row.colors)
        parts << describe(color);
    for (const double percent : row.percents)
        parts << QString::number(percent);
    parts << QString::number(row.flag);
    return parts.join(u'|');
}

QStringList describeRows(const BoardRows& rows) {
    QStringList described;
    for (const BoardRow& row : rows)
        described << describeRow(row);
    return described;
}

// Field positions in MatchRecord.
enum Field { FId = 0, FTime = 2, FHome = 3, FLiga = 5, FK1n = 9, FPr1 = 12, FPrx = 13, FPr2 = 14 };

} // namespace

class TestBoardModel : public QObject {
    Q_OBJECT

  private slots:
    void addMatchRowFillsEveryColumn();
    void addMatchRowColours_data();
    void addMatchRowColours();
    void decimalSeparatorIsTheModels();
    void badPercentageAddsNothing_data();
    void badPercentageAddsNothing();
    void batchAddLeavesOffOnlyBadRecords();
    void preparedRowsWaitForInsertion();
    void rowByRowInsertions_data();
    void rowByRowInsertions();
    void cellRoles();
    void headerShowsCaptionsAndFlagPicture();
    void modelStaysConsistent();
    void sortOrdersByColumnKind_data();
    void sortOrdersByColumnKind();
    void sortIsStableBothWays();
    void sortMovesWholeRows();
    void headerClicksChooseDirection();
    void matchKeyIsTheRecords_data();
    void matchKeyIsTheRecords();
    void rowsBuiltOverRecycledRows_data();
    void rowsBuiltOverRecycledRows();
};

void TestBoardModel::addMatchRowFillsEveryColumn() {
    BoardModel model;
    // The sample's percentages are written with '.', so the separator must be set before adding.
    model.setDecimalSeparator(QLatin1Char('.'));
    MatchRecord r = sampleRecord();
    r.id = "  77 ";                                  // the id is kept as the feed gives it
    r.home = "\xD1\xEF\xE0\xF0\xF2\xE0\xEA";         // Спартак in Windows-1251
    r.liga = "Russia. \xCF\xF0\xE5\xEC\xFC\xE5\xF0"; // Russia. Премьер
    r.pr1 = "-12";
    QString error;
    // AddMatchRow reports a failure through the optional error string; on success the string is
    // left empty.
    QVERIFY(AddMatchRow(model, r, &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(model.rows(), 1);

    // The id keeps its surrounding blanks, the Cyrillic home is decoded for display, and pr1's
    // "-12" is shown as given.
    const QStringList expected = {
        QStringLiteral("  77 "),   QStringLiteral("65"),      QStringLiteral("18:30"),
        QStringLiteral("Спартак"), QStringLiteral("Chelsea"), QStringLiteral("2.10"),
        QStringLiteral("1.95"),    QStringLiteral("-12"),     QStringLiteral("3.40"),
        QStringLiteral("3.50"),    QStringLiteral("3"),       QStringLiteral("3.60"),
        QStringLiteral("3.90"),    QStringLiteral("8"),       QStringLiteral("1:0"),
        QStringLiteral("LIVE")};
    for (int column = 0; column < BoardColumnCount; ++column)
        QCOMPARE(model.cellText(column, 0), expected[column]);

    // Only the flag column has a hint, which is the league decoded to Unicode; every other
    // column's hint is empty.
    QCOMPARE(model.cellHint(ColFlag, 0), QStringLiteral("Russia. Премьер"));
    for (int column = 0; column < BoardColumnCount; ++column) {
        if (column != ColFlag)
            QCOMPARE(model.cellHint(column, 0), QString());
    }

    // Untouched cells keep their column's colour.
    const std::array<Color, BoardColumnCount> colours = {
        clWindow, clWindow, clWindow, clWindow, clWindow, Silver,  Navy,     YellowGreen,
        Silver,   Navy,     PaleRed,  Silver,   Navy,     PaleRed, clWindow, Red};
    // The percent colours follow from the values -12, 3 and 8, and the status colour from "LIVE";
    // every other column keeps its fixed colour.
    for (int column = 0; column < BoardColumnCount; ++column)
        QCOMPARE(describe(model.cellColor(column, 0)), describe(colours[column]));
}

void TestBoardModel::addMatchRowColours_data() {
    QTest::addColumn<QByteArray>("pr1");
    QTest::addColumn<QByteArray>("prx");
    QTest::addColumn<QByteArray>("pr2");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QStringList>("texts");
    // The colours are those of the three percentage cells followed by the status cell. From the
    // rows: -20 and below is bright green, -19 to -10 yellow-green, -9 pale green, 0 the window
    // colour, 1.5 to 9 pale red, 9.5 to 12 light red, and 20 and above red.
    QTest::addColumn<QList<int>>("colours"); // columns 7, 10, 13, 15

    QTest::newRow("three bands in one row")
        << QByteArray("-25") << QByteArray("0") << QByteArray("12") << QByteArray("FINISH")
        << QStringList{"-25", "0", "12"} << QList<int>{BrightGreen, clWindow, LightRed, Black};
    // Under round half to even, -9.5 and 9.5 round to -10 and 10 and take those bands, while 0.5
    // rounds to 0 and gets the window colour.
    QTest::newRow("fractions round half to even")
        << QByteArray("-9.5") << QByteArray("0.5") << QByteArray("9.5") << QByteArray("SOON")
        << QStringList{"-9.5", "0.5", "9.5"} << QList<int>{YellowGreen, clWindow, LightRed, Green};
    // -10.5 rounds to -10 (yellow-green); 1.5 rounds to 2 and 7.5 to 8 (both pale red). The shown
    // text drops the trailing zero of "7.50".
    QTest::newRow("more halves") << QByteArray("-10.5") << QByteArray("1.5") << QByteArray("7.50")
                                 << QByteArray("CANCEL") << QStringList{"-10.5", "1.5", "7.5"}
                                 << QList<int>{YellowGreen, PaleRed, PaleRed, Blue};
    // The shown text loses the plus sign and the leading zeros, and -150 lands in the lowest band.
    QTest::newRow("sign and leading zeros")
        << QByteArray("+5") << QByteArray("007") << QByteArray("-150") << QByteArray("LIVE")
        << QStringList{"5", "7", "-150"} << QList<int>{PaleRed, PaleRed, BrightGreen, Red};
    // Status colours match only the exact upper-case word. "live" and "Live" get the window
    // colour, where "LIVE" gets red.
    QTest::newRow("status in lower case")
        << QByteArray("20") << QByteArray("-20") << QByteArray("-19") << QByteArray("live")
        << QStringList{"20", "-20", "-19"} << QList<int>{Red, BrightGreen, YellowGreen, clWindow};
    QTest::newRow("status capitalised")
        << QByteArray("-9") << QByteArray("-10") << QByteArray("10") << QByteArray("Live")
        << QStringList{"-9", "-10", "10"} << QList<int>{PaleGreen, YellowGreen, LightRed, clWindow};
}

void TestBoardModel::addMatchRowColours() {
    QFETCH(QByteArray, pr1);
    QFETCH(QByteArray, prx);
    QFETCH(QByteArray, pr2);
    QFETCH(QByteArray, status);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, colours);

    BoardModel model;
    model.setDecimalSeparator(QLatin1Char('.'));
    MatchRecord r = sampleRecord();
    r.pr1 = pr1;
    r.prx = prx;
    r.pr2 = pr2;
    r.status = status;
    QVERIFY(AddMatchRow(model, r));

    const int percentColumns[] = {ColPercent1, ColPercentX, ColPercent2};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(model.cellText(percentColumns[i], 0), texts[i]);
        QCOMPARE(describe(model.cellColor(percentColumns[i], 0)), describe(colours[i]));
    }
    QCOMPARE(describe(model.cellColor(ColStatus, 0)), describe(colours[3]));
    // The status text itself is shown unchanged, whatever its case.
    QCOMPARE(model.cellText(ColStatus, 0), QString::fromLatin1(status));
}

void TestBoardModel::decimalSeparatorIsTheModels() {
    BoardModel model;
    // With ',' as the separator, "-9,5" parses and is shown as given. "-9.5" is then refused with
    // the parse message, and the board keeps its one row.
    model.setDecimalSeparator(QLatin1Char(','));
    QVERIFY(AddMatchRow(model, recordWith("1", FPr1, "-9,5")));
    QCOMPARE(model.cellText(ColPercent1, 0), QStringLiteral("-9,5"));
    QCOMPARE(describe(model.cellColor(ColPercent1, 0)), describe(YellowGreen));

    QString error;
    QVERIFY(!AddMatchRow(model, recordWith("2", FPr1, "-9.5"), &error));
    QCOMPARE(error, QStringLiteral("'-9.5' is not a valid floating point value"));
    QCOMPARE(model.rows(), 1);
}

void TestBoardModel::badPercentageAddsNothing_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty pr1") << int(FPr1) << QByteArray()
                               << QStringLiteral("'' is not a valid floating point value");
    QTest::newRow("empty pr2") << int(FPr2) << QByteArray()
                               << QStringLiteral("'' is not a valid floating point value");
    QTest::newRow("per-cent sign in prx")
        << int(FPrx) << QByteArray("12%")
        << QStringLiteral("'12%' is not a valid floating point value");
    QTest::newRow("lone sign") << int(FPr2) << QByteArray("-")
                               << QStringLiteral("'-' is not a valid floating point value");
    // The refused bytes appear in the message decoded to Unicode, the same way the row texts are
    // decoded.
    QTest::newRow("cyrillic text decoded in the message")
        << int(FPr1) << QByteArray("\xED\xE5\xF2")
        << QStringLiteral("'нет' is not a valid floating point value");
}

void TestBoardModel::badPercentageAddsNothing() {
    QFETCH(int, field);
    QFETCH(QByteArray, value);
    QFETCH(QString, error);

    BoardModel model;
    model.setDecimalSeparator(QLatin1Char('.'));
    QVERIFY(AddMatchRow(model, sampleRecord()));
    // The spy starts after the good row, so any count it records comes from the refused record.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    QString reported;
    QVERIFY(!AddMatchRow(model, recordWith("2", field, value), &reported));
    QCOMPARE(reported, error);
    QCOMPARE(model.rows(), 1);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(inserted.count(), 0);
    // The earlier row is still the one at row 0.
    QCOMPARE(model.cellText(ColId, 0), QStringLiteral("1001"));
}

void TestBoardModel::batchAddLeavesOffOnlyBadRecords() {
    BoardModel model;
    model.setDecimalSeparator(QLatin1Char('.'));
    const std::vector<MatchRecord> owned = {recordWith("a", FPr1, "-30"), recordWith("b", FPrx, ""),
                                            recordWith("c", FPr2, "4"), recordWith("d", FPr1, "x")};
    std::vector<MatchRecordView> views;
    for (const MatchRecord& r : owned)
        views.push_back(toView(r));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // AddMatchRows adds the good records and returns one failure for each bad one. Each failure's
    // record field is that record's index within the batch.
    const std::vector<RowFailure> failures = AddMatchRows(model, views);
    QCOMPARE(failures.size(), std::size_t(2));
    QCOMPARE(failures[0].record, qsizetype(1));
    QCOMPARE(failures[0].error(), QStringLiteral("'' is not a valid floating point value"));
    QCOMPARE(failures[1].record, qsizetype(3));
    QCOMPARE(failures[1].error(), QStringLiteral("'x' is not a valid floating point value"));

    QCOMPARE(columnTexts(model, ColId), (QStringList{"a", "c"}));
    QCOMPARE(describe(model.cellColor(ColPercent1, 0)), describe(BrightGreen));
    // The two good rows arrive in a single rowsInserted. Its arguments 1 and 2 are the first and
    // last rows, here 0 and 1.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted[0][1].toInt(), 0);
    QCOMPARE(inserted[0][2].toInt(), 1);

    // A batch with nothing to add announces nothing.
    const MatchRecord bad = recordWith("e", FPr2, "");
    const std::vector<MatchRecordView> allBad = {toView(bad)};
    QCOMPARE(AddMatchRows(model, allBad).size(), std::size_t(1));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.rows(), 2);

    // A batch onto a board that has rows goes after them.
    const MatchRecord more = recordWith("f", FPr1, "-12");
    const std::vector<MatchRecordView> moreViews = {toView(more)};
    QVERIFY(AddMatchRows(model, moreViews).empty());
    QCOMPARE(columnTexts(model, ColId), (QStringList{"a", "c", "f"}));
    QCOMPARE(inserted.count(), 2);
    // The later batch inserts only row 2, after a and c.
    QCOMPARE(inserted[1][1].toInt(), 2);
    QCOMPARE(inserted[1][2].toInt(), 2);
}

// Rows prepared in several batches stay off the board, then come in one
// insertion after the rows already there; a clear drops them.
void TestBoardModel::preparedRowsWaitForInsertion() {
    BoardModel model;
    model.setDecimalSeparator(QLatin1Char('.'));
    const MatchRecord first = recordWith("a", FPr1, "-30");
    QVERIFY(AddMatchRow(model, first));
    const std::vector<MatchRecord> owned = {recordWith("b", FPr1, "-12"),
                                            recordWith("c", FPrx, "x"), recordWith("d", FPr2, "4")};
    std::vector<MatchRecordView> views;
    for (const MatchRecord& r : owned)
        views.push_back(toView(r));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    BoardFiller filler(model);
    // Reserving room for three changes no rows; prepared rows stay off the model until they are
    // inserted.
    filler.reservePreparedRows(3);
    QVERIFY(filler.prepareMatchRows(std::span(views).first(1)).empty());
    // The failure index is relative to the span passed in, so c, which is views[1], reports 0.
    const std::vector<RowFailure> failures = filler.prepareMatchRows(std::span(views).subspan(1));
    QCOMPARE(failures.size(), std::size_t(1));
    QCOMPARE(failures[0].record, qsizetype(0));
    QCOMPARE(model.rows(), 1);
    QCOMPARE(inserted.count(), 0);

    filler.insertPreparedRows();
    QCOMPARE(columnTexts(model, ColId), (QStringList{"a", "b", "d"}));
    QCOMPARE(inserted.count(), 1);
    // The prepared rows b and d come in one insertion that spans rows 1 to 2, after a.
    QCOMPARE(inserted[0][1].toInt(), 1);
    QCOMPARE(inserted[0][2].toInt(), 2);
    // A second insert with nothing prepared sends no signal.
    filler.insertPreparedRows();
    QCOMPARE(inserted.count(), 1);

    // These rows are prepared before clear(), with c failing again, so the insert after the clear
    // leaves the board empty.
    QVERIFY(filler.prepareMatchRows(views).size() == 1);
    model.clear();
    filler.insertPreparedRows();
    QCOMPARE(model.rows(), 0);
}

void TestBoardModel::rowByRowInsertions_data() {
    QTest::addColumn<QStringList>("before"); // rows put on the board first, with their facts
    QTest::addColumn<QStringList>("added");  // then rows added one at a time

    QTest::newRow("onto an empty board") << QStringList() << QStringList{"a", "b", "c"};
    QTest::newRow("after rows already there") << QStringList{"a", "b"} << QStringList{"c", "d"};
}

// Each row added on its own is its own insertion, after the rows already
// there; the facts that came with those rows no longer describe the board.
void TestBoardModel::rowByRowInsertions() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, added);

    BoardModel model;
    model.setDecimalSeparator(QLatin1Char('.'));
    // QAbstractItemModelTester checks each change signal the model sends against its contents and
    // fails the test on any mismatch.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    if (!before.isEmpty()) {
        // When there are earlier rows, they are built off the model with its separator, then
        // installed through replaceRows together with facts computed from those same rows.
        BoardRowBuilder builder(model.decimalSeparator());
        for (const QString& id : before) {
            const MatchRecord record = recordWith(id.toLatin1(), FPr1, "-30");
            QVERIFY(builder.AddMatchRows(std::vector<MatchRecordView>{toView(record)}).empty());
        }
        BoardRows rows = builder.take();
        std::shared_ptr<const RowFacts> facts = RowFacts::Of(rows);
        model.replaceRows(std::move(rows), std::move(facts));
        // Right after replaceRows, the model reports the facts it was given.
        QVERIFY(model.rowFacts());
    }

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    for (const QString& id : added)
        QVERIFY(AddMatchRow(model, recordWith(id.toLatin1(), FPr1, "-30")));
    QCOMPARE(columnTexts(model, ColId), before + added);
    // Each added row gets its own insertion, whose first and last are both that row.
    QCOMPARE(inserted.count(), added.size());
    for (qsizetype i = 0; i < added.size(); ++i) {
        const int row = int(before.size() + i);
        QCOMPARE(inserted[i][1].toInt(), row);
        QCOMPARE(inserted[i][2].toInt(), row);
    }
    // After single-row adds, rowFacts() is null, both when facts were installed before and when
    // the board started empty.
    QVERIFY(!model.rowFacts());
}

void TestBoardModel::cellRoles() {
    BoardModel model;
    model.setDecimalSeparator(QLatin1Char('.'));
    QVERIFY(AddMatchRow(model, sampleRecord()));
    const QPalette palette = QGuiApplication::palette();
    // Reads a role of the row-0 cell in the given column through the model's data().
    const auto at = [&](int column, int role) { return model.data(model.index(0, column), role); };

    // The flag cell: a picture with the league as its tooltip, and no text.
    QVERIFY(!at(ColFlag, Qt::DisplayRole).isValid());
    const QPixmap flag = at(ColFlag, Qt::DecorationRole).value<QPixmap>();
    QCOMPARE(flag.size(), QSize(16, 16));
    // The sample's league picks one picture from FlagPictures(), and the two images are compared
    // pixel by pixel.
    QCOMPARE(flag.toImage(), FlagPictures().at(23).toImage());
    QCOMPARE(at(ColFlag, Qt::ToolTipRole).toString(), QStringLiteral("England. Premier League"));
    QVERIFY(!at(ColHome, Qt::ToolTipRole).isValid());
    QVERIFY(!at(ColHome, Qt::DecorationRole).isValid());
    QCOMPARE(at(ColPercent1, Qt::DisplayRole).toString(), QStringLiteral("-7"));

    // Backgrounds: stored colours, the window colour from the palette.
    QCOMPARE(brushColor(at(ColOld1, Qt::BackgroundRole)), QColor(0xC0, 0xC0, 0xC0));
    QCOMPARE(brushColor(at(ColOdd1, Qt::BackgroundRole)), QColor(0x00, 0x00, 0x80));
    // A stored window colour is resolved through the application palette's Base colour.
    QCOMPARE(brushColor(at(ColHome, Qt::BackgroundRole)), palette.color(QPalette::Base));
    QCOMPARE(brushColor(at(ColPercent1, Qt::BackgroundRole)), QColor(0xB7, 0xFF, 0xB7));

    // Yellow on navy for the current odds, yellow status, button text elsewhere.
    for (const int column : {ColOdd1, ColOddX, ColOdd2, ColStatus})
        QCOMPARE(brushColor(at(column, Qt::ForegroundRole)), QColor(0xFF, 0xFF, 0x00));
    QCOMPARE(brushColor(at(ColHome, Qt::ForegroundRole)), palette.color(QPalette::ButtonText));

    // The current odds and the score are bold at 14 pixels. Status is 12 pixels and home is 14
    // pixels, and neither is bold.
    for (const int column : {ColOdd1, ColOddX, ColOdd2, ColScore}) {
        const QFont font = at(column, Qt::FontRole).value<QFont>();
        QVERIFY2(font.bold(), qPrintable(QString::number(column)));
        QCOMPARE(font.pixelSize(), 14);
    }
    const QFont status = at(ColStatus, Qt::FontRole).value<QFont>();
    QCOMPARE(status.pixelSize(), 12);
    QVERIFY(!status.bold());
    const QFont home = at(ColHome, Qt::FontRole).value<QFont>();
    QCOMPARE(home.pixelSize(), 14);
    QVERIFY(!home.bold());
    // value(0) yields an empty string when no family is set, so the comparison fails instead of
    // indexing out of range.
    QCOMPARE(home.families().value(0), QStringLiteral("Arial"));

    for (const int column : {ColId, ColHome, ColAway})
        QCOMPARE(at(column, Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    for (const int column : {ColFlag, ColTime, ColOdd1, ColPercent2, ColStatus})
        QCOMPARE(at(column, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));

    // Cells are selectable and enabled but not editable.
    const Qt::ItemFlags flags = model.flags(model.index(0, ColHome));
    QVERIFY(flags.testFlag(Qt::ItemIsSelectable));
    QVERIFY(flags.testFlag(Qt::ItemIsEnabled));
    QVERIFY(!flags.testFlag(Qt::ItemIsEditable));
}

void TestBoardModel::headerShowsCaptionsAndFlagPicture() {
    BoardModel model;
    // The flag column's caption is empty because the header shows a picture there instead.
    const QStringList captions = {"ID",   "",  "Time", "Home", "Away", "old1", "1",     "%",
                                  "oldX", "X", "%",    "old2", "2",    "%",    "Score", "Status"};
    for (int column = 0; column < BoardColumnCount; ++column) {
        QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), captions[column]);
        QCOMPARE(brushColor(model.headerData(column, Qt::Horizontal, Qt::BackgroundRole)),
                 QColor(0x66, 0xA1, 0xDC));
    }
    const QPixmap picture =
        model.headerData(ColFlag, Qt::Horizontal, Qt::DecorationRole).value<QPixmap>();
    QCOMPARE(picture.size(), QSize(16, 16));
    QVERIFY(!model.headerData(ColHome, Qt::Horizontal, Qt::DecorationRole).isValid());
}

void TestBoardModel::modelStaysConsistent() {
    BoardModel model;
    model.setDecimalSeparator(QLatin1Char('.'));
    // The tester watches adds, a refused add, two sorts, a clear and a batch, checking each signal
    // along the way.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    for (int i = 0; i < 5; ++i)
        QVERIFY(AddMatchRow(
            model, recordWith(QByteArray::number(i), FHome, QByteArray(1, char('e' - i)))));
    QVERIFY(!AddMatchRow(model, recordWith("bad", FPr1, "")));
    model.sort(ColHome, Qt::AscendingOrder);
    model.sort(ColPercent1, Qt::DescendingOrder);
    model.clear();
    QCOMPARE(model.rowCount(), 0);

    const std::vector<MatchRecord> owned = {recordWith("x", FPr2, "1"),
                                            recordWith("y", FPr2, "-1")};
    const std::vector<MatchRecordView> views = {toView(owned[0]), toView(owned[1])};
    QVERIFY(AddMatchRows(model, views).empty());
    model.sort(ColPercent2, Qt::AscendingOrder);
    // Sorting by the third percentage ascending puts y (-1) before x (1).
    QCOMPARE(columnTexts(model, ColId), (QStringList{"y", "x"}));
}

void TestBoardModel::sortOrdersByColumnKind_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("field");
    QTest::addColumn<QList<QByteArray>>("values"); // one row per value, ids 0, 1, ...
    QTest::addColumn<QStringList>("ascendingIds");

    // Text compares by character code, so upper case sorts before lower: A, B, a, b gives ids 3,
    // 1, 0, 2.
    QTest::newRow("text by character code, case counts")
        << int(ColHome) << int(FHome) << QList<QByteArray>{"a", "B", "b", "A"}
        << QStringList{"3", "1", "0", "2"};
    // Ascending gives Z, then z, then the Cyrillic letter.
    QTest::newRow("cyrillic after latin by code")
        << int(ColHome) << int(FHome) << QList<QByteArray>{"\xC0", "z", "Z"} // А
        << QStringList{"2", "1", "0"};
    // Odds compare as text, so "1.75" < "10.5" < "9.2".
    QTest::newRow("odds sort as text")
        << int(ColOdd1) << int(FK1n) << QList<QByteArray>{"10.5", "9.2", "1.75"}
        << QStringList{"2", "0", "1"};
    // Percentages compare as numbers: -5.5, -5, 3, 12, 100.
    QTest::newRow("percentages sort by value")
        << int(ColPercent1) << int(FPr1) << QList<QByteArray>{"12", "-5", "3", "100", "-5.5"}
        << QStringList{"4", "1", "2", "0", "3"};
    // The flag column sorts by the picture index each league selects, not by the league text.
    QTest::newRow("flag by picture index")
        << int(ColFlag) << int(FLiga)
        << QList<QByteArray>{"Spain. Liga", "Argentina. A", "Nowhere. X", "Wales. Premier"}
        << QStringList{"2", "1", "0", "3"};
}

void TestBoardModel::sortOrdersByColumnKind() {
    QFETCH(int, column);
    QFETCH(int, field);
    QFETCH(QList<QByteArray>, values);
    QFETCH(QStringList, ascendingIds);

    BoardModel model;
    model.setDecimalSeparator(QLatin1Char('.'));
    for (int i = 0; i < values.size(); ++i)
        QVERIFY(AddMatchRow(model, recordWith(QByteArray::number(i), field, values[i])));

    model.sort(column, Qt::AscendingOrder);
    QCOMPARE(columnTexts(model, ColId), ascendingIds);
    // Descending must be exactly the reverse here, since no two keys are equal.
    model.sort(column, Qt::DescendingOrder);
    QStringList descending = ascendingIds;
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(columnTexts(model, ColId), descending);
}

void TestBoardModel::sortIsStableBothWays() {
    // Enough rows that an unstable sort would not keep equal keys in order by
    // chance (small ranges are sorted by insertion, which is stable).
    BoardModel model;
    model.setDecimalSeparator(QLatin1Char('.'));
    const int count = 60;
    const QByteArray keys[] = {"Y", "X", "Z"};
    // (i * 7) % 3 gives keys Y, X, Z in turn, so the 60 rows hold 20 per key, interleaved.
    for (int i = 0; i < count; ++i)
        QVERIFY(AddMatchRow(model, recordWith(QByteArray::number(i), FHome, keys[(i * 7) % 3])));

    // Walks the keys in the given order, requiring the ids to rise within each key's run and the
    // runs together to cover all 60 rows.
    const auto expectStable = [&](const QStringList& keyOrder) {
        int row = 0;
        for (const QString& key : keyOrder) {
            int previous = -1;
            for (; row < model.rows() && model.cellText(ColHome, row) == key; ++row) {
                const int id = model.cellText(ColId, row).toInt();
                QVERIFY2(id > previous, qPrintable(QStringLiteral("row %1").arg(row)));
                previous = id;
            }
        }
        QCOMPARE(row, count);
    };
    model.sort(ColHome, Qt::AscendingOrder);
    expectStable({"X", "Y", "Z"});
    // Descending also keeps equal keys in ascending id order rather than reversing them.
    model.sort(ColHome, Qt::DescendingOrder);
    expectStable({"Z", "Y", "X"});
    // Equal percentages (all the sample's) keep the board order as it is.
    const QStringList before = columnTexts(model, ColId);
    model.sort(ColPercent1, Qt::DescendingOrder);
    QCOMPARE(columnTexts(model, ColId), before);
}

void TestBoardModel::sortMovesWholeRows() {
    BoardModel model;
    model.setDecimalSeparator(QLatin1Char('.'));
    MatchRecord first = recordWith("first", FPr1, "25");
    first.liga = "Spain. Liga";
    first.k1n = "2.20";
    MatchRecord second = recordWith("second", FPr1, "-25");
    second.liga = "Italy. Serie A";
    second.k1n = "1.40";
    QVERIFY(AddMatchRow(model, first));
    QVERIFY(AddMatchRow(model, second));
    // A persistent index on the first row's home cell must follow that row when the sort moves it.
    const QPersistentModelIndex firstHome(model.index(0, ColHome));

    model.sort(ColPercent1, Qt::AscendingOrder);
    QCOMPARE(columnTexts(model, ColId), (QStringList{"second", "first"}));
    // The hint and the colours move with the row: -25 is bright green and 25 is red.
    QCOMPARE(model.cellHint(ColFlag, 0), QStringLiteral("Italy. Serie A"));
    QCOMPARE(describe(model.cellColor(ColPercent1, 0)), describe(BrightGreen));
    QCOMPARE(describe(model.cellColor(ColPercent1, 1)), describe(Red));
    QCOMPARE(firstHome.row(), 1);

    // Rows added after a sort go to the end.
    QVERIFY(AddMatchRow(model, recordWith("third", FPr1, "-99")));
    QCOMPARE(columnTexts(model, ColId), (QStringList{"second", "first", "third"}));
}

void TestBoardModel::headerClicksChooseDirection() {
    // A column's first click sorts it ascending, and a click on the column already sorted flips
    // it. Going back to another column restores that column's last direction.
    HeaderSortRule rule;
    // Before any click, no column is sorted, which reads as -1.
    QCOMPARE(rule.sortedColumn(), -1);
    const struct {
        int column;
        Qt::SortOrder order;
    } clicks[] = {
        {ColHome, Qt::AscendingOrder},      // first time: ascending
        {ColHome, Qt::DescendingOrder},     // same column: reversed
        {ColPercent1, Qt::AscendingOrder},  // another column, first time
        {ColPercent1, Qt::DescendingOrder}, // and again
        {ColPercent1, Qt::AscendingOrder},  // and back
        {ColHome, Qt::DescendingOrder},     // back again: its last direction
        {ColHome, Qt::AscendingOrder},      // and reversed from there
        {ColPercent1, Qt::AscendingOrder},  // the other kept its own
    };
    for (const auto& click : clicks) {
        QCOMPARE(rule.click(click.column), click.order);
        QCOMPARE(rule.sortedColumn(), click.column);
    }
}

// A row is found by the same key the rest of the program gives its match.
void TestBoardModel::matchKeyIsTheRecords_data() {
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QByteArray>("key");
    // An id is the whole key once the blanks around it are trimmed.
    QTest::newRow("an id") << QByteArray("4711") << QByteArray("12.12") << QByteArray("Home")
                           << QByteArray("4711");
    QTest::newRow("an id with blanks")
        << QByteArray(" 4711\t") << QByteArray("12.12") << QByteArray("Home") << QByteArray("4711");
    // Without an id, the key is the trimmed date, home and away, joined by the byte 0x1f.
    QTest::newRow("no id: date, home, away")
        << QByteArray() << QByteArray(" 12.12 ") << QByteArray("Home")
        << QByteArray("12.12\x1fHome\x1f") + sampleRecord().away;
    // An id made only of blanks counts as no id, and home's bytes go into the key unchanged.
    QTest::newRow("a blank id") << QByteArray("  ") << QByteArray("12.12")
                                << QByteArray("\xc4\xe8\xed\xe0\xec\xee \x98")
                                << QByteArray("12.12\x1f\xc4\xe8\xed\xe0\xec\xee \x98\x1f") +
                                       sampleRecord().away;
}

void TestBoardModel::matchKeyIsTheRecords() {
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, date);
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, key);
    MatchRecord record = sampleRecord();
    record.id = id;
    record.date = date;
    record.home = home;
    QCOMPARE(MatchKey(toView(record)), key);

    BoardModel model;
    // A different row is added first, so the record sits at row 1 and the lookup has another key
    // to pass over.
    QVERIFY(AddMatchRow(model, recordWith("other", FId, "other")));
    QVERIFY(AddMatchRow(model, record));
    QCOMPARE(model.matchKey(1), key);
    QCOMPARE(model.rowOfKey(key), 1);
    // A key that matches no row gives -1.
    QCOMPARE(model.rowOfKey(key + "x"), -1);
    // Row 2 is past the end, and matchKey returns an empty key for it.
    QVERIFY(model.matchKey(2).isEmpty());
}

void TestBoardModel::rowsBuiltOverRecycledRows_data() {
    QTest::addColumn<std::vector<MatchRecord>>("before");
    QTest::addColumn<std::vector<MatchRecord>>("after");
    QTest::addColumn<QChar>("separatorBefore");
    const MatchRecord plain = sampleRecord();
    MatchRecord longer = recordWith("1002", FHome, "Borussia Monchengladbach II");
    longer.status = "Second half, stoppage time";
    const MatchRecord shorter = recordWith("9", FHome, "A");
    const MatchRecord otherLeague = recordWith("1003", FLiga, "Spain. La Liga");
    const MatchRecord bad = recordWith("1004", FPr1, "x");
    // With an empty id and a prx of -31, this record is still valid, and its key comes from date,
    // home and away.
    const MatchRecord emptyId = recordWith("", FPrx, "-31");
    using Records = std::vector<MatchRecord>;
    const QChar dot(u'.');
    QTest::newRow("same records") << Records{plain, longer} << Records{plain, longer} << dot;
    QTest::newRow("longer texts") << Records{shorter, plain} << Records{longer, longer} << dot;
    QTest::newRow("shorter texts") << Records{longer, longer} << Records{shorter, plain} << dot;
    QTest::newRow("fewer rows") << Records{plain, longer, otherLeague} << Records{shorter} << dot;
    QTest::newRow("more rows") << Records{shorter} << Records{plain, longer, otherLeague} << dot;
    // A record left off leaves its slot to the next record.
    QTest::newRow("a bad record") << Records{plain, longer, otherLeague}
                                  << Records{bad, emptyId, otherLeague} << dot;

    // A record that comes again takes its old row; one that changed in any
    // field, however small, must not.
    MatchRecord moved = plain;
    moved.k1n = "1.90";
    MatchRecord scored = plain;
    scored.score = "2:0";
    MatchRecord fell = plain;
    fell.pr1 = "-13";
    MatchRecord split = recordWith("1005", FHome, "Real");
    split.away = "Madrid";
    MatchRecord splitElsewhere = split;
    splitElsewhere.home = "RealM";
    splitElsewhere.away = "adrid";
    // moved, scored and fell each differ from plain in a single field, so none of them may take
    // plain's old row.
    QTest::newRow("one match moved, one scored, one fell")
        << Records{plain, longer, otherLeague} << Records{moved, longer, scored, fell} << dot;
    QTest::newRow("the same records in another order")
        << Records{plain, longer, otherLeague, emptyId}
        << Records{emptyId, otherLeague, plain, longer} << dot;
    // Each copy of a repeated record needs a row of its own, whether the old board had one copy
    // more or one fewer.
    QTest::newRow("a record twice, then once")
        << Records{plain, plain, longer} << Records{longer, plain, otherLeague} << dot;
    QTest::newRow("a record once, then twice")
        << Records{plain, longer} << Records{plain, longer, plain} << dot;
    // Home and away joined give the same bytes, but the split between the fields differs; the
    // built row must show the new split.
    QTest::newRow("the same bytes split between other fields")
        << Records{split} << Records{splitElsewhere} << dot;
    MatchRecord fraction = plain;
    fraction.pr1 = "-125E-1"; // -12.5 under either separator
    // Rows built with ',' are recycled by a builder that uses '.', and the result must still match
    // a fresh build.
    QTest::newRow("built with another decimal separator")
        << Records{fraction} << Records{fraction} << QChar(u',');
}

void TestBoardModel::rowsBuiltOverRecycledRows() {
    QFETCH(std::vector<MatchRecord>, before);
    QFETCH(std::vector<MatchRecord>, after);
    QFETCH(QChar, separatorBefore);
    // Builds rows from the records with a builder that first takes the recycled rows. The default
    // separator '.' matches the sample's percentages.
    const auto build = [](const std::vector<MatchRecord>& records, BoardRows recycled,
                          QChar separator = QLatin1Char('.')) {
        std::vector<MatchRecordView> views;
        for (const MatchRecord& r : records)
            views.push_back(toView(r));
        BoardRowBuilder builder(separator);
        builder.recycle(std::move(recycled));
        // The returned failures are ignored here; bad records are simply left off the rows.
        builder.AddMatchRows(views);
        return builder.take();
    };
    const BoardRows fresh = build(after, {});
    const BoardRows recycled = build(after, build(before, {}, separatorBefore));
    // Rows built over recycled ones must describe exactly like fresh ones: every segment, colour,
    // percent and flag.
    QCOMPARE(describeRows(recycled), describeRows(fresh));
    // Built over rows that were themselves built over others: a load after a refresh.
    const BoardRows twice = build(after, build(before, build(after, {})));
    QCOMPARE(describeRows(twice), describeRows(fresh));
}

QTEST_MAIN(TestBoardModel)
#include "test_board_model.moc"
