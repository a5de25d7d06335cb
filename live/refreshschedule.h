#pragma once

#include "base/settings.h"

#include <QDateTime>
#include <QString>
#include <array>

namespace vantrel {

// When the board refreshes by itself, and when what it shows is stale.
class RefreshSchedule {
  public:
    // The refresh intervals the user can choose, in seconds; 0 is "Off".
    static constexpr auto Choices = RefreshIntervalChoices;
    // Failures in a row after which the interval doubles at every further one...
    static constexpr int FailuresBeforeBackOff = 3;
    // ...up to this.
    static constexpr int LongestIntervalSeconds = 300;
    // With refresh "Off", a board whose last load failed is stale after this.
    static constexpr int StaleWhenOffSeconds = 300;

    // The chosen interval, 0 for "Off"; a value that is no choice reads as "Off".
    void setInterval(int seconds);
    int interval() const { return interval_; }

    // A load has ended: a success ends a run of failures, a failure adds to it.
    void loadSucceeded() { failures_ = 0; }
    void loadFailed() { ++failures_; }
    int failures() const { return failures_; }

    // Seconds from the end of a load to the next refresh, 0 for none: the
    // chosen interval, doubled from the third failure in a row on, at every
    // further failure, up to 5 min.
    int nextInSeconds() const;
    bool backingOff() const;

    // Whether a board from a load `ageSeconds` ago must be shown as stale:
    // older than twice the chosen interval, or, with refresh "Off", than
    // 5 min after a failed load.
    bool isStale(qint64 ageSeconds) const;

  private:
    int interval_ = 0;
    int failures_ = 0;
};

// The index of `seconds` among RefreshSchedule::Choices, 0 ("Off") when none.
int RefreshChoiceIndex(int seconds);

// The updated label's text: "Updated 15:32:10" (local time), or the board's
// age when it is stale ("Updated 6 min ago"); with the seconds to the next
// refresh where one is due ("Updated 15:32:10, next in 25 s", "Updated 6 min
// ago, next in 240 s"). Empty before the first load.
QString UpdatedText(const QDateTime& loadedAt, const QDateTime& now, int secondsToNext, bool stale);

// The age of a stale board in words: "45 s", "6 min", "3 h".
QString AgeText(qint64 seconds);

} // namespace vantrel
