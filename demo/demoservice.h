#pragma once

#include "demo/feedgenerator.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace vantrel {

struct DemoAccount {
    QByteArray login;    // Windows-1251
    QByteArray password; // Windows-1251
};

struct DemoOptions {
    QList<DemoAccount> accounts{{"demo", "demo"}};
    int matches = 80;
    quint64 seed = 1;
    bool withdrawn = false; // every probe file answers 404
    int delayMs = 0;        // before every answer
    // Every feed answer moves the market on from the one before (odds,
    // scores, statuses; matches come and go) instead of wobbling around the
    // same odds.
    bool drift = false;
    // From this feed answer on (the sign-in's is 0), accepted credentials get
    // a service gone wrong: a whole answer of a record cut short and bytes
    // that are no feed, of which no record can be read.
    std::optional<quint64> junkFrom;
    // HTTPS with this certificate and key; plain HTTP without.
    std::optional<QSslConfiguration> tls;
};

// A stand-in for the odds service on 127.0.0.1: the probe file of this
// release, and the login script that answers accepted credentials with a
// feed whose odds move from one request to the next. Each request gets one
// answer and the connection is closed after it. Every request is logged on
// one line to standard error.
class DemoService : public QObject {
    Q_OBJECT

  public:
    explicit DemoService(DemoOptions options, QObject* parent = nullptr);
    ~DemoService() override;

    // 0 picks a free port; port() tells which.
    bool listen(quint16 port);
    quint16 port() const;
    QString errorString() const;

  private:
    struct Connection {
        QByteArray input;
        bool answered = false; // one request per connection
        bool sending = false;
        QByteArray pending; // the body, handed to the socket in slices
        qsizetype sent = 0;
    };

    struct Answer {
        int status = 200;
        QByteArray contentType = "text/html; charset=windows-1251";
        QByteArray cookie; // a Set-Cookie value, or empty
        QByteArray body;
        QByteArray note; // for the log
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    Answer answerFor(const QByteArray& method, const QByteArray& target,
                     const QByteArray& cookieHeader);
    Answer loginAnswer(const QByteArray& query, const QByteArray& cookieHeader);
    void send(QTcpSocket* socket, const QByteArray& method, const Answer& answer);
    void writeMore(QTcpSocket* socket);
    void log(QTcpSocket* socket, const QByteArray& requestLine, const Answer& answer) const;

    DemoOptions options_;
    QTcpServer* server_;
    QHash<QTcpSocket*, Connection> connections_;
    QSet<QByteArray> sessions_;
    quint64 feedRequests_ = 0;
    std::optional<DriftingMarket> market_; // with drift, from the first feed on
};

} // namespace vantrel
