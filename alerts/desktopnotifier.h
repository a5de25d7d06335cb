#pragma once

#include "alerts/alertdigest.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>

namespace vantrel {

// Desktop notifications through the freedesktop notification service
// ("org.freedesktop.Notifications") on a D-Bus connection, the session bus in
// the program. Every call is asynchronous: the window never waits for the bus.
class DesktopNotifier : public QObject {
    Q_OBJECT
  public:
    explicit DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

    // Shows the notice with a default action; delivered() or failed() tells
    // how it went.
    void notify(const AlertNotice& notice);

  signals:
    // The service took the notice and gave it this id.
    void delivered(uint id);
    // No service took it: none on the bus, or one that answered with an error.
    void failed(const vantrel::AlertNotice& notice, const QString& reason);
    // The user chose the default action of one of our notices.
    void activated(const vantrel::MatchAlert& first);

  private slots:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

  private:
    void askCapabilities();
    void send(const AlertNotice& notice);

    QDBusConnection bus_;
    // Whether the service's capabilities are known, and whether it reads
    // markup in the body (then a team's "&" must reach it as "&amp;").
    bool capabilitiesKnown_ = false;
    bool asking_ = false;
    bool bodyMarkup_ = false;
    QList<AlertNotice> waiting_;    // sent once the capabilities are known
    QHash<uint, MatchAlert> shown_; // our notices on screen, by the service's id
};

} // namespace vantrel
