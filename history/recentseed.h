#pragma once

#include "base/result.h"
#include "live/recentodds.h"

#include <memory>

namespace vantrel {

class HistoryConnection;

// What the history holds of the matches of its latest load, for the recent
// moves of a new run: their first sight and their points of the
// RecentLineSpanMs before `nowMs` with the one standing at its start. Empty
// when the latest load lies more than RecentSeedGapMs before `nowMs`, so that
// no run could take it. Read in one transaction, so another program's commit
// cannot come between its queries.
Result<std::shared_ptr<const RecentSeed>> ReadRecentSeed(HistoryConnection& connection,
                                                         qint64 nowMs);

} // namespace vantrel
