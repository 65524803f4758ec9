// SPDX-License-Identifier: MIT
#include "timing.h"

#include "popup_message.h"
#include "popup_options.h"

#include <algorithm>
#include <cmath>

namespace popup {

namespace {
// The slowest fade (speed 1) and the unit of the delay.
constexpr double kSlowestFadeMs = 3000.0;
constexpr double kDelayStepMs = 1000.0;
// Each step of the pace above 1 adds a fiftieth.
constexpr double kPaceSteps = 50.0;
// A week at most: the popup's clock counts its whole life in int milliseconds.
constexpr int kLongestDisplayMs = 7 * 24 * 3600 * 1000;
} // namespace

double speedAdjustFactor(int speedAdjust) {
    return 1.0 + (std::clamp(speedAdjust, 1, PopupOptions::MaxSpeedAdjust) - 1) / kPaceSteps;
}

int fadeDurationMs(int speed, int speedAdjust) {
    if (speed <= 0)
        return 0;
    return int(std::lround(kSlowestFadeMs / std::min(speed, PopupOptions::MaxSpeed) *
                           speedAdjustFactor(speedAdjust)));
}

int displayDurationMs(int delay, int speedAdjust) {
    if (delay <= 0)
        return 0;
    return int(std::lround(kDelayStepMs * (std::min(delay, PopupOptions::MaxSpeed) + 1) *
                           speedAdjustFactor(speedAdjust)));
}

PopupTiming timingFor(const PopupOptions& o) {
    return {fadeDurationMs(o.fadeInSpeed, o.speedAdjust), displayDurationMs(o.delay, o.speedAdjust),
            fadeDurationMs(o.fadeOutSpeed, o.speedAdjust)};
}

PopupTiming timingFor(const PopupOptions& o, const PopupMessage& m) {
    PopupTiming t = timingFor(o);
    if (m.displayMs >= 0)
        t.displayMs = std::min(m.displayMs, kLongestDisplayMs);
    else if (m.urgency == Urgency::Critical)
        t.displayMs = 0;
    return t;
}

} // namespace popup
