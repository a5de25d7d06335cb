// The open-addressed index of positions against a plain map, with hashes
// that collide on purpose.
#include "base/openindex.h"

#include <QByteArrayList>
#include <QTest>
#include <unordered_map>
#include <vector>

using namespace vantrel;

namespace {

// Keys in a table of the test's own, indexed by a hash of `bits` bits: with
// few bits, most keys share their hash with others.
class Table {
  public:
    explicit Table(int bits, int maxLoadPercent = 50) : bits_(bits), index_(maxLoadPercent, 4) {}

    quint32 hashOf(QByteArrayView key) const {
        return OpenIndex::hashOf(key) & quint32((quint64(1) << bits_) - 1);
    }
    std::size_t find(QByteArrayView key) const {
        return index_.find(hashOf(key), [&](std::size_t at) { return keys_[at] == key; });
    }
    void add(const QByteArray& key) {
        index_.insert(hashOf(key), keys_.size());
        keys_.push_back(key);
    }
    OpenIndex& index() { return index_; }
    std::vector<QByteArray>& keys() { return keys_; }

  private:
    int bits_;
    std::vector<QByteArray> keys_;
    OpenIndex index_;
};

} // namespace

class TestOpenIndex : public QObject {
    Q_OBJECT

  private slots:
    void findsWhatWasAdded_data();
    void findsWhatWasAdded();
    void firstOfEqualKeysWins();
    void repointMovesOneEntry();
    void emptyIndexFindsNothing();
};

void TestOpenIndex::findsWhatWasAdded_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("maxLoadPercent");
    QTest::addColumn<int>("keys");

    QTest::newRow("full hashes") << 32 << 50 << 5000;
    QTest::newRow("every key one hash") << 0 << 50 << 300;
    QTest::newRow("a few hashes, four fifths full") << 3 << 80 << 2000;
    QTest::newRow("one past the smallest size") << 32 << 50 << 3;
}

// Growing keeps every position findable, and a key never added is not found.
void TestOpenIndex::findsWhatWasAdded() {
    QFETCH(int, bits);
    QFETCH(int, maxLoadPercent);
    QFETCH(int, keys);
    Table table(bits, maxLoadPercent);
    std::unordered_map<QByteArray, std::size_t> model;
    for (int i = 0; i < keys; ++i) {
        const QByteArray key = "key" + QByteArray::number(i * 7919);
        QCOMPARE(table.find(key), OpenIndex::NotFound);
        table.add(key);
        model.emplace(key, std::size_t(i));
        // The keys added before, each time the index may have grown.
        if ((i & (i + 1)) == 0)
            for (const auto& [known, at] : model)
                QCOMPARE(table.find(known), at);
    }
    QCOMPARE(table.index().size(), model.size());
    for (const auto& [known, at] : model)
        QCOMPARE(table.find(known), at);
    QCOMPARE(table.find("key1"), OpenIndex::NotFound);
}

void TestOpenIndex::firstOfEqualKeysWins() {
    Table table(0);
    for (const QByteArray key : {"a", "b", "a", "c"})
        table.add(key);
    QCOMPARE(table.find("a"), std::size_t(0));
    QCOMPARE(table.find("c"), std::size_t(3));
}

// The index follows an item moved in its owner's table; the item in the way
// moves to the old place.
void TestOpenIndex::repointMovesOneEntry() {
    Table table(1);
    for (const QByteArray key : {"a", "b", "c", "d", "e"})
        table.add(key);
    std::vector<QByteArray>& keys = table.keys();
    std::swap(keys[1], keys[4]);
    table.index().repoint(table.hashOf("b"), 1, 4);
    table.index().repoint(table.hashOf("e"), 4, 1);
    for (std::size_t at = 0; at < keys.size(); ++at)
        QCOMPARE(table.find(keys[at]), at);
    // A position held under another hash is left alone.
    table.index().repoint(table.hashOf("a") ^ 1, 0, 3);
    QCOMPARE(table.find("a"), std::size_t(0));
}

void TestOpenIndex::emptyIndexFindsNothing() {
    Table table(32);
    QCOMPARE(table.find("a"), OpenIndex::NotFound);
    table.index().repoint(0, 0, 1);
    table.add("a");
    table.index().clear();
    QCOMPARE(table.find("a"), OpenIndex::NotFound);
    QVERIFY(table.index().empty());
}

QTEST_APPLESS_MAIN(TestOpenIndex)
#include "test_openindex.moc"
