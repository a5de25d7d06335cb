/*
 * Runs the sign-in behind LOGIN and maps its result to what the window does. start loads the CA
 * file from the environment, then probes the version; only a passed probe leads to the login
 * request, whose answer onLoginAnswer turns into an outcome and a saved or deleted credentials
 * file. pending_ and remember_ carry the press from start to onLoginAnswer.
 */
#include "signin/signin.h"

#include "service/config.h"
#include "service/httpclient.h"
#include "service/tls.h"

#include <utility>

namespace vantrel {

namespace {

// Three lines: the English request, where to go, the Russian request.
QString updateMessage(const QString& site) {
    return QStringLiteral("Update New Version Programm Please!") + QLatin1Char('\n') +
           QStringLiteral("Go to site ") + SiteUrl(site).host() + QLatin1Char('\n') +
           QStringLiteral("Обновите программу с сайта!");
}

} // namespace

SignInReaction ReactToSignIn(const SignInResult& result, const QString& siteHost) {
    using Box = SignInReaction::Box;
    using Then = SignInReaction::Then;
    using Outcome = SignInResult::Outcome;
    switch (result.outcome) {
    // Not the release's fault: say why and stay.
    case Outcome::Untrusted:
    case Outcome::NoCaFile:
        // The error text already is the whole message, so it is shown as it stands; the leading
        // false is passedGate, since no credentials were taken.
        return {false, Box::Message, result.errorText, Then::Stay};
    // A passing outage is not a withdrawn release: say so and stay.
    case Outcome::Unreachable:
        return {false, Box::Message,
                QObject::tr("The odds service cannot be reached: %1").arg(result.errorText),
                Then::Stay};
    case Outcome::Withdrawn:
        return {false, Box::Message, updateMessage(siteHost), Then::OpenUpdatePageAndClose};
    case Outcome::NoAnswer:
        // NoAnswer, Refused and NotRemembered happen after the gate let the sign-in on, so these
        // reactions carry true.
        return {true, Box::Message, QObject::tr("Sign-in failed: %1").arg(result.errorText),
                Then::Stay};
    case Outcome::Refused:
        return {true, Box::Message, QStringLiteral("Autorization Failed!"), Then::Stay};
    case Outcome::NotRemembered:
        return {true, Box::Error, result.errorText, Then::Stay};
    case Outcome::SignedIn:
        break;
    }
    // Reached only by SignedIn, the one case that breaks out of the switch.
    return {true, Box::None, {}, Then::LoadBoard};
}

SignIn::SignIn(HttpClient* client, QNetworkAccessManager* probeManager,
               CredentialsStore credentials, QObject* parent)
    : QObject(parent), client_(client), probeManager_(probeManager),
      credentials_(std::move(credentials)) {}

void SignIn::CheckVersion(std::function<void(const ProbeResult&)> done) {
    UrlExists(probeManager_, ProbeUrl(ServiceHost()), this, std::move(done), probeTimeout_);
}

void SignIn::start(const QByteArray& login, const QByteArray& password, bool remember,
                   std::function<void(const SignInResult&)> done) {
    done_ = std::move(done);
    // Before any request, so that none goes out trusting less than was asked.
    if (const Result<void> trusted = TrustCaFileFromEnvironment(); !trusted.ok()) {
        // Queued so that `done` runs from the event loop after start has returned, even though the
        // failure is known at once.
        QMetaObject::invokeMethod(
            this,
            [this, error = trusted.error()] {
                SignInResult result;
                result.outcome = SignInResult::Outcome::NoCaFile;
                result.errorText = error;
                // std::exchange empties done_ before the call, so a callback that starts another
                // sign-in can set done_ anew without it being cleared afterwards.
                std::exchange(done_, nullptr)(result);
            },
            Qt::QueuedConnection);
        return;
    }
    CheckVersion([this, login, password, remember](const ProbeResult& probe) {
        SignInResult result;
        if (!probe.passed()) {
            // A passing outage is not a withdrawn release, nor is a
            // certificate that cannot be trusted.
            switch (probe.outcome) {
            case ProbeResult::Outcome::NoAnswer:
                result.outcome = SignInResult::Outcome::Unreachable;
                break;
            case ProbeResult::Outcome::Untrusted:
                result.outcome = SignInResult::Outcome::Untrusted;
                break;
            // A probe that failed passed() never has outcome Passed, so this case only keeps the
            // switch complete.
            case ProbeResult::Outcome::Passed:
            case ProbeResult::Outcome::FailedStatus:
                result.outcome = SignInResult::Outcome::Withdrawn;
                break;
            }
            result.errorText = probe.reason;
            std::exchange(done_, nullptr)(result);
            return;
        }
        result.login = login;
        result.password = password;
        // Kept in members until the login answer arrives, since onLoginAnswer receives only the
        // HTTP result.
        pending_ = result;
        remember_ = remember;
        client_->get(LoginUrl(ServiceHost(), login, password), this,
                     [this](const HttpResult& answer) { onLoginAnswer(answer); });
    });
}

void SignIn::onLoginAnswer(const HttpResult& answer) {
    // Takes the pending result and resets pending_, so login and password do not stay in the
    // object after the answer.
    SignInResult result = std::exchange(pending_, {});
    if (answer.error == HttpError::Untrusted) {
        result.outcome = SignInResult::Outcome::Untrusted;
        result.errorText = answer.errorText;
    } else if (!answer.ok()) {
        // No answer, or not a 2xx one, is no sign-in: nothing is saved.
        result.outcome = SignInResult::Outcome::NoAnswer;
        result.errorText = answer.errorText;
    } else if (answer.body.contains("Fail")) {
        result.outcome = SignInResult::Outcome::Refused;
    } else if (!remember_) {
        // Without Remember, an earlier file is deleted so no old login and password stay on disk.
        credentials_.forget();
        result.outcome = SignInResult::Outcome::SignedIn;
    } else if (const Result<void> saved = credentials_.save(result.login, result.password);
               !saved.ok()) {
        result.outcome = SignInResult::Outcome::NotRemembered;
        result.errorText = saved.error();
    } else {
        result.outcome = SignInResult::Outcome::SignedIn;
    }
    std::exchange(done_, nullptr)(result);
}

} // namespace vantrel
