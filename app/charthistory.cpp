#include "app/charthistory.h"

#include <cmath>

namespace vantrel {

namespace {

std::optional<double> orEmpty(double odds) {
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
    : QObject(parent), path_(path) {
    thread_.setObjectName(QStringLiteral("chart history"));
    context_ = new QObject;
    context_->moveToThread(&thread_);
    thread_.start();
}

ChartHistoryLoader::~ChartHistoryLoader() {
    QMetaObject::invokeMethod(context_, [this] {
        reader_.reset();
        thread_.quit();
    });
    thread_.wait();
    delete context_;
}

void ChartHistoryLoader::read(const QByteArray& key, const QDateTime& after, Done done) {
    QMetaObject::invokeMethod(context_, [this, key, after, done = std::move(done)]() mutable {
        if (!reader_)
            reader_ = std::make_unique<HistoryReader>(path_);
        const auto answer = [&]() -> Result<ChartHistory> {
            const Result<std::optional<HistoryMatch>> match = reader_->match(key);
            if (!match.ok())
                return Failure{match.error()};
            ChartHistory history;
            history.match = match.value();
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
        }();
        // Posted to this object, which outlives the thread: it is deleted
        // only after the thread has ended.
        QMetaObject::invokeMethod(this, [done = std::move(done), answer] { done(answer); });
    });
}

} // namespace vantrel
