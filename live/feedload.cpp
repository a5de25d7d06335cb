#include "live/feedload.h"

#include "base/memory.h"
#include "board/boardmodel.h"
#include "feed/dropfilter.h"
#include "feed/feedreader.h"

#include <algorithm>

namespace vantrel {

namespace {

// Records read and built into rows at a time: their views (about 1 MB) stay
// in the caches between the two.
constexpr qsizetype RecordBatch = 4096;

// What the service said: a whole 2xx body or the part of one that arrived
// before the connection broke; nothing for any other outcome.
QByteArrayView arrivedBody(const HttpResult& answer) {
    switch (answer.error) {
    case HttpError::None:
    case HttpError::CutOff:
    case HttpError::Timeout:
        return answer.body;
    case HttpError::NoConnection:
    case HttpError::ErrorStatus:
    case HttpError::TooLarge:
    case HttpError::Untrusted:
        break;
    }
    return {};
}

// The records of a body: a record cut before its "</match>" would come back
// empty, so a broken body keeps only the records that arrived whole.
QByteArrayView wholeRecords(const HttpResult& answer, QByteArrayView arrived) {
    if (answer.error == HttpError::None)
        return arrived;
    static constexpr QByteArrayView close("</match>");
    const qsizetype last = arrived.lastIndexOf(close);
    return last < 0 ? QByteArrayView() : arrived.first(last + close.size());
}

} // namespace

FeedLoadOutcome FillBoard(const HttpResult& answer, int dropThreshold, BoardModel& board) {
    FeedLoadOutcome outcome;
    outcome.error = answer.error;
    outcome.errorText = answer.errorText;
    outcome.status = answer.status;

    // A refusal is told from everything that arrived: a refusal page cut short
    // is still one.
    const QByteArrayView arrived = arrivedBody(answer);
    const QByteArrayView body = wholeRecords(answer, arrived);
    if (arrived.contains(QByteArrayView("Failed"))) {
        outcome.kind = FeedLoadOutcome::Kind::Refused;
    } else if (body.contains(QByteArrayView("<match"))) {
        outcome.kind = FeedLoadOutcome::Kind::Loaded;
        // Read, filtered and built a batch at a time: the views of all the
        // records of a large feed would take nearly as much as the feed.
        board.reservePreparedRows(MaxWholeRecords(body));
        ReadFeed(body, RecordBatch, [&](std::span<MatchRecordView> batch) {
            const auto admitted =
                std::remove_if(batch.begin(), batch.end(), [&](const MatchRecordView& r) {
                    return !IsAdmitted(r, dropThreshold);
                });
            const std::vector<RowFailure> failures =
                board.prepareMatchRows(std::span(batch.begin(), admitted));
            if (outcome.leftOff == 0 && !failures.empty())
                outcome.firstLeftOffError = failures.front().error();
            outcome.leftOff += int(failures.size());
        });
        board.insertPreparedRows();
    }
    outcome.rows = board.rows();
    return outcome;
}

FeedLoader::FeedLoader(HttpClient* client, BoardModel* board, QObject* parent)
    : QObject(parent), m_client(client), m_board(board) {
    connect(m_client, &HttpClient::progress, this, [this](quint64 id, qint64 received, qint64) {
        if (id == m_request)
            emit progress(received);
    });
}

void FeedLoader::start(const QUrl& url, int dropThreshold) {
    // The board empties before the request, so every outcome starts from nothing.
    m_board->clear();
    // The old rows' memory goes back to the system rather than sit beside
    // the download, which the network thread allocates elsewhere.
    ReleaseFreeMemory();
    m_dropThreshold = dropThreshold;
    m_request = m_client->get(url, this, [this](const HttpResult& result) { onFinished(result); });
}

void FeedLoader::onFinished(const HttpResult& result) {
    // A load started since has made this answer stale.
    if (result.id != m_request || m_request == 0)
        return;
    m_request = 0;
    // The network thread's buffers, freed as the body was taken out of them,
    // would otherwise stay with the process beside the body and the board.
    ReleaseFreeMemory();
    emit finished(FillBoard(result, m_dropThreshold, *m_board));
}

} // namespace vantrel
