// The hash that tells whether a record's fields are those seen before: fields
// that hold the same bytes split otherwise must hash apart, and the same
// number hash alike however it is written in memory.
#include "base/fieldhash.h"

#include <QByteArrayList>
#include <QTest>
#include <cmath>
#include <limits>

using namespace vantrel;

namespace {

// The hash of a whole record: each field is added in order to a FieldHash started from 17, the
// same seed sameNumbersHashAlike uses.
std::size_t hashOf(const QByteArrayList& fields) {
    FieldHash hash(17);
    for (const QByteArray& field : fields)
        hash.add(field);
    return hash.value();
}

} // namespace

class TestFieldHash : public QObject {
    Q_OBJECT

  private slots:
    void fieldsSplitElsewhereDiffer_data();
    void fieldsSplitElsewhereDiffer();
    void sameNumbersHashAlike();
};

void TestFieldHash::fieldsSplitElsewhereDiffer_data() {
    QTest::addColumn<QByteArrayList>("one");
    QTest::addColumn<QByteArrayList>("other");

    const QByteArray longText(200, 'a');
    const QByteArray a("a"), b("b"), c("c"), x("x"), empty("");
    QTest::newRow("a byte moved to the next field")
        << QByteArrayList{a + b, c} << QByteArrayList{a, b + c};
    // An empty field still counts: {"", x} and {x, ""} hold the same bytes in different places.
    QTest::newRow("an empty field before or after")
        << QByteArrayList{empty, x} << QByteArrayList{x, empty};
    QTest::newRow("one field more") << QByteArrayList{x} << QByteArrayList{x, empty};
    QTest::newRow("long fields split elsewhere")
        << QByteArrayList{longText + b, c} << QByteArrayList{longText, b + c};
    // Forty seven-byte fields follow the one that differs, so a difference in the first field must
    // survive many short fields added after it.
    QTest::newRow("short fields beyond one gathering")
        << QByteArrayList{x} + QByteArrayList(40, QByteArray("1234567"))
        << QByteArrayList{QByteArray("y")} + QByteArrayList(40, QByteArray("1234567"));
    // One field holding byte 1 followed by field "a", against a single field of two 1 bytes: the
    // first field's length, 1, must not be taken for the other list's extra byte of text.
    QTest::newRow("a length that reads as a byte of text")
        << QByteArrayList{QByteArray(1, '\x01'), a} << QByteArrayList{QByteArray(2, '\x01')};
}

void TestFieldHash::fieldsSplitElsewhereDiffer() {
    QFETCH(QByteArrayList, one);
    QFETCH(QByteArrayList, other);
    QVERIFY(hashOf(one) != hashOf(other));
    // Hashing the same list twice must agree, so the inequality above cannot come from a hash that
    // changes between calls.
    QCOMPARE(hashOf(one), hashOf(one));
}

void TestFieldHash::sameNumbersHashAlike() {
    const auto hashOfNumber = [](double value) { return FieldHash(17).add(value).value(); };
    // 0.0 and -0.0 differ only in the sign bit but are the same number, as are NaNs of either
    // sign, so each pair must hash alike; 1.5 against 1.25 and 0 against NaN must not.
    QCOMPARE(hashOfNumber(0.0), hashOfNumber(-0.0));
    QCOMPARE(hashOfNumber(std::numeric_limits<double>::quiet_NaN()),
             hashOfNumber(-std::numeric_limits<double>::quiet_NaN()));
    QVERIFY(hashOfNumber(1.5) != hashOfNumber(1.25));
    QVERIFY(hashOfNumber(0.0) != hashOfNumber(std::numeric_limits<double>::quiet_NaN()));
}

QTEST_APPLESS_MAIN(TestFieldHash)
#include "test_fieldhash.moc"
