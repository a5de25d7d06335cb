/*
 * PrivateBus starts a dbus-daemon with a generated session configuration that listens in a
 * temporary folder, reads the address the daemon prints, and hands out named connections, which it
 * disconnects before stopping the daemon. A failure at any step leaves address_ empty and a
 * message in error_, so ok() is false. NotificationServer exports its scriptable slots and signals
 * at the freedesktop notifications path, records each Notify call and counts capability queries.
 */
#include "testbus.h"

#include "testserver.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <csignal>
#include <sys/prctl.h>

namespace vantrel::test {

namespace {

// A session bus that lets everyone send, receive and own any name; it listens
// in the test's own folder.
QByteArray busConfig(const QString& folder) {
    // unix:dir= makes the daemon create its socket inside the folder. EXTERNAL authenticates by
    // the connecting process's user.
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" +
           folder.toUtf8() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

} // namespace

PrivateBus::PrivateBus() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(busConfig(dir_.path())) < 0) {
        error_ = file.errorString();
        return;
    }
    file.close();
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    // A test that crashes or is killed takes its bus with it.
    daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(HungMs)) {
        error_ = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
        return;
    }
    // The daemon prints its address once it listens.
    const QDeadlineTimer deadline(HungMs);
    // Waits for a whole line and stops early if the daemon exits or the deadline passes. Each wait
    // is capped at the time left.
    while (!daemon_.canReadLine() && daemon_.state() == QProcess::Running && !deadline.hasExpired())
        daemon_.waitForReadyRead(int(deadline.remainingTime()));
    // Standard error explains why no address came.
    if (!daemon_.canReadLine()) {
        error_ = QStringLiteral("dbus-daemon printed no address: ") +
                 QString::fromLocal8Bit(daemon_.readAllStandardError());
        return;
    }
    // trimmed() strips the newline that ends the printed address.
    address_ = QString::fromUtf8(daemon_.readLine().trimmed());
}

// Connections are closed before the daemon is stopped. A daemon that ignores SIGTERM for HungMs is
// killed.
PrivateBus::~PrivateBus() {
    for (const QString& name : connections_)
        QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(HungMs))
            daemon_.kill();
        daemon_.waitForFinished(HungMs);
    }
}

QDBusConnection PrivateBus::connect(const QString& name) {
    // Connection names are the process's: one per bus.
    const QString unique = name + QLatin1Char('@') + address_;
    connections_ << unique;
    return QDBusConnection::connectToBus(address_, unique);
}

NotificationServer::NotificationServer(QStringList capabilities)
    : capabilities_(std::move(capabilities)) {}

bool NotificationServer::registerOn(QDBusConnection bus) {
    // The service name is requested only after the object is registered. Both steps must succeed.
    return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                              QDBusConnection::ExportScriptableSlots |
                                  QDBusConnection::ExportScriptableSignals) &&
           bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

void NotificationServer::invokeAction(uint id, const QString& actionKey) {
    emit ActionInvoked(id, actionKey);
}

void NotificationServer::close(uint id, uint reason) {
    emit NotificationClosed(id, reason);
}

uint NotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                const QString& summary, const QString& body,
                                const QStringList& actions, const QVariantMap& hints,
                                int expireTimeout) {
    // The id is the call count after this call, so the first Notify gets 1. replacesId is recorded
    // but never reused as the returned id.
    const uint id = uint(calls_.size() + 1);
    calls_.append(
        NotifyCall{appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    // The index of the call just appended.
    emit notified(int(calls_.size() - 1));
    return id;
}

QStringList NotificationServer::GetCapabilities() {
    ++capabilityQueries_;
    return capabilities_;
}

void NotificationServer::CloseNotification(uint id) {
    emit NotificationClosed(id, 3);
}

} // namespace vantrel::test
