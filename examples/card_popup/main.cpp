// SPDX-License-Identifier: MIT
// Three cards in a theme of our own: a dark, slightly translucent card with a teal accent
// for every popup, a red border for critical ones, and one message with a look of its own.
// What the user does is logged; the program ends once every card has closed.
#include <popup/popup_control.h>

#include <QApplication>

#include <cstring>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    popup::PopupControl popups;

    popup::PopupOptions options = popups.options();
    options.style = popup::PopupStyle::Card;
    options.location = popup::PopupLocation::TopRight;
    options.picture = popup::PopupPicture::Information;
    options.delay = quick ? 1 : 4;
    // One theme for every card; what it leaves unset follows the desktop's palette and font.
    options.theme.background = QColor(0x1F, 0x23, 0x2A, 240);
    options.theme.text = QColor(0xEC, 0xEF, 0xF4);
    options.theme.accent = QColor(0x2E, 0xC4, 0xB6);
    options.theme.border = QColor(0xFF, 0xFF, 0xFF, 40);
    options.theme.cornerRadius = 14;
    options.theme.width = 380;
    options.theme.iconSize = 40;
    // Critical cards: the same, with a red border.
    popup::PopupTheme& critical = options.urgencyThemes[int(popup::Urgency::Critical)];
    critical.border = QColor(0xE5, 0x48, 0x4D);
    critical.borderWidth = 2;
    popups.setOptions(options);

    int open = 0;
    QObject::connect(&popups, &popup::PopupControl::popupShown,
                     [](qint32 id) { qInfo("card %d shown", id); });
    QObject::connect(&popups, &popup::PopupControl::actionInvoked,
                     [](popup::PopupKey, qint32 id, const QString& action) {
                         qInfo("card %d: %s", id, qPrintable(action));
                     });
    QObject::connect(&popups, &popup::PopupControl::closed, &app,
                     [&open](popup::PopupKey, qint32 id, popup::CloseReason) {
                         qInfo("card %d closed", id);
                         if (--open == 0)
                             QCoreApplication::quit();
                     });

    popup::PopupMessage hello;
    hello.id = 1;
    hello.activeText = QStringLiteral("Welcome to the card style");
    hello.messageText = QStringLiteral("Every card of a stack has one width, and its corners "
                                       "show the desktop behind them.");
    hello.actions = {{"tour", "Take the tour"}, {"later", "Later"}};

    popup::PopupMessage sync;
    sync.id = 2;
    sync.activeText = QStringLiteral("Syncing photos");
    sync.messageText = QStringLiteral("128 of 300");
    sync.progress = 42;
    // This one message in a lighter card of its own.
    sync.theme.background = QColor(0xF4, 0xF6, 0xF8);
    sync.theme.text = QColor(0x1F, 0x23, 0x2A);

    popup::PopupMessage battery;
    battery.id = 3;
    battery.activeText = QStringLiteral("Battery at 5 %");
    battery.messageText = QStringLiteral("Plug in the charger now.");
    battery.urgency = popup::Urgency::Critical;
    battery.displayMs = quick ? 2000 : 8000;

    for (const popup::PopupMessage& m : {hello, sync, battery}) {
        popups.show(m);
        ++open;
    }
    const popup::PopupTheme inForce = popups.themeInForce(battery);
    qInfo("critical cards: %s border, %d px", qPrintable(inForce.border->name()),
          *inForce.borderWidth);
    return app.exec();
}
