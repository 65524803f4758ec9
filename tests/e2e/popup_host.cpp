// SPDX-License-Identifier: MIT
// A program that uses the typed control as a library user would, for the end-to-end tests:
// a window with a text field, two popups that stay (the newer one with two actions), and
// Ctrl+Shift+N to move the keyboard to the newest popup. It prints what happens, one line
// each: "ready WINDOW", "focus NAME", "action KEY", "closed ID REASON"; it ends when both
// popups have gone.
#include "popup/popup_control.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QLineEdit editor;
    editor.setObjectName(QStringLiteral("editor"));
    editor.setWindowTitle(QStringLiteral("Popup host"));
    editor.resize(300, 40);
    editor.move(100, 100);

    popup::PopupControl popups;
    popups.setHostWidget(&editor);
    popups.setFocusShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    popup::PopupOptions o = popups.options();
    o.fadeInSpeed = o.fadeOutSpeed = 0;
    popups.setOptions(o);

    QObject::connect(&app, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
        if (!now)
            return;
        QString name = now->objectName();
        if (name == QLatin1String("action"))
            name += QLatin1Char(':') + static_cast<QAbstractButton*>(now)->text();
        say(QStringLiteral("focus ") + name);
    });
    QObject::connect(&popups, &popup::PopupControl::actionInvoked,
                     [](popup::PopupKey, qint32, const QString& key) { say("action " + key); });
    int left = 2;
    QObject::connect(&popups, &popup::PopupControl::closed, &app,
                     [&left](popup::PopupKey, qint32 id, popup::CloseReason reason) {
                         static const char* const why[] = {"expired", "dismissed", "closed", "dropped"};
                         say(QStringLiteral("closed %1 %2").arg(id).arg(QLatin1String(why[int(reason)])));
                         if (--left == 0)
                             QTimer::singleShot(200, qApp, &QCoreApplication::quit);
                     });

    editor.show();
    editor.activateWindow();
    QTimer::singleShot(0, &app, [&] {
        popup::PopupMessage older;
        older.id = 1;
        older.activeText = QStringLiteral("Older popup");
        older.messageText = QStringLiteral("No buttons");
        older.displayMs = 0;
        popups.show(older);
        popup::PopupMessage newer;
        newer.id = 2;
        newer.activeText = QStringLiteral("report.pdf downloaded");
        newer.messageText = QStringLiteral("Saved in Downloads.");
        newer.actions = {{QStringLiteral("open"), QStringLiteral("Open")},
                         {QStringLiteral("folder"), QStringLiteral("Show in folder")}};
        newer.displayMs = 0;
        popups.show(newer);
        say(QStringLiteral("ready %1").arg(editor.winId()));
    });
    return app.exec();
}
