// SPDX-License-Identifier: MIT
// A chat program as the end-to-end tests need one: a window of its own with the keyboard,
// and one notification offering an inline reply, sent on "notify" on its standard input.
// It says on its standard output, a line each: "ready" once it runs, "sent WINDOW ID" once
// the notification is sent, "focus in" and "focus out" as its window gains and loses the
// keyboard, "replied ID TEXT" for the reply it hears and "closed ID REASON". It ends on
// "quit", or at the end of its input, its window there until then. Arguments: the
// placeholder and the button text.
#include "notifications_proxy.h"

#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QWindow>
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
    // Still, so that screenshots tell a popup from a blinking cursor.
    QApplication::setCursorFlashTime(0);
    const QStringList args = app.arguments().mid(1);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Chat"));
    auto* editor = new QLineEdit(&window);
    editor->setObjectName(QStringLiteral("editor"));
    window.resize(320, 80);
    QObject::connect(&app, &QGuiApplication::focusWindowChanged, &window, [&window](QWindow* w) {
        say(w && w == window.windowHandle() ? QStringLiteral("focus in") : QStringLiteral("focus out"));
    });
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
    const auto notify = [&] {
        const QDBusReply<uint> reply =
            server.Notify(QStringLiteral("Chat"), 0, {}, QStringLiteral("Ann"), QStringLiteral("Lunch at one?"),
                          {QStringLiteral("inline-reply"), QStringLiteral("Reply")}, hints, 0);
        if (!reply.isValid()) {
            say(QStringLiteral("error ") + reply.error().message());
            return;
        }
        id = reply.value();
        say(QStringLiteral("sent %1 %2").arg(window.winId()).arg(id));
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray lines;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        lines += QByteArray(buffer, int(n));
        for (qsizetype end; (end = lines.indexOf('\n')) >= 0; lines.remove(0, end + 1)) {
            const QByteArray line = lines.left(end).trimmed();
            if (line == "notify")
                notify();
            else if (line == "quit")
                QCoreApplication::quit();
        }
    });
    say(QStringLiteral("ready"));
    return app.exec();
}
