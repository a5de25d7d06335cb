#include "app/chartwindows.h"

#include "app/chartwindow.h"
#include "board/boardmodel.h"

#include <QAction>
#include <QEvent>
#include <QHash>
#include <QMenu>
#include <QTableView>

namespace vantrel {

ChartWindows::ChartWindows(QWidget* mainWindow, QTableView* grid, QMenu* menu, BoardModel* board)
    : QObject(mainWindow), mainWindow_(mainWindow), grid_(grid), board_(board) {
    setObjectName(QStringLiteral("charts"));
    action_ = menu->addAction(tr("Odds History…"));
    action_->setObjectName(QStringLiteral("oddsHistory"));
    action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    action_->setShortcutContext(Qt::WindowShortcut);
    action_->setShortcutVisibleInContextMenu(true);
    // On the window as well, so that the shortcut works while the menu is shut.
    mainWindow->addAction(action_);
    connect(action_, &QAction::triggered, this, [this] {
        if (const QModelIndex current = grid_->currentIndex(); current.isValid())
            open(current.row());
    });
    connect(grid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { open(index.row()); });
    // The menu's action is about the row under the mouse.
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (const QModelIndex index = grid_->indexAt(at); index.isValid())
            grid_->setCurrentIndex(index);
    });
    mainWindow->installEventFilter(this);
}

ChartWindows::~ChartWindows() {
    // The windows have no parent: they would outlive the main window.
    for (const QPointer<ChartWindow>& window : windows_)
        delete window.data();
}

QList<ChartWindow*> ChartWindows::windows() const {
    QList<ChartWindow*> open;
    for (const QPointer<ChartWindow>& window : windows_)
        if (window)
            open.append(window.data());
    return open;
}

ChartWindow* ChartWindows::open(int row) {
    if (row < 0 || row >= board_->rows())
        return nullptr;
    const QByteArray key = board_->matchKey(row);
    windows_.removeAll(nullptr);
    for (const QPointer<ChartWindow>& window : windows_) {
        if (window->matchKey() == key) {
            window->showNormal();
            window->raise();
            window->activateWindow();
            return window.data();
        }
    }
    auto* window =
        new ChartWindow(ChartDataFromBoardRow(*board_, row, QDateTime::currentDateTimeUtc()));
    windows_.append(window);
    window->show();
    return window;
}

void ChartWindows::boardReloaded() {
    windows_.removeAll(nullptr);
    if (windows_.isEmpty())
        return;
    QHash<QByteArray, ChartWindow*> waiting;
    for (const QPointer<ChartWindow>& window : windows_)
        waiting.insert(window->matchKey(), window.data());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int row = 0; row < board_->rows() && !waiting.isEmpty(); ++row) {
        if (ChartWindow* window = waiting.take(board_->matchKey(row))) {
            const MatchChartData latest = ChartDataFromBoardRow(*board_, row, now);
            window->appendPoints(latest.points);
        }
    }
}

bool ChartWindows::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mainWindow_ && event->type() == QEvent::Close)
        closeAll();
    return QObject::eventFilter(watched, event);
}

void ChartWindows::closeAll() {
    for (const QPointer<ChartWindow>& window : windows_)
        if (window)
            window->close();
}

} // namespace vantrel
