#pragma once

#include "signin/credentialsstore.h"
#include "signin/versionprobe.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

class QNetworkAccessManager;

namespace vantrel {

class HttpClient;
struct HttpResult;

// How one sign-in ended.
struct SignInResult {
    enum class Outcome {
        SignedIn,      // the service took the credentials; "qor.log" written or deleted
        Withdrawn,     // the version gate got an HTTP answer other than 200 or 302
        Unreachable,   // the version gate got no HTTP answer at all
        NoAnswer,      // the login request got no answer, or not a 2xx one
        Refused,       // the login answer holds "Fail"
        NotRemembered, // signed in, but "qor.log" could not be written
        Untrusted,     // the service's TLS certificate failed verification
        NoCaFile,      // $VANTREL_CA_FILE cannot be read or holds no certificate
    };
    Outcome outcome = Outcome::Unreachable;
    // The credentials in use, once the version gate has let the sign-in on.
    QByteArray login;
    QByteArray password;
    // Why: the probe's reason (Unreachable), the request's error (NoAnswer),
    // the file's (NotRemembered), the whole message (Untrusted, NoCaFile).
    QString errorText;

    bool passedGate() const {
        return outcome != Outcome::Withdrawn && outcome != Outcome::Unreachable &&
               outcome != Outcome::Untrusted && outcome != Outcome::NoCaFile;
    }
};

// What the window does once a press of LOGIN has run its course.
struct SignInReaction {
    enum class Box { None, Message, Error };
    enum class Then {
        Stay,                   // the sign-in page stays as it is
        OpenUpdatePageAndClose, // the release was withdrawn
        LoadBoard,              // show the board page and load the feed
    };
    // Whether the version gate let the sign-in on: only then do the login and
    // password become the credentials in use, and the press ends after the
    // box rather than before it.
    bool passedGate = false;
    Box box = Box::None;
    QString text; // the box's text
    Then then = Then::Stay;
};

// The reaction to `result`; `siteHost` is where the update message sends the
// user. Pure: the window carries it out.
SignInReaction ReactToSignIn(const SignInResult& result, const QString& siteHost);

// The sign-in sequence behind LOGIN: the version gate, then the login request
// through the service's client (whose cookies the feed loads go on with),
// then "qor.log" written (Remember ticked) or deleted.
class SignIn : public QObject {
    Q_OBJECT

  public:
    // `client` and `probeManager` must outlive the sequence; the probe keeps
    // its own connections and cookies, apart from the client's.
    SignIn(HttpClient* client, QNetworkAccessManager* probeManager, CredentialsStore credentials,
           QObject* parent = nullptr);

    // How long the version probe waits for an answer.
    void setProbeTimeout(std::chrono::milliseconds timeout) { probeTimeout_ = timeout; }

    // The version gate: probes this release's file on the service host.
    // `done` gets the probe's result, unless this object dies first.
    void CheckVersion(std::function<void(const ProbeResult&)> done);

    // Runs the sequence with what the boxes held at the press. `done` runs
    // exactly once, from the event loop, unless this object dies first. One
    // sequence at a time: the window keeps LOGIN off while one runs.
    void start(const QByteArray& login, const QByteArray& password, bool remember,
               std::function<void(const SignInResult&)> done);

  private:
    void onLoginAnswer(const HttpResult& answer);

    HttpClient* client_;
    QNetworkAccessManager* probeManager_;
    CredentialsStore credentials_;
    std::chrono::milliseconds probeTimeout_ = DefaultProbeTimeout;
    SignInResult pending_;
    bool remember_ = false;
    std::function<void(const SignInResult&)> done_;
};

} // namespace vantrel
