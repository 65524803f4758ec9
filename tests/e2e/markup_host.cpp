// SPDX-License-Identifier: MIT
// A program that shows one popup whose message is simple markup, for the end-to-end test: a
// bold line, the same words plain, and a link. It prints what the control reports, one line
// each: "ready", "click" (on the popup), "active" (its active text), "closed"; it ends when
// the popup has gone. The link opens through the desktop (xdg-open), which the test stands in
// for.
#include "popup/popup_control.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    popup::PopupControl popups;
    popup::PopupOptions o = popups.options();
    o.fadeInSpeed = o.fadeOutSpeed = 0;
    o.location = popup::PopupLocation::CenterScreen;
    o.picture = popup::PopupPicture::None; // nothing but text below the grab bar
    popups.setOptions(o);
    QObject::connect(&popups, &popup::PopupControl::clicked, [](qint32) { say("click"); });
    QObject::connect(&popups, &popup::PopupControl::activeTextClicked, [](qint32) { say("active"); });
    QObject::connect(&popups, &popup::PopupControl::closed, &app, [](popup::PopupKey, qint32, popup::CloseReason) {
        say("closed");
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });

    popup::PopupMessage m;
    m.activeText = QStringLiteral("Markup");
    m.messageText = QStringLiteral("<b>Heavy Heavy Heavy</b><br>Heavy Heavy Heavy<br>"
                                   "<a href=\"https://example.com/docs?a=1&b=2\">Open the docs</a>");
    m.textFormat = popup::TextFormat::SimpleMarkup;
    m.displayMs = 0;
    popups.show(m);
    QTimer::singleShot(0, &app, [] { say("ready"); });
    return app.exec();
}
