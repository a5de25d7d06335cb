#include "app/boardpage.h"

#include "app/elidinglabel.h"
#include "app/findbar.h"
#include "app/movesdelegate.h"
#include "app/pagelayout.h"
#include "board/boardmodel.h"
#include "feed/dropfilter.h"
#include "live/marketmemory.h"
#include "live/refreshschedule.h"
#include "session/boardsession.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>

namespace vantrel {

namespace {

constexpr int StripHeight = 21;
// Where the strip's controls after the radios begin and how far apart they stand.
constexpr int StripRest = 264;
constexpr int StripGap = 8;

// A property the style sheet reads, set and the widget's look made anew
// where it changes.
void setStyleFlag(QWidget* widget, const char* name, bool on) {
    if (widget->property(name).toBool() == on)
        return;
    widget->setProperty(name, on);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

BoardPage::BoardPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("spSkinTabSheet2"));
    createStrip();
    createBoard();
    createMenu();
}

void BoardPage::createStrip() {
    spSkinPanel1 = Named(new QFrame(this), "spSkinPanel1");
    spSkinPanel1->setFrameShape(QFrame::StyledPanel);
    spSkinPanel1->setGeometry(0, 0, PageSize.width(), StripHeight);

    filterGroup = Named(new QButtonGroup(this), "filterGroup");
    filterGroup->setExclusive(true);
    const struct {
        QRadioButton** button;
        const char* name;
        const char* caption;
        QRect place;
    } radios[] = {{&f0, "f0", "All", QRect(8, 0, 49, 25)},
                  {&f1, "f1", ">10 %", QRect(64, 0, 57, 25)},
                  {&f2, "f2", ">20 %", QRect(128, 0, 65, 25)},
                  {&f3, "f3", ">30 %", QRect(192, 0, 65, 25)}};
    int id = 0;
    for (const auto& radio : radios) {
        QRadioButton* button =
            Named(new QRadioButton(QLatin1String(radio.caption), spSkinPanel1), radio.name);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFont(ArialFont(13));
        // The strip is lower than the buttons: centre them on it.
        button->setGeometry(radio.place.translated(0, (StripHeight - radio.place.height()) / 2));
        filterGroup->addButton(button, id++);
        *radio.button = button;
    }
    // The first choice is set before the group is watched: it tells nothing.
    f0->setChecked(true);
    // A toggle to "checked" happens exactly once per change of the choice, after
    // the previous radio is cleared; a click on the chosen radio toggles nothing.
    connect(filterGroup, &QButtonGroup::idToggled, this, [this](int button, bool checked) {
        if (checked)
            emit filterChosen(button);
    });

    fcount = Named(new QLabel(QStringLiteral("Count: 0"), spSkinPanel1), "fcount");
    fcount->setFont(ArialFont(13));
    fcount->setAlignment(Qt::AlignCenter);
    fcount->setFrameShape(QFrame::StyledPanel);
    fcount->setGeometry(PageSize.width() - 1 - 104, 1, 104, 19);

    refreshInterval = Named(new QComboBox(spSkinPanel1), "refreshInterval");
    refreshInterval->setFont(ArialFont(13));
    // Tab reaches it from the board: the one strip control worked with the keyboard.
    refreshInterval->setFocusPolicy(Qt::StrongFocus);
    refreshInterval->setToolTip(tr("Refresh the board by itself"));
    for (const int seconds : RefreshSchedule::Choices) {
        refreshInterval->addItem(seconds == 0   ? tr("Off")
                                 : seconds < 60 ? tr("%1 s").arg(seconds)
                                                : tr("%1 min").arg(seconds / 60),
                                 seconds);
    }
    connect(refreshInterval, &QComboBox::activated, this,
            [this](int index) { emit intervalChosen(refreshInterval->itemData(index).toInt()); });

    updatedLabel = Named(new QLabel(spSkinPanel1), "updatedLabel");
    updatedLabel->setFont(ArialFont(13));
    updatedLabel->setAlignment(Qt::AlignCenter);

    status = Named(new ElidingLabel(spSkinPanel1), "status");
    status->setFont(ArialFont(13));
    status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    historyOff = Named(new QLabel(spSkinPanel1), "historyOff");
    historyOff->setAlignment(Qt::AlignCenter);
    historyOff->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(QSize(14, 14)));
    historyOff->setAccessibleName(tr("Odds history is off"));
    historyOff->hide();
    layOutStrip();
}

void BoardPage::createBoard() {
    board = Named(new BoardModel(this), "board");
    // The label tells the rows on the board at every moment, also while a
    // load that cleared the board waits for its answer.
    const auto showRowCount = [this] {
        fcount->setText(QStringLiteral("Count: ") + QString::number(board->rows()));
    };
    connect(board, &QAbstractItemModel::modelReset, this, showRowCount);
    connect(board, &QAbstractItemModel::rowsInserted, this, showRowCount);
    connect(board, &QAbstractItemModel::rowsRemoved, this, showRowCount);
    NG = Named(new QTableView(this), "NG");
    NG->setGeometry(0, StripHeight, PageSize.width(), PageSize.height() - StripHeight);
    NG->setFont(ArialFont(14));
    NG->setModel(board);
    movesDelegate = Named(new MovesDelegate(NG), "movesDelegate");
    movesDelegate->setKeyOf([this](int row) { return board->matchKey(row); });
    NG->setItemDelegate(movesDelegate);
    // A mark fades over 5 minutes: ten steps to the end are enough to see it go.
    fadeTimer_ = new QTimer(this);
    fadeTimer_->setInterval(int(MoveFadeMs / 10));
    connect(fadeTimer_, &QTimer::timeout, this, [this] {
        if (!movesDelegate->hasVisibleMarks())
            fadeTimer_->stop();
        NG->viewport()->update();
    });
    NG->setShowGrid(false);
    NG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    NG->setSelectionMode(QAbstractItemView::SingleSelection);
    NG->setSelectionBehavior(QAbstractItemView::SelectItems);
    NG->setIconSize(QSize(16, 16));
    NG->setWordWrap(false);
    // The odds columns are narrow by design: a number a little wider than its
    // cell is better clipped at the edges than cut to "1…".
    NG->setTextElideMode(Qt::ElideNone);
    NG->setCornerButtonEnabled(false);
    NG->verticalHeader()->hide();
    // Tab goes on to the refresh selector; the arrow keys move between cells.
    NG->setTabKeyNavigation(false);
    NG->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    NG->verticalHeader()->setDefaultSectionSize(20);
    QHeaderView* header = NG->horizontalHeader();
    // Set on the header itself: the style sheet's rules do not pass the
    // grid's font down to it.
    header->setFont(ArialFont(13));
    header->setMinimumSectionSize(16);
    header->setHighlightSections(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    for (int column = 0; column < BoardColumnCount; ++column)
        NG->setColumnWidth(column, BoardColumnWidths[std::size_t(column)]);
    NG->setColumnHidden(ColId, true);
    connect(header, &QHeaderView::sectionClicked, this, &BoardPage::sortClicked);
}

void BoardPage::createMenu() {
    spSkinPopupMenu1 = Named(new QMenu(NG), "spSkinPopupMenu1");
    spSkinPopupMenu1->setFont(ArialFont(13));
    S1 = Named(spSkinPopupMenu1->addAction(QStringLiteral("Save Report")), "S1");
    RefreshNow = Named(spSkinPopupMenu1->addAction(QStringLiteral("Refresh Now")), "RefreshNow");
    RefreshNow->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 anywhere on the board page, wherever the focus is on it.
    RefreshNow->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(RefreshNow);
    createRefreshMenu();
    // The grid's scroll area drops a mouse's context menu request that its
    // header passes up, so the header asks for the menu itself.
    NG->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(NG, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { spSkinPopupMenu1->popup(NG->viewport()->mapToGlobal(at)); });
    QHeaderView* header = NG->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint& at) {
        spSkinPopupMenu1->popup(header->viewport()->mapToGlobal(at));
    });
    // The keyboard's ways to the menu, wherever the focus is on the board.
    auto* menuKeys = Named(new QAction(NG), "boardMenuKeys");
    menuKeys->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
    menuKeys->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    NG->addAction(menuKeys);
    connect(menuKeys, &QAction::triggered, this, [this] { popUpBoardMenu(); });
    createBoardKeys();
}

void BoardPage::createRefreshMenu() {
    refreshMenu = Named(spSkinPopupMenu1->addMenu(tr("Refresh Every")), "refreshMenu");
    refreshChoices_ = new QActionGroup(this);
    for (int index = 0; index < refreshInterval->count(); ++index) {
        QAction* choice = refreshMenu->addAction(refreshInterval->itemText(index));
        choice->setObjectName(
            QStringLiteral("refreshEvery%1").arg(refreshInterval->itemData(index).toInt()));
        choice->setCheckable(true);
        refreshChoices_->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, index] {
            refreshInterval->setCurrentIndex(index);
            emit intervalChosen(refreshInterval->itemData(index).toInt());
        });
    }
    refreshChoices_->actions().at(refreshInterval->currentIndex())->setChecked(true);
    // Whatever sets the selector (the user, the kept choice, a refusal that
    // turns the refresh off), the menu marks the same choice.
    connect(refreshInterval, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            refreshChoices_->actions().at(index)->setChecked(true);
    });
}

void BoardPage::createBoardKeys() {
    findBar = new FindBar(NG, board);
    const auto add = [this](QAction* action, const char* name, const QKeySequence& keys) {
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        // Live only while the keyboard is on the board page.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    };
    S1->setShortcut(QKeySequence::Save);
    S1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(S1);
    add(exportCsvAction = spSkinPopupMenu1->addAction(tr("Export CSV…")), "exportcsv",
        QKeySequence(Qt::CTRL | Qt::Key_E));
    add(copyRowAction = spSkinPopupMenu1->addAction(tr("Copy Row")), "copyrow", QKeySequence::Copy);
    add(findAction = spSkinPopupMenu1->addAction(tr("Find…")), "find", QKeySequence::Find);
    add(watchAction = spSkinPopupMenu1->addAction(tr("Watch")), "watch",
        QKeySequence(Qt::Key_Insert));
    add(bigBoardAction = spSkinPopupMenu1->addAction(tr("Big Board")), "bigboard",
        QKeySequence(Qt::Key_F11));
}

void BoardPage::popUpBoardMenu() {
    const QRect viewport = NG->viewport()->rect();
    const QRect cell = NG->visualRect(NG->currentIndex());
    // Below the selected cell where it shows, as a right click on it would.
    const QPoint at = cell.isValid() && viewport.intersects(cell)
                          ? QPoint(cell.left(), qMin(cell.bottom(), viewport.bottom()))
                          : viewport.topLeft();
    spSkinPopupMenu1->popup(NG->viewport()->mapToGlobal(at));
}

void BoardPage::layOutStrip() {
    // Each control as wide as its widest text: the combo box for its longest
    // choice, the updated label for its longest form; the status text takes
    // what is left before the count and elides the rest.
    refreshInterval->ensurePolished();
    const int comboWidth = refreshInterval->sizeHint().width();
    refreshInterval->setGeometry(StripRest, 1, comboWidth, StripHeight - 2);
    updatedLabel->ensurePolished();
    const QFontMetrics metrics(updatedLabel->font());
    int labelWidth = 0;
    const QDateTime sample(QDate(2000, 1, 1), QTime(20, 48, 58));
    for (const QString& text : {UpdatedText(sample, sample, 300, false),
                                UpdatedText(sample, sample.addSecs(119 * 60), 300, true),
                                UpdatedText(sample, sample.addSecs(59), 300, true)})
        labelWidth = qMax(labelWidth, metrics.horizontalAdvance(text));
    labelWidth += 2 * 6;
    const int labelLeft = refreshInterval->geometry().right() + 1 + StripGap / 2;
    updatedLabel->setGeometry(labelLeft, 1, labelWidth, StripHeight - 2);
    const int statusLeft = labelLeft + labelWidth + StripGap / 2;
    int statusEnd = fcount->x() - StripGap;
    // The history's mark, when it shows, stands before the count and the
    // status text gives way to it.
    if (!historyOff->isHidden()) {
        const int markWidth = 16;
        historyOff->setGeometry(fcount->x() - StripGap / 2 - markWidth, 1, markWidth,
                                StripHeight - 2);
        statusEnd = historyOff->x() - StripGap / 2;
    }
    status->setGeometry(statusLeft, 1, statusEnd - statusLeft, 19);
}

int BoardPage::dropThreshold() const {
    return DropThreshold(f1->isChecked(), f2->isChecked(), f3->isChecked());
}

void BoardPage::setFiltersEnabled(bool enabled) {
    for (QWidget* radio : std::initializer_list<QWidget*>{f0, f1, f2, f3})
        radio->setEnabled(enabled);
}

void BoardPage::showStatus(const StatusText& shown) {
    status->setText(shown.text);
    // The label shows as much as fits; its tooltip holds the whole text.
    status->setToolTip(shown.text);
    setStyleFlag(status, "progress", !shown.failure);
}

void BoardPage::showUpdated(const QString& text, bool stale) {
    updatedLabel->setText(text);
    setStyleFlag(updatedLabel, "stale", stale);
}

void BoardPage::showHistoryOff(const QString& reason) {
    historyOff->setToolTip(reason);
    historyOff->setVisible(!reason.isEmpty());
    layOutStrip();
}

void BoardPage::showMoves(const std::shared_ptr<const MarketMoves>& moves) {
    movesDelegate->setMoves(moves);
    NG->viewport()->update();
    if (movesDelegate->hasVisibleMarks())
        fadeTimer_->start();
}

void BoardPage::showInterval(int seconds) {
    refreshInterval->setCurrentIndex(RefreshChoiceIndex(seconds));
}

ViewPlace BoardPage::place() const {
    return {.currentRow = NG->currentIndex().row(),
            .column = NG->currentIndex().column(),
            .topRow = NG->rowAt(0),
            .scrolled = NG->verticalScrollBar()->value()};
}

void BoardPage::applyPlace(const ViewPlace& place) {
    NG->doItemsLayout();
    if (place.topRow >= 0)
        NG->scrollTo(board->index(place.topRow, place.column), QAbstractItemView::PositionAtTop);
    else
        NG->verticalScrollBar()->setValue(place.scrolled);
    if (place.currentRow >= 0)
        NG->selectionModel()->setCurrentIndex(board->index(place.currentRow, place.column),
                                              QItemSelectionModel::ClearAndSelect);
}

} // namespace vantrel
