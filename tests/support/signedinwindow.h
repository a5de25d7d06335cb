#pragma once

// The main window as a user meets it after LOGIN: its settings and odds
// history in folders of its own, a scripted service on 127.0.0.1 that answers
// the version probe and the feed, the sign-in pressed and its first feed load
// finished.
//
//     SignedInWindow w;
//     QVERIFY(w.signIn(feedText({{.id = "1", .home = "Arsenal"}})));
//     QCOMPARE(part<BoardModel>(*w, "board")->rows(), 1);

#include "app/messages.h"
#include "app/tform1.h"
#include "testfiles.h"
#include "testserver.h"
#include "windowpart.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace vantrel::test {

inline constexpr char ProbePath[] = "/refresh/vantrel2.6.2.txt";
inline constexpr char LoginPath[] = "/login/vantrel.php";

class SignedInWindow {
  public:
    // The folders and the service, which answers the version probe with an
    // empty page; the service host points at it while the fixture lives. The
    // window works in `workDir` when one is given, else in a folder of its own.
    explicit SignedInWindow(const QString& workDir = {});
    ~SignedInWindow();
    SignedInWindow(const SignedInWindow&) = delete;
    SignedInWindow& operator=(const SignedInWindow&) = delete;

    // Makes the window, unless it is made already, and shows it on its
    // sign-in page. Files a test puts in the folders before are there for
    // it.
    TForm1& open();
    // Closes and destroys the window; the folders stay.
    void closeWindow();

    // Opens the window unless it is open, presses LOGIN with these
    // credentials, the service answering the login and every feed request
    // with `feed` unless the test queues other answers, and waits for the
    // first feed load to finish. False when the window never showed or that
    // load never finished.
    [[nodiscard]] bool signIn(const QByteArray& feed, const QString& login = QStringLiteral("user"),
                              const QString& password = QStringLiteral("secret"));

    // For a test that scripts and counts every request of the loads: the
    // window on its board page, no sign-in, after one feed load answered with
    // `feed` queued as the server's next answer. False when the window never
    // showed or that load never finished.
    [[nodiscard]] bool loadWithoutSignIn(const QByteArray& feed);

    TForm1& window() const { return *window_; }
    TForm1& operator*() const { return *window_; }
    TForm1* operator->() const { return window_.get(); }
    // Where the window keeps "qor.log" and "report.html".
    QString workPath(const QString& name) const { return workDir().filePath(name); }
    QDir workDir() const { return QDir(workDir_); }
    // $XDG_DATA_HOME and $XDG_CONFIG_HOME of the window.
    QString dataHome() const { return xdg_.dataHome(); }
    QString configHome() const { return xdg_.configHome(); }

    RecordingMessageSink sink;
    TestServer server;

  private:
    XdgFolders xdg_;
    QTemporaryDir work_;
    QString workDir_;
    QByteArray savedHost_;
    bool hadHost_ = false;
    std::unique_ptr<TForm1> window_;
};

} // namespace vantrel::test
