#pragma once

// A D-Bus session bus of the test's own, and a freedesktop notification
// server on it that records every call.
//
//     vantrel::test::PrivateBus bus;               // a dbus-daemon for this test
//     QVERIFY2(bus.ok(), qPrintable(bus.error()));
//     QDBusConnection server = bus.connect("server");
//     NotificationServer notifications;
//     QVERIFY(notifications.registerOn(server));
//     QDBusConnection client = bus.connect("client"); // hand this to the code under test

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

namespace vantrel::test {

// A dbus-daemon started for as long as this lives. Its configuration names no
// service folders, so no service on the machine is ever started on demand: a
// name on this bus is owned by the test or by nobody.
class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool ok() const { return !address_.isEmpty(); }
    QString error() const { return error_; }
    QString address() const { return address_; }

    // A new connection to the bus under a name unique to this bus; it is
    // closed when the bus goes.
    QDBusConnection connect(const QString& name);

  private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QString error_;
    QStringList connections_;
};

// One Notify call as the server received it.
struct NotifyCall {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
    uint id = 0; // the id the server gave back
};

// The freedesktop notification service ("org.freedesktop.Notifications"),
// recording every call; ids count from 1.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    explicit NotificationServer(QStringList capabilities = {QStringLiteral("actions"),
                                                            QStringLiteral("body")});

    // Owns the service's name and path on `bus`.
    bool registerOn(QDBusConnection bus);

    const QList<NotifyCall>& calls() const { return calls_; }
    int capabilityQueries() const { return capabilityQueries_; }

    // What a notification server sends when the user acts on a notification
    // or it goes away.
    void invokeAction(uint id, const QString& actionKey);
    void close(uint id, uint reason);

  public slots:
    Q_SCRIPTABLE uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                             const QString& summary, const QString& body,
                             const QStringList& actions, const QVariantMap& hints,
                             int expireTimeout);
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE void CloseNotification(uint id);

  signals:
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString& actionKey);
    Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);
    // A Notify call has been recorded as calls()[index].
    void notified(int index);

  private:
    QStringList capabilities_;
    QList<NotifyCall> calls_;
    int capabilityQueries_ = 0;
};

} // namespace vantrel::test
