#pragma once

#include "feed/matchrecord.h"

#include <QByteArray>
#include <QDateTime>
#include <functional>
#include <optional>
#include <span>

namespace vantrel {

// How long what the program keeps of a match off the feed waits for its
// return. A bookmaker takes a match's market off for a while (a goal under
// review, half-time's 15 minutes), and a match back within this carries on
// where it was; one away longer has ended or been withdrawn, and comes back,
// if ever, as a new match. Keeping matches longer grows the memory with the
// market's turnover: a market of 5,000 brings about 48 new matches every 30 s.
inline constexpr qint64 OffFeedKeepMs = 20 * 60 * 1000;

// A load as its observers see it begin.
struct LoadStart {
    QDateTime loadedAt; // when its answer was complete (UTC)
    // The drop filter that puts the load's rows on the board; none: every
    // record is a row.
    std::optional<int> dropThreshold;
};

// Something that sees every record of each load that succeeded (admitted by
// the drop filter or not): the memory of what moved, the alert rules. A load
// succeeded when its answer came whole and at least one of its records
// converts into a row; the records that do not convert are seen along with
// the others. The loader owns its observers and calls them on its observers'
// thread, one load at a time, never for any other load: no answer, a refusal,
// an answer that broke off (not even its whole records), one without records
// or one whose every record is unreadable. What an observer keeps for its
// owner crosses back with the load's finished answer, on the loader's thread.
class FeedObserver {
  public:
    // Runs on the loader's thread.
    using OnLoaderThread = std::function<void()>;

    virtual ~FeedObserver() = default;

    // On the loader's thread, as a load starts: what the owner set for the
    // loads to come (an alert level) is read here and travels with the load.
    // What this returns runs on the observers' thread just before the load's
    // beginLoad. Nothing by default.
    virtual std::function<void()> takeLoadSettings() { return {}; }
    // A load's records are about to come.
    virtual void beginLoad(const LoadStart& load) = 0;
    // A batch of the load's records in feed order. The views point into the
    // answer and are valid only during the call.
    virtual void observe(std::span<const MatchRecordView> records) = 0;
    // The load's last batch has been seen. What it returns is the load's
    // result for the owner: the loader runs it on its own thread, in the order
    // of its observers, before it tells that the load finished (also when a
    // later load has made this one's rows stale), so what the window reads of
    // it is ready when the window hears of the load. May be empty.
    [[nodiscard]] virtual OnLoaderThread endLoad() = 0;
};

// Something that takes each completed load's feed whole and reads it on a
// thread of its own (the odds history): the loader's worker only hands it the
// bytes, which it shares rather than copies, so neither a copy of every record
// nor the observer's reading stands between the answer and the board.
class FeedTextObserver {
  public:
    virtual ~FeedTextObserver() = default;

    // The load answered at `loadedAt` (UTC) succeeded; `records` is its whole
    // answer. Called on the loader's observers' thread for the same loads that
    // FeedObserver sees, after it has seen them, in order; it must return at
    // once.
    virtual void feedLoaded(const QDateTime& loadedAt, const QByteArray& records) = 0;
};

} // namespace vantrel
