/*
 * Feeds each load's records to both alert rules on the observers' thread, then hands the load's
 * alerts and falls to the watch's thread, where the digest paces them into desktop notices.
 * Settings changed here reach the rules only through the closure takeLoadSettings returns, so the
 * rules are touched from one thread. A single-shot timer wakes the digest when held alerts are
 * due, and a failed notice falls back to the status text.
 */
#include "alerts/alertwatch.h"

#include "alerts/desktopnotifier.h"

namespace vantrel {

AlertWatch::AlertWatch(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), clock_([] { return Clock::now(); }),
      notifier_(new DesktopNotifier(bus, this)) {
    dueTimer_.setSingleShot(true);
    connect(&dueTimer_, &QTimer::timeout, this, &AlertWatch::sendDue);
    connect(notifier_, &DesktopNotifier::activated, this, &AlertWatch::activated);
    connect(notifier_, &DesktopNotifier::failed, this, &AlertWatch::onFailed);
}

AlertWatch::~AlertWatch() = default;

void AlertWatch::setLevel(int percent) {
    level_ = percent;
    // Dropping the waiting falls may leave nothing to wait for, so the timer is re-armed, and
    // stops rather than firing for nothing.
    if (percent <= 0) {
        digest_.dropWaiting(AlertKind::Fall);
        armDueTimer();
    }
}

void AlertWatch::setSteam(const SteamOptions& options) {
    steam_ = options;
    if (!steam_.enabled) {
        digest_.dropWaiting(AlertKind::Steam);
        armDueTimer();
    }
}

void AlertWatch::setSteamScope(SteamScopeKeys keys) {
    steamScope_ = std::move(keys);
}

void AlertWatch::setClock(std::function<Clock::time_point()> clock) {
    clock_ = std::move(clock);
}

std::function<void()> AlertWatch::takeLoadSettings() {
    // The values are copied now, on the watch's thread; the closure runs where the rules live, so
    // they never read level_ or steam_ themselves.
    return [this, level = level_, steam = steam_, scope = steamScope_] {
        rules_.setLevel(level);
        steamRule_.setOptions(steam);
        steamRule_.setScope(scope);
    };
}

void AlertWatch::beginLoad(const LoadStart& load) {
    loadedAt_ = load.loadedAt;
    rules_.beginLoad(load.loadedAt.toMSecsSinceEpoch());
    steamRule_.beginLoad(load.loadedAt.toMSecsSinceEpoch());
}

void AlertWatch::observe(std::span<const MatchRecordView> records) {
    rules_.observe(records);
    steamRule_.observe(records);
}

FeedObserver::OnLoaderThread AlertWatch::endLoad() {
    // Both rules' alerts are taken here on the observers' thread and carried by value in the
    // closure to the watch's thread.
    return [this, alerts = rules_.takeLoadAlerts() + steamRule_.takeLoadAlerts(),
            falls = rules_.takeLoadFalls(), at = loadedAt_] { takeLoadAlerts(alerts, falls, at); };
}

void AlertWatch::takeLoadAlerts(QList<MatchAlert> alerts, const QHash<QByteArray, MatchFall>& falls,
                                const QDateTime& loadedAt) {
    // A rule turned off while the load ran tells nothing of it.
    alerts.removeIf([this](const MatchAlert& alert) {
        return alert.kind == AlertKind::Steam ? !steam_.enabled : level_ <= 0;
    });
    if (level_ > 0)
        digest_.update(falls);
    if (!alerts.isEmpty())
        emit fired(alerts, loadedAt);
    // Called even with no new alerts: alerts held earlier may now be due, or may have been dropped
    // by update.
    send(digest_.add(alerts, clock_()));
}

void AlertWatch::sendDue() {
    send(digest_.add({}, clock_()));
}

void AlertWatch::send(const std::optional<AlertNotice>& notice) {
    if (notice)
        notifier_->notify(*notice);
    armDueTimer();
}

void AlertWatch::armDueTimer() {
    if (const auto due = digest_.dueAt()) {
        // Rounded up: a timeout even a millisecond early finds the digest still holding, so add
        // sends nothing and the timer is only re-armed.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - clock_());
        dueTimer_.start(std::max(wait, std::chrono::milliseconds(0)));
    } else {
        dueTimer_.stop();
    }
}

void AlertWatch::onFailed(const AlertNotice& notice) {
    // Only the first failure explains why; later ones show just the summary.
    if (std::exchange(toldNoService_, true)) {
        emit statusText(notice.summary);
        return;
    }
    emit statusText(
        tr("No desktop notification service answers; alerts show here: %1").arg(notice.summary));
}

} // namespace vantrel
