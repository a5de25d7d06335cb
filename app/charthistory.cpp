/*
 * Turns the history reader's recorded matches and points into the chart's form, and reads them
 * away from the window's thread. read posts one job to the worker: it opens the reader on first
 * use, looks the match up by key and then fetches its points after the given moment. The answer
 * goes to done on this object's thread. The destructor queues the reader's reset behind any
 * pending reads, so the reader is made, used and dropped on the worker's thread.
 */
#include "app/charthistory.h"

#include <cmath>

namespace vantrel {

namespace {

std::optional<double> orEmpty(double odds) {
    // A NaN odds means the record has no number; an empty optional lets the chart's comparisons,
    // lines and summaries skip it.
    return std::isnan(odds) ? std::nullopt : std::optional<double>(odds);
}

} // namespace

ChartPoint ChartPointFromHistory(const HistoryPoint& point) {
    return {point.time,
            {orEmpty(point.k1), orEmpty(point.kx), orEmpty(point.k2)},
            point.score,
            point.status};
}

ThreeOdds OpeningFromHistory(const HistoryMatch& match) {
    return {orEmpty(match.k1o), orEmpty(match.kxo), orEmpty(match.k2o)};
}

ChartHistoryLoader::ChartHistoryLoader(const QString& path, QObject* parent)
    : QObject(parent), path_(path) {}

ChartHistoryLoader::~ChartHistoryLoader() {
    // The worker runs it after the reads already asked for, before it ends.
    worker_.post([this] { reader_.reset(); });
}

void ChartHistoryLoader::read(const QByteArray& key, const QDateTime& after, Done done) {
    worker_.post(
        [this, key, after]() -> Result<ChartHistory> {
            // The reader opens on the first read, so its connection is made on the worker's
            // thread.
            if (!reader_)
                reader_ = std::make_unique<HistoryReader>(path_);
            const Result<std::optional<HistoryMatch>> match = reader_->match(key);
            if (!match.ok())
                return Failure{match.error()};
            ChartHistory history;
            history.match = match.value();
            // A match never recorded is not a failure: the answer holds no match and no points.
            if (!history.match)
                return history;
            const Result<std::vector<HistoryPoint>> points =
                reader_->points(history.match->id, after);
            if (!points.ok())
                return Failure{points.error()};
            history.points.reserve(points.value().size());
            for (const HistoryPoint& point : points.value())
                history.points.push_back(ChartPointFromHistory(point));
            return history;
        },
        this, [done = std::move(done)](const Result<ChartHistory>& answer) { done(answer); });
}

} // namespace vantrel
