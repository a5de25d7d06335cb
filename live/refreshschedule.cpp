/*
 * Turns the chosen refresh interval and the run of failed loads into the delay before the next
 * automatic load and into whether the board is stale, and writes the updated label's text. Callers
 * set the interval, report each load's outcome through loadSucceeded() or loadFailed(), then read
 * nextInSeconds() and isStale(), which both depend on the interval and the failure count.
 */
#include "live/refreshschedule.h"

#include <QCoreApplication>
#include <algorithm>

namespace vantrel {

void RefreshSchedule::setInterval(int seconds) {
    // An unknown value falls to index 0, the "Off" choice, so interval_ only ever holds one of
    // Choices.
    interval_ = Choices[std::size_t(RefreshChoiceIndex(seconds))];
}

int RefreshSchedule::nextInSeconds() const {
    if (interval_ == 0)
        return 0;
    if (!backingOff())
        return interval_;
    // Doubled once at the third failure, again at each one after it.
    const int doublings = std::min(failures_ - FailuresBeforeBackOff + 1, 16);
    return std::min(LongestIntervalSeconds, std::max(interval_, interval_ << doublings));
}

bool RefreshSchedule::backingOff() const {
    return interval_ > 0 && failures_ >= FailuresBeforeBackOff;
}

bool RefreshSchedule::isStale(qint64 ageSeconds) const {
    if (interval_ > 0)
        return ageSeconds > 2 * qint64(interval_);
    return failures_ > 0 && ageSeconds > StaleWhenOffSeconds;
}

int RefreshChoiceIndex(int seconds) {
    const auto& choices = RefreshSchedule::Choices;
    const auto found = std::find(choices.begin(), choices.end(), seconds);
    return found == choices.end() ? 0 : int(found - choices.begin());
}

QString AgeText(qint64 seconds) {
    // 59 reads "59 s"; from 60 the minutes are truncated up to 7199 ("119 min"), and from 7200 the
    // hours ("2 h").
    if (seconds < 60)
        return QCoreApplication::translate("RefreshSchedule", "%1 s").arg(seconds);
    if (seconds < 2 * 3600)
        return QCoreApplication::translate("RefreshSchedule", "%1 min").arg(seconds / 60);
    return QCoreApplication::translate("RefreshSchedule", "%1 h").arg(seconds / 3600);
}

QString UpdatedText(const QDateTime& loadedAt, const QDateTime& now, int secondsToNext,
                    bool stale) {
    if (!loadedAt.isValid())
        return {};
    if (stale && secondsToNext > 0)
        return QCoreApplication::translate("RefreshSchedule", "Updated %1 ago, next in %2 s")
            .arg(AgeText(loadedAt.secsTo(now)))
            .arg(secondsToNext);
    if (stale)
        return QCoreApplication::translate("RefreshSchedule", "Updated %1 ago")
            .arg(AgeText(loadedAt.secsTo(now)));
    const QString time = loadedAt.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    if (secondsToNext > 0)
        return QCoreApplication::translate("RefreshSchedule", "Updated %1, next in %2 s")
            .arg(time)
            .arg(secondsToNext);
    return QCoreApplication::translate("RefreshSchedule", "Updated %1").arg(time);
}

} // namespace vantrel
