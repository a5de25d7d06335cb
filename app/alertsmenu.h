#pragma once

#include <QMenu>
#include <QString>
#include <initializer_list>
#include <tuple>

class QAction;
class QActionGroup;

namespace vantrel {

class BoardSession;

// "Alerts" in the board's context menu: "Off", the falls of 10, 20 and 30 %
// and "Other…", which asks for a level of one's own without blocking the
// window. The session keeps the level; the menu marks it. Below them the
// "Steam" submenu: the steam rule on or off, its per cent, its minutes,
// rises too, and whether it watches every match or the watch-list (a
// preset chosen elsewhere shows there as the scope).
class AlertsMenu : public QMenu {
    Q_OBJECT
  public:
    // The dialog of "Other…" is `window`'s; `session` must outlive the menu.
    AlertsMenu(BoardSession* session, QWidget* window, QWidget* parent);

    // Sets the level (0 for "Off") and marks it, "Other (N %)…" for one of
    // the user's own.
    void choose(int percent);

    // Marks the steam rule's options and scope as the session has them.
    void showSteam();

  private:
    void askLevel();
    void addSteamMenu();
    // A group of checkable choices in the steam submenu, each with its value.
    QActionGroup*
    addSteamChoices(QMenu* menu,
                    std::initializer_list<std::tuple<const char*, QString, int>> choices);

    BoardSession* session_;
    QWidget* window_;
    QActionGroup* levels_;
    QAction* other_;
    QAction* steamOn_ = nullptr;
    QActionGroup* steamPercents_ = nullptr;
    QActionGroup* steamMinutes_ = nullptr;
    QAction* steamRises_ = nullptr;
    QActionGroup* steamScopes_ = nullptr;
    QAction* steamPreset_ = nullptr;
};

} // namespace vantrel
