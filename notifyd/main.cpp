// SPDX-License-Identifier: MIT
#include "bus_name.h"
#include "control_sink.h"
#include "service.h"
#include "settings.h"

#include "popup/popup_control.h"
#include "popup/popup_surface.h"

#include <QApplication>
#include <QDBusConnection>

#include <cstdio>
#include <optional>

int main(int argc, char* argv[]) {
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-notifyd"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));

    // Options first, with no display: --help works anywhere.
    notifyd::SettingsResult read;
    QStringList arguments;
    {
        QCoreApplication plain(argc, argv);
        arguments = plain.arguments();
        // A bad settings file leaves the lines it could not read at their defaults: without
        // a server every client's notification would be lost.
        read = notifyd::readSettings(arguments, notifyd::FileErrors::Skip);
    }
    if (read.exitCode >= 0) {
        if (!read.listing.isEmpty())
            std::fprintf(stdout, "%s\n", qPrintable(read.listing));
        if (!read.message.isEmpty())
            std::fprintf(read.exitCode == 0 ? stdout : stderr, "%s\n", qPrintable(read.message));
        return read.exitCode;
    }
    for (const QString& line : read.skipped)
        std::fprintf(stderr, "quorvel-notifyd: %s\n", qPrintable(line));

    // On Wayland, layer surfaces where the compositor offers them, else XWayland.
    popup::startOnPopupOnlyPlatform();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    popup::PopupControl control;
    control.setOptions(read.settings.popupOptions());
    notifyd::ControlSink sink(control);
    notifyd::NotifyService service(sink, read.settings, arguments);

    QString error;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const bool ok = notifyd::publish(service.protocol(), bus, read.settings.replace, &error, [] {
        std::fprintf(stderr, "quorvel-notifyd: another server took org.freedesktop.Notifications over\n");
        QCoreApplication::exit(0);
    });
    if (!ok) {
        std::fprintf(stderr, "quorvel-notifyd: %s\n", qPrintable(error));
        return 1;
    }
    if (!notifyd::publishControl(service.control(), bus, &error))
        std::fprintf(stderr, "quorvel-notifyd: %s; quorvel-notifyctl will not reach this server\n", qPrintable(error));
    service.watchSession(QDBusConnection::systemBus(), bus, QGuiApplication::platformName() == QLatin1String("xcb"));
    service.watchSettingsFile();
    return app.exec();
}
