#pragma once

#include "alerts/alertrules.h"
#include "feed/matchrecord.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <array>
#include <memory>
#include <span>
#include <vector>

namespace vantrel {

// What the steam rule looks for: a price of a match that fell (or, with
// `rises`, rose) at least `percent` within the last `minutes`.
struct SteamOptions {
    bool enabled = false;
    int percent = 5;
    int minutes = 15;
    bool rises = false;

    bool operator==(const SteamOptions&) const = default;
};

// The matches the steam rule watches, by MatchKey; null for every match.
using SteamScopeKeys = std::shared_ptr<const QSet<QByteArray>>;

// The steam rule over the loads of one run. Each load is a point in time with
// the three current prices of every match; a match is flagged when one of its
// prices fell at least the chosen per cent below the highest price the loads
// of the last M minutes showed for it (with rises chosen, also when it rose at
// least that far above the lowest), and then not again for M minutes,
// whatever its prices do. A price the feed leaves empty is no point of its
// own: a match cannot fall to no price. Only the points of the last M minutes
// are kept, and a run of points with the same prices as one, the latest: the
// highest and lowest of a window are the same either way.
// One thread uses a rule at a time (the loader's observers' thread).
class SteamRule {
  public:
    // Turning the rule off forgets every match; other changes keep what was
    // seen, and the cool-downs, and count with the new values from the next load.
    void setOptions(const SteamOptions& options);
    const SteamOptions& options() const { return options_; }
    // The matches to watch; one that comes into the scope starts from its
    // next point.
    void setScope(SteamScopeKeys keys) { scope_ = std::move(keys); }

    // A load answered at `msSinceEpoch` starts; a load earlier than the last
    // one (the clock set back) starts the rule afresh.
    void beginLoad(qint64 msSinceEpoch);
    // The load's records, in feed order (any number of batches).
    void observe(std::span<const MatchRecordView> records);
    // The load's alerts in feed order; the matches with no point left in the
    // window (and so no cool-down running) are forgotten.
    QList<MatchAlert> takeLoadAlerts();

    // How many matches the rule keeps points of.
    qsizetype trackedMatches() const { return tracks_.size(); }

  private:
    struct Point {
        qint64 at = 0;
        std::array<float, 3> odds{}; // 0 for no price
    };
    struct Track {
        std::vector<Point> points; // oldest first, all within the window
        qint64 flaggedAt = 0;
        bool flagged = false;
    };
    // The largest move of `now` against the track's points that reaches the
    // per cent: outcome 0..2 and the signed per cent; outcome -1 for none.
    struct Move {
        int outcome = -1;
        double percent = 0;
    };
    Move moveOf(const Track& track, const Point& now) const;
    qint64 windowMs() const { return qint64(options_.minutes) * 60'000; }

    SteamOptions options_;
    SteamScopeKeys scope_;
    qint64 now_ = 0;
    bool started_ = false;
    QHash<QByteArray, Track> tracks_;
    QList<MatchAlert> loadAlerts_;
};

} // namespace vantrel
