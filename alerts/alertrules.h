#pragma once

#include "feed/matchrecord.h"
#include "live/feedobserver.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <span>

namespace vantrel {

// A match's fall: the lowest of its three percentage values, and which
// outcome it belongs to ("1", "X" or "2"; the first of equals).
struct MatchFall {
    int percent = 0;
    char outcome = '1';
};
MatchFall FallOf(const MatchRecordView& record);

// Which rule an alert comes from: the fall since the opening (the feed's
// percentages), or a steam move, a price that moved within the last minutes.
enum class AlertKind { Fall, Steam };

// One match that fell far enough in one load, or moved fast enough.
struct MatchAlert {
    QByteArray key; // MatchKey of the record
    QString id;     // the record's id, trimmed; empty where the feed gives none
    QString home;   // the teams as Unicode text
    QString away;
    // The fall, a negative per cent; for steam the move rounded to a whole
    // per cent, negative for a fall and positive for a rise.
    int fall = 0;
    char outcome = '1';
    int level = 0; // the level chosen when it fired, a positive per cent
    int step = 0;  // how far past the level this alert is, in per cent: level + 10 k
    AlertKind kind = AlertKind::Fall;
    int minutes = 0;   // steam: the window the move came within
    double change = 0; // steam: the move in per cent, as `fall` but not rounded

    bool operator==(const MatchAlert&) const = default;
};

// The alert rules over the loads of one run. A match alerts the first time its
// fall reaches the level, and after that only when it has fallen a further 10
// points past the step it last alerted at: one that slides from -20 to -35
// alerts at the steps 20 and 30, one that bounces around -20 alerts once.
// A match keeps its steps while it leaves the feed and comes back within
// OffFeedKeepMs; one away longer is forgotten, and alerts anew if it returns.
class AlertRules {
  public:
    // The level in per cent; 0 (or less) turns the alerts off. A change keeps
    // what each match has already alerted for.
    void setLevel(int percent) { level_ = percent; }
    int level() const { return level_; }

    // A load answered at `msSinceEpoch` starts: when its matches are seen.
    void beginLoad(qint64 msSinceEpoch) { now_ = msSinceEpoch; }
    // One load's records, in feed order (any number of batches), then the
    // load's alerts in feed order. With the alerts off, nothing is kept.
    void observe(std::span<const MatchRecordView> records);
    QList<MatchAlert> takeLoadAlerts();
    // The falls this load showed for the matches that have alerted in the run,
    // by key: an alert that waits to be told is told with its latest value.
    QHash<QByteArray, MatchFall> takeLoadFalls();

    // How many matches the rules keep steps of.
    qsizetype alertedMatches() const { return alertedSteps_.size(); }

  private:
    struct Alerted {
        qint64 step = 0;   // the deepest step the match has alerted at
        qint64 seenAt = 0; // the last load that held it
    };

    int level_ = 0;
    qint64 now_ = 0;
    QHash<QByteArray, Alerted> alertedSteps_;
    QList<MatchAlert> loadAlerts_;
    QHash<QByteArray, MatchFall> loadFalls_;
};

} // namespace vantrel
