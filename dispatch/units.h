// SPDX-License-Identifier: MIT
#pragma once

// The demo's units: twips and colours as 0x00BBGGRR, and the numbered text alignment.

#include <QColor>
#include <QtGlobal>

namespace popup {

inline constexpr int kTwipsPerPixel = 15;

// 64-bit so that any 32-bit twips value converts without overflow.
constexpr qint64 twipsToPixels(qint32 twips) { return qint64(twips) / kTwipsPerPixel; }
// Pixels as twips, brought into the 32-bit range.
qint32 pixelsToTwips(int pixels);

// Colours as the colour properties hold them, 0x00BBGGRR, and back.
QColor colorFromBgr(quint32 bgr);
quint32 bgrFromColor(const QColor& c);

// TextAlignment 0 left, 1 right, 2 centre (anything else is brought into that range), and
// back: the horizontal part of an alignment.
Qt::Alignment textAlignmentFlag(qint32 textAlignment);
qint32 textAlignmentValue(Qt::Alignment alignment);

} // namespace popup
