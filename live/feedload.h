#pragma once

#include "service/httpclient.h"

#include <QObject>
#include <QString>
#include <QUrl>

namespace vantrel {

class BoardModel;

// How one feed load ended.
struct FeedLoadOutcome {
    enum class Kind {
        Refused,   // the answer holds "Failed": the service refused the credentials
        NoRecords, // no "<match" in what arrived
        Loaded,    // records were read (possibly none admitted)
    };
    Kind kind = Kind::NoRecords;
    int rows = 0;    // rows now on the board
    int leftOff = 0; // admitted records whose percentage did not convert
    QString firstLeftOffError;
    HttpError error = HttpError::None; // how the request went
    QString errorText;
    int status = 0;
};

// Fills `board` from one answer of the service. Only a whole 2xx body, or the
// part of one that arrived before the connection broke, is read: an error
// status, no answer and an oversized body read as empty. "Failed" anywhere in
// what arrived is a refusal; of a broken body only the records closed before
// the break count. Admitted records whose percentage does not convert are left
// off and counted; the rest go on the board in feed order.
FeedLoadOutcome FillBoard(const HttpResult& answer, int dropThreshold, BoardModel& board);

// One asynchronous feed load: clear the board, GET the feed, fill the board.
class FeedLoader : public QObject {
    Q_OBJECT

  public:
    FeedLoader(HttpClient* client, BoardModel* board, QObject* parent = nullptr);

    // Starts a load; a load still running is forgotten (its answer ignored).
    void start(const QUrl& url, int dropThreshold);
    bool isRunning() const { return m_request != 0; }

  signals:
    void progress(qint64 received);
    void finished(const vantrel::FeedLoadOutcome& outcome);

  private:
    void onFinished(const HttpResult& result);

    HttpClient* m_client;
    BoardModel* m_board;
    quint64 m_request = 0;
    int m_dropThreshold = 1;
};

} // namespace vantrel
