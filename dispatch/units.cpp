// SPDX-License-Identifier: MIT
#include "units.h"

#include <algorithm>
#include <limits>

namespace popup {

// Converts between the interface's units and Qt's. Twips are multiplied in 64 bits and then
// clamped: 200000000 pixels would be 3000000000 twips and becomes 2147483647.
qint32 pixelsToTwips(int pixels) {
    constexpr qint64 lo = std::numeric_limits<qint32>::min();
    constexpr qint64 hi = std::numeric_limits<qint32>::max();
    return qint32(std::clamp<qint64>(qint64(pixels) * kTwipsPerPixel, lo, hi));
}

// Red is the lowest byte and the top byte is ignored: 0x00FF8000 gives red 0, green 128, blue 255.
QColor colorFromBgr(quint32 bgr) {
    return QColor::fromRgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

quint32 bgrFromColor(const QColor& c) {
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

Qt::Alignment textAlignmentFlag(qint32 textAlignment) {
    static constexpr Qt::AlignmentFlag table[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    return table[std::clamp(textAlignment, 0, 2)];
}

// Right is tested before centre; other alignments count as left.
qint32 textAlignmentValue(Qt::Alignment alignment) {
    if (alignment & Qt::AlignRight)
        return 1;
    if (alignment & Qt::AlignHCenter)
        return 2;
    return 0;
}

} // namespace popup
