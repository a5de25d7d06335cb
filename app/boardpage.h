#pragma once

#include <QWidget>
#include <memory>

class QAction;
class QActionGroup;
class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QRadioButton;
class QTableView;
class QTimer;

namespace vantrel {

class BoardModel;
class FindBar;
class MovesDelegate;
struct MarketMoves;
struct StatusText;
struct ViewPlace;

// The board page ("Football"): the strip (the filter radios, the refresh
// selector, the updated label, the status text, the history's mark, the
// count) over the board, its context menu and its keys. It shows what it is
// given and tells what the user chose; the window wires it to the session.
class BoardPage : public QWidget {
    Q_OBJECT
  public:
    // Made inside `parent`, whose style sheet it takes.
    explicit BoardPage(QWidget* parent);

    // 1 for "All", -10, -20, -30 for ">10 %", ">20 %", ">30 %".
    int dropThreshold() const;
    // The radios, off while a request runs.
    void setFiltersEnabled(bool enabled);

    void showStatus(const StatusText& shown);
    void showUpdated(const QString& text, bool stale);
    // The history mark shown with `reason`, or hidden for an empty one.
    void showHistoryOff(const QString& reason);
    // The marks of what moved drawn over the cells, fading.
    void showMoves(const std::shared_ptr<const MarketMoves>& moves);
    // The selector and the menu at `seconds`.
    void showInterval(int seconds);

    // Where the user is on the board, and the same place again after a refresh.
    ViewPlace place() const;
    void applyPlace(const ViewPlace& place);

    QFrame* spSkinPanel1 = nullptr;
    QRadioButton* f0 = nullptr;
    QRadioButton* f1 = nullptr;
    QRadioButton* f2 = nullptr;
    QRadioButton* f3 = nullptr;
    QButtonGroup* filterGroup = nullptr;
    QLabel* status = nullptr;
    QLabel* fcount = nullptr;
    QTableView* NG = nullptr;
    BoardModel* board = nullptr;
    MovesDelegate* movesDelegate = nullptr;
    QMenu* spSkinPopupMenu1 = nullptr;
    QAction* S1 = nullptr;
    QComboBox* refreshInterval = nullptr;
    QLabel* updatedLabel = nullptr;
    QAction* RefreshNow = nullptr;
    QMenu* refreshMenu = nullptr;
    QLabel* historyOff = nullptr;
    QAction* exportCsvAction = nullptr;
    QAction* copyRowAction = nullptr;
    QAction* findAction = nullptr;
    // "Big Board" (F11) and "Watch" (Insert): the big board window, and the
    // selected match in or out of the watch-list.
    QAction* bigBoardAction = nullptr;
    QAction* watchAction = nullptr;
    FindBar* findBar = nullptr;

  signals:
    // A radio became the chosen one: 0 for "All" to 3 for ">30 %".
    void filterChosen(int radio);
    void sortClicked(int column);
    // The user chose a refresh interval, in the selector or the menu.
    void intervalChosen(int seconds);

  private:
    void createStrip();
    void createBoard();
    void createMenu();
    void createRefreshMenu();
    // The board page's shortcuts, each an item of the context menu too.
    void createBoardKeys();
    void layOutStrip();
    // The board's context menu from the keyboard: at the selected cell, or at
    // the board's top left corner without one.
    void popUpBoardMenu();

    // Repaints the board now and then while marks fade.
    QTimer* fadeTimer_ = nullptr;
    QActionGroup* refreshChoices_ = nullptr;
};

} // namespace vantrel
