#include "mainfrm.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    setupApplication();
    MainFrm window;
    window.show();
    return app.exec();
}
