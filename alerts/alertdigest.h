#pragma once

#include "alerts/alertrules.h"

#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace vantrel {

// What one notification says, and the match its action shows.
struct AlertNotice {
    // "3 matches fell 20 % or more", "1 match fell 5 % or more in 15 min", or
    // both joined by "; "
    QString summary;
    // Up to five lines "Santos – Fluminense: 1 fell 25 %" (a steam move:
    // "… 1 fell 6 % in 15 min"), then "and 4 more"
    QString body;
    MatchAlert first;
    QList<MatchAlert> alerts; // largest move first
};

// The notice for these alerts (at least one). A match listed twice by one
// rule counts once, with its latest alert; the largest moves come first (the
// first of equals in the order given), and the summary names the lowest level
// among them, and for steam moves the longest window.
AlertNotice SumUp(const QList<MatchAlert>& alerts);

// At most one notification a minute: the alerts of a load that comes sooner
// after the last notification wait and are folded into the next one.
class AlertDigest {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds Spacing{60};

    // A load's alerts (maybe none) at `now`: a notice to send now, or nothing
    // when there is nothing to tell or the last notice is less than a minute old.
    std::optional<AlertNotice> add(const QList<MatchAlert>& alerts, Clock::time_point now);
    // The latest falls of matches, by key, from a load: the alerts that wait
    // take them, so that a notice tells each match as it stands when it goes
    // out; one that no longer reaches the level it alerted at is not told.
    // A steam alert tells a move that happened: it stays as it is.
    void update(const QHash<QByteArray, MatchFall>& latest);
    // Forgets the alerts of a rule that wait: they are told never.
    void dropWaiting(AlertKind kind) {
        waiting_.removeIf([kind](const MatchAlert& alert) { return alert.kind == kind; });
    }
    // When alerts wait: the moment they may go out.
    std::optional<Clock::time_point> dueAt() const;

  private:
    QList<MatchAlert> waiting_;
    std::optional<Clock::time_point> lastSent_;
};

} // namespace vantrel
