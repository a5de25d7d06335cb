#pragma once

#include "base/openindex.h"
#include "live/feedobserver.h"
#include "live/recentmarket.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <array>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace vantrel {

// A record's kick-off, its `date` and `time` read as local time, in ms since
// the epoch; 0 where they do not read as a moment. The date is "dd.MM.yyyy",
// "dd.MM.yy" (20yy) or "dd.MM" (the year that puts it nearest to
// `loadedAt`), day and month of one or two digits; the time "hh:mm" or
// "hh:mm:ss", the hour of one or two digits. Blanks around either are allowed.
qint64 KickOffAt(QByteArrayView date, QByteArrayView time, qint64 loadedAt);

// What the odds history of earlier runs holds of the matches' recent odds, so
// that the move columns need not wait an hour after a restart.
struct RecentSeed {
    // The latest load the history holds (ms since the epoch, UTC).
    qint64 lastLoadAt = 0;
    struct Match {
        QByteArray key;         // MatchKey of its records, Windows-1251
        qint64 firstSeenAt = 0; // the first load that held it
        // Oldest first: the points of the last RecentLineSpanMs and the one
        // standing at its start, each where the odds (or the score or status)
        // changed.
        std::vector<RecentPoint> points;
    };
    std::vector<Match> matches;
};

// The longest a seed's last load may lie before the run's first for the seed
// to be taken: the odds of that stretch are not known, and one longer than
// the shortest window would pass a move made in it off as a fall within it.
inline constexpr qint64 RecentSeedGapMs = qint64(RecentFallMinutes.front()) * 60 * 1000;

// The recent moves of every match of the feed, for the run: what the big
// board's own columns show. It sees every record of each load, keyed by
// MatchKey, and keeps per match its date and kick-off, the load that first
// held it, the load in which one of its three current odds last changed, and
// the points where they changed over the last RecentLineSpanMs.
//
// An odds value changes when its price (OddsValue) does, a price that comes or
// goes included; the same price written otherwise ("1.9", "1.90") is no move.
// The first record of a match in a load is the one read.
//
// The fall over a window of W minutes at a load at T, for each outcome with a
// price now: from the highest price that stood at any moment of [T - W, T]
// (the price standing at T - W, set at or before it, and those set after it)
// to the current one, in per cent; never above 0. The match's fall is the
// lowest of its outcomes'. NaN where the run first saw the match less than W
// before T (a match seen 10 min ago has no "15 min", one seen 20 min ago that
// never moved has 0), and where none of the three has a price now.
//
// Kept points: for the falls, every change of the last 60 minutes and the one
// standing at its start; for the line, the changes of the line span and the
// one standing at its start, thinned to fewer than RecentLinePoints by taking
// out the point whose neighbours are nearest in time. A match that does not
// move allocates nothing at a load: its result shares its line, and one that
// has never moved has no line of its own to share (its one point, its first
// load's, lies in the match and in the result's line). A match that leaves the
// feed is left out of the next result; what it kept goes once it has been off
// the feed for longer than OffFeedKeepMs.
//
// A load whose time is before the last one's (the clock set back) starts the
// run's memory of the matches anew.
//
// A seed from the odds history goes in before the next load: its matches are
// taken as seen since the history first held them, their odds as standing
// between its points and until the run's first load. A seed is left out when
// its last load lies more than RecentSeedGapMs before the run's first load,
// or after it.
//
// Runs on the loader's observers' thread; each load's result crosses to the
// loader's thread with the load's finished answer, where the window reads it
// with latest().
class RecentOdds : public FeedObserver {
  public:
    RecentOdds();
    ~RecentOdds() override;

    // Takes `seed` in at the next load; any thread may hand it over.
    void seed(std::shared_ptr<const RecentSeed> seed);

    void beginLoad(const LoadStart& load) override;
    void observe(std::span<const MatchRecordView> records) override;
    // Makes the load's RecentMarket, of the matches it held, and hands it
    // over: latest() gives it once that has run.
    OnLoaderThread endLoad() override;

    // The result of the last load handed over; null before the first. On the
    // loader's thread.
    std::shared_ptr<const RecentMarket> latest() const { return latest_; }

    // How many matches it keeps (those off the feed not freed yet included)
    // and their points, the falls' and the lines', to measure it. On the
    // observers' thread.
    std::size_t matchCount() const { return matches_.size(); }
    std::size_t pointCount() const;

  private:
    struct Match {
        QByteArray key;
        QString date;
        quint64 dateTimeHash = 0; // of the date and time texts the kick-off was read from
        qint64 kickOff = 0;
        qint64 firstSeenAt = 0;
        qint64 lastMoveAt = 0;
        qint64 lastSeenAt = 0;
        quint32 seenInLoad = 0; // 1 for the first load
        quint32 keyHash = 0;
        // Where the odds changed in the longest window, oldest first, the
        // first standing at its start (or the match's first load); the last
        // holds the current odds. Empty for a match that has not moved, whose
        // one point is its first load's, with the odds of its line's one
        // point: most matches of a large market, which a vector of one point
        // each would cost 32 bytes a match.
        std::vector<RecentPoint> points;
        // The line's points, shared with the results; none for a match that
        // has never moved, whose line is its one point, at firstSeenAt with
        // `odds`: a shared line of one point costs 96 bytes in two
        // allocations, for most matches of a large market.
        std::shared_ptr<const RecentLine::Points> line;
        std::array<float, 3> odds{};
    };

    void observeOne(const MatchRecordView& record);
    void takeIn(const RecentSeed& seed);
    // The match's points for its falls: `points`, or its one point made in
    // `only` where it has not moved.
    static std::span<const RecentPoint> pointsOf(const Match& match, RecentPoint& only);
    std::size_t find(QByteArrayView key, quint32 hash) const;
    void prune(Match& match);
    // The match's current odds: its line's last point's.
    static const std::array<float, 3>& oddsOf(const Match& match);
    // The line's points: `match`'s of the span, with `added` after them.
    std::shared_ptr<const RecentLine::Points> lineOf(const Match& match, const RecentPoint* added);
    // Appends the points of `match`'s line, oldest first, to `points`.
    static void appendLinePoints(const Match& match, std::vector<RecentPoint>& points);
    // The line of `points`, oldest first, which it uses up.
    std::shared_ptr<const RecentLine::Points> lineFrom(std::vector<RecentPoint>& points) const;
    RecentMatch snapshotOf(const Match& match) const;
    double fallOf(const Match& match, qint64 windowMs) const;
    // Frees the matches off the feed for longer than OffFeedKeepMs.
    void forgetGone();
    // KickOffAt of the record's date and time, read once a load for each pair.
    qint64 kickOffOf(const MatchRecordView& record, quint64 dateTimeHash);
    // The record's date as a match keeps it: one text for the matches of a
    // load that share it, as a market of a million matches has a few dozen
    // dates.
    QString dateOf(const MatchRecordView& record);

    std::vector<Match> matches_;
    OpenIndex index_;
    quint32 load_ = 0;
    qint64 loadedAt_ = 0;
    qint64 runStartedAt_ = 0; // the first load's time, or that after the clock was set back
    std::mutex seedMutex_;
    std::shared_ptr<const RecentSeed> seed_; // handed over, not taken in yet
    struct KickOff {
        QByteArray date;
        QByteArray time;
        qint64 at = 0;
    };
    QHash<quint64, KickOff> kickOffs_;
    QHash<QByteArray, QString> dates_; // of this load, by the record's bytes
    std::size_t expected_ = 0;         // the match the next record most likely is
    std::size_t seenThisLoad_ = 0;
    int loadsSinceForgetting_ = 0;
    std::vector<RecentPoint> lineScratch_;

    // The loader's thread's: the result handed over last.
    std::shared_ptr<const RecentMarket> latest_;
    // The observers' thread's: the last result made and the one before it,
    // so that the window, dropping the one it showed, is seldom the last
    // holder: they are freed here, off the window's thread.
    std::shared_ptr<const RecentMarket> made_;
    std::shared_ptr<const RecentMarket> retired_;
};

} // namespace vantrel
