// SPDX-License-Identifier: MIT
#include "bus_name.h"
#include "control_sink.h"
#include "server.h"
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
    {
        QCoreApplication plain(argc, argv);
        read = notifyd::readSettings(plain.arguments());
    }
    if (read.exitCode >= 0) {
        std::fprintf(read.exitCode == 0 ? stdout : stderr, "%s\n", qPrintable(read.message));
        return read.exitCode;
    }

    // On Wayland, layer surfaces where the compositor offers them, else XWayland.
    popup::startOnPopupOnlyPlatform();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    popup::PopupControl control;
    control.setOptions(read.settings.popupOptions());
    notifyd::ControlSink sink(control);
    notifyd::NotificationServer server(sink, read.settings);
    sink.wire(server);

    QString error;
    const bool ok = notifyd::publish(server, QDBusConnection::sessionBus(), read.settings.replace, &error, [] {
        std::fprintf(stderr, "quorvel-notifyd: another server took org.freedesktop.Notifications over\n");
        QCoreApplication::exit(0);
    });
    if (!ok) {
        std::fprintf(stderr, "quorvel-notifyd: %s\n", qPrintable(error));
        return 1;
    }
    return app.exec();
}
