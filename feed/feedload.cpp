#include "feed/feedload.h"

#include "board/boardmodel.h"
#include "feed/dropfilter.h"
#include "feed/feedreader.h"

namespace vantrel {

namespace {

// The text the board is filled from: what the service said, as far as it is
// trustworthy.
QByteArrayView readableBody(const HttpResult& answer) {
    switch (answer.error) {
    case HttpError::None:
        return answer.body;
    case HttpError::CutOff:
    case HttpError::Timeout: {
        // A record cut before its "</match>" would come back empty; keep only
        // the records that arrived whole.
        static constexpr QByteArrayView close("</match>");
        const qsizetype last = answer.body.lastIndexOf(close);
        return last < 0 ? QByteArrayView() : QByteArrayView(answer.body).first(last + close.size());
    }
    case HttpError::NoConnection:
    case HttpError::ErrorStatus:
    case HttpError::TooLarge:
        break;
    }
    return {};
}

} // namespace

FeedLoadOutcome FillBoard(const HttpResult& answer, int dropThreshold, BoardModel& board) {
    FeedLoadOutcome outcome;
    outcome.error = answer.error;
    outcome.errorText = answer.errorText;
    outcome.status = answer.status;

    const QByteArrayView body = readableBody(answer);
    if (body.contains(QByteArrayView("Failed"))) {
        outcome.kind = FeedLoadOutcome::Kind::Refused;
    } else if (body.contains(QByteArrayView("<match"))) {
        outcome.kind = FeedLoadOutcome::Kind::Loaded;
        std::vector<MatchRecordView> admitted = ReadFeed(body);
        std::erase_if(admitted,
                      [&](const MatchRecordView& r) { return !IsAdmitted(r, dropThreshold); });
        const std::vector<RowFailure> failures = board.AddMatchRows(admitted);
        outcome.leftOff = int(failures.size());
        if (!failures.empty())
            outcome.firstLeftOffError = failures.front().error();
    }
    outcome.rows = board.rows();
    return outcome;
}

FeedLoader::FeedLoader(HttpClient* client, BoardModel* board, QObject* parent)
    : QObject(parent), m_client(client), m_board(board) {
    connect(m_client, &HttpClient::finished, this, &FeedLoader::onFinished);
    connect(m_client, &HttpClient::progress, this, [this](quint64 id, qint64 received, qint64) {
        if (id == m_request)
            emit progress(received);
    });
}

void FeedLoader::start(const QUrl& url, int dropThreshold) {
    // The board empties before the request, so every outcome starts from nothing.
    m_board->clear();
    m_dropThreshold = dropThreshold;
    m_request = m_client->get(url);
}

void FeedLoader::onFinished(const HttpResult& result) {
    if (result.id != m_request || m_request == 0)
        return;
    m_request = 0;
    emit finished(FillBoard(result, m_dropThreshold, *m_board));
}

} // namespace vantrel
