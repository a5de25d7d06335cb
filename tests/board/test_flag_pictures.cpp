/*
 * Checks the 16-pixel flag pictures and the SVG art they come from. The header's flag is drawn
 * first, then the whole list is rendered ahead on the global thread pool, and the test waits for
 * that pool before any test reads the list. Later tests compare single pictures fetched by index
 * against the list, check each picture's size and content, check that only one flag is repeated,
 * and sample known colours at fixed points. A last group loads each embedded SVG resource and
 * checks the size it declares.
 */
#include "board/flagimages.h"
#include "board/flagtable.h"

#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QSvgRenderer>
#include <QTest>
#include <QThreadPool>

using namespace vantrel;

namespace {

// Any pixel with alpha above zero counts, so one faint pixel is enough for a picture to pass as
// having content.
bool hasOpaquePixel(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// Converting to one format first makes two pictures with equal pixels give equal bytes, and so
// equal hashes, whatever format each pixmap was stored in.
QByteArray fingerprint(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    return QCryptographicHash::hash(QByteArrayView(argb.constBits(), argb.sizeInBytes()),
                                    QCryptographicHash::Sha1);
}

bool near(QRgb actual, QRgb expected) {
    // Each colour channel may be off by up to 48 to allow for antialiasing and scaling, but alpha
    // must be exactly 255, so a half-transparent pixel fails even when its colour is right.
    const int tolerance = 48;
    return qAbs(qRed(actual) - qRed(expected)) <= tolerance &&
           qAbs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           qAbs(qBlue(actual) - qBlue(expected)) <= tolerance && qAlpha(actual) == 255;
}

} // namespace

// One test case per rule about the flag pictures; initTestCase runs before all of them, so every
// test reads the list rendered ahead.
class TestFlagPictures : public QObject {
    Q_OBJECT

  private slots:
    // The header's flag first, as the board's header asks for it before any
    // row shows a flag: every country's flag must still come after it, and
    // the same rendered ahead.
    void initTestCase();
    // One flag asked for before the others, as the rows on screen ask for
    // theirs, is the same picture as in the whole list.
    void onePictureAlone_data();
    void onePictureAlone();
    void everyPictureIsASixteenSquareWithContent();
    void onlyLuxembourgRepeats();
    void picturesSitAtTheirIndex_data();
    void picturesSitAtTheirIndex();
    void footballIsRoundOnTransparency();
    void headerFlagIsRed();
    void artIsEmbedded_data();
    void artIsEmbedded();
};

void TestFlagPictures::initTestCase() {
    const QPixmap header = HeaderFlagPicture();
    QCOMPARE(header.size(), QSize(16, 16));
    QVERIFY(hasOpaquePixel(header.toImage()));
    // The window has the flags rendered ahead on a pool thread: the
    // pictures below are those (the board's tests see them rendered on use).
    RenderFlagPicturesAhead();
    // Blocks until every task on the global pool has ended, so no later test reads the list while
    // the pool is still drawing it.
    QThreadPool::globalInstance()->waitForDone();
}

void TestFlagPictures::onePictureAlone_data() {
    QTest::addColumn<int>("index");
    QTest::newRow("the football") << 0;
    QTest::newRow("England") << 23;
    QTest::newRow("the last") << FlagPictureCount - 1;
    QTest::newRow("before the first") << -1;
    QTest::newRow("past the last") << FlagPictureCount;
}

void TestFlagPictures::onePictureAlone() {
    QFETCH(int, index);
    const QPixmap alone = FlagPicture(index);
    // Both -1 and FlagPictureCount fall outside the list, and for these a null pixmap is expected
    // rather than a crash or a neighbouring flag.
    if (index < 0 || index >= FlagPictureCount) {
        QVERIFY(alone.isNull());
        return;
    }
    QCOMPARE(alone.size(), QSize(16, 16));
    QCOMPARE(alone.toImage(), FlagPictures().at(index).toImage());
}

void TestFlagPictures::everyPictureIsASixteenSquareWithContent() {
    const QList<QPixmap>& pictures = FlagPictures();
    QCOMPARE(pictures.size(), FlagPictureCount);
    for (int i = 0; i < pictures.size(); ++i) {
        QVERIFY2(!pictures[i].isNull(), qPrintable(QString::number(i)));
        QCOMPARE(pictures[i].size(), QSize(16, 16));
        QVERIFY2(hasOpaquePixel(pictures[i].toImage()), qPrintable(QString::number(i)));
    }
}

void TestFlagPictures::onlyLuxembourgRepeats() {
    const QList<QPixmap>& pictures = FlagPictures();
    // Pictures 49 and 102 must be equal; the colour checks below show 102 as Luxembourg.
    QCOMPARE(pictures[49].toImage(), pictures[102].toImage());

    // Every other country has a picture of its own: a code listed twice would
    // show one country's flag for another's league.
    QSet<QByteArray> seen;
    for (int i = 0; i < pictures.size(); ++i) {
        // Index 49 is skipped so that the pair checked above adds its fingerprint only once, from
        // 102; any other equal pair then fails.
        if (i == 49)
            continue;
        const QByteArray print = fingerprint(pictures[i].toImage());
        QVERIFY2(!seen.contains(print), qPrintable(QStringLiteral("picture %1 repeats").arg(i)));
        seen.insert(print);
    }
}

void TestFlagPictures::picturesSitAtTheirIndex_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRgb>("colour");

    // Points well inside one field of each flag, clear of edges and emblems.
    QTest::newRow("Argentina, light blue top") << 1 << QPoint(8, 2) << QRgb(0xFF74ACDF);
    QTest::newRow("Colombia, yellow top") << 15 << QPoint(8, 4) << QRgb(0xFFFFCD00);
    QTest::newRow("Colombia, red bottom") << 15 << QPoint(8, 14) << QRgb(0xFFCE1126);
    QTest::newRow("England, red cross") << 23 << QPoint(8, 3) << QRgb(0xFFCE1124);
    QTest::newRow("England, white field") << 23 << QPoint(3, 3) << QRgb(0xFFFFFFFF);
    QTest::newRow("Europe, blue centre") << 25 << QPoint(8, 8) << QRgb(0xFF003399);
    QTest::newRow("Luxembourg, red top") << 102 << QPoint(8, 2) << QRgb(0xFFED2939);
    QTest::newRow("Luxembourg, light blue bottom") << 102 << QPoint(8, 13) << QRgb(0xFF00A1DE);
    QTest::newRow("Holland, blue bottom") << 55 << QPoint(8, 13) << QRgb(0xFF21468B);
    QTest::newRow("Wales, green bottom") << 88 << QPoint(2, 14) << QRgb(0xFF00AB39);
    QTest::newRow("Scotland, blue field") << 67 << QPoint(8, 2) << QRgb(0xFF005EB8);
    QTest::newRow("Kosovo, blue field") << 98 << QPoint(2, 13) << QRgb(0xFF244AA5);
}

void TestFlagPictures::picturesSitAtTheirIndex() {
    QFETCH(int, index);
    QFETCH(QPoint, at);
    QFETCH(QRgb, colour);
    // The point is read from the list's picture, so a flag at the wrong index shows up as a colour
    // mismatch.
    const QRgb actual = FlagPictures().at(index).toImage().pixel(at);
    QVERIFY2(near(actual, colour), qPrintable(QStringLiteral("#%1 where #%2 was expected")
                                                  .arg(actual, 8, 16, QLatin1Char('0'))
                                                  .arg(colour, 8, 16, QLatin1Char('0'))));
}

void TestFlagPictures::footballIsRoundOnTransparency() {
    const QImage ball = FlagPictures().at(0).toImage();
    // Both opposite corners must be fully transparent, which a square picture would not be.
    QCOMPARE(qAlpha(ball.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(ball.pixel(15, 15)), 0);
    // The dark pentagon at its centre.
    const QRgb centre = ball.pixel(8, 8);
    QCOMPARE(qAlpha(centre), 255);
    QVERIFY(qGray(centre) < 96);
}

void TestFlagPictures::headerFlagIsRed() {
    const QPixmap picture = HeaderFlagPicture();
    QCOMPARE(picture.size(), QSize(16, 16));
    const QImage image = picture.toImage();
    // The bottom-right corner must stay transparent, and the sampled cloth pixel must be strongly
    // red with little green or blue.
    QCOMPARE(qAlpha(image.pixel(15, 15)), 0);
    const QRgb cloth = image.pixel(9, 5);
    QVERIFY(qRed(cloth) > 180 && qGreen(cloth) < 90 && qBlue(cloth) < 90);
}

void TestFlagPictures::artIsEmbedded_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    // The ":/" paths name Qt resources built into the program, so these checks pass only if the
    // art is embedded and not read from disk.
    QTest::newRow("icon") << QStringLiteral(":/vantrel/icon.svg") << QSize(256, 256);
    QTest::newRow("backdrop") << QStringLiteral(":/vantrel/backdrop.svg") << QSize(801, 567);
    QTest::newRow("about tab") << QStringLiteral(":/vantrel/tab-about.svg") << QSize(16, 16);
    QTest::newRow("football tab") << QStringLiteral(":/vantrel/tab-football.svg") << QSize(64, 64);
    QTest::newRow("football") << QStringLiteral(":/vantrel/football.svg") << QSize(64, 64);
    QTest::newRow("header flag") << QStringLiteral(":/vantrel/header-flag.svg") << QSize(16, 16);
    QTest::newRow("a flag") << QStringLiteral(":/vantrel/flags/gb-eng.svg") << QSize(512, 512);
}

void TestFlagPictures::artIsEmbedded() {
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QVERIFY2(QFile::exists(path), qPrintable(path));
    const QSvgRenderer svg(path);
    QVERIFY(svg.isValid());
    // defaultSize is the size the SVG file declares, so this catches a file swapped for one drawn
    // at another size.
    QCOMPARE(svg.defaultSize(), size);
}

QTEST_MAIN(TestFlagPictures)
#include "test_flag_pictures.moc"
