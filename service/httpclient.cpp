#include "service/httpclient.h"

#include "base/memory.h"
#include "service/tls.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QThreadPool>
#include <QTimer>

namespace vantrel {

namespace {

bool isSuccess(int status) {
    return status >= 200 && status < 300;
}

// "1 second", "0.3 seconds", "30 seconds".
QString seconds(std::chrono::milliseconds duration) {
    const QString number = QString::number(double(duration.count()) / 1000.0, 'g', 3);
    return duration.count() == 1000 ? number + QStringLiteral(" second")
                                    : number + QStringLiteral(" seconds");
}

} // namespace

void SetUnavoidableHeaders(QNetworkRequest& request) {
    request.setRawHeader("Accept-Encoding", "identity");
    request.setRawHeader("Accept-Language", "*");
}

HttpClient::HttpClient(QObject* parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this)) {}

HttpClient::HttpClient(QNetworkAccessManager* manager, QObject* parent)
    : QObject(parent), manager_(manager) {}

HttpClient::~HttpClient() {
    for (Request& request : requests_)
        discard(request);
}

QNetworkCookieJar* HttpClient::cookieJar() const {
    return manager_->cookieJar();
}

quint64 HttpClient::get(const QUrl& url, QObject* context,
                        std::function<void(const HttpResult&)> done) {
    const quint64 id = ++lastId_;
    Request& request = requests_[id];
    request.done = std::move(done);
    // The context's end is the request's end: nobody is left to answer.
    request.contextGone = connect(context, &QObject::destroyed, this, [this, id] {
        if (auto it = requests_.find(id); it != requests_.end()) {
            discard(*it);
            requests_.erase(it);
        }
    });

    const auto timer = [this, id](std::chrono::milliseconds interval, QString text) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(interval);
        connect(timer, &QTimer::timeout, this,
                [this, id, text] { fail(id, HttpError::Timeout, text); });
        return timer;
    };
    // Qt reads a header in its own thread and shows none of it before the
    // whole header is in, so until then a long header still coming in looks
    // exactly like silence: the text claims no more than what is known.
    request.header =
        timer(headerTimeout_, tr("The odds service did not complete the header of its answer "
                                 "within %1.")
                                  .arg(seconds(headerTimeout_)));
    request.inactivity =
        timer(inactivityTimeout_,
              tr("The odds service sent nothing for %1.").arg(seconds(inactivityTimeout_)));
    request.overall = timer(
        overallLimit_,
        tr("The answer of the odds service took longer than %1.").arg(seconds(overallLimit_)));

    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        // Reported later, like every other outcome, so callers see one shape.
        const QString text = tr("The address \"%1\" is not a valid http:// URL.")
                                 .arg(url.toString(QUrl::FullyEncoded));
        QMetaObject::invokeMethod(
            this, [this, id, text] { fail(id, HttpError::NoConnection, text); },
            Qt::QueuedConnection);
        return id;
    }

    QNetworkRequest networkRequest(url);
    networkRequest.setRawHeader("Accept", "text/html, */*");
    networkRequest.setRawHeader("User-Agent", "Mozilla/3.0 (compatible; Indy Library)");
    networkRequest.setRawHeader("Content-Type", "text/html");
    SetUnavoidableHeaders(networkRequest);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QNetworkReply* reply = manager_->get(networkRequest);
    // Qt's network thread reads no further ahead of us than this, so a body
    // over the cap is given up after a bounded number of bytes, however the
    // two threads happen to be scheduled.
    reply->setReadBufferSize(ReadBufferSize);
    request.reply = reply;
    const auto stillMoving = [this, id] {
        if (const auto it = requests_.constFind(id); it != requests_.cend()) {
            it->header->stop();
            it->inactivity->start();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, id, reply, stillMoving] {
        stillMoving();
        // An announced length over the cap fails before any of it is read.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBodySize_)
            fail(id, HttpError::TooLarge,
                 tr("The answer of the odds service is larger than %1.")
                     .arg(QLocale::c().formattedDataSize(maxBodySize_)));
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, id, stillMoving] {
        stillMoving();
        onReadyRead(id);
    });
    // Never ignored: Qt then ends the reply before a byte of the request is sent.
    connect(reply, &QNetworkReply::sslErrors, this, [this, id](const QList<QSslError>& errors) {
        if (const auto it = requests_.find(id); it != requests_.end())
            it->untrusted = UntrustedCertificateText(errors);
    });
    connect(reply, &QNetworkReply::finished, this, [this, id] { onReplyFinished(id); });

    request.header->start();
    request.overall->start();
    return id;
}

void HttpClient::setReusesBodyMemory(bool reuse) {
    reuseBody_ = reuse;
    if (!reuse)
        lastBody_ = QByteArray();
}

void HttpClient::onReadyRead(quint64 id) {
    const auto it = requests_.find(id);
    if (it == requests_.end() || !it->reply)
        return;
    QNetworkReply* reply = it->reply;
    QByteArray& body = it->body;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // Room for the whole announced body at once (the cap above it is checked
    // when the length arrives): a body grown chunk by chunk is copied again
    // at every growth.
    if (body.isEmpty() && length.isValid() && length.toLongLong() <= maxBodySize_) {
        const qsizetype wanted = qsizetype(length.toLongLong());
        // The last body's memory, if no one holds it any more; not for an
        // answer so much smaller that it would hold a large block for little.
        if (reuseBody_ && lastBody_.isDetached() && lastBody_.capacity() >= wanted &&
            wanted >= lastBody_.capacity() / 2) {
            body.swap(lastBody_);
            body.resize(0);
        }
        if (body.capacity() < wanted) {
            body.reserve(wanted);
            AdviseHugePages(body.constData(), body.capacity());
            // Zeroing fresh pages for a large body took this thread tens of
            // milliseconds as the bytes came: another thread pays for them
            // while the answer is on its way. It changes no byte, so the
            // body may be written, or even freed, meanwhile.
            if (wanted >= (1 << 20))
                QThreadPool::globalInstance()->start(
                    [data = body.constData(), size = body.capacity()] {
                        PopulateForWriting(data, size);
                    });
        }
    }
    // Read straight into the body: one copy out of Qt's buffer, not two. The
    // bytes are counted before they are kept, so the body never holds more
    // than one byte past the cap, however the answer comes (no length
    // announced, chunked, or a length that lies).
    const qint64 available = qMin(reply->bytesAvailable(), maxBodySize_ + 1 - body.size());
    if (available > 0) {
        const qsizetype had = body.size();
        body.resize(had + qsizetype(available));
        const qint64 got = reply->read(body.data() + had, available);
        body.resize(had + qsizetype(qMax<qint64>(0, got)));
    }
    const qint64 received = body.size();
    if (received > maxBodySize_) {
        fail(id, HttpError::TooLarge,
             tr("The answer of the odds service is larger than %1.")
                 .arg(QLocale::c().formattedDataSize(maxBodySize_)));
        return;
    }
    emit progress(id, received, length.isValid() ? length.toLongLong() : -1);
}

void HttpClient::onReplyFinished(quint64 id) {
    const auto it = requests_.find(id);
    if (it == requests_.end() || !it->reply)
        return;
    QNetworkReply* reply = it->reply;
    onReadyRead(id); // whatever is still buffered
    if (!requests_.contains(id))
        return; // the rest outgrew the cap

    HttpResult result;
    result.id = id;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = it->body;
    if (reuseBody_)
        lastBody_ = result.body;
    const QNetworkReply::NetworkError error = reply->error();

    if (result.status == 0 && !it->untrusted.isEmpty()) {
        result.error = HttpError::Untrusted;
        result.errorText = it->untrusted;
    } else if (result.status == 0) {
        result.error =
            error == QNetworkReply::TimeoutError ? HttpError::Timeout : HttpError::NoConnection;
        result.errorText = error == QNetworkReply::NoError
                               ? tr("The odds service sent no HTTP answer.")
                               : reply->errorString();
    } else if (!isSuccess(result.status)) {
        result.error = HttpError::ErrorStatus;
        result.errorText =
            tr("The odds service answered with status %1 %2.")
                .arg(result.status)
                .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    } else if (error != QNetworkReply::NoError) {
        result.error = HttpError::CutOff;
        result.errorText = tr("The answer of the odds service broke off after %1 bytes: %2")
                               .arg(result.body.size())
                               .arg(reply->errorString());
    } else {
        // Qt may end a reply "successfully" short of its Content-Length (a
        // keep-alive request re-sent after the server closed the connection).
        // The body is counted as it came: with "Accept-Encoding" set here, Qt
        // decompresses nothing.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && result.body.size() < length.toLongLong()) {
            result.error = HttpError::CutOff;
            result.errorText = tr("The answer of the odds service broke off after %1 of %2 bytes.")
                                   .arg(result.body.size())
                                   .arg(length.toLongLong());
        }
    }
    complete(id, std::move(result));
}

void HttpClient::fail(quint64 id, HttpError error, const QString& text) {
    const auto it = requests_.find(id);
    if (it == requests_.end())
        return;
    HttpResult result;
    result.id = id;
    if (it->reply)
        result.status = it->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A body over the cap is dropped rather than handed on half-read.
    if (error != HttpError::TooLarge)
        result.body = it->body;
    result.error = error;
    result.errorText = text;
    if (error == HttpError::Timeout && result.status != 0 && it->reply &&
        it->reply->rawHeaderList().isEmpty()) {
        // Qt drops every header of an answer that has too many or too long
        // ones, Content-Length included, and then waits for the connection
        // to close to end the body. Say so, or this reads like a silent service.
        result.errorText += QLatin1Char(' ') +
                            tr("No header of the answer could be read (too many or too long), so "
                               "its end could not be told.");
    }
    complete(id, std::move(result));
}

void HttpClient::complete(quint64 id, HttpResult result) {
    Request request = requests_.take(id);
    discard(request);
    // Last: the callback may destroy the client.
    request.done(result);
}

void HttpClient::discard(Request& request) {
    disconnect(request.contextGone);
    // Later, not now: this may run inside one of the timers' own timeout.
    for (QTimer* timer : {request.header, request.inactivity, request.overall}) {
        timer->stop();
        timer->disconnect();
        timer->deleteLater();
    }
    request.header = request.inactivity = request.overall = nullptr;
    if (QNetworkReply* reply = request.reply) {
        disconnect(reply, nullptr, this, nullptr);
        // Queued: this may run inside one of the reply's own signals, and a
        // reply aborted there still reports its own error afterwards.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        reply->deleteLater();
    }
}

} // namespace vantrel
