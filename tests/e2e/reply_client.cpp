// SPDX-License-Identifier: MIT
// A chat program as the end-to-end tests need one: a window of its own with the keyboard,
// and one notification offering an inline reply. It says on its standard output, a line
// each: "ready" once it runs, "sent WINDOW ID" once the notification is sent, "replied ID
// TEXT" for the reply it hears and "closed ID REASON". It ends on "quit" on its standard
// input, or at its end, its window there until then. Arguments: the placeholder and the
// button text.
#include "notifications_proxy.h"

#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0 || QByteArray(buffer, int(n)).contains("quit")) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });

    QWidget window;
    window.setWindowTitle(QStringLiteral("Chat"));
    auto* editor = new QLineEdit(&window);
    editor->setObjectName(QStringLiteral("editor"));
    window.resize(320, 80);
    window.show();
    window.activateWindow();
    editor->setFocus();

    OrgFreedesktopNotificationsInterface server(QStringLiteral("org.freedesktop.Notifications"),
                                               QStringLiteral("/org/freedesktop/Notifications"),
                                               QDBusConnection::sessionBus());
    uint id = 0;
    QObject::connect(&server, &OrgFreedesktopNotificationsInterface::NotificationReplied, &app,
                     [&id](uint from, const QString& text) {
                         if (from == id)
                             say(QStringLiteral("replied %1 %2").arg(from).arg(text));
                     });
    QObject::connect(&server, &OrgFreedesktopNotificationsInterface::NotificationClosed, &app,
                     [&id](uint from, uint reason) {
                         if (from != id)
                             return;
                         say(QStringLiteral("closed %1 %2").arg(from).arg(reason));
                     });

    QVariantMap hints;
    if (args.size() > 0)
        hints.insert(QStringLiteral("x-kde-reply-placeholder-text"), args.at(0));
    if (args.size() > 1)
        hints.insert(QStringLiteral("x-kde-reply-submit-button-text"), args.at(1));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("chat"));
    say(QStringLiteral("ready"));
    QTimer::singleShot(0, &app, [&] {
        const QDBusReply<uint> reply =
            server.Notify(QStringLiteral("Chat"), 0, {}, QStringLiteral("Ann"), QStringLiteral("Lunch at one?"),
                          {QStringLiteral("inline-reply"), QStringLiteral("Reply")}, hints, 0);
        if (!reply.isValid()) {
            say(QStringLiteral("error ") + reply.error().message());
            app.exit(1);
            return;
        }
        id = reply.value();
        say(QStringLiteral("sent %1 %2").arg(window.winId()).arg(id));
    });
    return app.exec();
}
