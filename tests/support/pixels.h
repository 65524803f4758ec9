// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QRect>

// What differs from `background` on a screenshot, but for the pointer's picture in `skip`:
// the box of whatever a program drew there.
inline QRect drawn(const QImage& image, QRgb background, const QRect& skip = {}) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) != (background & 0xFFFFFF) && !skip.contains(x, y))
                box |= QRect(x, y, 1, 1);
    }
    return box;
}
