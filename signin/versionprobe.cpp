#include "signin/versionprobe.h"

#include "service/httpclient.h"
#include "service/tls.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QTimer>
#include <QUrl>

namespace vantrel {

namespace {

constexpr int MaxRedirects = 10;

bool isRedirect(int status) {
    return status >= 300 && status < 400;
}

// Lives as a child of the caller's context, so a closed window takes its
// probe with it.
class Probe : public QObject {
  public:
    Probe(QObject* context, std::function<void(const ProbeResult&)> done)
        : QObject(context), done_(std::move(done)), timer_(new QTimer(this)) {}

    ~Probe() override { dropReply(); }

    void start(QNetworkAccessManager* manager, const QUrl& url, std::chrono::milliseconds timeout) {
        QNetworkRequest request(url);
        request.setRawHeader("User-Agent", "InetURL:/1.0");
        SetUnavoidableHeaders(request);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(MaxRedirects);
        // The probe keeps out of the service client's cookie jar.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

        reply_ = manager->get(request);
        timer_->setSingleShot(true);
        timer_->setInterval(timeout);
        connect(timer_, &QTimer::timeout, this, [this, timeout] {
            finish({ProbeResult::Outcome::NoAnswer, 0,
                    QStringLiteral("no answer within %1 seconds")
                        .arg(double(timeout.count()) / 1000.0, 0, 'g', 3)});
        });
        connect(reply_, &QNetworkReply::redirected, timer_, qOverload<>(&QTimer::start));
        connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
            // A redirect's headers may show here before it is followed; its
            // outcome is known only when the reply finishes.
            const int status = statusOf(reply_);
            if (status != 0 && !isRedirect(status))
                finish(judge(status));
        });
        connect(reply_, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
            untrusted_ = UntrustedCertificateText(errors);
        });
        connect(reply_, &QNetworkReply::finished, this, [this] { finish(judgeFinished()); });
        timer_->start();
    }

    void finish(const ProbeResult& result) {
        timer_->stop();
        dropReply();
        const auto done = std::move(done_);
        deleteLater();
        done(result);
    }

  private:
    static int statusOf(const QNetworkReply* reply) {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    static ProbeResult judge(int status) {
        const bool passed = status == 200 || status == 302;
        return {passed ? ProbeResult::Outcome::Passed : ProbeResult::Outcome::FailedStatus, status,
                QString()};
    }

    ProbeResult judgeFinished() const {
        const QNetworkReply::NetworkError error = reply_->error();
        // Errors below the content range mean the last hop got no HTTP answer
        // (a status seen on an earlier hop of a redirect does not count),
        // except the two that stop a redirect chain on an answer in hand.
        const bool answered = error == QNetworkReply::NoError ||
                              error == QNetworkReply::TooManyRedirectsError ||
                              error == QNetworkReply::InsecureRedirectError ||
                              error >= QNetworkReply::ContentAccessDenied;
        const int status = statusOf(reply_);
        if (answered && status != 0)
            return judge(status);
        if (!untrusted_.isEmpty())
            return {ProbeResult::Outcome::Untrusted, 0, untrusted_};
        return {ProbeResult::Outcome::NoAnswer, 0,
                error == QNetworkReply::NoError ? QStringLiteral("no HTTP answer")
                                                : reply_->errorString()};
    }

    void dropReply() {
        if (QNetworkReply* reply = reply_) {
            reply_ = nullptr;
            disconnect(reply, nullptr, this, nullptr);
            disconnect(reply, nullptr, timer_, nullptr);
            // Queued: this may run inside one of the reply's own signals, and
            // a reply aborted there still reports its own error afterwards.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            reply->deleteLater();
        }
    }

    std::function<void(const ProbeResult&)> done_;
    QTimer* timer_;
    QPointer<QNetworkReply> reply_;
    QString untrusted_;
};

QString withScheme(const QString& url) {
    QString lower = url;
    for (QChar& c : lower)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return lower.contains(QLatin1String("http://")) || lower.contains(QLatin1String("https://"))
               ? url
               : QStringLiteral("http://") + url;
}

} // namespace

void UrlExists(QNetworkAccessManager* manager, const QString& url, QObject* context,
               std::function<void(const ProbeResult&)> done, std::chrono::milliseconds timeout) {
    auto* probe = new Probe(context, std::move(done));
    const QUrl target(withScheme(url));
    if (!target.isValid()) {
        const QString reason = QStringLiteral("\"%1\" is not a valid URL").arg(url);
        QMetaObject::invokeMethod(
            probe,
            [probe, reason] {
                probe->finish({ProbeResult::Outcome::NoAnswer, 0, reason});
            },
            Qt::QueuedConnection);
        return;
    }
    probe->start(manager, target, timeout);
}

} // namespace vantrel
