// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

struct Form;

namespace commands {

// Ticks of Timer1 that one pacing wait counts (25 ms each).
inline constexpr qint16 kPacingTicks = 15;

// The pause after each popup of a burst: handles what is pending once, then lets the window
// go on with its events until Timer1 has counted kPacingTicks. Other handlers run inside it,
// nested runs of the show commands included; they share the counter and Timer1. Returns
// false when the window is closing, so the caller stops its remaining turns.
bool pacingWait(Form& f);

// Timer1's tick: one more for the wait in progress, stopping at the largest qint16.
void countTick(Form& f);

} // namespace commands
