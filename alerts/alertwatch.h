#pragma once

#include "alerts/alertdigest.h"
#include "alerts/alertrules.h"
#include "alerts/steamrule.h"
#include "live/feedobserver.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <functional>

namespace vantrel {

class DesktopNotifier;

// The alerts of the program: the rules (the fall since the opening and the
// steam rule) see every record of each load on the loader's observers' thread; the load's alerts
// then cross with the load's finished answer to the loader's thread, this object's (the GUI
// thread), where at most one notification a minute sums them up on the desktop, or, where no
// notification service answers, in the status text.
class AlertWatch : public QObject, public FeedObserver {
    Q_OBJECT
  public:
    using Clock = AlertDigest::Clock;

    explicit AlertWatch(const QDBusConnection& bus, QObject* parent = nullptr);
    ~AlertWatch() override;

    // The alert level in per cent, 0 for off; set on the watch's thread, taken
    // by the rules as the next load starts. Turning the alerts off also drops
    // the alerts that wait for their minute or come from a load still running.
    void setLevel(int percent);
    int level() const { return level_; }

    // The steam rule's options and the matches it watches (null: every
    // match), set on the watch's thread and taken by the rule as the next
    // load starts, like the level. Its alerts join the same notices. Turning
    // it off drops its alerts that wait, or come from a load still running,
    // and what it saw.
    void setSteam(const SteamOptions& options);
    const SteamOptions& steam() const { return steam_; }
    void setSteamScope(SteamScopeKeys keys);
    const SteamScopeKeys& steamScope() const { return steamScope_; }

    // Where the minute between notifications is read from; the steady clock
    // unless a test passes its own.
    void setClock(std::function<Clock::time_point()> clock);

    // FeedObserver: the level and the steam rule's options go with the load,
    // taken on the watch's thread.
    std::function<void()> takeLoadSettings() override;
    // On the loader's observers' thread.
    void beginLoad(const LoadStart& load) override;
    void observe(std::span<const MatchRecordView> records) override;
    // The load's alerts, taken by the watch on its thread.
    OnLoaderThread endLoad() override;

  signals:
    // A text for the status line: the alerts' summary where no notification
    // service answers (the first time with that said).
    void statusText(const QString& text);
    // The user chose a notification's default action: show this match.
    void activated(const vantrel::MatchAlert& first);
    // A load brought these alerts, of either rule (which outcome moved and
    // how far); `loadedAt` is the load's time (UTC), the time its points have
    // in the odds history.
    void fired(const QList<vantrel::MatchAlert>& alerts, const QDateTime& loadedAt);

  private:
    // Sends the alerts that waited for their minute, once it is up.
    void sendDue();
    void takeLoadAlerts(QList<MatchAlert> alerts, const QHash<QByteArray, MatchFall>& falls,
                        const QDateTime& loadedAt);
    void send(const std::optional<AlertNotice>& notice);
    // The timer set for the alerts that wait, or stopped where none do.
    void armDueTimer();
    void onFailed(const AlertNotice& notice);

    int level_ = 0;
    SteamOptions steam_;
    SteamScopeKeys steamScope_;
    // The observers' thread's, one load at a time.
    AlertRules rules_;
    SteamRule steamRule_;
    AlertDigest digest_;
    std::function<Clock::time_point()> clock_;
    QDateTime loadedAt_; // the load under way; the observers' thread alone uses it
    QTimer dueTimer_;
    DesktopNotifier* notifier_;
    bool toldNoService_ = false;
};

} // namespace vantrel
