// SPDX-License-Identifier: MIT
// A small program that shows popups with the control when told to on its standard input,
// one command a line, and reports what the control signals on its standard output. The
// end-to-end tests drive it where the demo window would only be in the way.
//
//   show ID LOCATION FADE-IN-STYLE ACTIVE-TEXT   a popup that stays until closed
//   quit
//
// Output lines: "shown ID", "activeTextClicked ID", "closed ID".
#include "popup/popup_control.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const char* what, qint32 id) {
    std::printf("%s %d\n", what, id);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("popup-host"));
    popup::PopupControl popups;
    QObject::connect(&popups, &popup::PopupControl::popupShown,
                     [](qint32 id) { say("shown", id); });
    QObject::connect(&popups, &popup::PopupControl::activeTextClicked,
                     [](qint32 id) { say("activeTextClicked", id); });
    QObject::connect(&popups, &popup::PopupControl::popupClosed,
                     [](qint32 id) { say("closed", id); });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QStringList words = QString::fromUtf8(pending.left(end)).split(u' ');
            if (words.first() == QLatin1String("quit")) {
                app.quit();
            } else if (words.first() == QLatin1String("show") && words.size() >= 4) {
                const qint32 id = words.at(1).toInt();
                popup::PopupOptions o = popups.options();
                o.location = popup::PopupLocation(words.at(2).toInt());
                o.fadeInStyle = popup::FadeInStyle(words.at(3).toInt());
                o.delay = 0;
                popups.setOptions(o);
                popups.show(id, words.mid(4).join(u' '), QStringLiteral("Message %1").arg(id));
            }
        }
    });
    return app.exec();
}
