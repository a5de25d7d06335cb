/*
 * Builds the "Alerts" menu and its "Steam" submenu over a BoardSession. A fixed level, "Other…" or
 * a steam option first writes its value to the session. The menu then reads the session back to
 * set its check marks, so the marks show what the session kept rather than what was clicked. The
 * constructor marks the current level through choose and the steam options through showSteam.
 * showSteam runs again whenever the session reports a new steam scope. The level dialog opens
 * without blocking the window, and its answer comes back through choose.
 */
#include "app/alertsmenu.h"

#include "app/pagelayout.h"
#include "base/settings.h"
#include "session/boardsession.h"

#include <QActionGroup>
#include <QInputDialog>

namespace vantrel {

namespace {

// The fixed levels: "Off", then the falls of 10, 20 and 30 %.
constexpr struct {
    // Given to Named as the action's object name.
    const char* name;
    const char* caption;
    // Stored as the action's data; choose compares it with the session's level, 0 meaning "Off".
    int percent;
} AlertChoices[] = {{"alertsOff", "Off", 0},
                    {"alerts10", "Fall of 10 %", 10},
                    {"alerts20", "20 %", 20},
                    {"alerts30", "30 %", 30}};

} // namespace

// levels_ is made in the initializer list because the loop below adds every fixed level to it. The
// exclusive group lets only one level be checked at a time.
AlertsMenu::AlertsMenu(BoardSession* session, QWidget* window, QWidget* parent)
    : QMenu(QStringLiteral("Alerts"), parent), session_(session), window_(window),
      levels_(new QActionGroup(this)) {
    setObjectName(QStringLiteral("alertsMenu"));
    for (const auto& choice : AlertChoices) {
        QAction* action = Named(addAction(QLatin1String(choice.caption)), choice.name);
        action->setCheckable(true);
        action->setData(choice.percent);
        levels_->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, percent = choice.percent] { choose(percent); });
    }
    // "Other…" has no text until choose gives it one. Its data is never set, and choose skips it
    // when matching levels.
    other_ = Named(addAction(QString()), "alertsOther");
    other_->setCheckable(true);
    levels_->addAction(other_);
    // Clicking "Other…" checks it at once; the level changes only if the dialog's answer reaches
    // choose.
    connect(other_, &QAction::triggered, this, [this] { askLevel(); });
    // Writes back the level the session already holds, which marks it and names the "Other…"
    // entry.
    choose(session_->alertLevel());
    addSteamMenu();
}

QActionGroup*
AlertsMenu::addSteamChoices(QMenu* menu,
                            std::initializer_list<std::tuple<const char*, QString, int>> choices) {
    // The group is parented to the submenu, so it is deleted along with the submenu.
    auto* group = new QActionGroup(menu);
    // A value of the settings file the menu does not offer checks none.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const auto& [name, caption, value] : choices) {
        QAction* action = Named(menu->addAction(caption), name);
        action->setCheckable(true);
        action->setData(value);
        group->addAction(action);
    }
    return group;
}

void AlertsMenu::addSteamMenu() {
    addSeparator();
    QMenu* steam = Named(addMenu(tr("Steam")), "steamMenu");
    steamOn_ = Named(steam->addAction(tr("Steam alerts")), "steamOn");
    steamOn_->setCheckable(true);
    steam->addSeparator();
    steamPercents_ = addSteamChoices(steam, {{"steam3", tr("Move of 3 %"), 3},
                                             {"steam5", tr("5 %"), 5},
                                             {"steam8", tr("8 %"), 8},
                                             {"steam10", tr("10 %"), 10}});
    steam->addSeparator();
    steamMinutes_ = addSteamChoices(steam, {{"steamMin5", tr("Within 5 min"), 5},
                                            {"steamMin15", tr("15 min"), 15},
                                            {"steamMin30", tr("30 min"), 30},
                                            {"steamMin60", tr("60 min"), 60}});
    steam->addSeparator();
    steamRises_ = Named(steam->addAction(tr("Rises too")), "steamRises");
    steamRises_->setCheckable(true);
    steam->addSeparator();
    steamScopes_ =
        addSteamChoices(steam, {{"steamAll", tr("All matches"), int(SteamScope::AllMatches)},
                                {"steamWatched", tr("Watch-list"), int(SteamScope::WatchList)}});
    // Shown only while a preset is the scope: the presets are chosen with
    // the big board.
    steamPreset_ = Named(steam->addAction(QString()), "steamPreset");
    steamPreset_->setCheckable(true);
    steamPreset_->setData(int(SteamScope::Preset));
    steamScopes_->addAction(steamPreset_);

    // Each handler reads the session's options afresh and changes one field, so the other options
    // keep their values.
    const auto options = [this] { return session_->steam(); };
    connect(steamOn_, &QAction::triggered, this, [this, options](bool on) {
        SteamOptions chosen = options();
        chosen.enabled = on;
        session_->setSteam(chosen);
        // Redraws the marks from the session, so any value the session adjusts is what the menu
        // shows.
        showSteam();
    });
    connect(steamPercents_, &QActionGroup::triggered, this, [this, options](QAction* action) {
        SteamOptions chosen = options();
        chosen.percent = action->data().toInt();
        session_->setSteam(chosen);
        showSteam();
    });
    connect(steamMinutes_, &QActionGroup::triggered, this, [this, options](QAction* action) {
        SteamOptions chosen = options();
        chosen.minutes = action->data().toInt();
        session_->setSteam(chosen);
        showSteam();
    });
    connect(steamRises_, &QAction::triggered, this, [this, options](bool rises) {
        SteamOptions chosen = options();
        chosen.rises = rises;
        session_->setSteam(chosen);
        showSteam();
    });
    // Picking the preset entry changes nothing in the session; showSteam then puts back the mark
    // of the scope actually in force.
    connect(steamScopes_, &QActionGroup::triggered, this, [this](QAction* action) {
        // The preset's entry keeps the preset.
        if (action != steamPreset_)
            session_->setSteamScope(SteamScope(action->data().toInt()));
        showSteam();
    });
    connect(session_, &BoardSession::steamScopeChanged, this, &AlertsMenu::showSteam);
    showSteam();
}

// Each group checks only the action whose data equals the session's value. A value the menu does
// not offer, such as a percent of 7, leaves all four entries of its group unchecked.
void AlertsMenu::showSteam() {
    const SteamOptions options = session_->steam();
    steamOn_->setChecked(options.enabled);
    steamRises_->setChecked(options.rises);
    const auto check = [](QActionGroup* group, int value) {
        for (QAction* action : group->actions())
            action->setChecked(action->data().toInt() == value);
    };
    check(steamPercents_, options.percent);
    check(steamMinutes_, options.minutes);
    // The preset entry, whose data is SteamScope::Preset, is shown and named only while that is
    // the scope, so the scope check below finds it then.
    const bool preset = session_->steamScope() == SteamScope::Preset;
    steamPreset_->setVisible(preset);
    steamPreset_->setText(preset ? tr("Preset “%1”").arg(session_->steamPreset()) : QString());
    check(steamScopes_, int(session_->steamScope()));
}

// The level is read back from the session after it is set. A fixed entry is marked when its data
// equals that level, and otherwise "Other…" is marked. For example, choose(15) finds no entry with
// data 15, so "Other…" is checked and reads "Other (15 %)…"; choose(20) checks "20 %" and resets
// the text to "Other…".
void AlertsMenu::choose(int percent) {
    session_->setAlertLevel(percent);
    const int level = session_->alertLevel();
    QAction* chosen = other_;
    for (QAction* action : levels_->actions()) {
        if (action != other_ && action->data().toInt() == level)
            chosen = action;
    }
    chosen->setChecked(true);
    other_->setText(chosen == other_ ? tr("Other (%1 %)…").arg(level) : tr("Other…"));
}

void AlertsMenu::askLevel() {
    // The dialog belongs to window_ and is deleted when it closes.
    auto* dialog = Named(new QInputDialog(window_), "alertsLevelInput");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Alerts"));
    dialog->setLabelText(tr("Alert when a match falls by (%):"));
    dialog->setInputMode(QInputDialog::IntInput);
    dialog->setIntRange(1, MaxFallPercent);
    // The dialog accepts 1 to MaxFallPercent. It starts at the current level, or at 15 when the
    // alerts are off (level 0).
    dialog->setIntValue(session_->alertLevel() > 0 ? session_->alertLevel() : 15);
    connect(dialog, &QInputDialog::intValueSelected, this,
            [this](int percent) { choose(percent); });
    // A dialog given up leaves the level, and its mark in the menu, as they were.
    connect(dialog, &QDialog::rejected, this, [this] { choose(session_->alertLevel()); });
    // open() returns at once, and the chosen value arrives later through intValueSelected.
    dialog->open();
}

} // namespace vantrel
