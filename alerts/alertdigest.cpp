#include "alerts/alertdigest.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantrel {

namespace {

constexpr int BodyLines = 5;

QString outcomeName(char outcome) {
    return QString(QLatin1Char(outcome));
}

// How far an alert's match moved, as a size: the fall since the opening, or
// the steam move either way.
double sizeOf(const MatchAlert& alert) {
    return alert.kind == AlertKind::Steam ? std::abs(alert.change) : -double(alert.fall);
}

// A steam move to a tenth of a per cent, without a tenth where it is whole:
// "6", "2.8".
QString percentText(double change) {
    const double tenths = std::round(std::abs(change) * 10);
    return QString::number(tenths / 10, 'f', std::fmod(tenths, 10) == 0 ? 0 : 1);
}

QString matchesText(qsizetype count) {
    return count == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(count);
}

// "2 matches fell 5 % or more in 15 min": the lowest per cent and the
// longest window of the steam alerts, which each of them reached.
QString steamSummary(const QList<MatchAlert>& steam) {
    int level = steam.constFirst().level;
    int minutes = 0;
    bool falls = false;
    bool rises = false;
    for (const MatchAlert& alert : steam) {
        level = qMin(level, alert.level);
        minutes = qMax(minutes, alert.minutes);
        (alert.change < 0 ? falls : rises) = true;
    }
    const QString verb = !rises  ? QStringLiteral("fell")
                         : falls ? QStringLiteral("moved")
                                 : QStringLiteral("rose");
    return QStringLiteral("%1 %2 %3 % or more in %4 min")
        .arg(matchesText(steam.size()), verb)
        .arg(level)
        .arg(minutes);
}

QString lineOf(const MatchAlert& alert) {
    if (alert.kind == AlertKind::Steam) {
        return QStringLiteral("%1 – %2: %3 %4 %5 % in %6 min")
            .arg(alert.home, alert.away, outcomeName(alert.outcome),
                 alert.change < 0 ? QStringLiteral("fell") : QStringLiteral("rose"),
                 percentText(alert.change))
            .arg(alert.minutes);
    }
    // The fall as a size: "fell 25 %" for -25.
    return QStringLiteral("%1 – %2: %3 fell %4 %")
        .arg(alert.home, alert.away, outcomeName(alert.outcome))
        .arg(-qint64(alert.fall));
}

} // namespace

AlertNotice SumUp(const QList<MatchAlert>& alerts) {
    AlertNotice notice;
    // The latest alert of each match and rule, at the place of the first one.
    std::array<QHash<QByteArray, qsizetype>, 2> places; // by AlertKind
    for (const MatchAlert& alert : alerts) {
        QHash<QByteArray, qsizetype>& place = places[std::size_t(alert.kind)];
        if (const auto at = place.constFind(alert.key); at != place.constEnd()) {
            notice.alerts[*at] = alert;
        } else {
            place.insert(alert.key, notice.alerts.size());
            notice.alerts.append(alert);
        }
    }
    std::stable_sort(
        notice.alerts.begin(), notice.alerts.end(),
        [](const MatchAlert& a, const MatchAlert& b) { return sizeOf(a) > sizeOf(b); });
    QList<MatchAlert> falls;
    QList<MatchAlert> steam;
    for (const MatchAlert& alert : std::as_const(notice.alerts))
        (alert.kind == AlertKind::Steam ? steam : falls).append(alert);
    QStringList summary;
    if (!falls.isEmpty()) {
        const auto lowest = std::min_element(
            falls.cbegin(), falls.cend(),
            [](const MatchAlert& a, const MatchAlert& b) { return a.level < b.level; });
        summary << QStringLiteral("%1 fell %2 % or more")
                       .arg(matchesText(falls.size()))
                       .arg(lowest->level);
    }
    if (!steam.isEmpty())
        summary << steamSummary(steam);
    notice.summary = summary.join(QStringLiteral("; "));
    const qsizetype count = notice.alerts.size();
    QStringList lines;
    for (qsizetype i = 0; i < qMin<qsizetype>(count, BodyLines); ++i)
        lines << lineOf(notice.alerts.at(i));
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
        if (alert.kind != AlertKind::Fall)
            continue;
        if (const auto fall = latest.constFind(alert.key); fall != latest.constEnd()) {
            alert.fall = fall->percent;
            alert.outcome = fall->outcome;
        }
    }
    waiting_.removeIf([](const MatchAlert& alert) {
        return alert.kind == AlertKind::Fall && -qint64(alert.fall) < alert.level;
    });
}

std::optional<AlertDigest::Clock::time_point> AlertDigest::dueAt() const {
    // Alerts wait only behind a notice sent less than a minute before.
    if (waiting_.isEmpty() || !lastSent_)
        return std::nullopt;
    return *lastSent_ + Spacing;
}

} // namespace vantrel
