// The marks of what moved and of a watched match as a person sees them, on a
// board laid out as the window lays it out: each one stands out against its
// cell's colour, none covers a pixel of the cell's text.

#include "app/movesdelegate.h"
#include "board/boardmodel.h"
#include "feedrecord.h"
#include "live/feedload.h"
#include "live/marketmemory.h"
#include "service/httpclient.h"

#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <QTest>
#include <cmath>

using namespace vantrel;
using namespace vantrel::test;

Q_DECLARE_METATYPE(vantrel::test::FeedRecord)

namespace {

// WCAG's relative luminance and contrast ratio: 3:1 is what a mark that is
// not text needs to be seen.
double luminance(QRgb rgb) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}
double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// A board of one match after two loads, the second changing it, in a view
// laid out as the window's board.
struct MarkedBoard {
    BoardModel board;
    MarketMemory memory;
    QTableView view;
    MovesDelegate delegate;
    qint64 loadedAt = 0;

    MarkedBoard(const FeedRecord& before, const FeedRecord& after) {
        const QDateTime first = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
        see(before, first);
        see(after, first.addSecs(30));
        loadedAt = first.addSecs(30).toMSecsSinceEpoch();
        HttpResult answer;
        answer.body = feedText({after});
        FillBoard(answer, -10, board);

        view.setModel(&board);
        view.setShowGrid(false);
        view.setTextElideMode(Qt::ElideNone);
        view.setWordWrap(false);
        view.setIconSize(QSize(16, 16));
        view.verticalHeader()->hide();
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.verticalHeader()->setDefaultSectionSize(20);
        for (int column = 0; column < BoardColumnCount; ++column)
            view.setColumnWidth(column, BoardColumnWidths[std::size_t(column)]);
        view.setItemDelegate(&delegate);
        delegate.setKeyOf([this](int row) { return board.matchKey(row); });
        delegate.setClock([this] { return loadedAt; });
        delegate.setMoves(memory.latest());
        view.resize(900, 120);
        view.show();
    }
    ~MarkedBoard() { view.setItemDelegate(nullptr); }

    void see(const FeedRecord& record, const QDateTime& at) {
        const MatchRecord fields = record.fields();
        const MatchRecordView views[] = {toView(fields)};
        memory.beginLoad({at, std::nullopt});
        memory.observe(views);
        memory.endLoad()();
    }
    // The cell inside its grid lines, as drawn now.
    QImage cell(int column) {
        view.viewport()->repaint();
        const QRect rect = view.visualRect(board.index(0, column)).adjusted(0, 0, -1, -1);
        return view.viewport()->grab().toImage().copy(rect).convertToFormat(QImage::Format_RGB32);
    }
    QRgb background(int column) const {
        return board.index(0, column).data(Qt::BackgroundRole).value<QBrush>().color().rgb();
    }
};

// The pixels where the cell's text puts ink: those of the plain cell that are
// not its background.
QList<QPoint> inkOf(const QImage& plain, QRgb background) {
    QList<QPoint> ink;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (plain.pixel(x, y) != background)
                ink << QPoint(x, y);
    return ink;
}

} // namespace

class TestMovesMarks : public QObject {
    Q_OBJECT

  private slots:
    // Every mark keeps the cell's text as it is, and marks enough pixels to
    // be seen at a glance (a price's triangle and bar; a frame; a bar).
    void marksLeaveTheTextAlone_data() {
        QTest::addColumn<FeedRecord>("before");
        QTest::addColumn<FeedRecord>("after");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("watched");
        QTest::addColumn<int>("markedAtLeast");

        const FeedRecord plain{.id = "7"};
        QTest::newRow("a price that fell")
            << plain << FeedRecord{.id = "7", .k1n = "1.75"} << int(ColOdd1) << false << 60;
        QTest::newRow("a price that rose")
            << plain << FeedRecord{.id = "7", .kxn = "3.45"} << int(ColOddX) << false << 60;
        QTest::newRow("a wide price that fell")
            << plain << FeedRecord{.id = "7", .k2n = "13.75"} << int(ColOdd2) << false << 60;
        QTest::newRow("a changed score")
            << plain << FeedRecord{.id = "7", .score = "1:0"} << int(ColScore) << false << 100;
        QTest::newRow("a changed status")
            << plain << FeedRecord{.id = "7", .status = "LIVE"} << int(ColStatus) << false << 100;
        QTest::newRow("a watched match") << plain << plain << int(ColHome) << true << 40;
    }
    void marksLeaveTheTextAlone() {
        QFETCH(FeedRecord, before);
        QFETCH(FeedRecord, after);
        QFETCH(int, column);
        QFETCH(bool, watched);
        QFETCH(int, markedAtLeast);
        MarkedBoard marked(before, after);
        if (watched)
            marked.delegate.setWatchedOf([](int row) { return row == 0; });
        const QImage withMarks = marked.cell(column);
        marked.delegate.setMoves(nullptr);
        marked.delegate.setWatchedOf({});
        const QImage plain = marked.cell(column);
        QCOMPARE(withMarks.size(), plain.size());

        const QList<QPoint> ink = inkOf(plain, marked.background(column));
        QVERIFY(!ink.isEmpty());
        for (const QPoint& at : ink)
            QVERIFY2(
                withMarks.pixel(at) == plain.pixel(at),
                qPrintable(QStringLiteral("text pixel %1,%2 covered").arg(at.x()).arg(at.y())));
        int markedPixels = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                markedPixels += withMarks.pixel(x, y) != plain.pixel(x, y);
        QVERIFY2(markedPixels >= markedAtLeast, qPrintable(QString::number(markedPixels)));
    }

    // The frame of a changed score or status has pixels that stand out (3:1)
    // against the cell, whatever colour the status gives it.
    void frameStandsOut_data() {
        QTest::addColumn<FeedRecord>("after");
        QTest::addColumn<int>("column");
        QTest::newRow("LIVE, red") << FeedRecord{.id = "7", .status = "LIVE"} << int(ColStatus);
        QTest::newRow("FINISH, black")
            << FeedRecord{.id = "7", .status = "FINISH"} << int(ColStatus);
        QTest::newRow("CANCEL, blue")
            << FeedRecord{.id = "7", .status = "CANCEL"} << int(ColStatus);
        QTest::newRow("a status without a colour")
            << FeedRecord{.id = "7", .status = "HT"} << int(ColStatus);
        QTest::newRow("a score") << FeedRecord{.id = "7", .score = "2:1"} << int(ColScore);
    }
    void frameStandsOut() {
        QFETCH(FeedRecord, after);
        QFETCH(int, column);
        // Before: SOON, green, a status that differs from each of them.
        MarkedBoard marked(FeedRecord{.id = "7", .status = "SOON"}, after);
        const QImage withMarks = marked.cell(column);
        marked.delegate.setMoves(nullptr);
        const QImage plain = marked.cell(column);
        const QRgb background = marked.background(column);
        double best = 1;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (withMarks.pixel(x, y) != plain.pixel(x, y))
                    best = qMax(best, contrast(withMarks.pixel(x, y), background));
        QVERIFY2(best >= 3, qPrintable(QString::number(best)));
    }

    // The mark of a watched match is on its row alone.
    void watchedMarkOnItsRowAlone() {
        FeedRecord other{.id = "8", .home = "Other FC"};
        MarkedBoard marked(FeedRecord{.id = "7"}, FeedRecord{.id = "7"});
        HttpResult answer;
        answer.body = feedText({FeedRecord{.id = "7"}, other});
        FillBoard(answer, -10, marked.board);
        QCOMPARE(marked.board.rows(), 2);
        const auto homeCell = [&](int row) {
            marked.view.viewport()->repaint();
            return marked.view.viewport()->grab().toImage().copy(
                marked.view.visualRect(marked.board.index(row, ColHome)));
        };
        const QImage first = homeCell(0);
        const QImage second = homeCell(1);
        marked.delegate.setWatchedOf([](int row) { return row == 1; });
        QCOMPARE(homeCell(0), first);
        QVERIFY(homeCell(1) != second);
    }
};

QTEST_MAIN(TestMovesMarks)
#include "test_movesmarks.moc"
