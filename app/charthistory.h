#pragma once

#include "app/chartdata.h"
#include "base/result.h"
#include "base/worker.h"
#include "history/historyreader.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel {

// A match's recorded history as the chart takes it.
struct ChartHistory {
    std::optional<HistoryMatch> match; // none: the match was never recorded
    std::vector<ChartPoint> points;    // oldest first
};

// The chart's form of a recorded point: NaN odds become empty ones.
ChartPoint ChartPointFromHistory(const HistoryPoint& point);
// The opening odds the history keeps for the match (NaN ones empty).
ThreeOdds OpeningFromHistory(const HistoryMatch& match);

// Reads matches' histories on a thread of its own, with a reader (and so a
// connection) of its own: a file locked by another program makes a read wait
// for the busy time-out, which the window must not. Reads run one after the
// other in the order asked.
class ChartHistoryLoader : public QObject {
    Q_OBJECT
  public:
    explicit ChartHistoryLoader(const QString& path, QObject* parent = nullptr);
    // Runs the reads asked for, then closes the file; their answers are
    // dropped.
    ~ChartHistoryLoader() override;

    using Done = std::function<void(const Result<ChartHistory>&)>;
    // The points of the match with this key (MatchKey) later than `after`, or
    // all of them when `after` is invalid. `done` runs on this object's thread.
    void read(const QByteArray& key, const QDateTime& after, Done done);

  private:
    QString path_;
    // Made, used and destroyed on the worker's thread alone, as its connection
    // requires; declared first, so it outlives the worker.
    std::unique_ptr<HistoryReader> reader_;
    Worker worker_{QStringLiteral("chart history")};
};

} // namespace vantrel
