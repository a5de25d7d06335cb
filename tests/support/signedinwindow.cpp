/*
 * Sets VANTREL_SERVICE_HOST to its own TestServer for the fixture's lifetime, then restores the
 * old value, or unsets it, once the window is destroyed. The window is created lazily by open().
 * signIn fills the login fields, clicks LOGIN and waits for exactly one feedLoadFinished.
 * loadWithoutSignIn skips the login and starts one load directly.
 */
#include "signedinwindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace vantrel::test {

SignedInWindow::SignedInWindow(const QString& workDir)
    : workDir_(workDir.isEmpty() ? work_.path() : workDir),
      savedHost_(qgetenv("VANTREL_SERVICE_HOST")),
      hadHost_(qEnvironmentVariableIsSet("VANTREL_SERVICE_HOST")) {
    // Set here, before any window exists.
    qputenv("VANTREL_SERVICE_HOST", server.host().toLatin1());
    // route answers every probe request, not just the first.
    server.route(ProbePath, Answer::text(""));
}

TForm1& SignedInWindow::open() {
    if (!window_)
        window_ = std::make_unique<TForm1>(&sink, workDir());
    window_->show();
    return *window_;
}

void SignedInWindow::closeWindow() {
    window_.reset();
}

// The window goes first, before the environment variable is restored.
SignedInWindow::~SignedInWindow() {
    window_.reset();
    if (hadHost_)
        qputenv("VANTREL_SERVICE_HOST", savedHost_);
    else
        qunsetenv("VANTREL_SERVICE_HOST");
}

bool SignedInWindow::signIn(const QByteArray& feed, const QString& login, const QString& password) {
    if (!QTest::qWaitForWindowExposed(&open()))
        return false;
    server.route(LoginPath, Answer::text(feed));
    // The spy is created before the click so a fast load cannot finish unseen.
    QSignalSpy loaded(window_.get(), &TForm1::feedLoadFinished);
    part<QLineEdit>(*window_, "loginedit")->setText(login);
    part<QLineEdit>(*window_, "passedit")->setText(password);
    QTest::mouseClick(part<QPushButton>(*window_, "logb"), Qt::LeftButton);
    return QTest::qWaitFor([&] { return loaded.count() == 1; }, HungMs);
}

bool SignedInWindow::loadWithoutSignIn(const QByteArray& feed) {
    TForm1& form = open();
    form.ShowBoardPage();
    if (!QTest::qWaitForWindowExposed(&form))
        return false;
    // enqueue serves only the next request, so later requests fall to whatever the test queues or
    // routes.
    server.enqueue(Answer::text(feed));
    QSignalSpy loaded(&form, &TForm1::feedLoadFinished);
    form.LoadFeed();
    return loaded.wait(HungMs);
}

} // namespace vantrel::test
