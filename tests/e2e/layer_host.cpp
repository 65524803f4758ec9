// SPDX-License-Identifier: MIT
// A library user's program for the end-to-end tests (on Wayland, and cards on X11): it shows,
// changes and closes popups on commands read from its standard input, one a line, and prints
// what the control reports, one line each, so that a test drives it and watches its popups
// from outside.
//
//   set NAME VALUE      an option for the next popups: location (the enum's number), fade-in
//                       (its style's number), speed (fade in and out), delay, style, screen
//                       (an output's name; empty for the compositor's choice), overlap,
//                       lock-on-click, drag, remember, limit (visible popups); for cards
//                       (style 2): background and
//                       text (#RRGGBB; empty for the palette's), width, radius, palette
//                       (light or dark: the application's); for the next popups: message
//                       (their text), actions (how many buttons), progress (-1 for none),
//                       urgency (0 low, 1 normal, 2 critical)
//   show ID TEXT        a popup with that id and active text (stays until closed); prints
//                       "key ID KEY"
//   update KEY TEXT     new active text in place
//   close KEY           closes it with its fade-out
//   focus               the keyboard to the newest popup; prints "focus 1" or "focus 0"
//   suspend 1|0         hides or shows again every popup
//   quit
//
// With --window it also shows a window of its own, a text field, and prints "focus-window
// NAME" ("none" for none) as the keyboard goes to it, to a popup or away, and "text TEXT"
// as it is typed into.
//
// It prints "ready" once it reads commands, and "shown ID", "faded-in ID", "enter ID",
// "leave ID", "clicked ID", "active ID", "close-button ID", "closed KEY ID REASON",
// "dropped X Y", "key-press ID", "screen-added NAME", "screen-removed NAME" as they happen.
#include "popup/popup_control.h"

#include <QApplication>
#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The two palettes a desktop commonly gives its programs.
QPalette lightPalette() {
    QPalette p(QColor(0xEF, 0xF0, 0xF1));
    p.setColor(QPalette::Window, QColor(0xF6, 0xF5, 0xF4));
    p.setColor(QPalette::WindowText, QColor(0x24, 0x1F, 0x31));
    p.setColor(QPalette::Button, QColor(0xE8, 0xE6, 0xE3));
    p.setColor(QPalette::ButtonText, QColor(0x24, 0x1F, 0x31));
    p.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xE4));
    return p;
}

QPalette darkPalette() {
    QPalette p(QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::Window, QColor(0x24, 0x24, 0x24));
    p.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEC));
    p.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    p.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEC));
    p.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3A));
    p.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEC));
    p.setColor(QPalette::Highlight, QColor(0x62, 0xA0, 0xEA));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    popup::PopupControl popups;
    popup::PopupOptions o = popups.options();
    o.delay = 0;
    o.screen = popup::ScreenChoice::Primary;
    popups.setOptions(o);
    QString message = QStringLiteral("A popup of the Wayland tests.");
    int actions = 0;
    int progress = popup::PopupMessage::NoProgress;
    popup::Urgency urgency = popup::Urgency::Normal;

    QLineEdit editor;
    if (app.arguments().contains(QStringLiteral("--window"))) {
        editor.setWindowTitle(QStringLiteral("Layer host"));
        editor.setObjectName(QStringLiteral("editor"));
        QObject::connect(&editor, &QLineEdit::textChanged,
                         [](const QString& text) { say(QStringLiteral("text ") + text); });
        QObject::connect(&app, &QGuiApplication::focusWindowChanged, [&editor](QWindow* w) {
            const QString name = !w ? QStringLiteral("none")
                                 : w == editor.windowHandle() ? QStringLiteral("editor")
                                                              : QStringLiteral("popup");
            say(QStringLiteral("focus-window ") + name);
        });
        editor.show();
    }

    using C = popup::PopupControl;
    const auto report = [&](void (C::*signal)(qint32), const char* name) {
        QObject::connect(&popups, signal, [name](qint32 id) { say(QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(id)); });
    };
    report(&C::popupShown, "shown");
    report(&C::fadeInFinished, "faded-in");
    report(&C::mouseEntered, "enter");
    report(&C::mouseLeft, "leave");
    report(&C::clicked, "clicked");
    report(&C::activeTextClicked, "active");
    report(&C::closeButtonClicked, "close-button");
    report(&C::dragFinished, "dragged");
    QObject::connect(&app, &QGuiApplication::screenAdded,
                     [](QScreen* s) { say(QStringLiteral("screen-added ") + s->name()); });
    QObject::connect(&app, &QGuiApplication::screenRemoved,
                     [](QScreen* s) { say(QStringLiteral("screen-removed ") + s->name()); });
    QObject::connect(&popups, &C::closed, [](popup::PopupKey key, qint32 id, popup::CloseReason why) {
        static const char* const names[] = {"expired", "dismissed", "closed", "dropped"};
        say(QStringLiteral("closed %1 %2 %3").arg(key).arg(id).arg(QLatin1String(names[int(why)])));
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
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
            const QString first = line.section(QLatin1Char(' '), 1, 1);
            const QString rest = line.section(QLatin1Char(' '), 2);
            if (verb == QLatin1String("set")) {
                popup::PopupOptions p = popups.options();
                const int n = rest.toInt();
                if (first == QLatin1String("location"))
                    p.location = popup::PopupLocation(n);
                else if (first == QLatin1String("fade-in"))
                    p.fadeInStyle = popup::FadeInStyle(n);
                else if (first == QLatin1String("speed"))
                    p.fadeInSpeed = p.fadeOutSpeed = n;
                else if (first == QLatin1String("delay"))
                    p.delay = n;
                else if (first == QLatin1String("style"))
                    p.style = popup::PopupStyle(n);
                else if (first == QLatin1String("overlap"))
                    p.preventOverlay = popup::PreventOverlay(n);
                else if (first == QLatin1String("lock-on-click"))
                    p.lockOnClick = n != 0;
                else if (first == QLatin1String("remember"))
                    p.rememberDragLocation = n != 0;
                else if (first == QLatin1String("limit"))
                    p.visibleLimit = n;
                else if (first == QLatin1String("background"))
                    p.theme.background = rest.isEmpty() ? std::nullopt : std::optional(QColor(rest));
                else if (first == QLatin1String("text"))
                    p.theme.text = rest.isEmpty() ? std::nullopt : std::optional(QColor(rest));
                else if (first == QLatin1String("width"))
                    p.theme.width = n;
                else if (first == QLatin1String("radius"))
                    p.theme.cornerRadius = n;
                else if (first == QLatin1String("palette"))
                    QApplication::setPalette(rest == QLatin1String("dark") ? darkPalette() : lightPalette());
                else if (first == QLatin1String("message"))
                    message = rest;
                else if (first == QLatin1String("actions"))
                    actions = n;
                else if (first == QLatin1String("progress"))
                    progress = n;
                else if (first == QLatin1String("urgency"))
                    urgency = popup::Urgency(n);
                else if (first == QLatin1String("screen")) {
                    p.screen = rest.isEmpty() ? popup::ScreenChoice::Primary : popup::ScreenChoice::Named;
                    p.screenName = rest;
                }
                popups.setOptions(p);
            } else if (verb == QLatin1String("show")) {
                popup::PopupMessage m;
                m.id = first.toInt();
                m.activeText = rest;
                m.messageText = message;
                m.progress = progress;
                m.urgency = urgency;
                static const char* const labels[] = {"Open", "Show in folder", "Later"};
                for (int i = 0; i < std::min(actions, 3); ++i)
                    m.actions.append({QStringLiteral("a%1").arg(i), QLatin1String(labels[i])});
                m.displayMs = popups.options().delay == 0 ? 0 : popup::PopupMessage::DefaultTime;
                say(QStringLiteral("key %1 %2").arg(m.id).arg(popups.show(m)));
            } else if (verb == QLatin1String("update")) {
                popup::PopupMessage m;
                m.activeText = rest;
                m.messageText = QStringLiteral("Changed in place, with a longer message that "
                                               "takes a second line in the popup.");
                m.displayMs = 0;
                popups.update(first.toULongLong(), m);
            } else if (verb == QLatin1String("close")) {
                popups.close(first.toULongLong());
            } else if (verb == QLatin1String("focus")) {
                say(QStringLiteral("focus %1").arg(popups.focusNewest() ? 1 : 0));
            } else if (verb == QLatin1String("suspend")) {
                popups.setSuspended(first == QLatin1String("1"));
            } else if (verb == QLatin1String("quit")) {
                QCoreApplication::quit();
            }
        }
    });
    say(QStringLiteral("ready"));
    return app.exec();
}
