#pragma once

#include "base/result.h"
#include "history/historydb.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace vantrel {

// A match as the history keeps it: its row of the matches table. Texts are
// the feed's, in Unicode; the opening odds are the feed's k1o, kxo and k2o at
// the match's first sight. A number the feed did not give is NaN.
struct HistoryMatch {
    qint64 id = 0; // the row's id, which points() takes
    QString key;   // MatchKey() of its records, in Unicode
    QString date;  // as the feed gives them ("14.03", "19:30")
    QString time;
    QString home;
    QString away;
    QString league;
    double k1o = 0; // opening odds of 1, X and 2
    double kxo = 0;
    double k2o = 0;
    QDateTime firstSeen; // UTC: the first and the last load that held the match
    QDateTime lastSeen;  // (the last to within an hour)
};

// One recorded point: the match's current odds, score and status from the
// load at `time` (UTC) on, until its next point.
struct HistoryPoint {
    QDateTime time;
    double k1 = 0; // current odds of 1, X and 2; NaN where the feed gave none
    double kx = 0;
    double k2 = 0;
    QString score;
    QString status;
};

// Reads the history for the chart window. It has a connection of its own and
// belongs to the thread that made it. Reading one match's points is a range
// scan of each of the two tables the view `points` joins, merged in time
// order: 10,000 points of a match in a file of 10 million points take a few
// tens of milliseconds, quick enough for the window's thread.
//
//     HistoryReader reader;                    // HistoryFilePath()
//     auto match = reader.match(MatchKey(record));
//     if (match.ok() && match.value())
//         auto points = reader.points(match.value()->id);   // oldest first
//     // then, on HistoryRecorder::loadRecorded, only the new ones:
//     reader.points(id, lastPoint.time);
//
// Every call answers a Failure with SQLite's reason when the file cannot be
// read (none yet, damaged, a newer version, locked for longer than the busy
// time-out); the reader never writes.
class HistoryReader {
  public:
    explicit HistoryReader(const QString& path = HistoryFilePath(),
                           int busyTimeoutMs = HistoryBusyTimeoutMs);

    // The match with this key (MatchKey() of its record, Windows-1251 bytes);
    // nullopt when it has never been recorded.
    Result<std::optional<HistoryMatch>> match(const QByteArray& key);
    // The match's points, oldest first; with `after`, only those later than it.
    Result<std::vector<HistoryPoint>> points(qint64 matchId, const QDateTime& after = {});

  private:
    Result<void> ensureOpen();

    QString path_;
    int busyTimeoutMs_;
    HistoryConnection connection_;
    bool open_ = false;
};

} // namespace vantrel
