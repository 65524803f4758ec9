// SPDX-License-Identifier: MIT
#include "timing.h"

#include "popup_message.h"
#include "popup_settings.h"

#include <algorithm>
#include <cmath>

namespace popup {

double speedAdjustFactor(qint32 speedAdjust) {
    return 1.0 + (std::clamp(speedAdjust, 1, 250) - 1) / 50.0;
}

int fadeDurationMs(qint32 speed, qint32 speedAdjust) {
    if (speed <= 0)
        return 0;
    return int(std::lround(3000.0 / std::min(speed, 10) * speedAdjustFactor(speedAdjust)));
}

int displayDurationMs(qint32 delay, qint32 speedAdjust) {
    if (delay <= 0)
        return 0;
    return int(std::lround(1000.0 * (std::min(delay, 10) + 1) * speedAdjustFactor(speedAdjust)));
}

PopupTiming timingFor(const PopupSettings& s) {
    return {fadeDurationMs(s.fadeInSpeed, s.speedAdjust),
            displayDurationMs(s.popupDelay, s.speedAdjust),
            fadeDurationMs(s.fadeOutSpeed, s.speedAdjust)};
}

PopupTiming timingFor(const PopupSettings& s, const PopupMessage& m) {
    PopupTiming t = timingFor(s);
    // A week at most: the popup's clock counts its whole life in int milliseconds.
    constexpr int kLongestDisplayMs = 7 * 24 * 3600 * 1000;
    if (m.displayMs >= 0)
        t.displayMs = std::min(m.displayMs, kLongestDisplayMs);
    else if (m.urgency == Urgency::Critical)
        t.displayMs = 0;
    return t;
}

} // namespace popup
