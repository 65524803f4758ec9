// SPDX-License-Identifier: MIT
#include "bus_name.h"
#include "center_panel.h"
#include "control_sink.h"
#include "ending.h"
#include "icon_theme.h"
#include "service.h"
#include "settings.h"

#include "popup/popup_control.h"
#include "popup/popup_surface.h"

#include <QApplication>
#include <QDBusConnection>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

std::atomic<notifyd::NotifyService*> g_service = nullptr;
QtMessageHandler g_qtHandler = nullptr;

// Qt ends the process itself when the display's connection breaks: with exit() on X11, and on
// Wayland with _exit() right after its warning, so that warning is the last chance. What is
// open is saved on the way out; a fatal message saves it too.
void endOnExit() {
    // Only the main thread may touch the server; what another leaves open the next start keeps.
    notifyd::NotifyService* service = g_service;
    if (service && QThread::currentThread() == service->thread())
        service->end(QStringLiteral("the display connection broke"), QDBusConnection::sessionBus());
}

void endOnLastWords(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_qtHandler && type != QtFatalMsg)
        g_qtHandler(type, context, message);
    const bool last = type == QtFatalMsg ||
                      (type == QtWarningMsg && message.startsWith(QLatin1String("The Wayland connection ")));
    notifyd::NotifyService* service = g_service;
    if (last && service) {
        const QString cause = type == QtFatalMsg ? message : QStringLiteral("the display connection broke");
        const auto end = [service, cause] { service->end(cause, QDBusConnection::sessionBus()); };
        if (QThread::currentThread() == service->thread()) {
            end();
        } else {
            // Said on Qt's own thread, which ends the process once this returns: the main
            // thread saves meanwhile (or on its own word of the same), unless it is stuck.
            auto saved = std::make_shared<QSemaphore>();
            QMetaObject::invokeMethod(
                service,
                [end, saved] {
                    end();
                    saved->release();
                },
                Qt::QueuedConnection);
            saved->tryAcquire(1, 3000);
        }
    }
    if (g_qtHandler && type == QtFatalMsg)
        g_qtHandler(type, context, message);
}

} // namespace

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
    for (const QString& line : read.report)
        std::fprintf(stderr, "quorvel-notifyd: %s\n", qPrintable(line));

    // On Wayland, layer surfaces where the compositor offers them, else XWayland.
    popup::startOnPopupOnlyPlatform();
    // Our options are read already; Qt would take --style for a widget style of its own.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    app.setQuitOnLastWindowClosed(false);
    // Qt picks an icon theme only on the desktops it knows; the server needs one everywhere.
    notifyd::useIconTheme(read.settings.iconTheme);

    popup::PopupControl control;
    control.setOptions(read.settings.popupOptions());
    notifyd::ControlSink sink(control);
    notifyd::StatePaths paths;
    paths.later = true;
    notifyd::NotifyService service(sink, read.settings, arguments, paths);
    notifyd::Ending ending;
    QString signalError;
    if (!ending.watchSignals(&signalError))
        std::fprintf(stderr, "quorvel-notifyd: %s\n", qPrintable(signalError));

    QString error;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const auto endWith = [&](const QString& cause) {
        service.end(cause, bus);
        QCoreApplication::exit(0);
    };
    const bool ok = notifyd::publish(service.protocol(), bus, read.settings.replace, &error, [&] {
        endWith(QStringLiteral("another server took org.freedesktop.Notifications over"));
    });
    if (!ok) {
        std::fprintf(stderr, "quorvel-notifyd: %s\n", qPrintable(error));
        return 1;
    }
    if (!notifyd::publishControl(service.control(), bus, &error))
        std::fprintf(stderr, "quorvel-notifyd: %s; quorvel-notifyctl will not reach this server\n", qPrintable(error));
    // Only the server that owns the name touches history and the state; no call is served
    // before the event loop runs.
    service.openState();
    // The centre's panel: made now, shown when the centre opens.
    notifyd::CenterPanel center(service.center(), service.model(), service.dnd(), read.settings);
    QObject::connect(&service, &notifyd::NotifyService::settingsApplied, &center, &notifyd::CenterPanel::setSettings);
    QObject::connect(&ending, &notifyd::Ending::requested, &app, endWith);
    QObject::connect(&service.control(), &notifyd::ControlInterface::quitRequested, &app,
                     [&] { endWith(QStringLiteral("asked to end over the bus (a server started with --replace)")); });
    ending.watchBus(bus);
    // After the database and the bus are open: exit() runs this before their own clean-up.
    g_service = &service;
    std::atexit(endOnExit);
    g_qtHandler = qInstallMessageHandler(endOnLastWords);
    service.watchSession(QDBusConnection::systemBus(), bus, QGuiApplication::platformName() == QLatin1String("xcb"));
    service.watchSettingsFile();
    const int code = app.exec();
    g_service = nullptr;
    return code;
}
