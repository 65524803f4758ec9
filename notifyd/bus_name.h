// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

namespace notifyd {

class ControlInterface;
class NotificationServer;

inline constexpr const char* kServiceName = "org.freedesktop.Notifications";
inline constexpr const char* kObjectPath = "/org/freedesktop/Notifications";

// Serves `server` on `bus` at the object path and takes the well-known name; with `replace`
// it takes the name from its owner, if that owner allows it. Fails with a message that names
// the process that owns the name. Another server may later take the name from us (we allow
// it); `lost` is then called.
bool publish(NotificationServer& server, QDBusConnection bus, bool replace, QString* error,
             std::function<void()> lost = {});

// Serves the control interface at /com/quorvel/Notifyd and takes com.quorvel.Notifyd, from a
// server that had it before if need be: it goes with org.freedesktop.Notifications.
bool publishControl(ControlInterface& control, QDBusConnection bus, QString* error);

// "process 1234 (dunst)", or the connection's unique name when the bus gives no process.
QString describeOwner(QDBusConnection bus, const QString& name);

} // namespace notifyd
