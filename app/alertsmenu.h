#pragma once

#include <QMenu>

class QAction;
class QActionGroup;

namespace vantrel {

class BoardSession;

// "Alerts" in the board's context menu: "Off", the falls of 10, 20 and 30 %
// and "Other…", which asks for a level of one's own without blocking the
// window. The session keeps the level; the menu marks it.
class AlertsMenu : public QMenu {
    Q_OBJECT
  public:
    // The dialog of "Other…" is `window`'s; `session` must outlive the menu.
    AlertsMenu(BoardSession* session, QWidget* window, QWidget* parent);

    // Sets the level (0 for "Off") and marks it, "Other (N %)…" for one of
    // the user's own.
    void choose(int percent);

  private:
    void askLevel();

    BoardSession* session_;
    QWidget* window_;
    QActionGroup* levels_;
    QAction* other_;
};

} // namespace vantrel
