#pragma once

#include "feed/matchrecord.h"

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

} // namespace vantrel
