#pragma once

#include "app/linklabel.h"
#include "app/messages.h"
#include "app/savedialog.h"
#include "signin/credentialsstore.h"

#include <QByteArray>
#include <QDir>
#include <QWidget>
#include <chrono>
#include <memory>

class QAction;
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

namespace vantrel {

class AlertWatch;
class AlertsMenu;
class BigBoardWindow;
class BoardModel;
class BoardPage;
class BoardSession;
class ChartWindows;
class FindBar;
class HttpClient;
class MovesDelegate;
struct MatchAlert;
class SignIn;
class SignInPage;
struct SignInResult;

// The main window: the sign-in page ("About") and the board page
// ("Football"). Controls carry the names they have on the window, as object
// names too, so tests find them with findChild.
class TForm1 : public QWidget {
    Q_OBJECT
  public:
    // How much of the window the constructor makes.
    enum class Build {
        Whole,           // everything, at once
        FirstFrameFirst, // the sign-in page; the rest right after the window's first frame
    };
    // `workDir` is where "qor.log" and "report.html" live; `messages` receives
    // every box the window shows and must outlive it.
    explicit TForm1(MessageSink* messages, const QDir& workDir = QDir::current(),
                    QWidget* parent = nullptr, Build build = Build::Whole);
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
    // "Big Board" (F11): opens the big board, or raises it.
    void OpenBigBoard();
    // "Watch" (Insert): the selected match in or out of the watch-list.
    void ToggleWatch();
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
    bool isBusy() const;
    // How many feed loads have started since the window was made.
    int feedLoadCount() const;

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

  protected:
    // The big board goes with the window.
    void closeEvent(QCloseEvent* event) override;

  private:
    QByteArray UserLogin;
    QByteArray UserPassword;

    // The controls and the objects behind them, owned by the window and its
    // pages; tests find them by their object names.
    QTabWidget* Page = nullptr;
    // The odds history windows and "Odds History…" in the board's menu.
    ChartWindows* charts = nullptr;
    QMenu* alertsMenu = nullptr;
    AlertWatch* alerts = nullptr;

    // The service's HTTP client, shared by the sign-in and every feed load.
    HttpClient* IdHTTP1 = nullptr;

    // The board page, the service's client, the session and what hangs on
    // them: everything the sign-in page does not show.
    void buildBehindSignIn();
    // Makes `page` active and its tab the only one shown and reachable.
    void showPageAlone(int page);
    // The pages' controls to the window's handlers, and what the session
    // says to the pages.
    void connectSignInPage();
    void connectBoardPage();
    void connectSession();
    void createAlerts();
    // The sign-in's end: a withdrawn release shows the update message, opens
    // the update page and closes the window; an unreachable service is told
    // and the window stays; a sign-in shows the board and loads the feed.
    void onSignInDone(const SignInResult& result);
    // The matches of the preset the steam rule watches, where one does.
    void givePresetKeys();

    MessageSink* messages_;
    QDir workDir_;
    CredentialsStore credentials_;
    SignInPage* signInPage_ = nullptr;
    BoardPage* boardPage_ = nullptr;
    SignIn* signIn_ = nullptr;
    // A member, not only a child: it goes before the board and the client
    // that its loader may still be working on.
    std::unique_ptr<BoardSession> session_;
    AlertsMenu* alertsMenu_ = nullptr;
    // Made the first time the user asks for it; the window's child, so it
    // closes with it.
    BigBoardWindow* bigBoard_ = nullptr;
    FileSaveDialog fileSaveDialog_;
    SaveDialog* saveDialog_ = &fileSaveDialog_;
};

} // namespace vantrel
