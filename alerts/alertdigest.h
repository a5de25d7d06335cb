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
    QString summary; // "3 matches fell 20 % or more"
    QString body;    // up to five lines "Santos – Fluminense: 1 fell 25 %", then "and 4 more"
    MatchAlert first;
    QList<MatchAlert> alerts; // deepest fall first
};

// The notice for these alerts (at least one). A match listed twice counts
// once, with its latest alert; the deepest falls come first (the first of
// equals in the order given), and the summary names the lowest level among them.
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
    void update(const QHash<QByteArray, MatchFall>& latest);
    // Forgets the alerts that wait: they are told never.
    void dropWaiting() { waiting_.clear(); }
    // When alerts wait: the moment they may go out.
    std::optional<Clock::time_point> dueAt() const;

  private:
    QList<MatchAlert> waiting_;
    std::optional<Clock::time_point> lastSent_;
};

} // namespace vantrel
