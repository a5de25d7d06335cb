#pragma once

#include "app/chartdata.h"
#include "history/historydb.h"
#include "live/feedobserver.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QTableView;
class QWidget;

namespace vantrel {

class BoardModel;
class ChartHistoryLoader;
struct ChartHistory;
class ChartWindow;
class OddsHistoryWindow;

// The odds history windows of the board's matches: a double-click on a row,
// "Odds History…" in the board's context menu or Ctrl+H opens the window of
// that row's match (or raises it, when it is open). Several may be open at
// once; closing the main window closes them all.
//
// A window shows the match's recorded history, read off the window's thread,
// and after each load the points recorded since. Until the history holds the
// match (or where it is off), the window starts from the board's row and
// takes the row's state after each load as its next point. A window opens
// in the scale (odds or per cent) last chosen in any of them.
class ChartWindows : public QObject {
    Q_OBJECT
  public:
    // `menu` gets the action, `mainWindow` its shortcut; all must outlive
    // this object, which `mainWindow` owns. The history is read from the file
    // at `historyPath`.
    ChartWindows(QWidget* mainWindow, QTableView* grid, QMenu* menu, BoardModel* board,
                 const QString& historyPath = HistoryFilePath());
    ~ChartWindows() override;

    QAction* action() const { return action_; }
    // The open windows, oldest first.
    QList<ChartWindow*> windows() const;

    // Opens the window of the board row's match; null for no such row, or
    // where the window cannot be made.
    ChartWindow* open(int row);

    // A load has ended (or its points are in the history): every open window
    // takes its match's new points.
    void refresh();
    // The points of the load answered at `loadedAt` are in the history: the
    // windows showing recorded points take them, and the lines of the
    // matches the load had run on to it.
    void historyRecorded(const QDateTime& loadedAt);

    // Alerts fired at `at` (UTC) for the matches with these keys: marked on
    // their windows' time axes, those open and those opened later in the run
    // (until forgetMarks() lets them go).
    void markAlerts(const QList<QByteArray>& keys, const QDateTime& at);
    // An alert that says what moved, for the match with this key; marked as
    // those above.
    void markAlert(const QByteArray& key, const ChartAlert& alert);
    // After a load at `loadedAt`: the marks of the matches that `onFeed` says
    // the feed no longer holds, and has not held for MarksKeptOffFeedSecs,
    // are let go; an open window keeps those it shows.
    void forgetMarks(const std::function<bool(const QByteArray&)>& onFeed,
                     const QDateTime& loadedAt);
    // As long as the rest of what is kept of a match waits for its return:
    // the marks of every match the run has alerted for would otherwise pile up.
    static constexpr qint64 MarksKeptOffFeedSecs = OffFeedKeepMs / 1000;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Open {
        QPointer<OddsHistoryWindow> window;
        ChartWindow* made = nullptr; // the same window, as made; valid while `window` is
        bool recorded = false;       // its points come from the history
        bool reading = false;        // a read of its history is under way
        bool again = false;          // and another is asked for after it
    };

    Open* find(const OddsHistoryWindow* window);
    void readHistory(Open& open);
    void takeHistory(Open& open, const ChartHistory& history);
    void takeBoardRows(const QList<OddsHistoryWindow*>& windows);
    void closeAll();

    QWidget* mainWindow_;
    QTableView* grid_;
    BoardModel* board_;
    ChartHistoryLoader* loader_;
    QAction* action_;
    std::vector<Open> windows_;
    QHash<QByteArray, std::vector<QDateTime>> alerts_;
    QHash<QByteArray, std::vector<ChartAlert>> movedAlerts_;
    // The last load that held each match with marks (UTC).
    QHash<QByteArray, QDateTime> marksOnFeed_;
    // The latest load in the history (UTC), invalid before the first.
    QDateTime lastRecorded_;
    ChartScale scale_ = ChartScale::Odds;
};

} // namespace vantrel
