#pragma once

#include <QString>
#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QObject;

namespace vantrel {

struct ProbeResult {
    enum class Outcome {
        Passed,       // the final answer's status was 200 or 302
        FailedStatus, // an HTTP answer with any other status
        NoAnswer,     // no HTTP answer at all: no connection, unresolved name, time-out
        Untrusted,    // the TLS certificate failed verification; nothing was sent
    };
    Outcome outcome = Outcome::NoAnswer;
    int status = 0; // the final HTTP status; 0 with NoAnswer
    QString reason; // why no HTTP answer came, or why the certificate is not trusted

    bool passed() const { return outcome == Outcome::Passed; }
};

inline constexpr std::chrono::milliseconds DefaultProbeTimeout{30'000};

// Asks whether `url` answers with status 200 or 302. A URL without "http://"
// or "https://" anywhere (letters compared in any case) gets "http://" put in
// front. A certificate error is never ignored. The request is
// a GET with its own agent, past every cache, through the application's proxy
// settings, following redirects as a browser would; only the final status is
// looked at, the body is never read. `timeout` bounds the wait for each answer
// (redirects start it anew).
//
// Returns at once. `done` runs exactly once, from the event loop, unless
// `context` is destroyed first: then the request is aborted and `done` never
// runs.
void UrlExists(QNetworkAccessManager* manager, const QString& url, QObject* context,
               std::function<void(const ProbeResult&)> done,
               std::chrono::milliseconds timeout = DefaultProbeTimeout);

} // namespace vantrel
