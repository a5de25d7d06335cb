#pragma once

#include "feed/matchrecord.h"

#include <QByteArray>
#include <QDateTime>
#include <span>

namespace vantrel {

// Something that sees every record of each load that succeeded (admitted by
// the drop filter or not): the memory of what moved, the odds history, the
// alert rules. A load succeeded when its answer came whole and at least one
// of its records converts into a row; the records that do not convert are
// seen along with the others. The loader calls it on its observers' thread,
// one load at a time, never for any other load: no answer, a refusal, an
// answer that broke off (not even its whole records), one without records or
// one whose every record is unreadable.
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

    // The load answered at `loadedAt` (UTC) succeeded; `records` is its whole
    // answer. Called on the loader's observers' thread for the same loads that
    // FeedObserver sees, after it has seen them, in order; it must return at
    // once.
    virtual void feedLoaded(const QDateTime& loadedAt, const QByteArray& records) = 0;
};

} // namespace vantrel
