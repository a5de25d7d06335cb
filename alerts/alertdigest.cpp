#include "alerts/alertdigest.h"

#include <algorithm>

namespace vantrel {

namespace {

constexpr int BodyLines = 5;

QString outcomeName(char outcome) {
    return QString(QLatin1Char(outcome));
}

} // namespace

AlertNotice SumUp(const QList<MatchAlert>& alerts) {
    AlertNotice notice;
    // The latest alert of each match, at the place of the match's first one.
    QHash<QByteArray, qsizetype> place;
    for (const MatchAlert& alert : alerts) {
        if (const auto at = place.constFind(alert.key); at != place.constEnd()) {
            notice.alerts[*at] = alert;
        } else {
            place.insert(alert.key, notice.alerts.size());
            notice.alerts.append(alert);
        }
    }
    std::stable_sort(notice.alerts.begin(), notice.alerts.end(),
                     [](const MatchAlert& a, const MatchAlert& b) { return a.fall < b.fall; });
    const auto lowest = std::min_element(
        notice.alerts.cbegin(), notice.alerts.cend(),
        [](const MatchAlert& a, const MatchAlert& b) { return a.level < b.level; });
    const qsizetype count = notice.alerts.size();
    notice.summary = (count == 1 ? QStringLiteral("1 match fell %2 % or more")
                                 : QStringLiteral("%1 matches fell %2 % or more").arg(count))
                         .arg(lowest->level);
    QStringList lines;
    for (qsizetype i = 0; i < qMin<qsizetype>(count, BodyLines); ++i) {
        const MatchAlert& alert = notice.alerts.at(i);
        // The fall as a size: "fell 25 %" for -25.
        lines << QStringLiteral("%1 – %2: %3 fell %4 %")
                     .arg(alert.home, alert.away, outcomeName(alert.outcome))
                     .arg(-qint64(alert.fall));
    }
    if (count > BodyLines)
        lines << QStringLiteral("and %1 more").arg(count - BodyLines);
    notice.body = lines.join(QLatin1Char('\n'));
    notice.first = notice.alerts.constFirst();
    return notice;
}

std::optional<AlertNotice> AlertDigest::add(const QList<MatchAlert>& alerts,
                                            Clock::time_point now) {
    waiting_ += alerts;
    if (waiting_.isEmpty() || (lastSent_ && now - *lastSent_ < Spacing))
        return std::nullopt;
    lastSent_ = now;
    return SumUp(std::exchange(waiting_, {}));
}

void AlertDigest::update(const QHash<QByteArray, MatchFall>& latest) {
    if (latest.isEmpty())
        return;
    for (MatchAlert& alert : waiting_) {
        if (const auto fall = latest.constFind(alert.key); fall != latest.constEnd()) {
            alert.fall = fall->percent;
            alert.outcome = fall->outcome;
        }
    }
    waiting_.removeIf([](const MatchAlert& alert) { return -qint64(alert.fall) < alert.level; });
}

std::optional<AlertDigest::Clock::time_point> AlertDigest::dueAt() const {
    // Alerts wait only behind a notice sent less than a minute before.
    if (waiting_.isEmpty() || !lastSent_)
        return std::nullopt;
    return *lastSent_ + Spacing;
}

} // namespace vantrel
