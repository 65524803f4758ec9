// SPDX-License-Identifier: MIT
#include "font_preload.h"
#include "mainfrm.h"
#include "window_style.h"
#include "session_platform.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    sessionplatform::apply();
    // Locals are destroyed in reverse order, `app` before `fonts`, so the join in the destructor
    // of `fonts` would come too late by itself.
    FontPreload fonts;
    QApplication app(argc, argv);
    fonts.applicationMade();
    setupApplication();
    MainFrm window;
    window.showAtStart();
    const int code = app.exec();
    fonts.wait(); // before the application object goes
    return code;
}
