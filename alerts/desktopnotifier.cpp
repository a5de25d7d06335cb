/*
 * Sends each notice to the freedesktop notification service over D-Bus, first asking for its
 * capabilities so the body is escaped where the service reads markup. Notices that come while that
 * question is open queue in waiting_ and go out with its answer; an error fails them all, and the
 * question is asked again with the next notice. Each delivered id maps to its notice's first
 * match, so the default action on one is reported as activated until the service reports it
 * closed.
 */
#include "alerts/desktopnotifier.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace vantrel {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString DefaultAction = QStringLiteral("default");

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(Service, Path, Interface, method);
}

} // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {
    // Signals of whoever owns the service's name, now or later.
    bus_.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
}

void DesktopNotifier::notify(const AlertNotice& notice) {
    // Without a bus a call is never answered (Qt's watcher of it never
    // finishes), so no bus is told at once, like a bus without the service.
    if (!bus_.isConnected()) {
        // So the capabilities are asked afresh once a bus is connected.
        capabilitiesKnown_ = false;
        const QString reason = bus_.lastError().isValid()
                                   ? bus_.lastError().message()
                                   : QStringLiteral("Not connected to a D-Bus session bus");
        // Queued so failed() never reaches the caller before notify() returns, as with an answer
        // from the bus.
        QMetaObject::invokeMethod(
            this, [this, notice, reason] { emit failed(notice, reason); }, Qt::QueuedConnection);
        return;
    }
    if (capabilitiesKnown_) {
        send(notice);
        return;
    }
    waiting_.append(notice);
    askCapabilities();
}

void DesktopNotifier::askCapabilities() {
    // One question at a time: notices that come meanwhile wait in waiting_ for its answer.
    if (asking_)
        return;
    asking_ = true;
    auto* watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* self) {
                self->deleteLater();
                asking_ = false;
                const QDBusPendingReply<QStringList> reply = *self;
                // Taken before any emit or send, so a notice that a slot queues during the emits
                // goes into a new list and asks anew.
                const QList<AlertNotice> notices = std::exchange(waiting_, {});
                if (reply.isError()) {
                    // Asked again with the next notice: a service may start later.
                    for (const AlertNotice& notice : notices)
                        emit failed(notice, reply.error().message());
                    return;
                }
                capabilitiesKnown_ = true;
                bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
                for (const AlertNotice& notice : notices)
                    send(notice);
            });
}

void DesktopNotifier::send(const AlertNotice& notice) {
    QDBusMessage message = call(QStringLiteral("Notify"));
    // Notify's arguments in order: the app name, 0 as the id to replace (a new notice), no icon,
    // the summary, the body, the actions as id and label pairs, the hints, and -1 for the
    // service's default timeout.
    message << QStringLiteral("Vantrel") << uint(0) << QString() << notice.summary
            << (bodyMarkup_ ? notice.body.toHtmlEscaped() : notice.body)
            << QStringList{DefaultAction, QStringLiteral("Show")}
            << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("vantrel")}}
            << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice](QDBusPendingCallWatcher* self) {
                self->deleteLater();
                const QDBusPendingReply<uint> reply = *self;
                if (reply.isError()) {
                    // The service that told its capabilities may have gone.
                    capabilitiesKnown_ = false;
                    emit failed(notice, reply.error().message());
                    return;
                }
                // Kept until the service reports this id closed.
                shown_.insert(reply.value(), notice.first);
                emit delivered(reply.value());
            });
}

void DesktopNotifier::onActionInvoked(uint id, const QString& action) {
    // The service sends every client's actions to all: only ours count.
    const auto ours = shown_.constFind(id);
    if (ours != shown_.constEnd() && action == DefaultAction)
        emit activated(*ours);
}

void DesktopNotifier::onNotificationClosed(uint id, uint) {
    shown_.remove(id);
}

} // namespace vantrel
