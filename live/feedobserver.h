#pragma once

#include "feed/matchrecord.h"

#include <QByteArray>
#include <QDateTime>
#include <span>

namespace vantrel {

// Something that sees every record of each completed load (admitted by the
// drop filter or not): the memory of what moved, the odds history, the alert
// rules. The loader calls it on its worker thread, one load at a time, never
// for a load that brought no records (no answer, a refusal, nothing read).
class FeedObserver {
  public:
    virtual ~FeedObserver() = default;

    // A load's records are about to come; `loadedAt` is when its answer was
    // complete (UTC).
    virtual void beginLoad(const QDateTime& loadedAt) = 0;
    // A batch of the load's records in feed order. The views point into the
    // answer and are valid only during the call.
    virtual void observe(std::span<const MatchRecordView> records) = 0;
    // The load's last batch has been seen. Runs before the loader tells the
    // window that the load has finished, so what an observer keeps for the
    // window is ready when the window hears of it.
    virtual void endLoad() = 0;
};

// Something that takes each completed load's feed whole and reads it on a
// thread of its own (the odds history): the loader's worker only hands it the
// bytes, which it shares rather than copies, so neither a copy of every record
// nor the observer's reading stands between the answer and the board.
class FeedTextObserver {
  public:
    virtual ~FeedTextObserver() = default;

    // The load answered at `loadedAt` (UTC) brought records; `records` holds
    // them whole (an answer broken off is cut after its last "</match>"). Called
    // on the loader's worker for the same loads that FeedObserver sees, in
    // order; it must return at once.
    virtual void feedLoaded(const QDateTime& loadedAt, const QByteArray& records) = 0;
};

} // namespace vantrel
