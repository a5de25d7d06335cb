// The board's cells as the delegates draw them with their text layouts kept
// from paint to paint, pixel for pixel as the style draws them laying each
// text out anew: on the main board and on the big board, for names cut
// short, odds of every colour, bold figures, statuses, a selected row and the
// current cell, at the first paint and at the next one.

#include "app/bigboardwindow.h"
#include "app/movesdelegate.h"
#include "feedrecord.h"
#include "signedinwindow.h"

#include <QAction>
#include <QImage>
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

// Where two pictures of a view first differ; empty when they are the same.
QString firstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel %1,%2: %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
    return {};
}

} // namespace

class TestCellPaint : public QObject {
    Q_OBJECT
  private slots:
    void sameAsTheStyle_data();
    void sameAsTheStyle();
};

void TestCellPaint::sameAsTheStyle_data() {
    QTest::addColumn<bool>("bigBoard");
    QTest::newRow("main board") << false;
    QTest::newRow("big board") << true;
}

void TestCellPaint::sameAsTheStyle() {
    QFETCH(bool, bigBoard);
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
    }
    view->selectRow(2);
    view->setCurrentIndex(view->model()->index(5, 7));

    delegate->setKeepsTextLayouts(false);
    const QImage laidOut = view->viewport()->grab().toImage();
    delegate->setKeepsTextLayouts(true);
    const QImage firstPaint = view->viewport()->grab().toImage();
    const QImage nextPaint = view->viewport()->grab().toImage();

    QCOMPARE(firstPaint.size(), view->viewport()->size());
    const QString atFirst = firstDifference(firstPaint, laidOut);
    QVERIFY2(atFirst.isEmpty(), qPrintable(atFirst));
    const QString atNext = firstDifference(nextPaint, laidOut);
    QVERIFY2(atNext.isEmpty(), qPrintable(atNext));
}

QTEST_MAIN(TestCellPaint)
#include "test_cellpaint.moc"
