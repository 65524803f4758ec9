// SPDX-License-Identifier: MIT
#pragma once

#include "picture.h"

#include <QColor>
#include <QRectF>

#include <span>

class QPainter;

namespace popup {

struct PopupSettings;

// The colours of one scheme. Text colours are chosen to read on every body colour.
struct Scheme {
    const char* name;
    QColor bodyStart;
    QColor bodyEnd;
    QColor barStart;
    QColor barEnd;
    QColor buttons;
    QColor text;
    QColor link; // the active text while highlighted
};

// Colours as the colour properties hold them, 0x00BBGGRR, and back.
QColor colorFromBgr(quint32 bgr);
quint32 bgrFromColor(const QColor& c);

// The eight built-in schemes, by ColorScheme value 0..7.
std::span<const Scheme> builtInSchemes();

// The scheme a popup uses: a built-in one, or 8 built from the five colour properties.
Scheme schemeFor(const PopupSettings& s);

// WCAG 2 contrast ratio, 1..21.
double contrastRatio(const QColor& a, const QColor& b);

// Look of each PopupStyle value; the flag switches gradients and ornaments on or off.
struct StyleMetrics {
    const char* name;
    int barHeight;
    int buttonSize;
    int cornerRadius;  // 0: square window
    int frameWidth;    // border drawn in the grab bar's colour
    bool pictureAbove; // picture above the texts instead of beside them
    int padding;
};
const StyleMetrics& styleMetrics(int popupStyle);

// PopupPicture values.
inline constexpr int kPictureNone = 0;
inline constexpr int kPictureCustom = 7;
inline constexpr int kPictureCount = 8;
const char* pictureName(int popupPicture);

// TextAlignment 0 left, 1 right, 2 centre (anything else is brought into that range), and
// back: the horizontal part of an alignment.
Qt::Alignment textAlignmentFlag(qint32 textAlignment);
qint32 textAlignmentValue(Qt::Alignment alignment);

// Paints picture `popupPicture` into `target` (logical pixels) at the painter's device pixel
// ratio: standard icons and our own vector artwork are drawn for that exact size; a custom
// picture uses its image nearest in size.
void paintPicture(QPainter& p, const QRectF& target, int popupPicture, const PictureRef& custom);

} // namespace popup
