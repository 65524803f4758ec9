// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QThread>

// Polls `condition` until it holds or `ms` have gone; true if it held. For conditions that
// another process makes true, so the caller's event loop need not run meanwhile.
template <typename F>
bool pollUntil(F condition, int ms, int pollMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (condition())
            return true;
        QThread::msleep(pollMs);
    }
    return condition();
}
