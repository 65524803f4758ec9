// SPDX-License-Identifier: MIT
#pragma once

#include "process_end.h"

#include <QString>
#include <QStringList>

#include <pwd.h>
#include <unistd.h>

// How a test running as root starts a program that refuses root (sway, PulseAudio): as the
// system user `name`, made once, owning `folder`. `runAs` is the command line to put before
// the program's.
inline bool asSystemUser(const QString& name, const QString& folder, QStringList* runAs, QString* error) {
    if (!getpwnam(qPrintable(name))) {
        OwnedProcess add;
        add.start(QStringLiteral("useradd"), {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                              QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), name});
        add.waitForFinished(30000);
        // Another test may have made it meanwhile.
        if (!getpwnam(qPrintable(name))) {
            *error = QStringLiteral("cannot make the user %1: ").arg(name) + QString::fromLocal8Bit(add.readAllStandardError());
            return false;
        }
    }
    const passwd* user = getpwnam(qPrintable(name));
    if (::chown(qPrintable(folder), user->pw_uid, user->pw_gid) != 0) {
        *error = QStringLiteral("cannot give %1 the folder %2").arg(name, folder);
        return false;
    }
    // The kernel forgets a parent-death signal when the user changes: setpriv sets it again.
    *runAs = {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(user->pw_uid),
              QStringLiteral("--regid=%1").arg(user->pw_gid), QStringLiteral("--clear-groups"),
              QStringLiteral("--pdeathsig"), QStringLiteral("KILL"), QStringLiteral("--")};
    return true;
}
