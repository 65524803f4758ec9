// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>

// Ends a helper process (X server, window manager, bus, server under test): asked first,
// killed if it has not gone within `graceMs`.
inline void endProcess(QProcess& p, int graceMs = 5000) {
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(graceMs))
        p.kill();
    p.waitForFinished(2000);
}
