// SPDX-License-Identifier: MIT
#include "mainfrm.h"
#include "window_style.h"
#include "session_platform.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    sessionplatform::apply();
    QApplication app(argc, argv);
    setupApplication();
    MainFrm window;
    window.show();
    return app.exec();
}
