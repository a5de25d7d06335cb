// The big board's small lines: each outcome in its band, a fall drawn going
// down, a jitter kept flat, a gap in the prices left open; drawn in the
// outcomes' colours.
#include "app/linedelegate.h"
#include "live/recentmarket.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>
#include <cmath>

using namespace vantrel;

namespace {

constexpr float Gap = NAN;
const QRectF Cell(0, 0, 100, 34); // bands of 10 px from y = 2

// A line of the three outcomes' odds, a minute apart.
RecentMatch lineOf(const std::vector<std::array<float, 3>>& odds) {
    RecentMatch match;
    match.key = "1";
    qint64 at = 1'750'000'000'000;
    std::vector<RecentPoint> line;
    for (const auto& point : odds) {
        line.push_back({at, point});
        at += 60'000;
    }
    match.line = RecentLine(line);
    return match;
}

using Points = std::vector<std::array<float, 3>>;

} // namespace

class TestLineDelegate : public QObject {
    Q_OBJECT
  private slots:
    void paths_data();
    void paths();
    void drawn();
};

void TestLineDelegate::paths_data() {
    QTest::addColumn<Points>("odds");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<int>("direction"); // -1 drawn going down, 0 flat, 1 going up
    QTest::newRow("1 falls") << Points{{4.36f, 3, 2}, {4.30f, 3, 2}, {4.24f, 3, 2}} << 0 << 1 << -1;
    QTest::newRow("X stays") << Points{{4.36f, 3, 2}, {4.24f, 3, 2}} << 1 << 1 << 0;
    QTest::newRow("2 rises") << Points{{1, 3, 2.0f}, {1, 3, 2.5f}} << 2 << 1 << 1;
    QTest::newRow("a jitter of a cent") << Points{{4.00f, 3, 2}, {4.01f, 3, 2}} << 0 << 1 << 0;
    // A price between gaps is no line.
    QTest::newRow("a gap") << Points{{2, 3, 2}, {2, Gap, 2}, {2, 3.1f, 2}, {2, 3.2f, 2}} << 1 << 1
                           << 1;
    QTest::newRow("a gap between pieces")
        << Points{{2, 3, 2}, {2, 3.1f, 2}, {2, Gap, 2}, {2, 3.2f, 2}, {2, 3.3f, 2}} << 1 << 2 << 1;
    QTest::newRow("one moment") << Points{{4.36f, 3, 2}} << 0 << 0 << 0;
    QTest::newRow("never priced") << Points{{Gap, 3, 2}, {Gap, 3, 2}} << 0 << 0 << 0;
}

void TestLineDelegate::paths() {
    QFETCH(Points, odds);
    QFETCH(int, outcome);
    QFETCH(int, pieces);
    QFETCH(int, direction);
    const auto paths = LineOutcomePaths(lineOf(odds), Cell);
    const std::vector<QPolygonF>& drawn = paths[std::size_t(outcome)];
    QCOMPARE(int(drawn.size()), pieces);
    if (pieces == 0)
        return;
    const qreal bandTop = 2 + 10 * outcome;
    for (const QPolygonF& piece : drawn)
        for (const QPointF& point : piece) {
            QVERIFY2(point.y() >= bandTop - 1e-9 && point.y() <= bandTop + 10 + 1e-9,
                     qPrintable(QStringLiteral("y %1 out of its band").arg(point.y())));
            QVERIFY(point.x() >= 2 && point.x() <= 98);
        }
    const qreal first = drawn.front().front().y();
    const qreal last = drawn.back().back().y();
    // Down on the screen is a greater y; "flat" moves less than a fifth of the band.
    const int drawnDirection = last - first > 2 ? -1 : first - last > 2 ? 1 : 0;
    QCOMPARE(drawnDirection, direction);
    QCOMPARE(drawn.back().back().x(), 98.0);
}

// Drawn in the outcomes' colours, inside its cell: a line from the top of its
// band to the bottom and across the whole width leaves the rest of a larger
// picture as it was.
void TestLineDelegate::drawn() {
    const RecentMatch match = lineOf({{4.36f, 3.1f, 2.0f}, {2.24f, 3.3f, 2.1f}});
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QVariant::fromValue(static_cast<const void*>(&match)),
                  Qt::UserRole);
    QImage image(Cell.size().toSize() + QSize(40, 26), QImage::Format_ARGB32);
    image.fill(Qt::white);
    const QRect cell = Cell.toRect().translated(20, 13);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = cell;
    LineDelegate().paint(&painter, option, model.index(0, 0));
    painter.end();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QVERIFY2(cell.contains(x, y) || image.pixel(x, y) == qRgb(255, 255, 255),
                     qPrintable(QStringLiteral("drawn outside its cell at %1, %2").arg(x).arg(y)));
    for (const QRgb color : LineOutcomeColors) {
        bool found = false;
        for (int y = 0; y < image.height() && !found; ++y)
            for (int x = 0; x < image.width() && !found; ++x)
                found = image.pixel(x, y) == color;
        QVERIFY2(found, qPrintable(QString::number(color, 16)));
    }
}

QTEST_MAIN(TestLineDelegate)
#include "test_line_delegate.moc"
