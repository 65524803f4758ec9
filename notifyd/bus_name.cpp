// SPDX-License-Identifier: MIT
#include "bus_name.h"

#include "control_adaptor.h"
#include "control_interface.h"
#include "notifications_adaptor.h"
#include "server.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace notifyd {

// Puts a server object on the bus and takes a well-known name for it, and does the same for the
// control object. Both publish functions register the object before they request the name, so a
// client that sees the name finds the object already there. To replace an owner, publish first
// asks a server of ours to quit, then requests the name whether or not that worked. describeOwner
// supplies the owner's description for the failure messages.
QString describeOwner(QDBusConnection bus, const QString& name) {
    QDBusConnectionInterface* daemon = bus.interface();
    const QString unique = daemon->serviceOwner(name).value();
    const QDBusReply<uint> pid = daemon->servicePid(name);
    if (!pid.isValid())
        return QStringLiteral("connection %1").arg(unique);
    // The kernel keeps the process's short command name here; if it cannot be read, the text shows
    // a question mark beside the process number.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid.value()));
    const QString command = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                                           : QStringLiteral("?");
    return QStringLiteral("process %1 (%2, connection %3)").arg(pid.value()).arg(command, unique);
}

namespace {

// A server of ours that owns the name is asked to end, so that it reports its notifications
// closed while it still owns the name (clients hear only the name's owner); the name is
// taken from it by force if it has not gone within a few seconds.
void askOursToLeave(QDBusConnection bus, const QString& name) {
    QDBusConnectionInterface* daemon = bus.interface();
    const QString owner = daemon->serviceOwner(name).value();
    // The owner counts as ours when the same connection holds the control name too; any other
    // server is not asked and goes straight to the takeover.
    if (owner.isEmpty() || daemon->serviceOwner(QString::fromLatin1(kControlService)).value() != owner)
        return;
    const QDBusMessage quit = QDBusMessage::createMethodCall(owner, QString::fromLatin1(kControlPath),
                                                             QString::fromLatin1(kControlInterface),
                                                             QStringLiteral("Quit"));
    if (bus.call(quit, QDBus::Block, 5000).type() != QDBusMessage::ReplyMessage)
        return;
    QElapsedTimer waited;
    waited.start();
    // An answer to Quit does not mean the name is free yet, so the owner is polled every 20 ms for
    // about 5 s at most. A new owner, or none, also ends the wait.
    while (daemon->serviceOwner(name).value() == owner && waited.elapsed() < 5000)
        QThread::msleep(20);
}

} // namespace

bool publish(NotificationServer& server, QDBusConnection bus, bool replace, QString* error,
             std::function<void()> lost) {
    const QString name = QString::fromLatin1(kServiceName);
    if (!bus.isConnected()) {
        *error = QStringLiteral("no session bus: ") + bus.lastError().message();
        return false;
    }
    // The adaptor is a child of the server and is deleted with it. It has to exist before
    // registerObject exports the object.
    new NotificationsAdaptor(&server);
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), &server)) {
        *error = QStringLiteral("cannot serve %1: %2").arg(QLatin1String(kObjectPath), bus.lastError().message());
        return false;
    }
    QDBusConnectionInterface* daemon = bus.interface();
    const QString before = daemon->isServiceRegistered(name).value() ? describeOwner(bus, name) : QString();
    if (replace && !before.isEmpty())
        askOursToLeave(bus, name);
    // Without replace, a taken name fails at once instead of queueing behind its owner.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = daemon->registerService(
        name, replace ? QDBusConnectionInterface::ReplaceExistingService : QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::AllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        // If no owner was seen earlier, another process may have taken the name since, so it is
        // looked up again.
        const QString owner = before.isEmpty() ? describeOwner(bus, name) : before;
        *error = replace ? QStringLiteral("%1 is owned by %2, which does not let it be taken over")
                               .arg(name, owner)
                         : QStringLiteral("%1 is already owned by %2; start with --replace to take it over")
                               .arg(name, owner);
        if (!reply.isValid())
            *error += QStringLiteral(" (%1)").arg(reply.error().message());
        return false;
    }
    if (lost) {
        // The signal comes for any name this connection loses, the control name included, hence
        // the comparison. With the server as context, the handler goes when the server does.
        QObject::connect(daemon, &QDBusConnectionInterface::serviceUnregistered, &server,
                         [name, lost](const QString& service) {
                             if (service == name)
                                 lost();
                         });
    }
    return true;
}

bool publishControl(ControlInterface& control, QDBusConnection bus, QString* error) {
    const QString name = QString::fromLatin1(kControlService);
    new NotifydControlAdaptor(&control);
    if (!bus.registerObject(QString::fromLatin1(kControlPath), &control)) {
        *error = QStringLiteral("cannot serve %1: %2").arg(QLatin1String(kControlPath), bus.lastError().message());
        return false;
    }
    // Replacement is requested whatever publish was told; a holder that does not allow it makes
    // this fail.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        name, QDBusConnectionInterface::ReplaceExistingService, QDBusConnectionInterface::AllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        *error = QStringLiteral("%1 is owned by %2").arg(name, describeOwner(bus, name));
        return false;
    }
    return true;
}

} // namespace notifyd
