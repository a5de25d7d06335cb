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
    const char* name;
    const char* caption;
    int percent;
} AlertChoices[] = {{"alertsOff", "Off", 0},
                    {"alerts10", "Fall of 10 %", 10},
                    {"alerts20", "20 %", 20},
                    {"alerts30", "30 %", 30}};

} // namespace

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
    other_ = Named(addAction(QString()), "alertsOther");
    other_->setCheckable(true);
    levels_->addAction(other_);
    connect(other_, &QAction::triggered, this, [this] { askLevel(); });
    choose(session_->alertLevel());
}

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
    auto* dialog = Named(new QInputDialog(window_), "alertsLevelInput");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Alerts"));
    dialog->setLabelText(tr("Alert when a match falls by (%):"));
    dialog->setInputMode(QInputDialog::IntInput);
    dialog->setIntRange(1, MaxFallPercent);
    dialog->setIntValue(session_->alertLevel() > 0 ? session_->alertLevel() : 15);
    connect(dialog, &QInputDialog::intValueSelected, this,
            [this](int percent) { choose(percent); });
    // A dialog given up leaves the level, and its mark in the menu, as they were.
    connect(dialog, &QDialog::rejected, this, [this] { choose(session_->alertLevel()); });
    dialog->open();
}

} // namespace vantrel
