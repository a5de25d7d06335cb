// The board's cells as the delegates draw them with their text layouts kept
// from paint to paint, pixel for pixel as the style draws them laying each
// text out anew: on the main board and on the big board (its own columns
// empty and filled), for names cut short, odds of every colour, bold figures,
// statuses, empty cells, a selected row and the current cell, at the first
// paint and at the next one; past the most layouts kept; after the view's
// palette changed. And the grid lines where the cells' edges stroked put them.

#include "app/bigboardwindow.h"
#include "app/gridlinedelegate.h"
#include "app/movesdelegate.h"
#include "board/boardmodel.h"
#include "feedrecord.h"
#include "live/recentmarket.h"
#include "pictures.h"
#include "signedinwindow.h"
#include "watch/bigboardmodel.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

QByteArray mixedMarket() {
    QList<FeedRecord> records;
    const QByteArray statuses[] = {"SOON", "LIVE", "HT", "FT", "1st half"};
    const QByteArray changes[][3] = {{"-35", "0", "12"},
                                     {"-12.5", "-21", "0"},
                                     {"0", "0", "0"},
                                     {"7", "-3", "44"},
                                     {"-9.9", "10", "-30"}};
    for (int i = 0; i < 24; ++i) {
        FeedRecord record;
        record.id = QByteArray::number(100 + i);
        record.date = i % 2 ? "01.06" : "14.12.2026";
        record.time = i % 3 ? "18:00" : "21:45";
        record.home = i % 4 == 0 ? "Borussia Moenchengladbach Reserves U23" : "Arsenal";
        record.away = i % 5 == 0 ? "Wolverhampton Wanderers Women" : "Celta";
        record.liga = i % 2 ? "England. Premier League" : "Spain. La Liga";
        record.score = i % 3 ? "0:0" : "12:10";
        record.status = statuses[i % 5];
        const auto& change = changes[i % 5];
        records << record.changes(change[0], change[1], change[2]);
    }
    return feedText(records);
}

constexpr qint64 Now = 1'780'000'000'000;
constexpr qint64 Minute = 60'000;

// The recent moves of every other row of `board`: a date, a last move, falls,
// a line of the three odds; the rows between have none, their cells empty.
std::shared_ptr<const RecentMarket> movesOfEveryOtherRow(const BoardModel& board) {
    auto market = std::make_shared<RecentMarket>();
    for (int row = 0; row < board.rows(); row += 2) {
        RecentMatch match;
        match.key = board.matchKey(row);
        match.date = row % 4 ? QStringLiteral("01.06") : QStringLiteral("14.12.2026");
        match.lastMoveAt = Now - (row + 1) * 7 * Minute;
        match.fall = {-0.3 * row, row % 3 ? 2.5 : -14.25};
        const float drift = 0.01f * float(row);
        match.line = RecentLine({{Now - 50 * Minute, {2.10f, 3.40f, 3.00f}},
                                 {Now - 30 * Minute, {2.05f + drift, 3.40f, 3.10f}},
                                 {Now - 10 * Minute, {1.95f, 3.50f - drift, 3.20f}}});
        market->add(std::move(match));
    }
    return market;
}

} // namespace

class TestCellPaint : public QObject {
    Q_OBJECT
  private slots:
    void sameAsTheStyle_data();
    void sameAsTheStyle();
    void gridLinesTakeTheLastPixels_data();
    void gridLinesTakeTheLastPixels();
    void moreTextsThanItKeeps();
    void aNewPaletteOfTheView();
};

void TestCellPaint::sameAsTheStyle_data() {
    QTest::addColumn<bool>("bigBoard");
    QTest::addColumn<bool>("withMoves");
    QTest::newRow("main board") << false << false;
    QTest::newRow("big board") << true << false;
    QTest::newRow("big board, its own columns filled") << true << true;
}

void TestCellPaint::sameAsTheStyle() {
    QFETCH(bool, bigBoard);
    QFETCH(bool, withMoves);
    SignedInWindow w;
    QVERIFY(w.signIn(mixedMarket()));
    QTableView* view = part<QTableView>(*w, "NG");
    MovesDelegate* delegate = part<MovesDelegate>(*w, "movesDelegate");
    if (bigBoard) {
        part<QAction>(*w, "bigboard")->trigger();
        BigBoardWindow* big = part<BigBoardWindow>(*w, "bigBoard");
        big->resize(1400, 700);
        view = part<QTableView>(*big, "bigBoardView");
        delegate = part<MovesDelegate>(*big, "bigMovesDelegate");
        if (withMoves) {
            big->model()->setClock([] { return Now; });
            big->model()->setRecent(movesOfEveryOtherRow(*part<BoardModel>(*w, "board")));
            QVERIFY(!big->model()->index(0, BigColLastMove).data().toString().isEmpty());
        }
    }
    view->selectRow(2);
    view->setCurrentIndex(view->model()->index(5, 7));

    delegate->setKeepsTextLayouts(false);
    const QImage laidOut = view->viewport()->grab().toImage();
    delegate->setKeepsTextLayouts(true);
    const QImage firstPaint = view->viewport()->grab().toImage();
    const QImage nextPaint = view->viewport()->grab().toImage();

    QCOMPARE(firstPaint.size(), view->viewport()->size());
    const QString atFirst = FirstPixelDifference(firstPaint, laidOut);
    QVERIFY2(atFirst.isEmpty(), qPrintable(atFirst));
    const QString atNext = FirstPixelDifference(nextPaint, laidOut);
    QVERIFY2(atNext.isEmpty(), qPrintable(atNext));
}

void TestCellPaint::gridLinesTakeTheLastPixels_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<qreal>("pixelRatio");
    QTest::newRow("text") << "2.45" << false << 1.0;
    QTest::newRow("no text") << QString() << false << 1.0;
    QTest::newRow("selected") << "Arsenal" << true << 1.0;
    QTest::newRow("text, twice the pixels") << "2.45" << false << 2.0;
    QTest::newRow("selected, twice the pixels") << "Arsenal" << true << 2.0;
    QTest::newRow("a pixel and a half") << "2.45" << false << 1.5;
}

// The grid is the cell's right and bottom edge stroked with a pen of a pixel,
// on screens of every pixel ratio: on one of a device pixel to a pixel, the
// cell's last column and row of pixels, whole.
void TestCellPaint::gridLinesTakeTheLastPixels() {
    QFETCH(QString, text);
    QFETCH(bool, selected);
    QFETCH(qreal, pixelRatio);
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), text);
    model.setData(model.index(0, 0), QBrush(QColor(0x20, 0xA0, 0x20)), Qt::BackgroundRole);
    GridLineDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(3, 2, 40, 22);
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    if (selected)
        option.state |= QStyle::State_Selected;
    option.palette = QApplication::palette();
    option.font = QApplication::font();
    option.fontMetrics = QFontMetrics(option.font);

    const QColor grid(ResolveColor(cl3DDkShadow));
    const auto blank = [pixelRatio] {
        QImage image(QSize(50, 30) * pixelRatio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(pixelRatio);
        image.fill(Qt::white);
        return image;
    };
    QImage painted = blank();
    {
        QPainter painter(&painted);
        delegate.paint(&painter, option, model.index(0, 0));
    }
    QImage stroked = blank();
    {
        QPainter painter(&stroked);
        painter.setPen(grid);
        const QRect r = option.rect;
        painter.drawLine(r.topRight(), r.bottomRight());
        painter.drawLine(r.bottomLeft(), r.bottomRight());
    }
    // Round the cell's edges, two pixels either side, where no text goes.
    const QRect r = option.rect;
    const QRect inside = r.adjusted(2, 2, -2, -2);
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x) {
            const QPointF middle((x + 0.5) / pixelRatio, (y + 0.5) / pixelRatio);
            if (inside.contains(middle.toPoint()) ||
                !r.adjusted(-2, -2, 2, 2).contains(middle.toPoint()))
                continue;
            const bool gridHere = painted.pixel(x, y) == grid.rgb();
            const bool gridThere = stroked.pixel(x, y) == grid.rgb();
            QVERIFY2(gridHere == gridThere,
                     qPrintable(QStringLiteral("device pixel %1,%2 is %3, the grid's %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(painted.pixel(x, y), 8, 16)
                                    .arg(stroked.pixel(x, y), 8, 16)));
        }
    if (pixelRatio == 1) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            QCOMPARE(painted.pixel(r.right(), y), grid.rgb());
        for (int x = r.left(); x <= r.right(); ++x)
            QCOMPARE(painted.pixel(x, r.bottom()), grid.rgb());
    }
}

// A board of more texts than the delegate keeps layouts for, of texts in
// colours of their own and of empty cells, paged down and back up: every page
// as the style draws it.
void TestCellPaint::moreTextsThanItKeeps() {
    constexpr int Rows = 600;
    constexpr int Columns = 14;
    static_assert(Rows * Columns > GridLineDelegate::MaxKeptLayouts * 3 / 2);
    QStandardItemModel model(Rows, Columns);
    for (int row = 0; row < Rows; ++row)
        for (int column = 0; column < Columns; ++column) {
            const QModelIndex cell = model.index(row, column);
            // Some cells empty, over their background.
            if ((row + column) % 9 != 0)
                model.setData(cell, QStringLiteral("%1.%2").arg(row).arg(column));
            model.setData(cell, QBrush(row % 2 ? QColor(0xE0, 0xE0, 0xFF) : QColor(Qt::white)),
                          Qt::BackgroundRole);
            // Texts in colours of their own, as a brush or a colour, beside
            // texts in the palette's.
            if (column % 4 == 1)
                model.setData(cell, QBrush(QColor(0xC0, 0x10, 0x10)), Qt::ForegroundRole);
            else if (column % 4 == 2)
                model.setData(cell, QColor(0x10, 0x10, 0xC0), Qt::ForegroundRole);
        }
    QTableView view;
    view.setModel(&model);
    GridLineDelegate delegate;
    view.setItemDelegate(&delegate);
    view.setShowGrid(false);
    // As the boards: a cell's text is one line.
    view.setWordWrap(false);
    view.horizontalHeader()->setDefaultSectionSize(60);
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Every column shows: each row's texts are laid out.
    QVERIFY(view.columnViewportPosition(Columns - 1) + 60 <= view.viewport()->width());
    QScrollBar* bar = view.verticalScrollBar();
    const auto samePage = [&] {
        const QImage kept = view.viewport()->grab().toImage();
        delegate.setKeepsTextLayouts(false);
        const QImage laidOut = view.viewport()->grab().toImage();
        delegate.setKeepsTextLayouts(true);
        return FirstPixelDifference(kept, laidOut);
    };
    for (;;) {
        const QString difference = samePage();
        QVERIFY2(difference.isEmpty(),
                 qPrintable(QStringLiteral("page %1, %2").arg(bar->value()).arg(difference)));
        if (bar->value() == bar->maximum())
            break;
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    }
    while (bar->value() > 0) {
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        const QString difference = samePage();
        QVERIFY2(difference.isEmpty(),
                 qPrintable(QStringLiteral("back at %1, %2").arg(bar->value()).arg(difference)));
    }
}

// The view's palette changed between two paints: the cells take the new one.
void TestCellPaint::aNewPaletteOfTheView() {
    QStandardItemModel model(6, 3);
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column = 0; column < model.columnCount(); ++column) {
            const QModelIndex cell = model.index(row, column);
            model.setData(cell, QStringLiteral("%1.%2").arg(row).arg(column));
            model.setData(cell, QBrush(QColor(0xC0, 0x10, 0x10)), Qt::ForegroundRole);
        }
    QTableView view;
    view.setModel(&model);
    GridLineDelegate delegate;
    view.setItemDelegate(&delegate);
    view.setWordWrap(false);
    view.setAlternatingRowColors(true);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.selectRow(1);
    view.setCurrentIndex(model.index(4, 0));
    view.viewport()->grab();

    QPalette palette = view.palette();
    palette.setColor(QPalette::Highlight, QColor(0x80, 0x20, 0xA0));
    palette.setColor(QPalette::HighlightedText, QColor(0xF0, 0xF0, 0x20));
    palette.setColor(QPalette::AlternateBase, QColor(0xD0, 0xF0, 0xD0));
    view.setPalette(palette);
    view.selectRow(2);
    const QImage kept = view.viewport()->grab().toImage();
    delegate.setKeepsTextLayouts(false);
    const QImage laidOut = view.viewport()->grab().toImage();
    const QString difference = FirstPixelDifference(kept, laidOut);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

QTEST_MAIN(TestCellPaint)
#include "test_cellpaint.moc"
