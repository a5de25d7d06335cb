#include "app/tform1.h"

#include "alerts/alertwatch.h"
#include "app/boardexport.h"
#include "app/chartwindows.h"
#include "app/elidinglabel.h"
#include "app/findbar.h"
#include "app/linklabel.h"
#include "app/movesdelegate.h"
#include "base/codepage.h"
#include "board/boardmodel.h"
#include "feed/dropfilter.h"
#include "history/historyrecorder.h"
#include "live/feedload.h"
#include "live/marketmemory.h"
#include "report/boardreport.h"
#include "report/reportfile.h"
#include "report/reportlines.h"
#include "service/config.h"
#include "service/httpclient.h"
#include "signin/credentialsfile.h"
#include "signin/signin.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHeaderView>
#include <QIcon>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>

namespace vantrel {

namespace {

constexpr QSize ClientSize(803, 589);
constexpr QSize PageSize(801, 567);
constexpr int StripHeight = 21;
// Where the strip's controls after the radios begin and how far apart they stand.
constexpr int StripRest = 264;
constexpr int StripGap = 8;

// Arial, or the face the font configuration offers in its place (a
// metric-compatible one where installed, so the texts fit their boxes).
QFont arial(int pixelSize) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    return font;
}

QFont smallLabelFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    return font;
}

// The picture drawn to exactly `size`, stretched without keeping proportions.
QPixmap stretchedPicture(const QString& resource, QSize size, qreal pixelRatio) {
    QPixmap picture(size * pixelRatio);
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);
    QSvgRenderer svg(resource);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return picture;
}

QString windowStyleSheet() {
    QFile file(QStringLiteral(":/vantrel/style.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

template <typename Widget> Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A label grown to its text where the text needs more room than designed (the
// system's face may be wider than the designed one), with its right edge where
// the designed box ends so that the page's corner does not cut it off.
void placeRightAligned(QLabel* label, int left, int top, QSize designed) {
    label->ensurePolished();
    const QSize size = designed.expandedTo(label->sizeHint());
    label->setGeometry(left + designed.width() - size.width(), top, size.width(), size.height());
}

// A label at its place, grown to its text where the text needs it.
void placeLabel(QLabel* label, int left, int top, QSize designed) {
    label->ensurePolished();
    label->setGeometry(QRect(QPoint(left, top), designed.expandedTo(label->sizeHint())));
}

} // namespace

TForm1::TForm1(MessageSink* messages, const QDir& workDir, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      messages_(messages), workDir_(workDir), credentials_(workDir), settings_(Settings::Load()),
      marketMemory_(std::make_unique<MarketMemory>()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vantrel"));
    setFixedSize(ClientSize);
    setStyleSheet(windowStyleSheet());

    Page = named(new QTabWidget(this), "Page");
    Page->setGeometry(QRect(QPoint(0, 0), ClientSize));
    Page->tabBar()->setFont(arial(14));
    Page->setIconSize(QSize(16, 16));
    Page->tabBar()->setFocusPolicy(Qt::NoFocus);
    spSkinTabSheet1 = named(new QWidget, "spSkinTabSheet1");
    spSkinTabSheet2 = named(new QWidget, "spSkinTabSheet2");
    Page->addTab(spSkinTabSheet1, QIcon(QStringLiteral(":/vantrel/tab-about.svg")),
                 QStringLiteral("About"));
    Page->addTab(spSkinTabSheet2, QIcon(QStringLiteral(":/vantrel/tab-football.svg")),
                 QStringLiteral("Football"));

    createSignInPage();
    createBoardPage();

    IdHTTP1 = named(new HttpClient(this), "IdHTTP1");
    // The version probe keeps its own connections and cookies, apart from
    // the service client's.
    signIn_ = new SignIn(IdHTTP1, new QNetworkAccessManager(this), credentials_, this);
    feedLoader_ = new FeedLoader(IdHTTP1, board, this);
    feedLoader_->addObserver(marketMemory_.get());
    // Whatever starts a load, what moved is counted over the rows its filter
    // puts on the board.
    connect(this, &TForm1::feedLoadStarted, this,
            [this] { marketMemory_->setDropThreshold(DropThreshold()); });
    connect(feedLoader_, &FeedLoader::finished, this, [this](const FeedLoadOutcome& outcome) {
        Guarded(*messages_, [&] { onFeedLoaded(outcome); });
    });
    connect(feedLoader_, &FeedLoader::aboutToReplaceRows, this, [this] {
        place_.currentKey = board->matchKey(NG->currentIndex().row());
        place_.currentColumn = NG->currentIndex().column();
        place_.topKey = board->matchKey(NG->rowAt(0));
        place_.scrolled = NG->verticalScrollBar()->value();
    });
    // The user's place comes back with the rows, before the observers are done.
    connect(feedLoader_, &FeedLoader::rowsReplaced, this, [this] {
        if (loadMode_ == FeedLoadMode::Keep)
            Guarded(*messages_, [&] { restorePlace(); });
    });
    connect(feedLoader_, &FeedLoader::progress, this, [this](qint64 received) {
        setStatusText(tr("Downloading the feed: %1 KB").arg(received / 1024), false);
    });
    // Every load's records go to the odds history, written on its own thread;
    // a file it cannot use is told once and the board goes on without it.
    history_ = new HistoryRecorder(DefaultHistoryOptions(settings_), this);
    feedLoader_->addTextObserver(history_);
    // The status text says it when it happens; the mark in the strip keeps
    // saying it after the next load's status has replaced that text.
    connect(history_, &HistoryRecorder::off, this, [this](const QString& text) {
        setStatusText(text);
        showHistoryOff(text);
    });
    connect(history_, &HistoryRecorder::loadRecorded, this, [this] { showHistoryOff({}); });
    // Told once, where the strip is in view: after the first load's status.
    if (!settings_.notes().isEmpty())
        connect(
            this, &TForm1::feedLoadFinished, this, [this] { tellIgnoredSettings(); },
            Qt::SingleShotConnection);
    createAlerts();
    // The odds history windows take a load's points once they are in the
    // history, and the board's rows where the history does not hold the match.
    charts = new ChartWindows(this, NG, spSkinPopupMenu1, board);
    connect(this, &TForm1::feedLoadFinished, charts, &ChartWindows::refresh);
    connect(history_, &HistoryRecorder::loadRecorded, charts, &ChartWindows::refresh);
    connect(alerts, &AlertWatch::fired, charts, &ChartWindows::markAlerts);

    refreshTimer_ = named(new QTimer(this), "refreshTimer");
    refreshTimer_->setSingleShot(true);
    connect(refreshTimer_, &QTimer::timeout, this,
            GuardedSlot(*messages_, [this] { RefreshFeed(); }));
    // The label's countdown and the board's age, once a second.
    clock_ = new QTimer(this);
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, [this] { showUpdated(); });
    // The choice of the last run; the window's first load starts its count.
    schedule_.setInterval(settings_.number(SettingKey::RefreshIntervalSeconds));
    // Loads that come every few seconds reuse the last one's memory.
    feedLoader_->setKeepsSpareMemory(schedule_.interval() > 0);
    refreshInterval->setCurrentIndex(RefreshChoiceIndex(schedule_.interval()));
    connect(refreshInterval, &QComboBox::activated, this,
            [this](int index) { Guarded(*messages_, [&] { onIntervalChosen(index); }); });

    if (const QScreen* screen = this->screen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    FormCreate();
}

TForm1::~TForm1() {
    // The loader waits for its worker, which may be writing the memory of
    // what moved: it goes while that memory is still here.
    delete feedLoader_;
    // The busy cursor is the application's: a window gone mid-request must not
    // leave it behind.
    if (busyCursor_)
        QApplication::restoreOverrideCursor();
}

void TForm1::createSignInPage() {
    QWidget* page = spSkinTabSheet1;

    Image1 = named(new QLabel(page), "Image1");
    Image1->setGeometry(QRect(QPoint(0, 0), PageSize));
    Image1->setScaledContents(true);
    Image1->setPixmap(
        stretchedPicture(QStringLiteral(":/vantrel/backdrop.svg"), PageSize, devicePixelRatioF()));

    spSkinShadowLabel1 =
        named(new QLabel(QStringLiteral("Version " VANTREL_VERSION), page), "spSkinShadowLabel1");
    QFont versionFont = arial(16);
    versionFont.setBold(true);
    spSkinShadowLabel1->setFont(versionFont);
    auto* shadow = new QGraphicsDropShadowEffect(spSkinShadowLabel1);
    shadow->setOffset(1.5, 1.5);
    shadow->setBlurRadius(3);
    shadow->setColor(QColor(0, 0, 0, 160));
    spSkinShadowLabel1->setGraphicsEffect(shadow);
    placeRightAligned(spSkinShadowLabel1, 707, 6, QSize(83, 19));

    const QUrl site = SiteUrl(SiteHost());
    spSkinLinkLabel2 = named(new LinkLabel(page), "spSkinLinkLabel2");
    spSkinLinkLabel2->setText(site.toString());
    QFont linkFont = arial(14);
    linkFont.setUnderline(true);
    spSkinLinkLabel2->setFont(linkFont);
    placeRightAligned(spSkinLinkLabel2, 702, 24, QSize(83, 14));
    connect(spSkinLinkLabel2, &LinkLabel::clicked, this,
            GuardedSlot(*messages_, [this] { spSkinLinkLabel2Click(); }));

    spSkinStdLabel4 = named(new QLabel(QStringLiteral("LOGIN"), page), "spSkinStdLabel4");
    spSkinStdLabel4->setFont(smallLabelFont());
    placeLabel(spSkinStdLabel4, 424, 264, QSize(33, 13));

    loginedit = named(new QLineEdit(page), "loginedit");
    loginedit->setFont(arial(14));
    loginedit->setGeometry(424, 280, 273, 18);

    spSkinStdLabel5 = named(new QLabel(QStringLiteral("PASSWORD"), page), "spSkinStdLabel5");
    spSkinStdLabel5->setFont(smallLabelFont());
    placeLabel(spSkinStdLabel5, 424, 328, QSize(63, 13));

    passedit = named(new QLineEdit(page), "passedit");
    passedit->setFont(arial(14));
    passedit->setEchoMode(QLineEdit::Password);
    passedit->setGeometry(424, 344, 273, 21);

    zap = named(new QCheckBox(QStringLiteral("Remember"), page), "zap");
    zap->setFont(arial(13));
    zap->setFocusPolicy(Qt::NoFocus);
    zap->setGeometry(424, 384, 89, 25);

    logb = named(new QPushButton(QStringLiteral("LOGIN"), page), "logb");
    logb->setFont(arial(13));
    logb->setFocusPolicy(Qt::NoFocus);
    logb->setGeometry(496, 416, 113, 25);
    connect(logb, &QPushButton::clicked, this, GuardedSlot(*messages_, [this] { logbClick(); }));
    // Enter in either box presses LOGIN; the button itself still takes no focus.
    logb->setToolTip(tr("Enter in the login or password box"));
    for (QLineEdit* edit : {loginedit, passedit})
        connect(edit, &QLineEdit::returnPressed, logb, &QPushButton::click);

    Image1->lower();
}

void TForm1::createBoardPage() {
    QWidget* page = spSkinTabSheet2;

    spSkinPanel1 = named(new QFrame(page), "spSkinPanel1");
    spSkinPanel1->setFrameShape(QFrame::StyledPanel);
    spSkinPanel1->setGeometry(0, 0, PageSize.width(), StripHeight);

    filterGroup = named(new QButtonGroup(this), "filterGroup");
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
            named(new QRadioButton(QLatin1String(radio.caption), spSkinPanel1), radio.name);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFont(arial(13));
        // The strip is lower than the buttons: centre them on it.
        button->setGeometry(radio.place.translated(0, (StripHeight - radio.place.height()) / 2));
        filterGroup->addButton(button, id++);
        *radio.button = button;
    }
    // The first choice is set before the group is watched: it runs no handler.
    f0->setChecked(true);
    // A toggle to "checked" happens exactly once per change of the choice, after
    // the previous radio is cleared; a click on the chosen radio toggles nothing.
    connect(filterGroup, &QButtonGroup::idToggled, this, [this](int button, bool checked) {
        if (!checked)
            return;
        Guarded(*messages_, [this, button] {
            switch (button) {
            case 0:
                f0Click();
                break;
            case 1:
                f1Click();
                break;
            case 2:
                f2Click();
                break;
            case 3:
                f3Click();
                break;
            }
        });
    });

    fcount = named(new QLabel(QStringLiteral("Count: 0"), spSkinPanel1), "fcount");
    fcount->setFont(arial(13));
    fcount->setAlignment(Qt::AlignCenter);
    fcount->setFrameShape(QFrame::StyledPanel);
    fcount->setGeometry(PageSize.width() - 1 - 104, 1, 104, 19);

    refreshInterval = named(new QComboBox(spSkinPanel1), "refreshInterval");
    refreshInterval->setFont(arial(13));
    // Tab reaches it from the board: the one strip control worked with the keyboard.
    refreshInterval->setFocusPolicy(Qt::StrongFocus);
    refreshInterval->setToolTip(tr("Refresh the board by itself"));
    for (const int seconds : RefreshSchedule::Choices) {
        refreshInterval->addItem(seconds == 0   ? tr("Off")
                                 : seconds < 60 ? tr("%1 s").arg(seconds)
                                                : tr("%1 min").arg(seconds / 60),
                                 seconds);
    }

    updatedLabel = named(new QLabel(spSkinPanel1), "updatedLabel");
    updatedLabel->setFont(arial(13));
    updatedLabel->setAlignment(Qt::AlignCenter);

    status = named(new ElidingLabel(spSkinPanel1), "status");
    status->setFont(arial(13));
    status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    historyOff = named(new QLabel(spSkinPanel1), "historyOff");
    historyOff->setAlignment(Qt::AlignCenter);
    historyOff->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(QSize(14, 14)));
    historyOff->setAccessibleName(tr("Odds history is off"));
    historyOff->hide();
    layOutStrip();

    board = named(new BoardModel(this), "board");
    // The label tells the rows on the board at every moment, also while a
    // load that cleared the board waits for its answer.
    const auto showRowCount = [this] {
        fcount->setText(QStringLiteral("Count: ") + QString::number(board->rows()));
    };
    connect(board, &QAbstractItemModel::modelReset, this, showRowCount);
    connect(board, &QAbstractItemModel::rowsInserted, this, showRowCount);
    connect(board, &QAbstractItemModel::rowsRemoved, this, showRowCount);
    NG = named(new QTableView(page), "NG");
    NG->setGeometry(0, StripHeight, PageSize.width(), PageSize.height() - StripHeight);
    NG->setFont(arial(14));
    NG->setModel(board);
    movesDelegate = named(new MovesDelegate(NG), "movesDelegate");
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
    header->setFont(arial(13));
    header->setMinimumSectionSize(16);
    header->setHighlightSections(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    for (int column = 0; column < BoardColumnCount; ++column)
        NG->setColumnWidth(column, BoardColumnWidths[std::size_t(column)]);
    NG->setColumnHidden(ColId, true);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        Guarded(*messages_, [this, column] {
            keptSortOrder_ = sortRule_.click(column);
            keptSortColumn_ = column;
            board->sort(column, keptSortOrder_);
        });
    });

    spSkinPopupMenu1 = named(new QMenu(NG), "spSkinPopupMenu1");
    spSkinPopupMenu1->setFont(arial(13));
    S1 = named(spSkinPopupMenu1->addAction(QStringLiteral("Save Report")), "S1");
    connect(S1, &QAction::triggered, this, GuardedSlot(*messages_, [this] { S1Click(); }));
    RefreshNow = named(spSkinPopupMenu1->addAction(QStringLiteral("Refresh Now")), "RefreshNow");
    RefreshNow->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 anywhere on the board page, wherever the focus is on it.
    RefreshNow->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    page->addAction(RefreshNow);
    connect(RefreshNow, &QAction::triggered, this,
            GuardedSlot(*messages_, [this] { RefreshFeed(); }));
    createRefreshMenu();
    // The grid's scroll area drops a mouse's context menu request that its
    // header passes up, so the header asks for the menu itself.
    NG->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(NG, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { spSkinPopupMenu1->popup(NG->viewport()->mapToGlobal(at)); });
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint& at) {
        spSkinPopupMenu1->popup(header->viewport()->mapToGlobal(at));
    });
    // The keyboard's ways to the menu, wherever the focus is on the board.
    auto* menuKeys = named(new QAction(NG), "boardMenuKeys");
    menuKeys->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
    menuKeys->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    NG->addAction(menuKeys);
    connect(menuKeys, &QAction::triggered, this, [this] { popUpBoardMenu(); });
    createBoardKeys();
}

void TForm1::createRefreshMenu() {
    refreshMenu = named(spSkinPopupMenu1->addMenu(tr("Refresh Every")), "refreshMenu");
    refreshChoices_ = new QActionGroup(this);
    for (int index = 0; index < refreshInterval->count(); ++index) {
        QAction* choice = refreshMenu->addAction(refreshInterval->itemText(index));
        choice->setObjectName(
            QStringLiteral("refreshEvery%1").arg(refreshInterval->itemData(index).toInt()));
        choice->setCheckable(true);
        refreshChoices_->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, index] {
            refreshInterval->setCurrentIndex(index);
            Guarded(*messages_, [&] { onIntervalChosen(index); });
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

void TForm1::popUpBoardMenu() {
    const QRect viewport = NG->viewport()->rect();
    const QRect cell = NG->visualRect(NG->currentIndex());
    // Below the selected cell where it shows, as a right click on it would.
    const QPoint at = cell.isValid() && viewport.intersects(cell)
                          ? QPoint(cell.left(), qMin(cell.bottom(), viewport.bottom()))
                          : viewport.topLeft();
    spSkinPopupMenu1->popup(NG->viewport()->mapToGlobal(at));
}

void TForm1::createBoardKeys() {
    findBar = new FindBar(NG, board);
    const auto add = [this](QAction* action, const char* name, const QKeySequence& keys,
                            void (TForm1::*handler)()) {
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        // Live only while the keyboard is on the board page.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        spSkinTabSheet2->addAction(action);
        connect(action, &QAction::triggered, this,
                GuardedSlot(*messages_, [this, handler] { (this->*handler)(); }));
    };
    S1->setShortcut(QKeySequence::Save);
    S1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    spSkinTabSheet2->addAction(S1);
    add(exportCsvAction = spSkinPopupMenu1->addAction(tr("Export CSV…")), "exportcsv",
        QKeySequence(Qt::CTRL | Qt::Key_E), &TForm1::ExportCsv);
    add(copyRowAction = spSkinPopupMenu1->addAction(tr("Copy Row")), "copyrow", QKeySequence::Copy,
        &TForm1::CopyRow);
    add(findAction = spSkinPopupMenu1->addAction(tr("Find…")), "find", QKeySequence::Find,
        &TForm1::OpenFind);
}

namespace {

// The "Alerts" submenu's fixed levels: "Off", then the falls of 10, 20 and 30 %.
constexpr struct {
    const char* name;
    const char* caption;
    int percent;
} AlertChoices[] = {{"alertsOff", "Off", 0},
                    {"alerts10", "Fall of 10 %", 10},
                    {"alerts20", "20 %", 20},
                    {"alerts30", "30 %", 30}};

} // namespace

void TForm1::createAlerts() {
    // Made after the loader: the loader goes first and waits for its worker,
    // which calls the watch.
    alerts = named(new AlertWatch(QDBusConnection::sessionBus(), this), "alerts");
    feedLoader_->addObserver(alerts);
    // Where no notification service answers, the alerts' text goes after the
    // status text of the load that brought them, which may be set before or
    // after it comes.
    connect(this, &TForm1::feedLoadStarted, this, [this] {
        loadRunning_ = true;
        alertsNote_.clear();
    });
    connect(this, &TForm1::feedLoadFinished, this, [this] {
        loadRunning_ = false;
        loadStatus_ = status->text();
        loadStatusFailure_ = !status->property("progress").toBool();
        showAlertsNote();
    });
    connect(alerts, &AlertWatch::statusText, this, [this](const QString& text) {
        alertsNote_ = text;
        if (!loadRunning_)
            showAlertsNote();
    });
    connect(alerts, &AlertWatch::activated, this,
            [this](const MatchAlert& first) { showAlertedMatch(first); });

    alertsMenu = named(spSkinPopupMenu1->addMenu(QStringLiteral("Alerts")), "alertsMenu");
    alertLevels_ = new QActionGroup(this);
    for (const auto& choice : AlertChoices) {
        QAction* action = named(alertsMenu->addAction(QLatin1String(choice.caption)), choice.name);
        action->setCheckable(true);
        action->setData(choice.percent);
        alertLevels_->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, percent = choice.percent] { setAlertLevel(percent); });
    }
    QAction* other = named(alertsMenu->addAction(QString()), "alertsOther");
    other->setCheckable(true);
    alertLevels_->addAction(other);
    connect(other, &QAction::triggered, this, [this] { askAlertLevel(); });

    const int kept = settings_.number(SettingKey::AlertFallPercent);
    alerts->setLevel(kept);
    setAlertLevel(kept);
}

void TForm1::setAlertLevel(int percent) {
    if (percent != alerts->level()) {
        alerts->setLevel(percent);
        if (const Result<void> kept = settings_.set(SettingKey::AlertFallPercent, percent);
            !kept.ok())
            setStatusText(tr("The alert level could not be kept in %1").arg(kept.error()));
    }
    QAction* other = alertsMenu->findChild<QAction*>(QStringLiteral("alertsOther"));
    QAction* chosen = other;
    for (QAction* action : alertLevels_->actions()) {
        if (action != other && action->data().toInt() == alerts->level())
            chosen = action;
    }
    chosen->setChecked(true);
    other->setText(chosen == other ? tr("Other (%1 %)…").arg(alerts->level()) : tr("Other…"));
}

void TForm1::askAlertLevel() {
    auto* dialog = named(new QInputDialog(this), "alertsLevelInput");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Alerts"));
    dialog->setLabelText(tr("Alert when a match falls by (%):"));
    dialog->setInputMode(QInputDialog::IntInput);
    dialog->setIntRange(1, MaxFallPercent);
    dialog->setIntValue(alerts->level() > 0 ? alerts->level() : 15);
    connect(dialog, &QInputDialog::intValueSelected, this,
            [this](int percent) { setAlertLevel(percent); });
    // A dialog given up leaves the level, and its mark in the menu, as they were.
    connect(dialog, &QDialog::rejected, this, [this] { setAlertLevel(alerts->level()); });
    dialog->open();
}

void TForm1::showAlertsNote() {
    if (alertsNote_.isEmpty())
        return;
    if (loadStatus_.isEmpty())
        setStatusText(alertsNote_, false);
    else
        setStatusText(loadStatus_ + QLatin1Char(' ') + alertsNote_, loadStatusFailure_);
}

void TForm1::showAlertedMatch(const MatchAlert& first) {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    // A match the filter keeps off the board leaves the selection as it is.
    if (const int row = board->rowOfKey(first.key); row >= 0) {
        const QModelIndex cell = board->index(row, ColHome);
        NG->setCurrentIndex(cell);
        NG->scrollTo(cell);
    }
}

void TForm1::FormCreate() {
    // A damaged "qor.log" is reported, and the window still opens in its
    // signed-out state: the board must not be reachable before a sign-in.
    Guarded(*messages_, [this] { LoadCredentials(); });
    ShowSignInPage();
}

void TForm1::ShowSignInPage() {
    showPageAlone(0);
}

void TForm1::ShowBoardPage() {
    showPageAlone(1);
    // The board's shortcuts answer from the start.
    NG->setFocus(Qt::OtherFocusReason);
}

void TForm1::showPageAlone(int page) {
    const int other = 1 - page;
    // A hidden tab is still reached by the wheel over the tab strip and by
    // Ctrl+Tab; both skip a disabled one. Disabled on the bar alone: its page's
    // controls keep their own state.
    Page->tabBar()->setTabEnabled(page, true);
    Page->setCurrentIndex(page);
    Page->setTabVisible(other, false);
    Page->tabBar()->setTabEnabled(other, false);
    Page->setTabVisible(page, true);
}

namespace {

// Three lines: the English request, where to go, the Russian request.
QString updateMessage(const QString& site) {
    return QStringLiteral("Update New Version Programm Please!") + QLatin1Char('\n') +
           QStringLiteral("Go to site ") + SiteUrl(site).host() + QLatin1Char('\n') +
           QStringLiteral("Обновите программу с сайта!");
}

} // namespace

void TForm1::logbClick() {
    // The boxes stay editable while the requests run: what counts is what
    // they held at the press, for the requests and for "qor.log" alike.
    setBusy(true);
    signIn_->start(
        toCp1251(loginedit->text()), toCp1251(passedit->text()), zap->isChecked(),
        [this](const SignInResult& result) { Guarded(*messages_, [&] { onSignInDone(result); }); });
}

void TForm1::setProbeTimeout(std::chrono::milliseconds timeout) {
    signIn_->setProbeTimeout(timeout);
}

void TForm1::onSignInDone(const SignInResult& result) {
    setBusy(false);
    if (!result.passedGate()) {
        emit signInFinished();
        if (result.outcome == SignInResult::Outcome::Untrusted ||
            result.outcome == SignInResult::Outcome::NoCaFile) {
            // Not the release's fault: say why and stay.
            messages_->showMessage(result.errorText);
            return;
        }
        if (result.outcome == SignInResult::Outcome::Unreachable) {
            // A passing outage is not a withdrawn release: say so and stay.
            messages_->showMessage(
                tr("The odds service cannot be reached: %1").arg(result.errorText));
            return;
        }
        const QString site = SiteHost();
        messages_->showMessage(updateMessage(site));
        QDesktopServices::openUrl(UpdatePageUrl(site));
        close();
        return;
    }
    UserLogin = result.login;
    UserPassword = result.password;
    // Whatever happens below, this press of LOGIN is over once the handler ends.
    struct Finish {
        TForm1* form;
        ~Finish() { emit form->signInFinished(); }
    } finish{this};

    switch (result.outcome) {
    case SignInResult::Outcome::NoAnswer:
        messages_->showMessage(tr("Sign-in failed: %1").arg(result.errorText));
        return;
    case SignInResult::Outcome::Refused:
        messages_->showMessage(QStringLiteral("Autorization Failed!"));
        return;
    case SignInResult::Outcome::NotRemembered:
        throw Error(result.errorText);
    case SignInResult::Outcome::SignedIn:
    case SignInResult::Outcome::Withdrawn:
    case SignInResult::Outcome::Unreachable:
    case SignInResult::Outcome::Untrusted:
    case SignInResult::Outcome::NoCaFile:
        break;
    }
    ShowBoardPage();
    LoadFeed();
}

void TForm1::f0Click() {
    LoadFeed();
}
void TForm1::f1Click() {
    LoadFeed();
}
void TForm1::f2Click() {
    LoadFeed();
}
void TForm1::f3Click() {
    LoadFeed();
}

void TForm1::LoadFeed() {
    // The board starts from the feed's order again.
    keptSortColumn_ = -1;
    startFeedLoad(FeedLoadMode::Clear);
}

void TForm1::RefreshFeed() {
    if (isBusy())
        return;
    startFeedLoad(FeedLoadMode::Keep);
}

void TForm1::startFeedLoad(FeedLoadMode mode) {
    ++feedLoads_;
    emit feedLoadStarted();
    loadMode_ = mode;
    refreshTimer_->stop();
    nextRefresh_ = {};
    BoardPlace place;
    if (mode == FeedLoadMode::Keep) {
        place.sortColumn = keptSortColumn_;
        place.sortOrder = keptSortOrder_;
    }
    loadSortColumn_ = place.sortColumn;
    loadSortOrder_ = place.sortOrder;
    // A refresh leaves the board usable: no busy cursor for it.
    setBusy(true, mode == FeedLoadMode::Keep);
    setStatusText(tr("Downloading the feed"), false);
    showUpdated();
    feedLoader_->start(LoginUrl(ServiceHost(), UserLogin, UserPassword), DropThreshold(), mode,
                       place);
}

namespace {

QString leftOffText(int records, const QString& error) {
    return (records == 1 ? TForm1::tr("1 record left off: %1")
                         : TForm1::tr("%1 records left off: %2").arg(records))
        .arg(error);
}

// The texts one after the other, each but the last ended as a sentence (a
// service's error text often comes without its full stop).
QString sentences(const QStringList& texts) {
    QString joined;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        joined += texts[i];
        if (i + 1 == texts.size())
            break;
        if (!texts[i].isEmpty() && !QStringLiteral(".!?").contains(texts[i].back()))
            joined += u'.';
        joined += u' ';
    }
    return joined;
}

} // namespace

void TForm1::onFeedLoaded(const FeedLoadOutcome& outcome) {
    setBusy(false);
    const bool refresh = loadMode_ == FeedLoadMode::Keep;
    const QDateTime now = QDateTime::currentDateTime();
    const QString nowText = now.toString(QStringLiteral("HH:mm:ss"));

    QStringList problems;
    const bool failed = !outcome.succeeded() && outcome.kind != FeedLoadOutcome::Kind::Refused;
    // Records of which not one converts: for a refresh that is the failure's
    // reason, and the rows on screen stay.
    const bool unreadable = refresh && outcome.unreadable() && outcome.error == HttpError::None;
    if (outcome.error != HttpError::None)
        problems << outcome.errorText;
    else if (outcome.kind == FeedLoadOutcome::Kind::NoRecords)
        problems << tr("The odds service sent no matches.");
    else if (unreadable)
        problems << leftOffText(outcome.records, outcome.unreadableError);
    if (refresh && failed) {
        // A failed refresh is never told as an empty market: it says when it
        // failed and how old the rows on screen are.
        problems = QStringList{tr("Failed at %1: %2").arg(nowText, sentences(problems))};
        if (lastLoaded_.isValid())
            problems << tr("The rows are from the load at %1.")
                            .arg(lastLoaded_.toString(QStringLiteral("HH:mm:ss")));
    }
    if (outcome.leftOff > 0 && !unreadable)
        problems << leftOffText(outcome.leftOff, outcome.firstLeftOffError);
    // The marks follow the rows on the board: rows kept from an earlier load
    // keep that load's marks.
    if (outcome.replaced) {
        movesDelegate->setMoves(marketMemory_->latest());
        NG->viewport()->update();
        if (movesDelegate->hasVisibleMarks())
            fadeTimer_->start();
    }

    if (outcome.kind == FeedLoadOutcome::Kind::Refused) {
        // Refused credentials will not pass at the next tick either: the
        // refresh goes off for this run (the choice kept stays the user's).
        schedule_.loadSucceeded();
        schedule_.setInterval(0);
        feedLoader_->setKeepsSpareMemory(false);
        refreshInterval->setCurrentIndex(0);
    } else if (failed) {
        schedule_.loadFailed();
        if (schedule_.backingOff())
            problems << tr("Trying again every %1.").arg(AgeText(schedule_.nextInSeconds()));
    } else {
        schedule_.loadSucceeded();
        lastLoaded_ = now;
    }
    if (refresh && problems.isEmpty() && outcome.succeeded()) {
        // A refresh tells what moved, and only for a whole answer: a failure
        // never reads as a quiet market, and an empty board says why.
        QStringList told;
        if (const auto moves = movesDelegate->moves(); moves && moves->compared)
            told << MovesSummary(moves->counts);
        if (outcome.rows == 0)
            told << tr("No match passes the filter.");
        setStatusText(told.join(QStringLiteral(". ")), false);
    } else {
        setStatusText(sentences(problems));
    }
    scheduleRefresh();
    emit feedLoadFinished();

    if (outcome.kind == FeedLoadOutcome::Kind::Refused)
        messages_->showMessage(QStringLiteral("Ошибка авторизации!"));
}

void TForm1::restorePlace() {
    // The user sorted otherwise while the rows were being built.
    if (keptSortColumn_ >= 0 &&
        (keptSortColumn_ != loadSortColumn_ || keptSortOrder_ != loadSortOrder_))
        board->sort(keptSortColumn_, keptSortOrder_);
    // The selected cell and the top row follow their matches; a match no
    // longer on the board lets go of its place.
    const int column = qMax(int(ColFlag), place_.currentColumn);
    NG->doItemsLayout();
    const int top = place_.topKey.isEmpty() ? -1 : board->rowOfKey(place_.topKey);
    if (top >= 0)
        NG->scrollTo(board->index(top, column), QAbstractItemView::PositionAtTop);
    else
        NG->verticalScrollBar()->setValue(place_.scrolled);
    const int current = place_.currentKey.isEmpty() ? -1 : board->rowOfKey(place_.currentKey);
    if (current >= 0)
        NG->selectionModel()->setCurrentIndex(board->index(current, column),
                                              QItemSelectionModel::ClearAndSelect);
}

void TForm1::onIntervalChosen(int index) {
    const int seconds = refreshInterval->itemData(index).toInt();
    schedule_.setInterval(seconds);
    feedLoader_->setKeepsSpareMemory(seconds > 0);
    if (const Result<void> kept = settings_.set(SettingKey::RefreshIntervalSeconds, seconds);
        !kept.ok())
        setStatusText(tr("The refresh interval could not be kept in %1").arg(kept.error()));
    // A load under way starts the count when it ends; before the first load
    // there is nothing to refresh.
    if (!isBusy() && feedLoads_ > 0)
        scheduleRefresh();
    showUpdated();
}

void TForm1::scheduleRefresh() {
    const int seconds = schedule_.nextInSeconds();
    if (seconds == 0) {
        refreshTimer_->stop();
        nextRefresh_ = {};
    } else {
        refreshTimer_->start(std::chrono::seconds(seconds));
        nextRefresh_ = QDateTime::currentDateTime().addSecs(seconds);
    }
    if (!clock_->isActive())
        clock_->start();
    showUpdated();
}

void TForm1::showUpdated() {
    const QDateTime now = QDateTime::currentDateTime();
    const bool stale = lastLoaded_.isValid() && schedule_.isStale(lastLoaded_.secsTo(now));
    // Rounded up: the count reads "1 s" until the refresh starts.
    const int toNext =
        nextRefresh_.isValid() ? int(qMax<qint64>(1, (now.msecsTo(nextRefresh_) + 999) / 1000)) : 0;
    updatedLabel->setText(UpdatedText(lastLoaded_, now, toNext, stale));
    if (updatedLabel->property("stale").toBool() != stale) {
        updatedLabel->setProperty("stale", stale);
        updatedLabel->style()->unpolish(updatedLabel);
        updatedLabel->style()->polish(updatedLabel);
    }
}

void TForm1::layOutStrip() {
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

void TForm1::showHistoryOff(const QString& reason) {
    historyOff->setToolTip(reason);
    historyOff->setVisible(!reason.isEmpty());
    layOutStrip();
}

void TForm1::backdateLastLoad(std::chrono::seconds age) {
    if (lastLoaded_.isValid())
        lastLoaded_ = lastLoaded_.addSecs(-qint64(age.count()));
    showUpdated();
}

void TForm1::setBusy(bool busy, bool quiet) {
    const bool wasBusy = busy_ > 0;
    busy_ = qMax(0, busy_ + (busy ? 1 : -1));
    if (wasBusy == (busy_ > 0))
        return;
    setRequestsEnabled(busy_ == 0);
    if (busy_ > 0 && !quiet) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        busyCursor_ = true;
    } else if (busy_ == 0 && busyCursor_) {
        QApplication::restoreOverrideCursor();
        busyCursor_ = false;
    }
}

int TForm1::DropThreshold() const {
    return vantrel::DropThreshold(f1->isChecked(), f2->isChecked(), f3->isChecked());
}

void TForm1::setRequestsEnabled(bool enabled) {
    for (QWidget* control : std::initializer_list<QWidget*>{logb, f0, f1, f2, f3})
        control->setEnabled(enabled);
}

void TForm1::tellIgnoredSettings() {
    const QString notes = settings_.notes().join(QStringLiteral(". ")) + QLatin1Char('.');
    const bool failure = !status->property("progress").toBool();
    setStatusText(status->text().isEmpty() ? notes : status->text() + QLatin1Char(' ') + notes,
                  failure);
}

void TForm1::setStatusText(const QString& text, bool failure) {
    status->setText(text);
    // The label shows as much as fits; its tooltip holds the whole text.
    status->setToolTip(text);
    if (status->property("progress").toBool() != !failure) {
        status->setProperty("progress", !failure);
        status->style()->unpolish(status);
        status->style()->polish(status);
    }
}

void TForm1::LoadCredentials() {
    if (!credentials_.exists())
        return;
    // Ticked before the file is read: a damaged file still leaves it ticked.
    zap->setChecked(true);
    const Result<QByteArray> bytes = credentials_.read();
    if (!bytes.ok())
        throw Error(bytes.error());
    const StoredCredentials stored = ParseCredentials(bytes.value());
    if (!stored.lines.isEmpty())
        loginedit->setText(fromCp1251(stored.lines.at(0)));
    if (stored.lines.size() > 1)
        passedit->setText(fromCp1251(stored.lines.at(1)));
    if (!stored.ok())
        throw Error(stored.error);
}

void TForm1::SaveCredentials() {
    if (const Result<void> saved = credentials_.save(UserLogin, UserPassword); !saved.ok())
        throw Error(saved.error());
}

void TForm1::ForgetCredentials() {
    credentials_.forget();
}

void TForm1::S1Click() {
    if (board->rows() == 0)
        return;
    const QByteArray bytes = ReportBytes(ReportRows(*board), ResolveColor);
    const QString path = workDir_.absoluteFilePath(QLatin1String(ReportFileName));
    if (const Result<void> written = WriteReportFile(path, bytes); !written.ok())
        throw Error(written.error());
    // Whether a browser took it is not ours to judge.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TForm1::spSkinLinkLabel2Click() {
    QDesktopServices::openUrl(SiteUrl(SiteHost()));
}

void TForm1::ExportCsv() {
    if (const Result<void> kept = ExportBoardCsv(*board, *saveDialog_, settings_, this); !kept.ok())
        setStatusText(tr("The export folder could not be kept in %1").arg(kept.error()));
}

void TForm1::CopyRow() {
    const QModelIndexList selected = NG->selectionModel()->selectedIndexes();
    if (!selected.isEmpty())
        CopyBoardRow(*board, selected.constFirst().row());
}

void TForm1::OpenFind() {
    findBar->open();
}

} // namespace vantrel
