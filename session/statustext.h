#pragma once

#include "base/settings.h"
#include "live/feedload.h"
#include "live/marketmemory.h"
#include "live/refreshschedule.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantrel {

// What the board page's strip says: red for a failure, quiet for progress.
struct StatusText {
    QString text;
    bool failure = true;
};

// The strip at the end of a load. `lastLoaded` is the previous load that put a
// whole answer on the board (null for none); `schedule` has already counted
// this load; `moved` is what the load changed on the board's matches, where
// there was an earlier load to compare with. A failed refresh says when it
// failed, why, how old the rows on screen are and, once the retries are
// spaced out, how often it tries again; a refresh that succeeded sums up what
// moved; a first load or a radio change says nothing but its problems.
StatusText StatusStripText(const FeedLoadOutcome& outcome, FeedLoadMode mode, const QDateTime& now,
                           const QDateTime& lastLoaded, const RefreshSchedule& schedule,
                           std::optional<MoveCounts> moved);

// While a load runs: before the first bytes, then the kilobytes received.
StatusText LoadStartedText();
StatusText LoadProgressText(qint64 receivedBytes);

// A note told after what the strip says (nothing there: the note alone).
QString FollowedBy(const QString& status, const QString& note);

// The settings file's ignored values, as sentences.
QString IgnoredSettingsText(const QStringList& notes);

// A setting the user changed that could not be written; `error` names the
// file and the reason.
StatusText NotKeptText(SettingKey key, const QString& error);

} // namespace vantrel
