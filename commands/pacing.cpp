// SPDX-License-Identifier: MIT
#include "pacing.h"

#include "form.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <limits>

namespace commands {

bool pacingWait(Form& f) {
    QCoreApplication::processEvents();
    if (f.closing)
        return false;

    f.tickCounter = 0;
    f.Timer1->start();
    // The counter is tested before every pass, so a nested run that leaves it at 15 or more
    // ends this wait at once. A pass handles what is pending and, when nothing is, sleeps
    // until the next event (a tick comes within one interval): the wait never spins.
    while (f.tickCounter < kPacingTicks && !f.closing)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    f.Timer1->stop();
    return !f.closing;
}

void countTick(Form& f) {
    // Only a wait held up for more than 32,000 ticks gets here; the full counter still ends
    // it at its next check.
    if (f.tickCounter < std::numeric_limits<qint16>::max())
        ++f.tickCounter;
}

} // namespace commands
