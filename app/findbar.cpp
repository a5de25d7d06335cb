/*
 * A find bar laid over the bottom of the board's grid: typing searches the board, Enter, F3 or the
 * arrow buttons step to the next or previous hit, and a label shows the hit's place among all
 * hits. FindRows gives the hits and FindStepIndex picks one from the grid's current row; find()
 * makes that hit's cell current, while recount() only recounts and leaves the current cell alone.
 * Each time it is shown, the bar takes BarHeight off the grid's bottom, and close() gives that
 * room back.
 */
#include "app/findbar.h"

#include "board/boardmodel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <algorithm>

namespace vantrel {

namespace {

// Height of the bar in pixels, and exactly what the grid gives up while the bar shows.
constexpr int BarHeight = 26;

QToolButton* toolButton(const QString& name, const QString& text, const QString& tip,
                        QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // The keyboard stays in the box; the buttons are for the mouse.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

FindBar::FindBar(QTableView* grid, BoardModel* board)
    : QFrame(grid->parentWidget()), grid_(grid), board_(board) {
    setObjectName(QStringLiteral("findbar"));
    setFont(grid->font());

    auto* label = new QLabel(tr("Find:"), this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("findedit"));
    edit_->setClearButtonEnabled(true);
    edit_->setToolTip(tr("Home, away or league, any case\n"
                         "Next: Enter or F3\n"
                         "Previous: Shift+Enter or Shift+F3\n"
                         "Close: Esc"));
    edit_->installEventFilter(this);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("findcount"));
    count_->setMinimumWidth(90);
    previous_ = toolButton(QStringLiteral("findprevious"), QStringLiteral("▲"),
                           tr("Previous (Shift+Enter, Shift+F3)"), this);
    next_ =
        toolButton(QStringLiteral("findnext"), QStringLiteral("▼"), tr("Next (Enter, F3)"), this);
    close_ = toolButton(QStringLiteral("findclose"), QStringLiteral("✕"), tr("Close (Esc)"), this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(4);
    layout->addWidget(label);
    layout->addWidget(edit_, 1);
    layout->addWidget(previous_);
    layout->addWidget(next_);
    layout->addWidget(count_);
    layout->addStretch(1);
    layout->addWidget(close_);

    // Each change of text searches again at once, with the Here step rather than moving on.
    connect(edit_, &QLineEdit::textChanged, this, [this] { find(FindStep::Here); });
    connect(previous_, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(next_, &QToolButton::clicked, this, &FindBar::findNext);
    connect(close_, &QToolButton::clicked, this, &FindBar::close);
    // A load or a sort under an open bar changes the hits and their order.
    connect(board_, &QAbstractItemModel::modelReset, this, &FindBar::recount);
    connect(board_, &QAbstractItemModel::layoutChanged, this, &FindBar::recount);
    connect(board_, &QAbstractItemModel::rowsInserted, this, &FindBar::recount);

    hide();
}

void FindBar::open() {
    // Only a hidden bar takes room; a second open() just refocuses the box, so the grid never
    // shrinks twice.
    if (isHidden()) {
        const QRect room = grid_->geometry();
        grid_->setGeometry(room.adjusted(0, 0, 0, -BarHeight));
        // For a grid spanning y 0 to 499, the grid becomes 0 to 473 and the bar covers 474 to 499.
        setGeometry(room.left(), room.bottom() + 1 - BarHeight, room.width(), BarHeight);
        show();
        recount();
    }
    edit_->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old text lets new typing replace it.
    edit_->selectAll();
}

void FindBar::close() {
    // A hidden bar has already given its room back; growing the grid again would push it past its
    // place.
    if (isHidden())
        return;
    hide();
    grid_->setGeometry(grid_->geometry().adjusted(0, 0, 0, BarHeight));
    grid_->setFocus(Qt::OtherFocusReason);
}

void FindBar::findNext() {
    find(FindStep::Next);
}

void FindBar::findPrevious() {
    find(FindStep::Previous);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses in the box are handled here; all else passes on.
    if (watched != edit_ || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F3:
        shift ? findPrevious() : findNext();
        // Consumed, so the line edit and the window around it do not also act on the key.
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return QFrame::eventFilter(watched, event);
    }
}

void FindBar::find(FindStep step) {
    const std::vector<FindHit> hits = FindRows(*board_, edit_->text());
    // A negative index means no hit was chosen: the current cell stays and the count shows totals
    // alone.
    const int index = FindStepIndex(hits, grid_->currentIndex().row(), step);
    if (index >= 0) {
        const FindHit& hit = hits[std::size_t(index)];
        // The hit's own column is made current, so the matching cell and not just its row is
        // shown.
        const QModelIndex cell = board_->index(hit.row, hit.column);
        grid_->setCurrentIndex(cell);
        grid_->scrollTo(cell);
    }
    showCount(hits, index);
}

void FindBar::recount() {
    if (isHidden())
        return;
    // The place shown is that of the first hit in the current row, or none when that row has no
    // hit.
    const std::vector<FindHit> hits = FindRows(*board_, edit_->text());
    const int row = grid_->currentIndex().row();
    const auto at = std::find_if(hits.begin(), hits.end(),
                                 [row](const FindHit& hit) { return hit.row == row; });
    showCount(hits, at == hits.end() ? -1 : int(at - hits.begin()));
}

void FindBar::showCount(const std::vector<FindHit>& hits, int index) {
    // Empty text clears the count and never counts as no match.
    const bool noMatch = !edit_->text().isEmpty() && hits.empty();
    if (edit_->text().isEmpty())
        count_->clear();
    else if (noMatch)
        count_->setText(tr("No match"));
    else if (index >= 0)
        count_->setText(tr("%1 of %2").arg(index + 1).arg(hits.size()));
    else
        count_->setText(hits.size() == 1 ? tr("1 match") : tr("%1 matches").arg(hits.size()));
    // Style sheets read the property only when the label is polished again, so it is repolished,
    // and only when the flag flips.
    if (count_->property("nomatch").toBool() != noMatch) {
        count_->setProperty("nomatch", noMatch);
        count_->style()->unpolish(count_);
        count_->style()->polish(count_);
    }
}

} // namespace vantrel
