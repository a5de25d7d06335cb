/*
 * Shows a second, top-level view of the board through a BigBoardModel that filters the
 * BoardModel's rows and can sort them by its own extra columns. The bar's widgets build a
 * BoardFilter for the model. Presets save the bar, the sort and the header layout as settings
 * text. A sort on one of the board's columns goes through the session, so both boards share that
 * order. A sort on a column past BoardColumnCount stays here in ownSortColumn_. Rows cross to the
 * rest of the program as board (source) rows. After each refilter or sort, followBoardRow finds
 * the same board row again and reselects it.
 */
#include "app/bigboardwindow.h"

#include "app/elidinglabel.h"
#include "app/leaguepicker.h"
#include "app/linedelegate.h"
#include "app/movesdelegate.h"
#include "app/pagelayout.h"
#include "board/boardmodel.h"
#include "session/boardsession.h"
#include "watch/bigboardmodel.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// The kick-off choices of the bar, in its order.
constexpr std::array<BoardFilter::KickOff, 6> KickOffChoices = {
    BoardFilter::KickOff::Any,           BoardFilter::KickOff::LiveNow,
    BoardFilter::KickOff::WithinHour,    BoardFilter::KickOff::Within3Hours,
    BoardFilter::KickOff::Within12Hours, BoardFilter::KickOff::Within24Hours};

// How often the filters that depend on the clock ("moved within", kick-off)
// apply anew while the board stands still.
constexpr int ClockFilterMs = 30'000;

// A frame at 60 a second.
constexpr int FrameMs = 16;

// The size the window first opens at, where the screen has room for it.
constexpr QSize FirstSize(1280, 800);

} // namespace

// Builds a temporary BigBoardModel over the board with the named preset's filter and collects the
// match key of each row it shows. The preset's sort and columns play no part. An unknown name
// gives an empty set.
SteamScopeKeys KeysOfPreset(BoardModel* board, const BoardSession& session, const QString& name) {
    auto keys = std::make_shared<QSet<QByteArray>>();
    const PresetBook book = PresetBook::FromText(session.settingText(SettingKey::BigBoardPresets));
    if (const BoardPreset* preset = book.find(name)) {
        BigBoardModel rows(board);
        rows.setWatchList(&session.watchList());
        rows.setRecent(session.recent());
        rows.setFilter(preset->filter);
        keys->reserve(rows.shownRows());
        for (int row = 0; row < rows.shownRows(); ++row)
            keys->insert(board->matchKey(rows.sourceRow(row)));
    }
    return keys;
}

// The model must exist before createBar and createView connect to it. createView must come before
// createActions, which parents the menu to view_. It must also come before setMoves below, because
// it creates moves_.
BigBoardWindow::BigBoardWindow(BoardModel* board, BoardSession* session, QWidget* parent)
    : QWidget(parent, Qt::Window), board_(board), session_(session) {
    setObjectName(QStringLiteral("bigBoard"));
    model_ = Named(new BigBoardModel(board_, this), "bigBoardModel");
    model_->setWatchList(&session_->watchList());
    model_->setRecent(session_->recent());
    createBar();
    createView();
    createActions();

    connect(model_, &BigBoardModel::countChanged, this, &BigBoardWindow::showCount);
    // A new board is painted here a frame after the main board: both windows
    // painted in one go held the window's thread for more than a frame.
    const auto holdPaint = [this] { view_->setUpdatesEnabled(false); };
    const auto paintNextFrame = [this] {
        // The timer's context is view_, so the re-enable is dropped if the view is gone first.
        QTimer::singleShot(FrameMs, view_, [view = view_] { view->setUpdatesEnabled(true); });
    };
    connect(board_, &QAbstractItemModel::modelAboutToBeReset, this, holdPaint);
    connect(board_, &QAbstractItemModel::rowsAboutToBeInserted, this, holdPaint);
    connect(board_, &QAbstractItemModel::modelReset, this, paintNextFrame);
    connect(board_, &QAbstractItemModel::rowsInserted, this, paintNextFrame);
    // The session makes row facts only while this window is shown and the model needs them; see
    // tellFactsWanted.
    connect(model_, &BigBoardModel::needsFactsChanged, this, &BigBoardWindow::tellFactsWanted);
    connect(
        session_, &BoardSession::recentShown, this,
        [this](const std::shared_ptr<const RecentMarket>& recent) { model_->setRecent(recent); });
    connect(session_, &BoardSession::movesShown, this,
            [this](const std::shared_ptr<const MarketMoves>& moves) {
                moves_->setMoves(moves);
                view_->viewport()->update();
            });
    connect(session_, &BoardSession::watchListChanged, this, [this] {
        model_->watchListChanged();
        view_->viewport()->update();
    });
    // A board column sorted from either board: the big board's own order goes.
    connect(session_, &BoardSession::sorted, this, [this] {
        // Dropping the own sort column lets the board's order show again. model_->sort(-1) is
        // called only when the model is sorted by one of the big board's extra columns.
        ownSortColumn_ = -1;
        if (model_->sortColumn() >= BoardColumnCount)
            model_->sort(-1);
        showSortIndicator();
    });
    // The moves the session already holds. Later moves arrive through movesShown.
    moves_->setMoves(session_->moves());
    loadPresets();
    showCount();
    showSortIndicator();
}

BigBoardWindow::~BigBoardWindow() {
    // Once the window is gone, nothing here asks for row facts.
    session_->setMakesRowFacts(false);
}

void BigBoardWindow::tellFactsWanted() {
    // Called on show, on hide and when the model's need changes, so facts are made only while this
    // window could use them.
    session_->setMakesRowFacts(isVisible() && model_->needsFacts());
}

void BigBoardWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tellFactsWanted();
}

void BigBoardWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    tellFactsWanted();
}

void BigBoardWindow::createBar() {
    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    text_ = Named(new QLineEdit(this), "bigFilterText");
    text_->setPlaceholderText(tr("Home, away or league (Ctrl+L)"));
    text_->setClearButtonEnabled(true);
    text_->setMinimumWidth(220);
    connect(text_, &QLineEdit::textChanged, this, &BigBoardWindow::applyFilter);
    // The event filter sends Down, Return and Enter from the text field to the table.
    text_->installEventFilter(this);

    leaguesButton_ = Named(new QToolButton(this), "bigFilterLeagues");
    leaguesButton_->setText(tr("L&eagues: all"));
    leaguesButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    leagues_ = new LeaguePicker(this);
    // The leagues of the board as it is when the list opens: reading every
    // row after each load would cost the loads time.
    connect(leaguesButton_, &QToolButton::clicked, this, [this] {
        // The picker receives the model's leagues each time it opens.
        leagues_->setLeagues(model_->leagues());
        leagues_->popUp(leaguesButton_);
    });
    connect(leagues_, &LeaguePicker::chosenChanged, this, [this](const QStringList& chosen) {
        leaguesButton_->setText(chosen.isEmpty() ? tr("L&eagues: all")
                                                 : tr("L&eagues: %1").arg(chosen.size()));
        applyFilter();
    });

    kickOff_ = Named(new QComboBox(this), "bigFilterKickOff");
    kickOff_->addItems({tr("Any time"), tr("Live now"), tr("Next hour"), tr("Next 3 hours"),
                        tr("Next 12 hours"), tr("Next 24 hours")});
    connect(kickOff_, &QComboBox::currentIndexChanged, this, &BigBoardWindow::applyFilter);

    movedWithin_ = Named(new QSpinBox(this), "bigFilterMoved");
    movedWithin_->setRange(0, 24 * 60);
    movedWithin_->setSpecialValueText(tr("any time"));
    movedWithin_->setSuffix(tr(" min"));
    // With keyboard tracking off, valueChanged fires only on Enter, on a step or on leaving the
    // field. Typing 120 refilters once, not at 1, 12 and 120.
    movedWithin_->setKeyboardTracking(false);
    connect(movedWithin_, &QSpinBox::valueChanged, this, &BigBoardWindow::applyFilter);

    fallAtLeast_ = Named(new QDoubleSpinBox(this), "bigFilterFall");
    fallAtLeast_->setRange(0, 100);
    fallAtLeast_->setDecimals(1);
    fallAtLeast_->setSpecialValueText(tr("any"));
    fallAtLeast_->setSuffix(tr(" %"));
    fallAtLeast_->setKeyboardTracking(false);
    connect(fallAtLeast_, &QDoubleSpinBox::valueChanged, this, &BigBoardWindow::applyFilter);

    watchedOnly_ = Named(new QCheckBox(tr("&Watched only"), this), "bigFilterWatched");
    connect(watchedOnly_, &QCheckBox::toggled, this, &BigBoardWindow::applyFilter);

    presets_ = Named(new QComboBox(this), "bigPresets");
    presets_->setMinimumContentsLength(12);
    presets_->setToolTip(tr("Saved filters, sort and columns"));
    connect(presets_, &QComboBox::activated, this, &BigBoardWindow::choosePreset);
    savePreset_ = Named(new QToolButton(this), "bigPresetSave");
    savePreset_->setText(tr("Save…"));
    savePreset_->setToolTip(tr("Save the filters, sort and columns under a name"));
    connect(savePreset_, &QToolButton::clicked, this, &BigBoardWindow::askPresetName);
    deletePreset_ = Named(new QToolButton(this), "bigPresetDelete");
    deletePreset_->setText(tr("Delete"));
    connect(deletePreset_, &QToolButton::clicked, this, &BigBoardWindow::deletePreset);

    count_ = Named(new ElidingLabel(this), "bigCount");
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    clockFilter_ = new QTimer(this);
    clockFilter_->setInterval(ClockFilterMs);
    // Applying the same filter again lets rows that have crossed a time limit enter or leave;
    // applyFilter runs this timer only while a clocked filter is set.
    connect(clockFilter_, &QTimer::timeout, this, [this] { model_->setFilter(model_->filter()); });

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 4, 6, 4);
    bar->addWidget(text_, 2);
    bar->addWidget(leaguesButton_);
    bar->addWidget(label(tr("&Kick-off"), kickOff_));
    bar->addWidget(kickOff_);
    bar->addWidget(label(tr("&Moved within"), movedWithin_));
    bar->addWidget(movedWithin_);
    bar->addWidget(label(tr("&Fall at least"), fallAtLeast_));
    bar->addWidget(fallAtLeast_);
    bar->addWidget(watchedOnly_);
    bar->addSpacing(12);
    bar->addWidget(label(tr("&Preset"), presets_));
    bar->addWidget(presets_);
    bar->addWidget(savePreset_);
    bar->addWidget(deletePreset_);
    bar->addStretch(1);
    bar->addWidget(count_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
}

void BigBoardWindow::createView() {
    view_ = Named(new QTableView(this), "bigBoardView");
    view_->setModel(model_);
    moves_ = Named(new MovesDelegate(view_), "bigMovesDelegate");
    // The delegates see view rows; sourceRow maps each to the board row whose match key and watch
    // state it paints.
    moves_->setKeyOf([this](int row) { return board_->matchKey(model_->sourceRow(row)); });
    moves_->setWatchedOf([this](int row) {
        return session_->watchList().contains(board_->matchKey(model_->sourceRow(row)));
    });
    view_->setItemDelegate(moves_);
    lines_ = new LineDelegate(view_);
    view_->setItemDelegateForColumn(BigColLine, lines_);
    view_->setShowGrid(false);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setIconSize(QSize(16, 16));
    view_->setWordWrap(false);
    view_->setCornerButtonEnabled(false);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(22);
    QHeaderView* header = view_->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(16);
    // The main board's widths, the teams wider: a screen 1280 pixels wide
    // shows every column.
    for (int column = 0; column < BoardColumnCount; ++column)
        view_->setColumnWidth(column, BoardColumnWidths[std::size_t(column)]);
    for (const int column : {ColFlag, ColTime, ColScore, ColStatus})
        view_->setColumnWidth(column, BoardColumnWidths[std::size_t(column)] * 5 / 4);
    // Odds of 10 and more fit whole.
    for (const int column : {ColOld1, ColOldX, ColOld2, ColOdd1, ColOddX, ColOdd2})
        view_->setColumnWidth(column, 42);
    view_->setColumnWidth(ColHome, 132);
    view_->setColumnWidth(ColAway, 132);
    view_->setColumnWidth(BigColDate, 78);
    view_->setColumnWidth(BigColLastMove, 70);
    view_->setColumnWidth(BigColFall15, 58);
    view_->setColumnWidth(BigColFall60, 58);
    view_->setColumnWidth(BigColMargin, 58);
    view_->setColumnWidth(BigColLine, 100);
    view_->setColumnHidden(ColId, true);
    // The date stands before the time, the move columns after the odds.
    header->moveSection(header->visualIndex(BigColDate), header->visualIndex(ColTime));
    // The header state is kept as Base64 text; empty text means nothing was saved and the defaults
    // stay.
    if (const QByteArray state =
            QByteArray::fromBase64(session_->settingText(SettingKey::BigBoardHeader).toLatin1());
        !state.isEmpty())
        header->restoreState(state);
    // The sort is the user's click, not the header's own.
    header->setSortIndicatorClearable(false);
    // sortClicked does all sorting and chooses between the board's sort and the big board's own.
    connect(header, &QHeaderView::sectionClicked, this, &BigBoardWindow::sortClicked);
    connect(header, &QHeaderView::sectionMoved, this, &BigBoardWindow::keepLayout);
    connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit chartWanted(model_->sourceRow(index.row()));
    });
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // following_ is set while followBoardRow moves the selection itself. Reselecting a
                // row after a refilter therefore does not announce a choice to the rest of the
                // program.
                if (!following_ && current.isValid())
                    emit boardRowChosen(model_->sourceRow(current.row()));
            });
    // layout() is the vertical layout createBar made, so createBar must have run.
    static_cast<QVBoxLayout*>(layout())->addWidget(view_, 1);
}

void BigBoardWindow::createActions() {
    const auto add = [this](const QString& text, const char* name, const QKeySequence& keys) {
        auto* action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        // WindowShortcut scopes each key to this window, so Ctrl+W here closes only the big board.
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        return action;
    };
    connect(add(tr("Filter"), "bigFocusFilter", QKeySequence(Qt::CTRL | Qt::Key_L)),
            &QAction::triggered, this, [this] {
                text_->setFocus(Qt::ShortcutFocusReason);
                text_->selectAll();
            });
    QAction* watch = add(tr("Watch"), "bigWatch", QKeySequence(Qt::Key_Insert));
    connect(watch, &QAction::triggered, this, [this] {
        if (const int row = currentBoardRow(); row >= 0)
            emit watchWanted(row);
    });
    QAction* chart = add(tr("Odds History…"), "bigChart", QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(chart, &QAction::triggered, this, [this] {
        if (const int row = currentBoardRow(); row >= 0)
            emit chartWanted(row);
    });
    connect(add(tr("Close"), "bigClose", QKeySequence(Qt::CTRL | Qt::Key_W)), &QAction::triggered,
            this, &QWidget::close);
    // F11 here raises the window it is pressed in: it is open already.
    add(tr("Big Board"), "bigRaise", QKeySequence(Qt::Key_F11));

    // The steam rule for the matches the chosen preset shows.
    steamForPreset_ =
        Named(new QAction(tr("Steam Alerts for This Preset"), this), "bigSteamPreset");
    steamForPreset_->setCheckable(true);
    // Checking the action with a preset chosen makes that preset the steam scope. Unchecking it,
    // or checking it with "(none)" chosen, returns to all matches.
    connect(steamForPreset_, &QAction::triggered, this, [this](bool on) {
        if (on && presets_->currentIndex() > 0)
            session_->setSteamScope(SteamScope::Preset, presets_->currentText());
        else
            session_->setSteamScope(SteamScope::AllMatches);
    });
    connect(session_, &BoardSession::steamScopeChanged, this, &BigBoardWindow::showSteamPreset);

    menu_ = Named(new QMenu(view_), "bigMenu");
    menu_->addAction(watch);
    menu_->addAction(chart);
    menu_->addSeparator();
    menu_->addAction(steamForPreset_);
    showSteamPreset();
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(view_->viewport()->mapToGlobal(at)); });
}

void BigBoardWindow::present() {
    // The saved or default geometry is applied only on the first present; later calls keep where
    // the user left the window.
    if (!restored_) {
        restored_ = true;
        const QByteArray geometry =
            QByteArray::fromBase64(session_->settingText(SettingKey::BigBoardGeometry).toLatin1());
        if (geometry.isEmpty() || !restoreGeometry(geometry)) {
            QSize size = FirstSize;
            if (const QScreen* screen = this->screen())
                size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
            resize(size);
            if (const QScreen* screen = this->screen()) {
                QRect frame(QPoint(0, 0), size);
                frame.moveCenter(screen->availableGeometry().center());
                move(frame.topLeft());
            }
        }
    }
    // Clearing only the minimized flag restores a minimized window and keeps its maximized state.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

BoardFilter BigBoardWindow::filterFromBar() const {
    BoardFilter filter;
    filter.text = text_->text().trimmed();
    filter.leagues = leagues_->chosen();
    // qMax turns the combo's -1, meaning no current item, into the first choice.
    filter.kickOff = KickOffChoices[std::size_t(qMax(0, kickOff_->currentIndex()))];
    filter.movedWithinMinutes = movedWithin_->value();
    filter.fallAtLeast = fallAtLeast_->value();
    filter.watchedOnly = watchedOnly_->isChecked();
    return filter;
}

void BigBoardWindow::showFilter(const BoardFilter& filter) {
    // While fillingBar_ is set, each setter's change signal returns early from applyFilter. The
    // model gets one filter, built from the full bar, at the end.
    fillingBar_ = true;
    text_->setText(filter.text);
    // The picker is given the model's leagues before the preset's leagues are chosen in it.
    leagues_->setLeagues(model_->leagues());
    leagues_->choose(filter.leagues);
    leaguesButton_->setText(filter.leagues.isEmpty()
                                ? tr("L&eagues: all")
                                : tr("L&eagues: %1").arg(filter.leagues.size()));
    const auto choice = std::find(KickOffChoices.begin(), KickOffChoices.end(), filter.kickOff);
    kickOff_->setCurrentIndex(
        choice == KickOffChoices.end() ? 0 : int(choice - KickOffChoices.begin()));
    movedWithin_->setValue(filter.movedWithinMinutes);
    fallAtLeast_->setValue(filter.fallAtLeast);
    watchedOnly_->setChecked(filter.watchedOnly);
    fillingBar_ = false;
    applyFilter();
}

void BigBoardWindow::applyFilter() {
    if (fillingBar_)
        return;
    const BoardFilter filter = filterFromBar();
    // The current board row is taken before the refilter so it can be selected again if it still
    // shows.
    const int boardRow = currentBoardRow();
    model_->setFilter(filter);
    // The clock moves rows in and out of these filters without a load.
    const bool clocked =
        filter.movedWithinMinutes > 0 || filter.kickOff != BoardFilter::KickOff::Any;
    if (clocked && !clockFilter_->isActive())
        clockFilter_->start();
    else if (!clocked)
        clockFilter_->stop();
    followBoardRow(boardRow);
}

void BigBoardWindow::showCount() {
    const QString count = model_->countText();
    count_->setText(count);
    setWindowTitle(tr("Big Board: %1").arg(count));
}

void BigBoardWindow::showSortIndicator() {
    QHeaderView* header = view_->horizontalHeader();
    // The big board's own sort column wins over the session's. A column of -1 hides the indicator.
    const int column = ownSortColumn_ >= 0 ? ownSortColumn_ : session_->sortColumn();
    const Qt::SortOrder order = ownSortColumn_ >= 0 ? ownSortOrder_ : session_->sortOrder();
    header->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header->setSortIndicator(column, order);
}

void BigBoardWindow::sortClicked(int column) {
    const int boardRow = currentBoardRow();
    if (column < BoardColumnCount) {
        // The board's own column: the main board sorts too, and the refreshes keep it.
        session_->sortByColumn(column);
        ownSortColumn_ = -1;
    } else {
        // A second click on the same own column flips the order, and a click on another own column
        // starts ascending. Three clicks on one column give ascending, descending, ascending.
        ownSortOrder_ = ownSortColumn_ == column && ownSortOrder_ == Qt::AscendingOrder
                            ? Qt::DescendingOrder
                            : Qt::AscendingOrder;
        ownSortColumn_ = column;
        model_->sort(column, ownSortOrder_);
    }
    showSortIndicator();
    followBoardRow(boardRow);
}

void BigBoardWindow::followBoardRow(int boardRow) {
    // A board row the filter now hides maps to -1 and leaves the selection as it is.
    const int row = boardRow >= 0 ? model_->rowOfSource(boardRow) : -1;
    if (row < 0)
        return;
    // The current column is kept, but never at an index below ColHome's.
    const int column = qMax(view_->currentIndex().column(), int(ColHome));
    following_ = true;
    view_->selectionModel()->setCurrentIndex(model_->index(row, column),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    // To the row, not to the column: the board stays where the user scrolled it sideways.
    const int sideways = view_->horizontalScrollBar()->value();
    view_->scrollTo(model_->index(row, column));
    view_->horizontalScrollBar()->setValue(sideways);
    following_ = false;
}

int BigBoardWindow::currentBoardRow() const {
    const QModelIndex current = view_->currentIndex();
    return current.isValid() ? model_->sourceRow(current.row()) : -1;
}

void BigBoardWindow::keepLayout() {
    session_->keepSetting(SettingKey::BigBoardHeader,
                          QString::fromLatin1(view_->horizontalHeader()->saveState().toBase64()));
}

bool BigBoardWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) {
            view_->setFocus(Qt::TabFocusReason);
            // With no current row, the first shown row becomes current so the arrow keys start
            // from it. The key is consumed either way.
            if (!view_->currentIndex().isValid() && model_->rowCount() > 0) {
                const QModelIndex first = model_->index(0, ColHome);
                view_->selectionModel()->setCurrentIndex(
                    first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BigBoardWindow::closeEvent(QCloseEvent* event) {
    // Geometry and header layout are written to the settings on each close, and present reads them
    // the next time.
    session_->keepSetting(SettingKey::BigBoardGeometry,
                          QString::fromLatin1(saveGeometry().toBase64()));
    keepLayout();
    QWidget::closeEvent(event);
}

void BigBoardWindow::loadPresets() {
    // The presets are read again from the settings text. Entry 0 is always "(none)", and the
    // presets follow in the book's order.
    book_ = PresetBook::FromText(session_->settingText(SettingKey::BigBoardPresets));
    const QString current = presets_->currentText();
    presets_->clear();
    presets_->addItem(tr("(none)"));
    presets_->addItems(book_.names());
    // The entry that was current stays current if its name still exists; otherwise "(none)" does.
    presets_->setCurrentIndex(qMax(0, presets_->findText(current)));
    deletePreset_->setEnabled(presets_->currentIndex() > 0);
    // The check lets loadPresets run before createActions has made this action.
    if (steamForPreset_)
        showSteamPreset();
}

void BigBoardWindow::showSteamPreset() {
    const bool chosen = presets_->currentIndex() > 0;
    steamForPreset_->setEnabled(chosen);
    // The action is checked only when the steam scope is a preset and that preset is the one shown
    // here.
    steamForPreset_->setChecked(chosen && session_->steamScope() == SteamScope::Preset &&
                                session_->steamPreset() == presets_->currentText());
}

void BigBoardWindow::choosePreset(int index) {
    deletePreset_->setEnabled(index > 0);
    showSteamPreset();
    if (index <= 0)
        return;
    // The name is looked up again in book_, and a name missing from the book leaves the bar as it
    // is.
    const BoardPreset* preset = book_.find(presets_->itemText(index));
    if (!preset)
        return;
    // The header layout comes first, then the filter, then the sort, which is drawn on the
    // restored header.
    if (!preset->headerState.isEmpty())
        view_->horizontalHeader()->restoreState(preset->headerState);
    showFilter(preset->filter);
    if (preset->sortColumn >= 0 && preset->sortColumn < BoardColumnCount) {
        // The board's column sorts the board as a click would, until it has
        // the preset's direction.
        session_->sortByColumn(preset->sortColumn);
        if (session_->sortOrder() != preset->sortOrder)
            session_->sortByColumn(preset->sortColumn);
        ownSortColumn_ = -1;
    } else if (preset->sortColumn >= BoardColumnCount) {
        ownSortColumn_ = preset->sortColumn;
        ownSortOrder_ = preset->sortOrder;
        model_->sort(ownSortColumn_, ownSortOrder_);
    }
    showSortIndicator();
}

void BigBoardWindow::askPresetName() {
    auto* dialog = new QInputDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(tr("Save Preset"));
    dialog->setLabelText(tr("Name of the preset:"));
    // The dialog offers the current preset's name, so saving again uses the same name.
    dialog->setTextValue(presets_->currentIndex() > 0 ? presets_->currentText() : QString());
    connect(dialog, &QInputDialog::textValueSelected, this, [this](const QString& name) {
        // Surrounding spaces are trimmed, and a name left blank saves nothing.
        if (!name.trimmed().isEmpty())
            savePreset(name.trimmed());
    });
    // Not modal to the program: the board goes on refreshing meanwhile.
    dialog->open();
}

void BigBoardWindow::savePreset(const QString& name) {
    BoardPreset preset;
    preset.name = name;
    preset.filter = filterFromBar();
    // The preset records whichever sort is in force, the big board's own or the session's.
    preset.sortColumn = ownSortColumn_ >= 0 ? ownSortColumn_ : session_->sortColumn();
    preset.sortOrder = ownSortColumn_ >= 0 ? ownSortOrder_ : session_->sortOrder();
    preset.headerState = view_->horizontalHeader()->saveState();
    book_.put(preset);
    // The book is written to the settings before the reload, because loadPresets reads it from
    // there.
    session_->keepSetting(SettingKey::BigBoardPresets, book_.toText());
    loadPresets();
    presets_->setCurrentIndex(qMax(0, presets_->findText(name)));
    deletePreset_->setEnabled(presets_->currentIndex() > 0);
    // Emitted only once the settings hold the new book.
    emit presetsChanged();
}

void BigBoardWindow::deletePreset() {
    const int index = presets_->currentIndex();
    // "(none)", or a name the book cannot remove, leaves everything as it was.
    if (index <= 0 || !book_.remove(presets_->itemText(index)))
        return;
    session_->keepSetting(SettingKey::BigBoardPresets, book_.toText());
    // Selecting "(none)" first means the reload keeps "(none)" current, since the deleted name is
    // gone.
    presets_->setCurrentIndex(0);
    loadPresets();
    emit presetsChanged();
}

} // namespace vantrel
