// SPDX-License-Identifier: MIT
#pragma once

#include "notifyd/bus_name.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QString>
#include <QVariantMap>

// What a client puts on the bus: image-data as (iiibiiay), and a structure of the wrong shape.
struct WirePixels {
    // The fields stand in wire order, three ints, a bool, two ints and a byte array, which is what
    // makes (iiibiiay); both stream operators follow it.
    int width = 0, height = 0, rowstride = 0;
    bool hasAlpha = false;
    int bitsPerSample = 8, channels = 3;
    QByteArray data;
};
Q_DECLARE_METATYPE(WirePixels)

inline QDBusArgument& operator<<(QDBusArgument& a, const WirePixels& p) {
    // The markers turn the fields into one D-Bus structure. Swapping two ints here would keep the
    // signature but change what the server reads.
    a.beginStructure();
    a << p.width << p.height << p.rowstride << p.hasAlpha << p.bitsPerSample << p.channels << p.data;
    a.endStructure();
    return a;
}
// Registration with qDBusRegisterMetaType needs this reader as well as the writer.
inline const QDBusArgument& operator>>(const QDBusArgument& a, WirePixels& p) {
    a.beginStructure();
    a >> p.width >> p.height >> p.rowstride >> p.hasAlpha >> p.bitsPerSample >> p.channels >> p.data;
    a.endStructure();
    return a;
}

// Goes out as (iis), a well-formed structure that does not fit (iiibiiay).
struct WireTrio {
    int a = 0, b = 0;
    QString c;
};
Q_DECLARE_METATYPE(WireTrio)

inline QDBusArgument& operator<<(QDBusArgument& arg, const WireTrio& t) {
    arg.beginStructure();
    arg << t.a << t.b << t.c;
    arg.endStructure();
    return arg;
}
inline const QDBusArgument& operator>>(const QDBusArgument& arg, WireTrio& t) {
    arg.beginStructure();
    arg >> t.a >> t.b >> t.c;
    arg.endStructure();
    return arg;
}

// Call this before sending either type, as Qt cannot marshal an unregistered one.
inline void registerWireTypes() {
    qDBusRegisterMetaType<WirePixels>();
    qDBusRegisterMetaType<WireTrio>();
}

// A client of its own connection. The server lives in the same thread, so calls wait with
// the event loop turning.
struct BusClient {
    QDBusConnection bus;

    // Qt keeps connections by name, so a name already in use gives back that connection, not a new
    // one.
    explicit BusClient(const QString& name)
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)) {}

    static QDBusMessage method(const char* name) {
        return QDBusMessage::createMethodCall(QString::fromLatin1(notifyd::kServiceName),
                                              QString::fromLatin1(notifyd::kObjectPath),
                                              QStringLiteral("org.freedesktop.Notifications"),
                                              QString::fromLatin1(name));
    }
    // After 10 seconds without an answer the result is an error message, so callers check its
    // type. Slots may run during the wait.
    QDBusMessage call(QDBusMessage m) const { return bus.call(m, QDBus::BlockWithGui, 10000); }

    QDBusMessage notify(const QString& summary, const QVariantMap& hints = {}, uint replaces = 0,
                        const QStringList& actions = {}, int timeout = -1, const QString& icon = {}) const {
        QDBusMessage m = method("Notify");
        // The C++ types pick the signature: replaces must stay unsigned and timeout signed.
        m << QStringLiteral("client") << replaces << icon << summary << QStringLiteral("body") << actions
          << hints << timeout;
        return call(m);
    }
};
