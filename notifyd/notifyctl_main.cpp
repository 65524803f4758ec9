// SPDX-License-Identifier: MIT
#include "notifyctl.h"

#include <QCoreApplication>

// Names the application and sets its version, then returns the result of run as the process's exit
// status.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-notifyctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    return notifyctl::run(app.arguments());
}
