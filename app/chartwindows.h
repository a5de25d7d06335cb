#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QTableView;
class QWidget;

namespace vantrel {

class BoardModel;
class ChartWindow;

// The odds history windows of the board's matches: a double-click on a row,
// "Odds History…" in the board's context menu or Ctrl+H opens the window of
// that row's match (or raises it, when it is open). Several may be open at
// once; closing the main window closes them all.
class ChartWindows : public QObject {
    Q_OBJECT
  public:
    // `menu` gets the action, `mainWindow` its shortcut; all must outlive
    // this object, which `mainWindow` owns.
    ChartWindows(QWidget* mainWindow, QTableView* grid, QMenu* menu, BoardModel* board);
    ~ChartWindows() override;

    QAction* action() const { return action_; }
    // The open windows, oldest first.
    QList<ChartWindow*> windows() const;

    // Opens the window of the board row's match; null for no such row.
    ChartWindow* open(int row);

    // A load has refilled the board: every open window whose match is on it
    // takes the match's state now as its next point.
    void boardReloaded();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void closeAll();

    QWidget* mainWindow_;
    QTableView* grid_;
    BoardModel* board_;
    QAction* action_;
    QList<QPointer<ChartWindow>> windows_;
};

} // namespace vantrel
