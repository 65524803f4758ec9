// SPDX-License-Identifier: MIT
// Saves what the screen shows in a rectangle of it as a picture, as a user's screenshot tool
// would: screen_grab FILE [X Y WIDTH HEIGHT] (the whole screen when no rectangle is given).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 && args.size() != 6) {
        std::fprintf(stderr, "usage: screen_grab FILE [X Y WIDTH HEIGHT]\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "screen_grab: no screen\n");
        return 1;
    }
    const QPixmap shot = args.size() == 6 ? screen->grabWindow(0, args[2].toInt(), args[3].toInt(), args[4].toInt(),
                                                               args[5].toInt())
                                          : screen->grabWindow(0);
    if (shot.isNull() || !shot.save(args[1])) {
        std::fprintf(stderr, "screen_grab: cannot save %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
