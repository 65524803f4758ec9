// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

namespace popup {

struct PopupOptions;
struct PopupMessage;

// How long each phase of a popup lasts, in milliseconds. A fade of 0 is no animation;
// a display time of 0 means the popup stays until the user closes it.
struct PopupTiming {
    int fadeInMs = 0;
    int displayMs = 0;
    int fadeOutMs = 0;
};

// The pace 1..250 stretches every phase: 1 is the normal pace, each step adds 2 %.
double speedAdjustFactor(int speedAdjust);
// A fade speed 1..10: 3000 ms / speed (1 slow .. 10 fast); 0 none.
int fadeDurationMs(int speed, int speedAdjust);
// A delay 1..10: (delay + 1) seconds; 0 stays.
int displayDurationMs(int delay, int speedAdjust);

PopupTiming timingFor(const PopupOptions& o);
// With the message's own display time; a critical one stays unless it gives a time.
PopupTiming timingFor(const PopupOptions& o, const PopupMessage& m);

} // namespace popup
