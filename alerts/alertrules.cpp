#include "alerts/alertrules.h"

#include "base/codepage.h"
#include "feed/dropfilter.h"
#include "feed/feedreader.h"

namespace vantrel {

MatchFall FallOf(const MatchRecordView& record) {
    MatchFall fall{PercentValue(record.pr1), '1'};
    if (const int x = PercentValue(record.prx); x < fall.percent)
        fall = {x, 'X'};
    if (const int two = PercentValue(record.pr2); two < fall.percent)
        fall = {two, '2'};
    return fall;
}

void AlertRules::observe(std::span<const MatchRecordView> records) {
    if (level_ <= 0)
        return;
    for (const MatchRecordView& record : records) {
        const MatchFall fall = FallOf(record);
        // In 64 bits: the fall of a record may be INT_MIN.
        const qint64 depth = -qint64(fall.percent);
        // The key only where it is needed: most records never alert.
        QByteArray key;
        if (!alertedSteps_.isEmpty()) {
            key = MatchKey(record);
            if (const auto alerted = alertedSteps_.find(key); alerted != alertedSteps_.end()) {
                alerted->seenAt = now_;
                loadFalls_.insert(key, fall);
            }
        }
        if (depth < level_)
            continue;
        // The deepest step reached: the level, or 10, 20, ... points past it.
        const qint64 step = level_ + (depth - level_) / 10 * 10;
        if (key.isNull())
            key = MatchKey(record);
        const auto last = alertedSteps_.constFind(key);
        if (last != alertedSteps_.constEnd() && depth < last->step + 10)
            continue;
        alertedSteps_.insert(key, {step, now_});
        loadFalls_.insert(key, fall);
        loadAlerts_.append(MatchAlert{key, fromCp1251(TrimBlanks(record.id)),
                                      fromCp1251(record.home), fromCp1251(record.away),
                                      fall.percent, fall.outcome, level_,
                                      int(qMin<qint64>(step, INT_MAX))});
    }
}

QList<MatchAlert> AlertRules::takeLoadAlerts() {
    // Only after a load the rules saw: one with the alerts off saw no match.
    if (level_ > 0) {
        const qint64 goneBefore = now_ - OffFeedKeepMs;
        alertedSteps_.removeIf([goneBefore](QHash<QByteArray, Alerted>::iterator alerted) {
            return alerted->seenAt <= goneBefore;
        });
    }
    return std::exchange(loadAlerts_, {});
}

QHash<QByteArray, MatchFall> AlertRules::takeLoadFalls() {
    return std::exchange(loadFalls_, {});
}

} // namespace vantrel
