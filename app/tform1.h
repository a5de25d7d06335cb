#pragma once

#include "app/linklabel.h"
#include "app/messages.h"
#include "app/savedialog.h"
#include "base/settings.h"
#include "board/sortorder.h"
#include "live/refreshschedule.h"
#include "signin/credentialsstore.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QWidget>
#include <chrono>
#include <memory>

class QAction;
class QActionGroup;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTimer;

namespace vantrel {

class AlertWatch;
class BoardModel;
class ChartWindows;
class FeedLoader;
class FindBar;
class HistoryRecorder;
class HttpClient;
class MarketMemory;
class MovesDelegate;
struct FeedLoadOutcome;
enum class FeedLoadMode;
struct MatchAlert;
class SignIn;
struct SignInResult;

// The main window: the sign-in page ("About") and the board page
// ("Football"). Controls carry the names they have on the window, as object
// names too, so tests find them with findChild.
class TForm1 : public QWidget {
    Q_OBJECT
  public:
    // `workDir` is where "qor.log" and "report.html" live; `messages` receives
    // every box the window shows and must outlive it.
    explicit TForm1(MessageSink* messages, const QDir& workDir = QDir::current(),
                    QWidget* parent = nullptr);
    ~TForm1() override;

    // Handlers of the controls' events. The window's bindings run each one
    // guarded; called directly, they throw Error.
    void FormCreate();
    void logbClick();
    void f0Click();
    void f1Click();
    void f2Click();
    void f3Click();
    void S1Click();
    void spSkinLinkLabel2Click();

    // The board's keyboard: "Export CSV…" (Ctrl+E), "Copy Row" (Ctrl+C),
    // "Find…" (Ctrl+F); each does nothing on an empty board or without a cell.
    void ExportCsv();
    void CopyRow();
    void OpenFind();
    // Where "Export CSV…" asks for its file; must outlive the window.
    void setSaveDialog(SaveDialog* dialog) { saveDialog_ = dialog; }

    // The feed load that every change of the filter radio runs: clears the
    // board, downloads the feed with the credentials in use and refills the
    // board through the drop filter. Returns at once; the board fills when the
    // answer is in.
    void LoadFeed();
    // The refresh that F5, "Refresh Now" and the refresh timer run: the same
    // request and filter, but the rows stay on screen until the answer is
    // in, and the user's sort, selected cell and top row are kept. Dropped
    // while a request runs: loads never overlap.
    void RefreshFeed();

    // How long the version probe of the sign-in waits for an answer.
    void setProbeTimeout(std::chrono::milliseconds timeout);

    // Moves the time of the last whole load back by `age`, as if the board had
    // stood that long: the strip shows the board as it would then. For tests,
    // which cannot wait minutes for a board to go stale.
    void backdateLastLoad(std::chrono::seconds age);

    // True while a request of the sign-in or a feed load runs.
    bool isBusy() const { return busy_ > 0; }
    // How many feed loads have started since the window was made.
    int feedLoadCount() const { return feedLoads_; }

    // "qor.log": fills the sign-in page from it, writes UserLogin and
    // UserPassword to it, deletes it. Failures throw Error.
    void LoadCredentials();
    void SaveCredentials();
    void ForgetCredentials();

    // 1 for "All", -10, -20, -30 for ">10 %", ">20 %", ">30 %"; f0 is never
    // looked at: "All" is the case where none of the others is chosen.
    int DropThreshold() const;

    // Page switches: each makes its page active and shows its tab alone.
    void ShowSignInPage();
    void ShowBoardPage();

    // LOGIN and the four radios, off while a request runs so that no second
    // handler can start.
    void setRequestsEnabled(bool enabled);

    // The status text in the board page's strip: red for a failure, quiet
    // for progress.
    void setStatusText(const QString& text, bool failure = true);

    // The alerts: the level chosen in the board's context menu ("Alerts"), in
    // per cent, 0 for "Off"; kept in the settings file. A notification's
    // default action raises the window and selects the row of its first match.
    void setAlertLevel(int percent);
    void showAlertedMatch(const MatchAlert& first);

    MessageSink& messages() const { return *messages_; }
    const QDir& workDir() const { return workDir_; }

    // The credentials in use: Windows-1251, empty until a sign-in sets them.
    const QByteArray& userLogin() const { return UserLogin; }
    const QByteArray& userPassword() const { return UserPassword; }

  signals:
    // LoadFeed has begun.
    void feedLoadStarted();
    // A feed load has put its rows on the board.
    void feedLoadFinished();
    // A press of LOGIN has run its course, whatever the outcome.
    void signInFinished();

  private:
    // The controls and the objects behind them, owned by the window; tests
    // and callers find them by their object names.
    QByteArray UserLogin;
    QByteArray UserPassword;

    QTabWidget* Page = nullptr;
    QWidget* spSkinTabSheet1 = nullptr;
    QWidget* spSkinTabSheet2 = nullptr;

    QLabel* Image1 = nullptr;
    QLabel* spSkinShadowLabel1 = nullptr;
    LinkLabel* spSkinLinkLabel2 = nullptr;
    QLabel* spSkinStdLabel4 = nullptr;
    QLineEdit* loginedit = nullptr;
    QLabel* spSkinStdLabel5 = nullptr;
    QLineEdit* passedit = nullptr;
    QCheckBox* zap = nullptr;
    QPushButton* logb = nullptr;

    QFrame* spSkinPanel1 = nullptr;
    QRadioButton* f0 = nullptr;
    QRadioButton* f1 = nullptr;
    QRadioButton* f2 = nullptr;
    QRadioButton* f3 = nullptr;
    QButtonGroup* filterGroup = nullptr;
    QLabel* status = nullptr;
    QLabel* fcount = nullptr;
    QTableView* NG = nullptr;
    BoardModel* board = nullptr;
    // Draws the marks of what moved over the board's cells.
    MovesDelegate* movesDelegate = nullptr;
    QMenu* spSkinPopupMenu1 = nullptr;
    QAction* S1 = nullptr;
    // The odds history windows and "Odds History…" in the board's menu.
    ChartWindows* charts = nullptr;
    // The board page's refresh: the interval chosen ("Off" to "5 min"), the
    // time of the last load with the countdown to the next, and "Refresh Now"
    // (F5 anywhere on the board page).
    QComboBox* refreshInterval = nullptr;
    QLabel* updatedLabel = nullptr;
    QAction* RefreshNow = nullptr;
    // "Refresh Every" in the board's context menu: the selector's choices,
    // kept in step with it.
    QMenu* refreshMenu = nullptr;
    // A mark in the strip while the odds history records nothing, the reason
    // in its tooltip; hidden while the history works.
    QLabel* historyOff = nullptr;
    QMenu* alertsMenu = nullptr;
    AlertWatch* alerts = nullptr;
    QAction* exportCsvAction = nullptr;
    QAction* copyRowAction = nullptr;
    QAction* findAction = nullptr;
    FindBar* findBar = nullptr;

    // The service's HTTP client, shared by the sign-in and every feed load.
    HttpClient* IdHTTP1 = nullptr;

    // Makes `page` active and its tab the only one shown and reachable.
    void showPageAlone(int page);
    void createSignInPage();
    void createBoardPage();
    // `quiet`: no busy cursor, for a refresh that the user did not ask for
    // at that moment.
    void setBusy(bool busy, bool quiet = false);
    void createAlerts();
    // Asks for a level of the user's own, without blocking the window.
    void askAlertLevel();
    void showAlertsNote();
    // The board page's shortcuts, each an item of the context menu too.
    void createBoardKeys();
    // The sign-in's end: a withdrawn release shows the update message, opens
    // the update page and closes the window; an unreachable service is told
    // and the window stays; a sign-in shows the board and loads the feed.
    void onSignInDone(const SignInResult& result);
    void onFeedLoaded(const FeedLoadOutcome& outcome);
    void startFeedLoad(FeedLoadMode mode);
    // After a refresh: the user's sort, selected cell and top row again.
    void restorePlace();
    // The user chose another refresh interval: kept in the settings and
    // counted from now.
    void onIntervalChosen(int index);
    // Counts down to the next refresh from the end of a load.
    void scheduleRefresh();
    void showUpdated();
    void layOutStrip();
    void createRefreshMenu();
    // The history mark shown with `reason`, or hidden for an empty one.
    void showHistoryOff(const QString& reason);
    // The board's context menu from the keyboard: at the selected cell, or at
    // the board's top left corner without one.
    void popUpBoardMenu();
    // The values of the settings file that were ignored, after the status of
    // the load they came with.
    void tellIgnoredSettings();

    MessageSink* messages_;
    QDir workDir_;
    CredentialsStore credentials_;
    // Read once, before anything that takes a value from it.
    Settings settings_;
    HeaderSortRule sortRule_;
    int feedLoads_ = 0;
    int busy_ = 0;
    bool busyCursor_ = false;
    FeedLoadMode loadMode_{};
    // The sort the user chose last, applied again after each refresh; -1
    // once a radio change or a sign-in has given the feed's order.
    int keptSortColumn_ = -1;
    Qt::SortOrder keptSortOrder_ = Qt::AscendingOrder;
    // The sort the refresh under way gave its rows.
    int loadSortColumn_ = -1;
    Qt::SortOrder loadSortOrder_ = Qt::AscendingOrder;
    RefreshSchedule schedule_;
    QTimer* refreshTimer_ = nullptr;
    QTimer* clock_ = nullptr;
    QDateTime lastLoaded_; // the last load that put a whole answer on the board
    QDateTime nextRefresh_;
    // Where the user was on the board when a refresh replaced its rows: the
    // matches of the selected cell and of the top row, the cell's column, the
    // scroll position.
    struct Place {
        QByteArray currentKey;
        int currentColumn = -1;
        QByteArray topKey;
        int scrolled = 0;
    } place_;
    SignIn* signIn_ = nullptr;
    // The last values of every match, for the run; the loader's worker
    // writes it, so it must outlive the loader.
    std::unique_ptr<MarketMemory> marketMemory_;
    FeedLoader* feedLoader_ = nullptr;
    // Repaints the board now and then while marks fade.
    QTimer* fadeTimer_ = nullptr;
    QActionGroup* alertLevels_ = nullptr;
    QActionGroup* refreshChoices_ = nullptr;
    // The alerts' latest text for the status line, and the last load's own.
    QString alertsNote_;
    QString loadStatus_;
    bool loadStatusFailure_ = false;
    bool loadRunning_ = false;
    FileSaveDialog fileSaveDialog_;
    SaveDialog* saveDialog_ = &fileSaveDialog_;
    // Made after the loader, so it outlives it.
    HistoryRecorder* history_ = nullptr;
};

} // namespace vantrel
