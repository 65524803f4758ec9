// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

// /tmp/.X11-unix, where X servers (Xvfb, and XWayland under sway) make their sockets, as a
// system's start-up makes it: root's, writable by all, sticky. A minimal system may have
// none; and where an X server of an unprivileged user made it (sway's XWayland does, with
// mode 0755), no other user's server can make a socket there, and XWayland of another user
// refuses to start at all (`xwayland`: it takes only root's folder or its own user's). As
// root it is made or mended; as another user it is made if missing, and a folder that user
// cannot use is an error that says why.
inline bool x11SocketDirUsable(QString* error, bool xwayland = false) {
    const char* dir = "/tmp/.X11-unix";
    if (mkdir(dir, 01777) == 0)
        chmod(dir, 01777); // past the umask
    struct stat st{};
    if (lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("%1 is not a folder: %2").arg(QLatin1String(dir), QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    const bool shared = (st.st_mode & 07777) == 01777;
    if (geteuid() == 0) {
        if ((st.st_uid != 0 && chown(dir, 0, 0) != 0) || (!shared && chmod(dir, 01777) != 0)) {
            *error = QStringLiteral("cannot give %1 to root with mode 1777").arg(QLatin1String(dir));
            return false;
        }
        return true;
    }
    if (st.st_uid != 0 && st.st_uid != geteuid() && (xwayland || !shared)) {
        *error = QStringLiteral("%1 belongs to user %2 with mode %3: X servers of other users cannot make their "
                                "sockets there; it should be root's with mode 1777")
                     .arg(QLatin1String(dir))
                     .arg(st.st_uid)
                     .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
        return false;
    }
    return true;
}
