#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkCookieJar;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

namespace vantrel {

// Qt puts "Connection", "Accept-Encoding" and "Accept-Language" on every
// HTTP/1 request that holds no value of its own for them (an empty value
// counts as none), so they cannot be left off. This gives the two Accept
// headers the values that mean what their absence means: the body as it is
// (so a cut-off body stays readable) and any language (rather than the
// machine's locale). "Connection: Keep-Alive" says what HTTP/1.1 does anyway.
void SetUnavoidableHeaders(QNetworkRequest& request);

enum class HttpError {
    None,         // a 2xx answer whose whole body arrived
    NoConnection, // no HTTP answer: refused, unresolved name, lost before the status line
    Timeout,      // header not whole in time, body stood still, or the overall limit ran out
    ErrorStatus,  // an answer whose status is not 2xx (redirects included: they are not followed)
    CutOff,       // the connection broke while the body was being read
    TooLarge,     // the body outgrew the size cap
    Untrusted,    // the service's TLS certificate failed verification; nothing was sent
};

struct HttpResult {
    quint64 id = 0;  // what get() returned for this request
    int status = 0;  // the HTTP status; 0 when no status line arrived
    QByteArray body; // the body bytes that arrived, also on failure
    HttpError error = HttpError::None;
    QString errorText; // for people; empty with HttpError::None

    bool ok() const { return error == HttpError::None; }
};

// The service's HTTP client: GETs with a fixed set of request headers, one
// cookie jar for its whole life (the manager's), redirects not followed.
//
// get() starts a request and returns at once; its result comes exactly once
// to the request's own callback, from the event loop, unless the request's
// context is destroyed first: then the request is aborted and the callback
// never runs. Requests never block the event loop. Destroying the client
// aborts whatever is in flight without answering.
class HttpClient : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds DefaultHeaderTimeout{30'000};
    static constexpr std::chrono::milliseconds DefaultInactivityTimeout{30'000};
    static constexpr std::chrono::milliseconds DefaultOverallLimit{120'000};
    // Room for a feed of a million matches (about 320 MB).
    static constexpr qint64 DefaultMaxBodySize = qint64(1) << 30;
    static constexpr qint64 ReadBufferSize = 1024 * 1024;

    // Uses a manager of its own.
    explicit HttpClient(QObject* parent = nullptr);
    // Uses `manager`, which must outlive the client.
    explicit HttpClient(QNetworkAccessManager* manager, QObject* parent = nullptr);
    ~HttpClient() override;

    // Starts a GET of `url`, answered to `done` while `context` lives; returns
    // its id (never 0), which progress() carries.
    quint64 get(const QUrl& url, QObject* context, std::function<void(const HttpResult&)> done);

    bool isBusy() const { return !requests_.isEmpty(); }

    QNetworkAccessManager* manager() const { return manager_; }
    QNetworkCookieJar* cookieJar() const;

    // A request fails with Timeout when its answer's header is not whole this
    // long after it started. Qt shows no byte of a header before the last one,
    // so a header still coming in cannot be told from a silent service.
    void setHeaderTimeout(std::chrono::milliseconds timeout) { headerTimeout_ = timeout; }
    // ...when no byte of the body moves for this long...
    void setInactivityTimeout(std::chrono::milliseconds timeout) { inactivityTimeout_ = timeout; }
    // ...or when it has not ended this long after it started, moving or not.
    void setOverallLimit(std::chrono::milliseconds limit) { overallLimit_ = limit; }
    // A body larger than this fails with TooLarge, as soon as that shows.
    void setMaxBodySize(qint64 bytes) { maxBodySize_ = bytes; }
    // With `reuse`, the memory of the last answer's body is kept once nobody
    // else holds the body, and an answer of about its length is read into it:
    // fresh memory for a large body costs a page fault per page. Without it
    // (the default) every body has memory of its own.
    void setReusesBodyMemory(bool reuse);

  signals:
    // Body bytes taken in so far; `total` is the announced length, -1 when unknown.
    void progress(quint64 id, qint64 received, qint64 total);

  private:
    struct Request {
        QPointer<QNetworkReply> reply;
        QByteArray body;
        QTimer* header = nullptr;
        QTimer* inactivity = nullptr;
        QTimer* overall = nullptr;
        std::function<void(const HttpResult&)> done;
        QMetaObject::Connection contextGone;
        QString untrusted; // why the certificate was refused, once it was
    };

    void onReadyRead(quint64 id);
    void onReplyFinished(quint64 id);
    void fail(quint64 id, HttpError error, const QString& text);
    void complete(quint64 id, HttpResult result);
    void discard(Request& request);

    QNetworkAccessManager* manager_;
    QHash<quint64, Request> requests_;
    quint64 lastId_ = 0;
    std::chrono::milliseconds headerTimeout_ = DefaultHeaderTimeout;
    std::chrono::milliseconds inactivityTimeout_ = DefaultInactivityTimeout;
    std::chrono::milliseconds overallLimit_ = DefaultOverallLimit;
    qint64 maxBodySize_ = DefaultMaxBodySize;
    bool reuseBody_ = false;
    QByteArray lastBody_; // shared with the last answer while anyone holds it
};

} // namespace vantrel

Q_DECLARE_METATYPE(vantrel::HttpResult)
