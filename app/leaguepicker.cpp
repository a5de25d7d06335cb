/*
 * Shows the leagues as checkable rows in a pop-up. The search box hides the rows whose shown text
 * lacks the typed text. Enter and the two buttons tick rows in bulk, and each change the user
 * makes emits chosenChanged with the ticked set. `filling_` is raised around bulk changes of check
 * state so that itemChanged does not emit once per row. `chosen()` returns an empty list when
 * every league is ticked or none is, and `setLeagues` and `choose` read an empty list back as
 * every league ticked.
 */
#include "app/leaguepicker.h"

#include "app/pagelayout.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>

namespace vantrel {

LeaguePicker::LeaguePicker(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("leaguePicker"));
    // The window system knows the pop-up by its title.
    setWindowTitle(tr("Leagues"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    search_ = Named(new QLineEdit(this), "leagueSearch");
    search_->setPlaceholderText(tr("Find a league; Enter shows those found"));
    search_->setClearButtonEnabled(true);
    layout->addWidget(search_);
    list_ = Named(new QListWidget(this), "leagueList");
    list_->setMinimumSize(320, 360);
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    auto* all = new QPushButton(tr("All"), this);
    auto* none = new QPushButton(tr("None"), this);
    // Neither button is auto-default, so neither is picked up as the default button for Enter.
    all->setAutoDefault(false);
    none->setAutoDefault(false);
    buttons->addWidget(all);
    buttons->addWidget(none);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(search_, &QLineEdit::textChanged, this, &LeaguePicker::narrow);
    // Enter ticks the rows the search shows, unticks the hidden ones, then closes the pop-up.
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        tickListed(true, true);
        hide();
    });
    connect(all, &QPushButton::clicked, this, [this] { tickListed(false, true); });
    connect(none, &QPushButton::clicked, this, [this] { tickListed(false, false); });
    // Fires for each single check-state change; bulk fills emit at most once themselves.
    connect(list_, &QListWidget::itemChanged, this, [this] {
        if (!filling_)
            tell();
    });
}

void LeaguePicker::setLeagues(const QStringList& leagues) {
    // Read before the list is cleared. An empty result, whether all or none were ticked, makes
    // every row of the new list ticked.
    const QStringList before = chosen();
    const bool everyOne = before.isEmpty();
    const QSet<QString> ticked(before.cbegin(), before.cend());
    filling_ = true;
    list_->clear();
    for (const QString& league : leagues) {
        // The shown text differs for an empty name, so the real name is kept in UserRole, which
        // `chosen` and `choose` compare.
        auto* item = new QListWidgetItem(league.isEmpty() ? tr("(no league)") : league, list_);
        item->setData(Qt::UserRole, league);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(everyOne || ticked.contains(league) ? Qt::Checked : Qt::Unchecked);
    }
    narrow(search_->text());
    // No signal is emitted after a refill: listeners are not told.
    filling_ = false;
}

QStringList LeaguePicker::chosen() const {
    QStringList leagues;
    for (int i = 0; i < list_->count(); ++i) {
        const QListWidgetItem* item = list_->item(i);
        if (item->checkState() == Qt::Checked)
            leagues << item->data(Qt::UserRole).toString();
    }
    // With 5 rows, 5 ticked gives an empty list, and 0 ticked also gives an empty list. A list
    // with no rows gives an empty list too.
    return leagues.size() == list_->count() ? QStringList() : leagues;
}

void LeaguePicker::choose(const QStringList& leagues) {
    const QSet<QString> ticked(leagues.cbegin(), leagues.cend());
    filling_ = true;
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        // An empty `leagues` ticks every row. Like `setLeagues`, this emits nothing.
        item->setCheckState(leagues.isEmpty() ||
                                    ticked.contains(item->data(Qt::UserRole).toString())
                                ? Qt::Checked
                                : Qt::Unchecked);
    }
    filling_ = false;
}

void LeaguePicker::popUp(QWidget* anchor) {
    // Sized first, so the width and height used in the clamping below are the laid-out ones.
    adjustSize();
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (const QScreen* screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        // Clamps the pop-up into the screen's free area. The qMax keeps the upper bound at or
        // above the lower one, so a pop-up larger than the screen is pinned to the left or top
        // edge.
        at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() - width())));
        at.setY(qBound(room.top(), at.y(), qMax(room.top(), room.bottom() - height())));
    }
    move(at);
    show();
    search_->setFocus(Qt::PopupFocusReason);
    search_->selectAll();
}

void LeaguePicker::narrow(const QString& text) {
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        // An empty search shows every row. The match is case-insensitive against the shown text,
        // so "(no league)" is found by its label.
        item->setHidden(!text.isEmpty() && !item->text().contains(text, Qt::CaseInsensitive));
    }
}

void LeaguePicker::tickListed(bool only, bool on) {
    filling_ = true;
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        // Hidden rows are unticked when `only` is set and left as they are otherwise.
        if (item->isHidden()) {
            if (only)
                item->setCheckState(Qt::Unchecked);
            continue;
        }
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
    // One emission after all the rows have changed.
    tell();
}

void LeaguePicker::tell() {
    emit chosenChanged(chosen());
}

} // namespace vantrel
