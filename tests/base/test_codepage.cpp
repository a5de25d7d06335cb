/*
 * Checks conversion between text and the windows-1251 code page against Qt's own converters.
 * Decoding each byte must match QStringDecoder. Encoding each non-surrogate BMP character must
 * match QStringEncoder, except that anything the encoder cannot map comes out as "?". All 256
 * bytes must survive a round trip, and a table of strings pins down cases the platform comparison
 * cannot reach, such as surrogates.
 */
#include "base/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

using namespace vantrel;

class TestCodepage : public QObject {
    Q_OBJECT
  private slots:
    void decodingMatchesPlatformConverter();
    void encodingMatchesPlatformConverter();
    void everyByteRoundTrips();
    void encodes_data();
    void encodes();
};

void TestCodepage::decodingMatchesPlatformConverter() {
    QStringDecoder decoder("windows-1251");
    QVERIFY(decoder.isValid());
    // Each byte is decoded on its own, so the two converters are compared byte for byte over the
    // whole range 0 to 255.
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        QCOMPARE(fromCp1251(QByteArrayView(&byte, 1)), decoder.decode(QByteArrayView(&byte, 1)));
    }
}

// The platform's encoder writes SUB (0x1A) for a character the code page
// cannot hold, or drops it; both must come out as "?" here, while a real
// U+001A keeps its byte.
void TestCodepage::encodingMatchesPlatformConverter() {
    QStringEncoder encoder("windows-1251");
    QVERIFY(encoder.isValid());
    for (int u = 0; u < 0x10000; ++u) {
        const QChar c{char16_t(u)};
        // Lone surrogate halves are skipped here; the surrogate rows in encodes_data pin down what
        // toCp1251 does with them.
        if (c.isSurrogate())
            continue;
        const QByteArray platform = encoder.encode(QStringView(&c, 1));
        const bool mapped = platform.size() == 1 && (platform[0] != '\x1A' || u == 0x1A);
        const QByteArray expected = mapped ? platform : QByteArray("?");
        // The failing code point is reported as four hex digits, for example U+00e9, so a failure
        // inside the 65 536-step loop names its character.
        if (toCp1251(QStringView(&c, 1)) != expected)
            QFAIL(qPrintable(QStringLiteral("U+%1").arg(u, 4, 16, QLatin1Char('0'))));
    }
}

void TestCodepage::everyByteRoundTrips() {
    QByteArray all(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    const QString text = fromCp1251(all);
    // A length of 256 shows that each byte became exactly one UTF-16 unit, so encoding must
    // restore each byte from a single character.
    QCOMPARE(text.size(), 256);
    QCOMPARE(toCp1251(text), all);
}

void TestCodepage::encodes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ascii") << QStringLiteral("Team <1> & 2") << QByteArray("Team <1> & 2");
    QTest::newRow("cyrillic") << QStringLiteral("Спартак Москва")
                              << QByteArray(
                                     "\xD1\xEF\xE0\xF0\xF2\xE0\xEA \xCC\xEE\xF1\xEA\xE2\xE0");
    QTest::newRow("yo and numero") << QStringLiteral("ёЁ№") << QByteArray("\xB8\xA8\xB9");
    QTest::newRow("euro and dashes")
        << QStringLiteral("€–—«»") << QByteArray("\x88\x96\x97\xAB\xBB");
    // NUL and U+001A are real characters with bytes of their own, unlike the SUB the platform
    // writes for unmappable text.
    QTest::newRow("nul kept") << QString(QChar(u'\0')) << QByteArray(1, '\0');
    QTest::newRow("real SUB kept") << QString(QChar(u'\x1A')) << QByteArray(1, '\x1A');
    QTest::newRow("latin accent unmappable") << QStringLiteral("Café") << QByteArray("Caf?");
    QTest::newRow("CJK unmappable") << QStringLiteral("a中b") << QByteArray("a?b");
    QTest::newRow("zero-width space unmappable") << QStringLiteral("a\u200Bb") << QByteArray("a?b");
    // The emoji is two UTF-16 units but one character, so it yields a single "?" and not two.
    QTest::newRow("surrogate pair is one character")
        << QString::fromUcs4(U"x\U0001F600y") << QByteArray("x?y");
    QTest::newRow("lone high surrogate")
        << (QStringLiteral("x") + QChar(char16_t(0xD83D)) + QStringLiteral("y"))
        << QByteArray("x?y");
    // A high surrogate with nothing after it still yields one "?", with no read past the end for a
    // low half.
    QTest::newRow("high surrogate at the end")
        << (QStringLiteral("x") + QChar(char16_t(0xD83D))) << QByteArray("x?");
    QTest::newRow("lone low surrogate")
        << (QStringLiteral("x") + QChar(char16_t(0xDE00)) + QStringLiteral("y"))
        << QByteArray("x?y");
}

void TestCodepage::encodes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(toCp1251(text), bytes);
}

QTEST_APPLESS_MAIN(TestCodepage)
#include "test_codepage.moc"
