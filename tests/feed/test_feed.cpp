/*
 * Tests the feed readers: GetTag takes one element's text, CutMatchRecords splits a feed into
 * record texts, ReadMatchRecord fills a record's fields, and ReadFeed does both, whole or in
 * batches, along with the PercentValue, MatchKey and OddsValue parsers. The disagreement helper
 * holds the linear readers against slow reference readers (cutPlainly, readByTags) and demands
 * that every field be a view into the same feed bytes, not an equal copy. It runs on each
 * cutMatchRecords row, on every fixture, and on thousands of random and mutated feeds. Two very
 * large feeds check that records and elements sharing one distant close tag are still read
 * correctly.
 */
#include "feed/feedreader.h"

#include "base/codepage.h"
#include "feed/dropfilter.h"
#include "feedrecord.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>

using namespace vantrel;
using vantrel::test::FeedRecord;

// Needed so that FeedRecord can be the type of a QTest data column in builtRecordsReadBack_data.
Q_DECLARE_METATYPE(vantrel::test::FeedRecord)

namespace {

// The whole literal, embedded NUL bytes included.
template <qsizetype N> QByteArray raw(const char (&text)[N]) {
    // N counts the NUL the compiler appends, so N - 1 drops only that one; building from a plain
    // char pointer would stop at the first NUL. For example, raw("\0A\0") has N = 4 and gives
    // three bytes.
    return QByteArray(text, N - 1);
}

QByteArray readData(const QString& name) {
    // The directory comes from the VANTREL_TEST_DATA macro; a file that cannot be opened aborts
    // the whole run through qFatal, not just the current test.
    QFile file(QStringLiteral(VANTREL_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return file.readAll();
}

// Bytes as readable text for failure messages.
QByteArray escaped(QByteArrayView bytes) {
    QByteArray out;
    for (const char c : bytes) {
        // Backslash is escaped as well, so "\x41" in the output always means one byte and never a
        // literal backslash sequence. Bytes above 0x7f fail one of the range tests whether char is
        // signed or not, and uchar keeps the hex number between 00 and ff.
        if (c >= 0x20 && c < 0x7f && c != '\\')
            out += c;
        else
            out += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
    }
    return out;
}

// Copies the views so that QCOMPARE can compare them with an expected QByteArrayList and print
// both sides.
QByteArrayList owned(const std::vector<QByteArrayView>& views) {
    QByteArrayList list;
    for (const QByteArrayView view : views)
        list.append(view.toByteArray());
    return list;
}

// A name that matches none of MatchFieldNames leaves the result as an empty view.
QByteArrayView fieldNamed(const MatchRecordView& record, QByteArrayView name) {
    QByteArrayView value;
    record.forEachField([&](int i, QByteArrayView field) {
        if (name == QByteArrayView(MatchFieldNames[i]))
            value = field;
    });
    return value;
}

// The record cut the plain way, searching the feed anew for every record.
std::vector<QByteArrayView> cutPlainly(QByteArrayView feed) {
    // Each search for the close restarts at the record, so with many unclosed records this is
    // quadratic; the two large tests below therefore call only the linear readers.
    std::vector<QByteArrayView> records;
    for (qsizetype at = feed.indexOf("<match"); at >= 0; at = feed.indexOf("<match", at + 6)) {
        const qsizetype start = at + 6;
        // "<match" counts only when it is followed by a blank, '>' or the end of the feed. This
        // skips "<matches>", "<matchday>" and "<match/>". A NUL is no match, because the set
        // literal ends at its own terminator.
        if (start < feed.size() && !QByteArrayView(" \t\n\v\f\r>").contains(feed[start]))
            continue;
        const qsizetype end = feed.indexOf("</match>", start);
        // The text begins right after "<match", so it keeps the '>' or blank: "<match>A</match>"
        // gives ">A". With no close anywhere later, the record gets a default empty view.
        records.push_back(end < 0 ? QByteArrayView() : feed.sliced(start, end - start));
    }
    return records;
}

// The record read the plain way, one tag lookup per field.
MatchRecordView readByTags(QByteArrayView record) {
    MatchRecordView fields;
    // Fields are filled in place through the reference. Field indices below 3 keep their raw bytes
    // (the readMatchRecord rows expect id, date and time untrimmed), and every other field goes
    // through TrimBlanks.
    fields.forEachField([&](int i, QByteArrayView& field) {
        const QByteArrayView value = GetTag(record, MatchFieldNames[i]);
        field = i < 3 ? value : TrimBlanks(value);
    });
    return fields;
}

// Same bytes at the same place: both must be views into one text.
bool sameView(QByteArrayView a, QByteArrayView b) {
    // Empty views count as the same wherever they point, because a default view and an empty slice
    // of the feed differ only in their pointer. Otherwise equal bytes taken from another place in
    // the feed, such as the same team name in a later record, still fail.
    return a == b && (a.isEmpty() || a.data() == b.data());
}

bool sameRecord(const MatchRecordView& a, const MatchRecordView& b) {
    // The fields of a are stored by their index, so that b's field i is compared with a's field i.
    QByteArrayView fields[MatchRecordView::FieldCount];
    a.forEachField([&](int i, QByteArrayView field) { fields[i] = field; });
    bool same = true;
    b.forEachField([&](int i, QByteArrayView field) { same = same && sameView(fields[i], field); });
    return same;
}

QByteArray describe(const MatchRecordView& record) {
    QByteArray text;
    record.forEachField([&](int i, QByteArrayView field) {
        // Each entry ends in a space, which is why the callers write "instead of" without a
        // leading blank.
        text += QByteArray(MatchFieldNames[i]) + '=' + escaped(field) + ' ';
    });
    return text;
}

// Where the linear readers part from the plain ones on this feed; empty when
// they agree.
QByteArray disagreement(QByteArrayView feed) {
    // The checks run in order, and the first difference is returned. The counts are compared
    // before any loop indexes the three vectors by the same i, so no index can run past the end of
    // a shorter vector.
    const std::vector<QByteArrayView> cut = CutMatchRecords(feed);
    const std::vector<QByteArrayView> plainCut = cutPlainly(feed);
    if (cut.size() != plainCut.size())
        return "record count " + QByteArray::number(cut.size()) + " instead of " +
               QByteArray::number(plainCut.size());
    const std::vector<MatchRecordView> read = ReadFeed(feed);
    if (read.size() != cut.size())
        return "ReadFeed gives " + QByteArray::number(read.size()) + " records, the cut " +
               QByteArray::number(cut.size());
    // In batches the same records come, in order, none twice.
    for (const qsizetype batchSize : {1, 3}) {
        std::vector<MatchRecordView> batched;
        bool emptyBatch = false;
        ReadFeed(feed, batchSize, [&](std::span<MatchRecordView> batch) {
            // The flag stays set once any batch is empty. The records are copied out of each span
            // so that their concatenation can be compared with the whole-feed result.
            emptyBatch = emptyBatch || batch.empty();
            batched.insert(batched.end(), batch.begin(), batch.end());
        });
        if (emptyBatch)
            return "an empty batch of " + QByteArray::number(batchSize);
        if (batched.size() != read.size())
            return "batches of " + QByteArray::number(batchSize) + " give " +
                   QByteArray::number(batched.size()) + " records";
        for (std::size_t i = 0; i < read.size(); ++i) {
            if (!sameRecord(batched[i], read[i]))
                return "record " + QByteArray::number(i) + " in batches of " +
                       QByteArray::number(batchSize) + ": " + describe(batched[i]) + "instead of " +
                       describe(read[i]);
        }
    }
    for (std::size_t i = 0; i < cut.size(); ++i) {
        const QByteArray at = "record " + QByteArray::number(i) + ": ";
        // Checks for the same place and not just the same bytes, so a cut that copies, or that
        // slices an equal text elsewhere in the feed, fails here.
        if (!sameView(cut[i], plainCut[i]))
            return at + "text " + escaped(cut[i]) + " instead of " + escaped(plainCut[i]);
        const MatchRecordView one = ReadMatchRecord(cut[i]);
        const MatchRecordView plain = readByTags(cut[i]);
        if (!sameRecord(one, plain))
            return at + "ReadMatchRecord " + describe(one) + "instead of " + describe(plain);
        // ReadFeed must give exactly what ReadMatchRecord gives on the same cut text, pointers
        // included.
        if (!sameRecord(read[i], one))
            return at + "ReadFeed " + describe(read[i]) + "instead of " + describe(one);
    }
    return {};
}

// Pieces that make up the feeds worth trying: record and element tags, their
// near misses, blanks, NUL and bytes above 0x7f.
const QByteArrayList Pieces = {
    "<match>", "<match ", "<match\n", "<match",   "</match>",  "<matches>",  "<matchday>",
    "</match", "<",       ">",        "/",        "</",        "match",      "<id>",
    "</id>",   "<home>",  "</home>",  "<status>", "</status>", "<k1o>",      "</k1o>",
    "<k1n>",   "</k1n>",  "<pr2>",    "</pr2>",   "<HOME>",    "<home a=1>", "<home/>",
    " ",       "\r\n",    "\t",       raw("\0"),  "x",         "\xA0",       "\xD1\xEF",
    "-12",     "1.5",
};

QByteArray randomPiece(QRandomGenerator& random) {
    // One draw in eight is an arbitrary byte from 0 to 255; otherwise every entry of Pieces is
    // equally likely. raw("\0") is there because a plain "\0" would turn into an empty QByteArray.
    if (random.bounded(8) == 0)
        return QByteArray(1, char(random.bounded(256)));
    return Pieces[random.bounded(Pieces.size())];
}

QByteArray randomFeed(QRandomGenerator& random) {
    QByteArray feed;
    // Makes 0 to 59 pieces, so the empty feed is among the cases tried.
    for (int n = random.bounded(60); n > 0; --n)
        feed += randomPiece(random);
    return feed;
}

// The feed is taken by value, so the caller's sample is never changed. Each call makes 1 to 8
// edits.
QByteArray mutated(QByteArray feed, QRandomGenerator& random) {
    for (int n = 1 + random.bounded(8); n > 0; --n) {
        // The position may equal the size, so inserts can also append at the end.
        const qsizetype at = random.bounded(feed.size() + 1);
        switch (random.bounded(4)) {
        case 0:
            // Removes up to 39 bytes; a range past the end is cut off at the end of the feed.
            feed.remove(at, random.bounded(40));
            break;
        case 1:
            feed.insert(at, randomPiece(random));
            break;
        case 2:
            // A position at the end has no byte to overwrite, so that edit does nothing.
            if (at < feed.size())
                feed[at] = char(random.bounded(256));
            break;
        default:
            // Inserts a copy of up to 199 bytes taken from the feed itself. mid clips at the end
            // and gives an empty array when started at the size. The copy is made before insert
            // runs, so the feed never reads from itself while it changes.
            feed.insert(at, feed.mid(random.bounded(feed.size() + 1), random.bounded(200)));
            break;
        }
    }
    return feed;
}

} // namespace

// QTest runs the private slots in declaration order. Each slot with a _data partner runs once per
// row that the partner adds, fetching the row's columns by name.
class TestFeed : public QObject {
    Q_OBJECT
  private slots:
    void getTag_data();
    void getTag();
    void cutMatchRecords_data();
    void cutMatchRecords();
    void readMatchRecord_data();
    void readMatchRecord();
    void percentValue_data();
    void percentValue();
    void sampleFeed();
    void unclosedRecordBorrowsFromNextRecord();
    void readFeedAgreesWithPlainReading();
    void unclosedRecordsShareOneClose();
    void unclosedElementsShareOneClose();
    void ownedRecordOutlivesBody();
    void builtRecordsReadBack_data();
    void builtRecordsReadBack();
    void matchKey_data();
    void matchKey();
    void matchKeyPieces_data();
    void matchKeyPieces();
    void oddsValue_data();
    void oddsValue();
};

// The rows fix GetTag's rules. Only an exact, case-sensitive "<name>" with no attributes or blanks
// opens an element, and the first one found wins. The value ends at the first "</name>" after it,
// closing tags before it are skipped, and the value is returned untrimmed with entities, markup,
// NUL and high bytes kept.
void TestFeed::getTag_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("plain") << raw("<x>1</x><home>Ajax</home>") << raw("home") << raw("Ajax");
    QTest::newRow("value untrimmed")
        << raw("<home> Ajax\r\n</home>") << raw("home") << raw(" Ajax\r\n");
    QTest::newRow("empty element") << raw("<home></home>") << raw("home") << raw("");
    QTest::newRow("capitals") << raw("<HOME>Ajax</HOME>") << raw("home") << raw("");
    QTest::newRow("attribute") << raw("<home lang=\"en\">Ajax</home>") << raw("home") << raw("");
    QTest::newRow("blank in tag") << raw("<home >Ajax</home>") << raw("home") << raw("");
    QTest::newRow("self-closing") << raw("<home/>Ajax</home>") << raw("home") << raw("");
    QTest::newRow("no closing tag") << raw("<home>Ajax") << raw("home") << raw("");
    QTest::newRow("closing tag cut short") << raw("<home>Ajax</home") << raw("home") << raw("");
    QTest::newRow("no opening tag") << raw("Ajax</home>") << raw("home") << raw("");
    QTest::newRow("opening tag at end") << raw("x<home>") << raw("home") << raw("");
    QTest::newRow("closing tag before opening")
        << raw("</home><home>Ajax</home>") << raw("home") << raw("Ajax");
    QTest::newRow("first wins") << raw("<home>Ajax</home><home>PSV</home>") << raw("home")
                                << raw("Ajax");
    // The inner "<home>" does not nest: the value stops at the first close, so the rest of the
    // text is left out.
    QTest::newRow("nested same name ends at first close")
        << raw("<home>A<home>B</home>C</home>") << raw("home") << raw("A<home>B");
    QTest::newRow("entity kept") << raw("<home>Brighton &amp; Hove</home>") << raw("home")
                                 << raw("Brighton &amp; Hove");
    QTest::newRow("markup kept") << raw("<home><b>Ajax</b></home>") << raw("home")
                                 << raw("<b>Ajax</b>");
    QTest::newRow("longer name is another element")
        << raw("<homeland>NL</homeland><home>Ajax</home>") << raw("home") << raw("Ajax");
    // "</homeland>" does not close "home", so the element is unclosed and the value is empty.
    QTest::newRow("closing tag of a longer name")
        << raw("<home>Ajax</homeland>") << raw("home") << raw("");
    QTest::newRow("NUL bytes kept") << raw("<home>\0A\0</home>") << raw("home") << raw("\0A\0");
    QTest::newRow("Windows-1251 bytes") << raw("<home>\xD1\xEF\xE0\xF0\xF2\xE0\xEA</home>")
                                        << raw("home") << raw("\xD1\xEF\xE0\xF0\xF2\xE0\xEA");
    QTest::newRow("empty text") << raw("") << raw("home") << raw("");
}

void TestFeed::getTag() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    // Compared as owned arrays so that QCOMPARE can print both values on failure.
    QCOMPARE(GetTag(text, name).toByteArray(), value);
}

// Each expected text starts right after "<match" and keeps the '>' or blank that follows. A record
// without its own close runs to the next "</match>", and a record with no close at all gives an
// empty text.
void TestFeed::cutMatchRecords_data() {
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QByteArrayList>("records");

    QTest::newRow("empty feed") << raw("") << QByteArrayList{};
    QTest::newRow("no record") << raw("<error>Failed</error>") << QByteArrayList{};
    QTest::newRow("one closed record")
        << raw("<a><match><id>1</id></match></a>") << QByteArrayList{"><id>1</id>"};
    QTest::newRow("two records") << raw("<match>A</match>\r\n<match>B</match>")
                                 << QByteArrayList{">A", ">B"};
    QTest::newRow("blank after match")
        << raw("<match id=\"7\">A</match>") << QByteArrayList{" id=\"7\">A"};
    QTest::newRow("line break after match") << raw("<match\nA</match>") << QByteArrayList{"\nA"};
    QTest::newRow("vertical tab after match") << raw("<match\vA</match>") << QByteArrayList{"\vA"};
    QTest::newRow("wrapper matches")
        << raw("<matches><match>A</match></matches>") << QByteArrayList{">A"};
    QTest::newRow("matchday element") << raw("<match><matchday>5</matchday>A</match>")
                                      << QByteArrayList{"><matchday>5</matchday>A"};
    QTest::newRow("self-closing match") << raw("<match/>A</match>") << QByteArrayList{};
    QTest::newRow("NUL after match") << raw("<match\0A</match>") << QByteArrayList{};
    QTest::newRow("capitals") << raw("<MATCH>A</MATCH>") << QByteArrayList{};
    QTest::newRow("closing tag alone") << raw("</match>") << QByteArrayList{};
    QTest::newRow("close before first record")
        << raw("</match><match>A</match>") << QByteArrayList{">A"};
    // The first record lacks its close, so its text runs through the second record's start to that
    // record's "</match>"; the second record is still cut on its own.
    QTest::newRow("missing close takes in next record")
        << raw("<match>A<match>B</match><match>C</match>")
        << QByteArrayList{">A<match>B", ">B", ">C"};
    QTest::newRow("no close after record")
        << raw("<match>A</match><match>B") << QByteArrayList{">A", ""};
    QTest::newRow("match at very end") << raw("<match>A</match><match") << QByteArrayList{">A", ""};
    // "<match" at the very end has no following byte, so it still counts as a record, with an
    // empty text.
    QTest::newRow("only match") << raw("<match") << QByteArrayList{""};
}

void TestFeed::cutMatchRecords() {
    QFETCH(QByteArray, feed);
    QFETCH(QByteArrayList, records);
    QCOMPARE(owned(CutMatchRecords(feed)), records);
    // Each row also goes through the full cross-check against the reference readers.
    const QByteArray failure = disagreement(feed);
    QVERIFY2(failure.isEmpty(), failure.constData());
}

// The rows show that every field except id, date and time is trimmed at both ends. NUL, 0x01,
// 0x1f, tab, CR, LF and space are removed, while inner blanks and bytes above 0x7f are kept. Each
// field is looked up on its own in the record.
void TestFeed::readMatchRecord_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("home trimmed") << raw("<home> \t\r\nSpartak Moscow \r\n</home>") << raw("home")
                                  << raw("Spartak Moscow");
    QTest::newRow("inner blanks kept")
        << raw("<away>FC  Ural\n2</away>") << raw("away") << raw("FC  Ural\n2");
    QTest::newRow("control bytes trimmed")
        << raw("<status>\0\x01LIVE\x1f</status>") << raw("status") << raw("LIVE");
    // The literal is split because 1 is a hex digit, and "\xA01" would be read as one longer
    // escape.
    QTest::newRow("bytes above 0x7f kept") << raw("<score>\xA0"
                                                  "1:0\xFF</score>")
                                           << raw("score")
                                           << raw("\xA0"
                                                  "1:0\xFF");
    QTest::newRow("blanks only") << raw("<liga> \r\n </liga>") << raw("liga") << raw("");
    QTest::newRow("id untrimmed") << raw("<id> 418207\r\n</id>") << raw("id") << raw(" 418207\r\n");
    QTest::newRow("date untrimmed") << raw("<date> 14.03 </date>") << raw("date") << raw(" 14.03 ");
    QTest::newRow("time untrimmed") << raw("<time>\t19:30</time>") << raw("time") << raw("\t19:30");
    QTest::newRow("empty element") << raw("<k1o></k1o>") << raw("k1o") << raw("");
    QTest::newRow("capitals") << raw("<K1O>2.10</K1O>") << raw("k1o") << raw("");
    QTest::newRow("attribute") << raw("<pr1 sign=\"-\">12</pr1>") << raw("pr1") << raw("");
    QTest::newRow("no closing tag") << raw("<pr1>-12<prx>3</prx>") << raw("pr1") << raw("");
    QTest::newRow("closing tag before opening")
        << raw("</pr1><pr1>-12</pr1>") << raw("pr1") << raw("-12");
    QTest::newRow("first wins") << raw("<pr1>-12</pr1><pr1>5</pr1>") << raw("pr1") << raw("-12");
    QTest::newRow("nested same name ends at first close")
        << raw("<pr1>-12<pr1>5</pr1></pr1>") << raw("pr1") << raw("-12<pr1>5");
    QTest::newRow("entity kept") << raw("<away>Brighton &amp; Hove</away>") << raw("away")
                                 << raw("Brighton &amp; Hove");
    QTest::newRow("similar names apart")
        << raw("<k1n>1.85</k1n><kxo>3.40</kxo><k1o>2.10</k1o>") << raw("k1o") << raw("2.10");
    // Fields are found independently, so overlapping elements both read, and each value takes in
    // the other's tags: away ends at "</away>", and home runs on until it does too.
    QTest::newRow("elements interleaved, first")
        << raw("<away>A<home>H</away></home>") << raw("away") << raw("A<home>H");
    QTest::newRow("elements interleaved, second")
        << raw("<away>A<home>H</away></home>") << raw("home") << raw("H</away>");
    QTest::newRow("element inside another")
        << raw("<home>H<status>LIVE</status></home>") << raw("status") << raw("LIVE");
    QTest::newRow("order free") << raw("<status>SOON</status><id>1</id>") << raw("status")
                                << raw("SOON");
    QTest::newRow("empty record") << raw("") << raw("status") << raw("");
}

void TestFeed::readMatchRecord() {
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, value);
    // Both the linear reader and the reference reader must meet the table, so the reference is
    // held to the same expectations.
    QCOMPARE(fieldNamed(ReadMatchRecord(record), field).toByteArray(), value);
    QCOMPARE(fieldNamed(readByTags(record), field).toByteArray(), value);
}

// Accepted text is an optional single sign followed by digits only, with any number of leading
// zeros, and must fit in int. Everything else gives 0, which matches a real "0". For example,
// "-2147483648" is INT_MIN, while "2147483648" is INT_MAX + 1 and gives 0.
void TestFeed::percentValue_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("value");

    QTest::newRow("digits") << QByteArray("12") << 12;
    QTest::newRow("minus") << QByteArray("-12") << -12;
    QTest::newRow("plus") << QByteArray("+12") << 12;
    QTest::newRow("leading zeros") << QByteArray("007") << 7;
    // This has 22 characters yet reads as -30, so it is the value and not the length that rejects
    // "far too long".
    QTest::newRow("many leading zeros") << QByteArray("-000000000000000000030") << -30;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("int max") << QByteArray("2147483647") << INT_MAX;
    QTest::newRow("int min") << QByteArray("-2147483648") << INT_MIN;
    QTest::newRow("above int max") << QByteArray("2147483648") << 0;
    QTest::newRow("below int min") << QByteArray("-2147483649") << 0;
    QTest::newRow("far too long") << QByteArray("-99999999999999999999999") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("lone minus") << QByteArray("-") << 0;
    QTest::newRow("lone plus") << QByteArray("+") << 0;
    QTest::newRow("two signs") << QByteArray("--12") << 0;
    QTest::newRow("leading blank") << QByteArray(" -12") << 0;
    QTest::newRow("trailing blank") << QByteArray("-12 ") << 0;
    QTest::newRow("fraction") << QByteArray("-12.5") << 0;
    QTest::newRow("per cent sign") << QByteArray("-12%") << 0;
    QTest::newRow("exponent") << QByteArray("1e2") << 0;
    QTest::newRow("hex") << QByteArray("0x10") << 0;
    QTest::newRow("sign after digits") << QByteArray("12-") << 0;
}

void TestFeed::percentValue() {
    QFETCH(QByteArray, text);
    QFETCH(int, value);
    QCOMPARE(PercentValue(text), value);
}

void TestFeed::sampleFeed() {
    const QByteArray feed = readData(QStringLiteral("feed-sample.txt"));
    const std::vector<MatchRecordView> records = ReadFeed(feed);

    // The "<matches>" wrapper and a "<matchday>" element are no records.
    QByteArrayList ids;
    for (const MatchRecordView& record : records)
        ids.append(record.id.toByteArray());
    // QCOMPARE returns from the test on failure, so the indexing below only runs once exactly five
    // records have been found.
    QCOMPARE(ids, (QByteArrayList{"418207", "418311", "418402", "418455", "418470"}));

    // The record is copied into owned arrays. home is compared after decoding from code page 1251,
    // because the fixture stores it in those bytes.
    const MatchRecord first = toOwned(records[0]);
    QCOMPARE(first.date, QByteArray("14.03"));
    QCOMPARE(first.time, QByteArray("19:30"));
    QCOMPARE(fromCp1251(first.home), QStringLiteral("Спартак Москва"));
    QCOMPARE(first.away, QByteArray("Zenit St. Petersburg"));
    QCOMPARE(first.liga, QByteArray("Russia. Premier League"));
    QCOMPARE(first.k1o, QByteArray("2.60"));
    QCOMPARE(first.kxo, QByteArray("3.20"));
    QCOMPARE(first.k2o, QByteArray("2.75"));
    QCOMPARE(first.k1n, QByteArray("2.25"));
    QCOMPARE(first.kxn, QByteArray("3.30"));
    QCOMPARE(first.k2n, QByteArray("3.20"));
    QCOMPARE(first.pr1, QByteArray("-13"));
    QCOMPARE(first.prx, QByteArray("3"));
    QCOMPARE(first.pr2, QByteArray("16"));
    QCOMPARE(first.score, QByteArray("-:-"));
    QCOMPARE(first.status, QByteArray("SOON"));

    // Later records are compared directly as views, with no copy.
    QCOMPARE(records[2].home, QByteArrayView("Real Madrid"));
    QCOMPARE(records[2].status, QByteArrayView("FINISH"));
    QCOMPARE(records[4].pr2, QByteArrayView("40"));
}

// A record that lost its "</match>" reads what it lacks from the record after
// it, which still counts as a record of its own.
void TestFeed::unclosedRecordBorrowsFromNextRecord() {
    const QByteArray feed = "<match><id>1</id><away>Ajax</away>\r\n"
                            "<match><id>2</id><home>PSV</home><away>AZ</away></match>"
                            "<match><id>3</id></match>";
    // Record 0 has no close of its own, so its text runs to record 1's "</match>". It keeps its
    // own id and away, since the first element wins, but takes home from record 1. Record 2 has no
    // home, so it reads an empty view.
    const std::vector<MatchRecordView> records = ReadFeed(feed);
    QCOMPARE(records.size(), std::size_t(3));
    QCOMPARE(records[0].id, QByteArrayView("1"));
    QCOMPARE(records[0].home, QByteArrayView("PSV"));
    QCOMPARE(records[0].away, QByteArrayView("Ajax"));
    QCOMPARE(records[1].id, QByteArrayView("2"));
    QCOMPARE(records[1].home, QByteArrayView("PSV"));
    QCOMPARE(records[1].away, QByteArrayView("AZ"));
    QCOMPARE(records[2].id, QByteArrayView("3"));
    QCOMPARE(records[2].home, QByteArrayView());
}

void TestFeed::readFeedAgreesWithPlainReading() {
    // Every file named feed-*.txt in the data directory is checked, not only the sample.
    const QStringList fixtures = QDir(QStringLiteral(VANTREL_TEST_DATA))
                                     .entryList({QStringLiteral("feed-*.txt")}, QDir::Files);
    // Without this check, a wrong data directory would match no files and the test would pass on
    // nothing.
    QVERIFY(fixtures.contains(QStringLiteral("feed-sample.txt")));
    QByteArrayList feeds;
    for (const QString& name : fixtures)
        feeds.append(readData(name));

    // A seeded generator gives the same 5000 feeds on every run, so a failure can be reproduced.
    QRandomGenerator random(20240314);
    for (int i = 0; i < 3000; ++i)
        feeds.append(randomFeed(random));
    const QByteArray sample = readData(QStringLiteral("feed-sample.txt"));
    for (int i = 0; i < 2000; ++i)
        feeds.append(mutated(sample, random));

    for (const QByteArray& feed : feeds) {
        const QByteArray failure = disagreement(feed);
        if (!failure.isEmpty())
            QFAIL(("feed " + escaped(feed) + "\n" + failure).constData());
    }
}

// Every record stays open up to the one "</match>" at the end, so each record
// text spans the rest of the feed, a long tail included: reading it again for
// every record would take hours.
void TestFeed::unclosedRecordsShareOneClose() {
    constexpr int Count = 200000;
    // The tail is 8 << 20 = 8388608 spaces. Rescanning it for each of the 200001 records would
    // mean about 1.7e12 bytes read.
    const QByteArray tail(8 << 20, ' ');
    const QByteArray feed = QByteArray("<match>").repeated(Count) +
                            "<match><id>9</id><home> Ajax </home>" + tail + "</match>";

    const std::vector<QByteArrayView> texts = CutMatchRecords(feed);
    QCOMPARE(texts.size(), std::size_t(Count + 1));
    // The first text starts after the leading "<match" (6 bytes) and ends before the single
    // "</match>" (8 bytes), so it covers all of the rest of the feed.
    QCOMPARE(texts.front().size(), feed.size() - 6 - 8);
    QCOMPARE(texts.back(), QByteArrayView("><id>9</id><home> Ajax </home>" + tail));

    const std::vector<MatchRecordView> records = ReadFeed(feed);
    QCOMPARE(records.size(), std::size_t(Count + 1));
    for (const MatchRecordView& record : records) {
        // Every record finds the one "<id>" and "<home>" in the last record, and home is trimmed
        // to its word.
        QCOMPARE(record.id, QByteArrayView("9"));
        QCOMPARE(record.home, QByteArrayView("Ajax"));
    }
}

// Every record opens its own "<home>", and all of them close at the one
// "</home>" at the end.
void TestFeed::unclosedElementsShareOneClose() {
    constexpr int Count = 200000;
    // piece is 14 bytes. The "<home>" of record i starts at 14 * i + 7, so its value starts at 14
    // * i + 13 = 14 * (i + 1) - 1, the 'x'.
    const QByteArray piece = "<match><home>x";
    const QByteArray feed = piece.repeated(Count) + "</home></match>";

    const std::vector<MatchRecordView> records = ReadFeed(feed);
    QCOMPARE(records.size(), std::size_t(Count));
    for (int i = 0; i < Count; ++i) {
        const QByteArrayView home = records[i].home;
        // Each value runs to the single "</home>": one 'x' plus the Count - 1 - i whole pieces
        // after it. The last record gets just "x", and the first gets 1 + 14 * 199999 bytes.
        QCOMPARE(home.size(), 1 + piece.size() * (Count - 1 - i));
        // Checking the offset into feed proves the value is a view of the feed itself, not an
        // equal copy.
        QCOMPARE(home.data() - feed.constData(), piece.size() * (i + 1) - 1);
    }
}

void TestFeed::ownedRecordOutlivesBody() {
    QByteArray body = "<match><id> 5 </id><home>Ajax</home><status>LIVE</status></match>";
    const MatchRecord record = toOwned(ReadMatchRecord(CutMatchRecords(body).front()));
    // fill overwrites every byte the views pointed into, so the checks below pass only if toOwned
    // holds bytes of its own.
    body.fill('#');
    // id keeps its blanks, because that field is not trimmed. away is absent from the body and
    // comes back as an empty array.
    QCOMPARE(record.id, QByteArray(" 5 "));
    QCOMPARE(record.home, QByteArray("Ajax"));
    QCOMPARE(record.status, QByteArray("LIVE"));
    QCOMPARE(record.away, QByteArray());
    // Turning the owned record back into a view and copying it again must give an equal record.
    QCOMPARE(toOwned(toView(record)), record);
}

// The records the other tests build are read as they were written, each value
// in its own field.
void TestFeed::builtRecordsReadBack_data() {
    QTest::addColumn<FeedRecord>("record");
    QTest::newRow("the defaults") << FeedRecord{};
    // Each field gets a different letter, so a value written into or read from the wrong field
    // shows up.
    QTest::newRow("every value its own") << FeedRecord{"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                                       "j", "k", "l", "m", "n", "o", "p", "q"};
    // Designated initializers set only the named fields; every other field keeps the default of
    // FeedRecord.
    QTest::newRow("Windows-1251 names")
        << FeedRecord{.home = toCp1251(u"Зенит"), .liga = toCp1251(u"Россия. Премьер-лига")};
    QTest::newRow("empty values") << FeedRecord{.id = "", .date = "", .home = "", .k1n = ""};
}

void TestFeed::builtRecordsReadBack() {
    QFETCH(FeedRecord, record);
    // The record is written twice so that the second copy is read after the first, and both must
    // come back whole.
    const QByteArray feed = test::feedText({record, record});
    const std::vector<MatchRecordView> read = ReadFeed(feed);
    QCOMPARE(read.size(), std::size_t(2));
    // Field by field, so that a failure names the first one that differs.
    const auto values = [](const MatchRecord& fields) {
        QByteArrayList out;
        fields.forEachField([&out](int, const QByteArray& value) { out << value; });
        return out;
    };
    for (const MatchRecordView& view : read)
        QCOMPARE(values(toOwned(view)), values(record.fields()));
}

// The key is the trimmed id when that is not empty. Otherwise it is the trimmed date, home and
// away joined by byte 0x1f, as in "12.12\x1fA\x1fB". A blank id counts as empty once trimmed.
void TestFeed::matchKey_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QByteArray>("key");

    QTest::newRow("id") << raw("<id>17</id><date>12.12</date><home>A</home><away>B</away>")
                        << raw("17");
    QTest::newRow("id with blanks") << raw("<id> 17\r\n</id><home>A</home>") << raw("17");
    // Literals are split after each "\x1f" because A, B and 1 are hex digits that would otherwise
    // join the escape.
    QTest::newRow("empty id") << raw("<id></id><date>12.12</date><home>A</home><away>B</away>")
                              << raw("12.12\x1f"
                                     "A\x1f"
                                     "B");
    QTest::newRow("blank id") << raw("<id> </id><date>12.12</date><home> A </home><away>B</away>")
                              << raw("12.12\x1f"
                                     "A\x1f"
                                     "B");
    // Without the separator "AB" + "C" and "A" + "BC" would be one match.
    QTest::newRow("no id, names split elsewhere")
        << raw("<date>1</date><home>A</home><away>BC</away>")
        << raw("1\x1f"
               "A\x1f"
               "BC");
}

void TestFeed::matchKey() {
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, key);
    QCOMPARE(MatchKey(ReadMatchRecord(record)), key);
}

// The key's parts and its view without a copy make the very key.
void TestFeed::matchKeyPieces_data() {
    // Uses the matchKey rows, so both tests always cover the same cases.
    matchKey_data();
}

void TestFeed::matchKeyPieces() {
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, key);
    const MatchRecordView view = ReadMatchRecord(record);
    QByteArray joined;
    // Joining all parts in order must give exactly the MatchKey result.
    const MatchKeyParts parts = KeyParts(view);
    for (const QByteArrayView part : parts.all())
        joined += part;
    QCOMPARE(joined, key);
    // The buffer starts out with unrelated text; whatever MatchKeyView does with it, the view it
    // returns must equal the key and nothing else.
    QByteArray spare = "left over from the record before";
    QCOMPARE(MatchKeyView(view, spare).toByteArray(), key);
}

// Accepted prices are positive and finite. They may use a decimal point or comma, blanks around
// the number or an exponent. Zero, negatives, signs alone, mixed or repeated separators, trailing
// letters, inf, nan and overflow give no value.
void TestFeed::oddsValue_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("price"); // NaN: no price

    const double none = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("the service's point") << QByteArray("2.10") << 2.1;
    QTest::newRow("decimal comma") << QByteArray("1,95") << 1.95;
    QTest::newRow("whole") << QByteArray("3") << 3.0;
    QTest::newRow("blanks around") << QByteArray(" 1.5\r\n") << 1.5;
    QTest::newRow("just above 0") << QByteArray("0.01") << 0.01;
    QTest::newRow("more figures than a long holds")
        << QByteArray("2.1000000000000000000001") << 2.1;
    QTest::newRow("exponent") << QByteArray("1.5e1") << 15.0;
    QTest::newRow("zero") << QByteArray("0") << none;
    QTest::newRow("zero with decimals") << QByteArray("0,00") << none;
    QTest::newRow("negative") << QByteArray("-1.5") << none;
    QTest::newRow("negative zero") << QByteArray("-0") << none;
    QTest::newRow("empty") << QByteArray() << none;
    QTest::newRow("blanks only") << QByteArray("  ") << none;
    QTest::newRow("letters") << QByteArray("abc") << none;
    QTest::newRow("a dash for none") << QByteArray("-") << none;
    QTest::newRow("two points") << QByteArray("1.5.3") << none;
    QTest::newRow("point and comma") << QByteArray("1.5,3") << none;
    QTest::newRow("trailing letters") << QByteArray("1.5x") << none;
    QTest::newRow("infinite") << QByteArray("inf") << none;
    QTest::newRow("not a number") << QByteArray("nan") << none;
    QTest::newRow("too large for a double") << QByteArray("1e400") << none;
}

void TestFeed::oddsValue() {
    QFETCH(QByteArray, text);
    QFETCH(double, price);
    const std::optional<double> value = OddsValue(text);
    // A NaN row means that no value may come back. On failure the message prints the value that
    // did come back.
    if (std::isnan(price)) {
        QVERIFY2(!value, qPrintable(QString::number(value.value_or(0))));
        return;
    }
    // Checked first, so that an empty optional fails the row instead of being dereferenced.
    QVERIFY(value);
    QCOMPARE(*value, price);
}

// Makes a main that runs TestFeed without creating an application object; the moc include supplies
// the code that Q_OBJECT needs for a class defined in a .cpp file.
QTEST_APPLESS_MAIN(TestFeed)
#include "test_feed.moc"
