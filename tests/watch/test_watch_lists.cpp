// The watch-list and the presets: their saved text read back, bad text
// skipped, watched matches forgotten once long off the feed.
#include "watch/presets.h"
#include "watch/watchlist.h"

#include <QTest>

using namespace vantrel;

namespace {

// A fixed day for every test, so day arithmetic such as Today.addDays(-14) gives the same results
// on any run.
const QDate Today(2025, 6, 10);

// A key of a match without an id: date, home and away joined by U+001F, the
// names in Windows-1251.
const QByteArray KeyWithoutId = QByteArray("01.06\x1f\xd1\xef\xe0\xf0\xf2\xe0\xea\x1fZenit");

} // namespace

// Qt Test runs each private slot as one test; a slot named X_data gives rows for slot X, which
// reads them with QFETCH.
class TestWatchLists : public QObject {
    Q_OBJECT
  private slots:
    void watchListText();
    void badLines_data();
    void badLines();
    void toggle();
    void forget_data();
    void forget();
    void seen();
    void presetText();
    void badPresets_data();
    void badPresets();
    void presetBook();
};

void TestWatchLists::watchListText() {
    WatchList list;
    // toggle returns true when it adds a key. The three keys carry different days, so the round
    // trip has to keep each key's own day.
    QVERIFY(list.toggle(KeyWithoutId, Today.addDays(-3)));
    QVERIFY(list.toggle("12345", Today));
    // A key with a space and a newline: FromText reads a space-separated key and day on each line,
    // so this key only survives if toText encodes it.
    QVERIFY(list.toggle("a b\nc", Today.addDays(-1)));
    // Comparing whole lists checks keys and days together.
    const WatchList back = WatchList::FromText(list.toText());
    QCOMPARE(back, list);
    QCOMPARE(back.size(), 3);
    QVERIFY(back.contains(KeyWithoutId));
    QCOMPARE(back.lastSeen(KeyWithoutId), Today.addDays(-3));
    QCOMPARE(back.lastSeen("a b\nc"), Today.addDays(-1));
    // Null text reads as an empty list, not an error.
    QCOMPARE(WatchList::FromText(QString()).size(), 0);
    // A match listed twice keeps the later day, in either order.
    QCOMPARE(WatchList::FromText("MTIz 2025-06-01\nMTIz 2025-06-03").lastSeen("123"),
             QDate(2025, 6, 3));
    QCOMPARE(WatchList::FromText("MTIz 2025-06-03\nMTIz 2025-06-01").lastSeen("123"),
             QDate(2025, 6, 3));
}

// Each row pairs saved text with the keys FromText keeps. A bad line drops only itself, and the
// lines around it are still read.
void TestWatchLists::badLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArrayList>("keys");
    // "MTIz" is "123", "NDU2" "456".
    QTest::newRow("good") << "MTIz 2025-06-01\nNDU2 2025-06-02\n" << QByteArrayList{"123", "456"};
    QTest::newRow("no day") << "MTIz\nNDU2 2025-06-02" << QByteArrayList{"456"};
    // Month 13 fails the date parse, so only that line is dropped.
    QTest::newRow("a bad day") << "MTIz 2025-13-01\nNDU2 2025-06-02" << QByteArrayList{"456"};
    QTest::newRow("not base64") << "M*Iz 2025-06-01\nNDU2 2025-06-02" << QByteArrayList{"456"};
    // "=" decodes to an empty key, which is dropped, like the empty key toggle refuses.
    QTest::newRow("an empty key") << "= 2025-06-01\nNDU2 2025-06-02" << QByteArrayList{"456"};
    QTest::newRow("a third part") << "MTIz 2025-06-01 x\nNDU2 2025-06-02" << QByteArrayList{"456"};
    // Blank lines are skipped, and leading spaces and the CR of CR LF are tolerated.
    QTest::newRow("blank lines, CR LF") << "\r\n  MTIz 2025-06-01\r\n\n" << QByteArrayList{"123"};
    QTest::newRow("garbage") << QString("\x01\xff{}") << QByteArrayList{};
}

void TestWatchLists::badLines() {
    QFETCH(QString, text);
    QFETCH(QByteArrayList, keys);
    QCOMPARE(WatchList::FromText(text).keys(), keys);
}

// toggle flips membership and returns whether the key is watched afterwards; an empty key is never
// added.
void TestWatchLists::toggle() {
    WatchList list;
    QVERIFY(list.toggle("7", Today));
    QVERIFY(list.contains("7"));
    QVERIFY(!list.toggle("7", Today));
    QVERIFY(!list.contains("7"));
    QVERIFY(!list.toggle(QByteArray(), Today));
    QCOMPARE(list.size(), 0);
}

// A key is kept while its days since last seen are at most keepDays. For example, 14 days away
// with 14 kept stays, and 15 goes. keepDays 0 keeps every key, however old.
void TestWatchLists::forget_data() {
    QTest::addColumn<int>("daysAway");
    QTest::addColumn<int>("keepDays");
    QTest::addColumn<bool>("kept");
    QTest::newRow("seen today") << 0 << 14 << true;
    QTest::newRow("away as long as kept") << 14 << 14 << true;
    QTest::newRow("a day longer") << 15 << 14 << false;
    QTest::newRow("keep all") << 400 << 0 << true;
}

void TestWatchLists::forget() {
    QFETCH(int, daysAway);
    QFETCH(int, keepDays);
    QFETCH(bool, kept);
    WatchList list;
    list.toggle("gone", Today.addDays(-daysAway));
    list.toggle("here", Today);
    // forget returns how many keys it dropped: 1 when "gone" goes, else 0; "here", seen today,
    // always stays.
    QCOMPARE(list.forget(Today, keepDays), kept ? 0 : 1);
    QCOMPARE(list.contains("gone"), kept);
    QVERIFY(list.contains("here"));
}

// seen and seenWhere only move the day of keys already on the list forward. A feed key not on the
// list, such as "9", is not added.
void TestWatchLists::seen() {
    WatchList list;
    list.toggle("1", Today.addDays(-20));
    list.toggle("2", Today.addDays(-20));
    list.toggle("3", Today.addDays(-20));
    const QByteArray onFeed[] = {"1", "9"};
    list.seen(onFeed, Today);
    list.seenWhere([](QByteArrayView key) { return key == "2"; }, Today.addDays(-1));
    QCOMPARE(list.lastSeen("1"), Today);
    QCOMPARE(list.lastSeen("2"), Today.addDays(-1));
    QCOMPARE(list.lastSeen("3"), Today.addDays(-20));
    QVERIFY(!list.contains("9"));
    // Only "3", last seen 20 days ago, is past the 14 days kept.
    QCOMPARE(list.forget(Today, 14), 1);
    QCOMPARE(list.keys(), (QByteArrayList{"1", "2"}));
}

// A preset with every field set must come back equal from the saved text.
void TestWatchLists::presetText() {
    BoardPreset falls;
    falls.name = QStringLiteral("Falls ≥ 7 %");
    falls.filter.fallAtLeast = 7;
    falls.filter.leagues = {"Spain. La Liga"};
    falls.sortColumn = 17;
    falls.sortOrder = Qt::DescendingOrder;
    // The length is given because the literal holds a NUL byte, which would otherwise end it.
    falls.headerState = QByteArray("\x00\xff\x10state", 8);
    BoardPreset live;
    live.name = QStringLiteral("live");
    live.filter.kickOff = BoardFilter::KickOff::LiveNow;

    PresetBook book;
    book.put(falls);
    book.put(live);
    const PresetBook back = PresetBook::FromText(book.toText());
    QCOMPARE(back.names(), (QStringList{falls.name, live.name}));
    QVERIFY(back.find(falls.name));
    QCOMPARE(*back.find(falls.name), falls);
    QCOMPARE(*back.find(live.name), live);
    // Lookup is case-sensitive: "Live" does not find "live".
    QVERIFY(!back.find(QStringLiteral("Live")));
}

// Only a top-level JSON object is read. Each member whose value is an object and whose name is not
// empty becomes a preset named after that member.
void TestWatchLists::badPresets_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("not JSON") << "{\"a\": " << QStringList();
    QTest::newRow("an array") << "[{\"name\": \"a\"}]" << QStringList();
    QTest::newRow("members not objects")
        << R"({"a": 1, "b": {}, "c": [], "": {}})" << QStringList{"b"};
}

void TestWatchLists::badPresets() {
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QCOMPARE(PresetBook::FromText(text).names(), names);
}

void TestWatchLists::presetBook() {
    // Bad parts of a preset read as their defaults.
    const PresetBook read = PresetBook::FromText(
        R"({"x": {"filter": 3, "sortColumn": -4, "sortOrder": "up", "header": "*not base64*"},)"
        R"( "y": {"sortColumn": 2.5}})");
    BoardPreset defaults;
    defaults.name = "x";
    QCOMPARE(*read.find("x"), defaults);
    // 2.5 is not a whole number, so sortColumn keeps its default of -1.
    QCOMPARE(read.find("y")->sortColumn, -1);

    PresetBook book;
    BoardPreset preset;
    for (const char* name : {"beta", "Alpha", "gamma"}) {
        preset.name = QString::fromLatin1(name);
        book.put(preset);
    }
    // Names come back sorted, not in the order they were put.
    QCOMPARE(book.names(), (QStringList{"Alpha", "beta", "gamma"}));
    preset.name = "beta";
    preset.filter.text = "again";
    // put with an existing name replaces that preset rather than adding a second.
    book.put(preset);
    QCOMPARE(book.size(), 3);
    QCOMPARE(book.find("beta")->filter.text, QStringLiteral("again"));
    preset.name.clear();
    // A preset without a name is not stored.
    book.put(preset);
    QCOMPARE(book.size(), 3);
    // remove reports whether a preset of that name was there.
    QVERIFY(book.remove("beta"));
    QVERIFY(!book.remove("beta"));
    QCOMPARE(book.names(), (QStringList{"Alpha", "gamma"}));
}

// Runs the tests without a GUI application; the .moc include gives the meta-object code for the
// Q_OBJECT class declared in this .cpp.
QTEST_GUILESS_MAIN(TestWatchLists)
#include "test_watch_lists.moc"
