// SPDX-License-Identifier: MIT
// A library user's program for the end-to-end test of the waiting count: at most two popups
// on screen at the bottom right, the rest waiting. It reads commands on its standard input,
// one a line, and prints what the control reports, one line each.
//
//   show N     N popups that stay until closed; prints "key ID KEY" for each
//   close KEY  closes that popup at once
//   style N    the style of the popups shown from now on (PopupStyle's number)
//   quit
//
// It prints "ready" once it reads commands, and "waiting N" as the number waiting changes.
#include "popup/popup_control.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    popup::PopupControl popups;
    popup::PopupOptions o = popups.options();
    o.fadeInSpeed = o.fadeOutSpeed = 0;
    o.delay = 0;
    o.screen = popup::ScreenChoice::Primary;
    o.location = popup::PopupLocation::BottomRight;
    o.visibleLimit = 2;
    popups.setOptions(o);
    QObject::connect(&popups, &popup::PopupControl::waitingCountChanged,
                     [](int n) { say(QStringLiteral("waiting %1").arg(n)); });

    int nextId = 1;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            const QString verb = line.section(QLatin1Char(' '), 0, 0);
            const QString arg = line.section(QLatin1Char(' '), 1, 1);
            if (verb == QLatin1String("show")) {
                for (int i = arg.toInt(); i > 0; --i, ++nextId) {
                    popup::PopupMessage m;
                    m.id = nextId;
                    m.activeText = QStringLiteral("Popup %1").arg(nextId);
                    m.messageText = QStringLiteral("One of several that arrive at once.");
                    m.displayMs = 0;
                    say(QStringLiteral("key %1 %2").arg(nextId).arg(popups.show(m)));
                }
            } else if (verb == QLatin1String("close")) {
                popups.close(arg.toULongLong(), popup::CloseMode::Immediately);
            } else if (verb == QLatin1String("style")) {
                popup::PopupOptions p = popups.options();
                p.style = popup::PopupStyle(arg.toInt());
                popups.setOptions(p);
            } else if (verb == QLatin1String("quit")) {
                QCoreApplication::quit();
            }
        }
    });
    say(QStringLiteral("ready"));
    return app.exec();
}
