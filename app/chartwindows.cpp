#include "app/chartwindows.h"

#include "app/charthistory.h"
#include "app/chartwindow.h"
#include "board/boardmodel.h"

#include <QAction>
#include <QEvent>
#include <QHash>
#include <QMenu>
#include <QTableView>

namespace vantrel {

ChartWindows::ChartWindows(QWidget* mainWindow, QTableView* grid, QMenu* menu, BoardModel* board,
                           const QString& historyPath)
    : QObject(mainWindow), mainWindow_(mainWindow), grid_(grid), board_(board),
      loader_(new ChartHistoryLoader(historyPath, this)) {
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
    for (const Open& open : windows_)
        delete open.window.data();
}

QList<ChartWindow*> ChartWindows::windows() const {
    QList<ChartWindow*> open;
    for (const Open& entry : windows_)
        if (entry.window)
            open.append(entry.made);
    return open;
}

ChartWindows::Open* ChartWindows::find(const OddsHistoryWindow* window) {
    for (Open& open : windows_)
        if (open.window == window)
            return &open;
    return nullptr;
}

ChartWindow* ChartWindows::open(int row) {
    if (row < 0 || row >= board_->rows())
        return nullptr;
    const QByteArray key = board_->matchKey(row);
    std::erase_if(windows_, [](const Open& open) { return open.window.isNull(); });
    for (const Open& open : windows_) {
        if (open.window->matchKey() == key) {
            open.window->showNormal();
            open.window->raise();
            open.window->activateWindow();
            return open.made;
        }
    }
    MatchChartData data = ChartDataFromBoardRow(*board_, row, QDateTime::currentDateTimeUtc());
    data.alerts = alerts_.value(key);
    data.movedAlerts = movedAlerts_.value(key);
    // The board's row is of the latest load; its recorded points, read next,
    // end at or before it.
    data.lastLoad = lastRecorded_;
    ChartWindow* made = MakeChartWindow(std::move(data));
    if (!made)
        return nullptr;
    // The window's calls go through what the program's code knows of it;
    // nothing casts back from that (a checked cast would link the window's
    // code into the program).
    OddsHistoryWindow* window = made;
    window->setScale(scale_);
    connect(window, &OddsHistoryWindow::scaleChanged, this,
            [this](ChartScale scale) { scale_ = scale; });
    windows_.push_back({window, made});
    window->show();
    readHistory(windows_.back());
    return made;
}

void ChartWindows::readHistory(Open& open) {
    // A read asked for while one runs follows it: the points it is asked for
    // may have been written after the running one looked.
    if (open.reading) {
        open.again = true;
        return;
    }
    open.reading = true;
    OddsHistoryWindow* window = open.window.data();
    // A window that shows recorded points asks for the newer ones only.
    const QDateTime after = open.recorded && !window->data().points.empty()
                                ? window->data().points.back().at
                                : QDateTime();
    loader_->read(
        window->matchKey(), after,
        [this, window = QPointer<OddsHistoryWindow>(window)](const Result<ChartHistory>& history) {
            Open* open = window ? find(window.data()) : nullptr;
            if (!open)
                return;
            open->reading = false;
            if (history.ok())
                takeHistory(*open, history.value());
            if (open->again) {
                open->again = false;
                readHistory(*open);
            }
        });
}

void ChartWindows::takeHistory(Open& open, const ChartHistory& history) {
    // A history that does not hold the match yet leaves the window to the
    // board's rows.
    if (!history.match || history.points.empty())
        return;
    if (open.recorded) {
        open.window->appendPoints(history.points);
        return;
    }
    MatchChartData data = open.window->data();
    const ThreeOdds recordedOpening = OpeningFromHistory(*history.match);
    for (std::size_t i = 0; i < data.opening.size(); ++i)
        if (!data.opening[i])
            data.opening[i] = recordedOpening[i];
    data.points = history.points;
    open.window->setData(std::move(data));
    open.recorded = true;
}

void ChartWindows::refresh() {
    std::erase_if(windows_, [](const Open& open) { return open.window.isNull(); });
    QList<OddsHistoryWindow*> fromBoard;
    for (Open& open : windows_) {
        if (!open.recorded)
            fromBoard.append(open.window.data());
        readHistory(open);
    }
    takeBoardRows(fromBoard);
}

void ChartWindows::historyRecorded(const QDateTime& loadedAt) {
    if (!lastRecorded_.isValid() || loadedAt > lastRecorded_)
        lastRecorded_ = loadedAt.toUTC();
    // The board shows that load: the matches on it were in it. A match gone
    // from the feed keeps its line ending at its last load.
    for (const Open& open : windows_)
        if (open.window && open.recorded && board_->rowOfKey(open.window->matchKey()) >= 0)
            open.window->setLastLoad(loadedAt);
    refresh();
}

void ChartWindows::takeBoardRows(const QList<OddsHistoryWindow*>& windows) {
    if (windows.isEmpty())
        return;
    QHash<QByteArray, OddsHistoryWindow*> waiting;
    for (OddsHistoryWindow* window : windows)
        waiting.insert(window->matchKey(), window);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int row = 0; row < board_->rows() && !waiting.isEmpty(); ++row) {
        if (OddsHistoryWindow* window = waiting.take(board_->matchKey(row))) {
            const MatchChartData latest = ChartDataFromBoardRow(*board_, row, now);
            window->appendPoints(latest.points, now);
        }
    }
}

void ChartWindows::markAlerts(const QList<QByteArray>& keys, const QDateTime& at) {
    for (const QByteArray& key : keys) {
        alerts_[key].push_back(at.toUTC());
        marksOnFeed_[key] = at.toUTC();
        for (const Open& open : windows_)
            if (open.window && open.window->matchKey() == key)
                open.window->addAlert(at);
    }
}

void ChartWindows::markAlert(const QByteArray& key, const ChartAlert& alert) {
    movedAlerts_[key].push_back(alert);
    marksOnFeed_[key] = alert.at.toUTC();
    for (const Open& open : windows_)
        if (open.window && open.window->matchKey() == key)
            open.window->addAlert(alert);
}

void ChartWindows::forgetMarks(const std::function<bool(const QByteArray&)>& onFeed,
                               const QDateTime& loadedAt) {
    const QDateTime now = loadedAt.toUTC();
    const QDateTime goneBefore = now.addSecs(-MarksKeptOffFeedSecs);
    for (auto it = marksOnFeed_.begin(); it != marksOnFeed_.end();) {
        if (onFeed(it.key())) {
            it.value() = now;
        } else if (it.value() < goneBefore) {
            alerts_.remove(it.key());
            movedAlerts_.remove(it.key());
            it = marksOnFeed_.erase(it);
            continue;
        }
        ++it;
    }
}

bool ChartWindows::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mainWindow_ && event->type() == QEvent::Close)
        closeAll();
    return QObject::eventFilter(watched, event);
}

void ChartWindows::closeAll() {
    for (const Open& open : windows_)
        if (open.window)
            open.window->close();
}

} // namespace vantrel
