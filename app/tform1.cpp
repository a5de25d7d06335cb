#include "app/tform1.h"

#include "alerts/alertwatch.h"
#include "app/alertsmenu.h"
#include "app/bigboardwindow.h"
#include "app/boardexport.h"
#include "app/boardpage.h"
#include "app/chartwindows.h"
#include "app/findbar.h"
#include "app/firstpaint.h"
#include "app/linklabel.h"
#include "app/movesdelegate.h"
#include "app/pagelayout.h"
#include "app/signinpage.h"
#include "base/codepage.h"
#include "board/boardmodel.h"
#include "board/flagimages.h"
#include "history/historyrecorder.h"
#include "live/recentmarket.h"
#include "report/boardreport.h"
#include "service/config.h"
#include "service/httpclient.h"
#include "session/boardsession.h"
#include "signin/credentialsfile.h"
#include "signin/signin.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>

namespace vantrel {

namespace {

QString windowStyleSheet() {
    QFile file(QStringLiteral(":/vantrel/style.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

TForm1::TForm1(MessageSink* messages, const QDir& workDir, QWidget* parent, Build build)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      messages_(messages), workDir_(workDir), credentials_(workDir) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vantrel"));
    setFixedSize(ClientSize);
    setStyleSheet(windowStyleSheet());

    Page = Named(new QTabWidget(this), "Page");
    Page->setGeometry(QRect(QPoint(0, 0), ClientSize));
    Page->tabBar()->setFont(ArialFont(14));
    Page->setIconSize(QSize(16, 16));
    Page->tabBar()->setFocusPolicy(Qt::NoFocus);
    signInPage_ = new SignInPage(Page);
    Page->addTab(signInPage_, PictureIcon(QStringLiteral(":/vantrel/tab-about.svg"), QSize(16, 16)),
                 QStringLiteral("About"));

    if (const QScreen* screen = this->screen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    if (build == Build::Whole) {
        buildBehindSignIn();
        FormCreate();
        // As after the first paint below: the board's first rows find them made.
        RenderFlagPicturesAhead();
        return;
    }
    FormCreate();
    // Nothing of this shows on the sign-in page, and LOGIN answers only once
    // it is there; the Football tab comes hidden, as the sign-in page shows it.
    AfterFirstPaint(this, [this] {
        buildBehindSignIn();
        ShowSignInPage();
        RenderFlagPicturesAhead();
    });
}

void TForm1::buildBehindSignIn() {
    boardPage_ = new BoardPage(Page);
    Page->addTab(boardPage_,
                 PictureIcon(QStringLiteral(":/vantrel/tab-football.svg"), QSize(16, 16)),
                 QStringLiteral("Football"));

    IdHTTP1 = Named(new HttpClient(this), "IdHTTP1");
    // The version probe keeps its own connections and cookies, apart from
    // the service client's.
    signIn_ = new SignIn(IdHTTP1, new QNetworkAccessManager(this), credentials_, this);
    session_ = std::make_unique<BoardSession>(IdHTTP1, boardPage_->board, Settings::Load(), this);
    alerts = Named(session_->alerts(), "alerts");
    connectSignInPage();
    connectBoardPage();
    connectSession();
    createAlerts();
    // The odds history windows take a load's points once they are in the
    // history, and the board's rows where the history does not hold the match.
    charts = Named(
        new ChartWindows(this, boardPage_->NG, boardPage_->spSkinPopupMenu1, boardPage_->board),
        "charts");
    connect(this, &TForm1::feedLoadFinished, charts, &ChartWindows::refresh);
    // The recent moves hold every match of the latest answer, whatever the
    // board shows of it: the alert marks of matches long off the feed go.
    connect(this, &TForm1::feedLoadFinished, charts, [this] {
        if (const std::shared_ptr<const RecentMarket> recent = session_->recent())
            charts->forgetMarks(
                [&recent](const QByteArray& key) { return recent->find(key) != nullptr; },
                QDateTime::fromMSecsSinceEpoch(recent->loadedAt, Qt::UTC));
    });
    connect(session_->history(), &HistoryRecorder::loadRecorded, charts,
            &ChartWindows::historyRecorded);
    // Each alert marks its match's chart with the outcome that moved and how far.
    connect(alerts, &AlertWatch::fired, charts,
            [this](const QList<MatchAlert>& fired, const QDateTime& at) {
                for (const MatchAlert& alert : fired)
                    charts->markAlert(alert.key, ChartAlertOf(alert, at));
            });
    // The choice of the last run.
    boardPage_->showInterval(session_->interval());
}

TForm1::~TForm1() {
    // The big board shows the board page's model: it goes first, before the
    // pages' children.
    delete bigBoard_;
    // The busy cursor is the application's: a window gone mid-request must not
    // leave it behind.
    if (session_ && session_->showsBusyCursor())
        QApplication::restoreOverrideCursor();
}

void TForm1::connectSignInPage() {
    connect(signInPage_->spSkinLinkLabel2, &LinkLabel::clicked, this,
            GuardedSlot(*messages_, [this] { spSkinLinkLabel2Click(); }));
    connect(signInPage_->logb, &QPushButton::clicked, this,
            GuardedSlot(*messages_, [this] { logbClick(); }));
}

void TForm1::connectBoardPage() {
    connect(boardPage_, &BoardPage::filterChosen, this, [this](int radio) {
        Guarded(*messages_, [this, radio] {
            switch (radio) {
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
    connect(boardPage_, &BoardPage::sortClicked, this, [this](int column) {
        Guarded(*messages_, [this, column] { session_->sortByColumn(column); });
    });
    connect(boardPage_, &BoardPage::intervalChosen, this, [this](int seconds) {
        Guarded(*messages_, [this, seconds] { session_->chooseInterval(seconds); });
    });
    const auto wire = [this](QAction* action, void (TForm1::*handler)()) {
        connect(action, &QAction::triggered, this,
                GuardedSlot(*messages_, [this, handler] { (this->*handler)(); }));
    };
    wire(boardPage_->S1, &TForm1::S1Click);
    wire(boardPage_->RefreshNow, &TForm1::RefreshFeed);
    wire(boardPage_->exportCsvAction, &TForm1::ExportCsv);
    wire(boardPage_->copyRowAction, &TForm1::CopyRow);
    wire(boardPage_->findAction, &TForm1::OpenFind);
    wire(boardPage_->bigBoardAction, &TForm1::OpenBigBoard);
    wire(boardPage_->watchAction, &TForm1::ToggleWatch);
    // The big board, once open, follows the main board's current row.
    connect(boardPage_->NG->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (bigBoard_ && bigBoard_->isVisible() && current.isValid())
                    bigBoard_->followBoardRow(current.row());
            });
}

void TForm1::connectSession() {
    connect(session_.get(), &BoardSession::loadStarted, this, &TForm1::feedLoadStarted);
    connect(session_.get(), &BoardSession::loadFinished, this, &TForm1::feedLoadFinished);
    connect(session_.get(), &BoardSession::statusChanged, boardPage_, &BoardPage::showStatus);
    connect(session_.get(), &BoardSession::requestsEnabledChanged, this,
            &TForm1::setRequestsEnabled);
    connect(session_.get(), &BoardSession::busyCursorChanged, this, [](bool shown) {
        if (shown)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    connect(session_.get(), &BoardSession::updatedChanged, boardPage_, &BoardPage::showUpdated);
    connect(session_.get(), &BoardSession::intervalChanged, boardPage_, &BoardPage::showInterval);
    connect(session_.get(), &BoardSession::refreshDue, this,
            GuardedSlot(*messages_, [this] { RefreshFeed(); }));
    connect(session_.get(), &BoardSession::placeWanted, this,
            [this] { session_->keepPlace(boardPage_->place()); });
    connect(session_.get(), &BoardSession::placeRestored, this, [this](const ViewPlace& place) {
        Guarded(*messages_, [&] { boardPage_->applyPlace(place); });
    });
    connect(session_.get(), &BoardSession::movesShown, boardPage_, &BoardPage::showMoves);
    connect(session_.get(), &BoardSession::historyOff, boardPage_, &BoardPage::showHistoryOff);
    // A preset as the steam rule's scope: its matches after each load.
    connect(session_.get(), &BoardSession::steamScopeChanged, this, &TForm1::givePresetKeys);
    connect(session_.get(), &BoardSession::loadFinished, this, &TForm1::givePresetKeys);
    boardPage_->movesDelegate->setWatchedOf([this](int row) {
        const WatchList& watched = session_->watchList();
        return watched.size() > 0 && watched.contains(boardPage_->board->matchKey(row));
    });
    connect(session_.get(), &BoardSession::watchListChanged, boardPage_->NG->viewport(),
            qOverload<>(&QWidget::update));
    connect(session_.get(), &BoardSession::messageWanted, this,
            [this](const QString& text) { messages_->showMessage(text); });
}

void TForm1::createAlerts() {
    connect(alerts, &AlertWatch::activated, this,
            [this](const MatchAlert& first) { showAlertedMatch(first); });
    alertsMenu = alertsMenu_ = new AlertsMenu(session_.get(), this, boardPage_->spSkinPopupMenu1);
    boardPage_->spSkinPopupMenu1->addMenu(alertsMenu_);
}

void TForm1::setAlertLevel(int percent) {
    alertsMenu_->choose(percent);
}

void TForm1::showAlertedMatch(const MatchAlert& first) {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    // A match the filter keeps off the board leaves the selection as it is.
    if (const int row = boardPage_->board->rowOfKey(first.key); row >= 0) {
        const QModelIndex cell = boardPage_->board->index(row, ColHome);
        boardPage_->NG->setCurrentIndex(cell);
        boardPage_->NG->scrollTo(cell);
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
    boardPage_->NG->setFocus(Qt::OtherFocusReason);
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

void TForm1::logbClick() {
    // The boxes stay editable while the requests run: what counts is what
    // they held at the press, for the requests and for "qor.log" alike.
    session_->setBusy(true);
    signIn_->start(
        toCp1251(signInPage_->loginedit->text()), toCp1251(signInPage_->passedit->text()),
        signInPage_->zap->isChecked(),
        [this](const SignInResult& result) { Guarded(*messages_, [&] { onSignInDone(result); }); });
}

void TForm1::setProbeTimeout(std::chrono::milliseconds timeout) {
    signIn_->setProbeTimeout(timeout);
}

void TForm1::onSignInDone(const SignInResult& result) {
    session_->setBusy(false);
    const SignInReaction reaction = ReactToSignIn(result, SiteHost());
    if (!reaction.passedGate) {
        emit signInFinished();
        messages_->showMessage(reaction.text);
        if (reaction.then == SignInReaction::Then::OpenUpdatePageAndClose) {
            QDesktopServices::openUrl(UpdatePageUrl(SiteHost()));
            close();
        }
        return;
    }
    UserLogin = result.login;
    UserPassword = result.password;
    // Whatever happens below, this press of LOGIN is over once the handler ends.
    struct Finish {
        TForm1* form;
        ~Finish() { emit form->signInFinished(); }
    } finish{this};

    switch (reaction.box) {
    case SignInReaction::Box::Message:
        messages_->showMessage(reaction.text);
        break;
    case SignInReaction::Box::Error:
        throw Error(reaction.text);
    case SignInReaction::Box::None:
        break;
    }
    if (reaction.then == SignInReaction::Then::LoadBoard) {
        ShowBoardPage();
        LoadFeed();
    }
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
    session_->load(UserLogin, UserPassword, DropThreshold());
}

void TForm1::RefreshFeed() {
    session_->refresh(UserLogin, UserPassword, DropThreshold());
}

void TForm1::backdateLastLoad(std::chrono::seconds age) {
    session_->backdateLastLoad(age);
}

bool TForm1::isBusy() const {
    return session_->isBusy();
}

int TForm1::feedLoadCount() const {
    return session_->loadCount();
}

int TForm1::DropThreshold() const {
    return boardPage_->dropThreshold();
}

void TForm1::setRequestsEnabled(bool enabled) {
    signInPage_->logb->setEnabled(enabled);
    boardPage_->setFiltersEnabled(enabled);
}

void TForm1::setStatusText(const QString& text, bool failure) {
    session_->setStatus({text, failure});
}

void TForm1::LoadCredentials() {
    if (!credentials_.exists())
        return;
    // Ticked before the file is read: a damaged file still leaves it ticked.
    signInPage_->zap->setChecked(true);
    const Result<QByteArray> bytes = credentials_.read();
    if (!bytes.ok())
        throw Error(bytes.error());
    const StoredCredentials stored = ParseCredentials(bytes.value());
    if (!stored.lines.isEmpty())
        signInPage_->loginedit->setText(fromCp1251(stored.lines.at(0)));
    if (stored.lines.size() > 1)
        signInPage_->passedit->setText(fromCp1251(stored.lines.at(1)));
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
    if (boardPage_->board->rows() == 0)
        return;
    const Result<QString> saved = SaveBoardReport(*boardPage_->board, workDir_);
    if (!saved.ok())
        throw Error(saved.error());
    // Whether a browser took it is not ours to judge.
    QDesktopServices::openUrl(QUrl::fromLocalFile(saved.value()));
}

void TForm1::spSkinLinkLabel2Click() {
    QDesktopServices::openUrl(SiteUrl(SiteHost()));
}

void TForm1::ExportCsv() {
    ExportBoardCsv(*boardPage_->board, *saveDialog_, *session_, this);
}

void TForm1::CopyRow() {
    const QModelIndexList selected = boardPage_->NG->selectionModel()->selectedIndexes();
    if (!selected.isEmpty())
        CopyBoardRow(*boardPage_->board, selected.constFirst().row());
}

void TForm1::OpenFind() {
    boardPage_->findBar->open();
}

void TForm1::OpenBigBoard() {
    if (!bigBoard_) {
        bigBoard_ = new BigBoardWindow(boardPage_->board, session_.get(), this);
        connect(bigBoard_, &BigBoardWindow::boardRowChosen, this, [this](int row) {
            const int column = qMax(boardPage_->NG->currentIndex().column(), int(ColHome));
            boardPage_->NG->setCurrentIndex(boardPage_->board->index(row, column));
        });
        // A preset saved anew may be the steam rule's.
        connect(bigBoard_, &BigBoardWindow::presetsChanged, this, &TForm1::givePresetKeys);
        connect(bigBoard_, &BigBoardWindow::chartWanted, this,
                [this](int row) { charts->open(row); });
        connect(bigBoard_, &BigBoardWindow::watchWanted, this, [this](int row) {
            Guarded(*messages_, [&] { session_->toggleWatched(boardPage_->board->matchKey(row)); });
        });
        bigBoard_->followBoardRow(boardPage_->NG->currentIndex().row());
    }
    bigBoard_->present();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (bigBoard_)
        bigBoard_->close();
    QWidget::closeEvent(event);
}

void TForm1::givePresetKeys() {
    if (session_->steamScope() == SteamScope::Preset)
        session_->setSteamScopeKeys(
            KeysOfPreset(boardPage_->board, *session_, session_->steamPreset()));
}

void TForm1::ToggleWatch() {
    const QModelIndex current = boardPage_->NG->currentIndex();
    if (current.isValid())
        session_->toggleWatched(boardPage_->board->matchKey(current.row()));
}

} // namespace vantrel
