// SPDX-License-Identifier: MIT
#pragma once

#include "popup_message.h"
#include "popup_options.h"

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QSize>

#include <span>

class QPainter;

namespace popup {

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

// The eight built-in schemes, in ColorScheme order.
std::span<const Scheme> builtInSchemes();

// The scheme a popup uses: a built-in one, or one built from the custom colours.
Scheme schemeFor(const PopupOptions& o);

// WCAG 2 contrast ratio, 1..21.
double contrastRatio(const QColor& a, const QColor& b);

// Look of each PopupStyle; PopupOptions::styleFlag switches gradients and ornaments on or off.
struct StyleMetrics {
    enum Trait : unsigned {
        GripperOnBar = 1, // a row of dots in the middle of the grab bar
        GlossyBar = 2,    // a light upper half on the grab bar
        InnerPanel = 4,   // the body is a rounded panel inset in a frame of the bar's colours
        RoundBars = 8,    // progress bars with round ends
        Flat = 16,        // no grab bar: a card drawn from its theme
    };
    const char* name;
    int barHeight;
    int buttonSize;
    int cornerRadius;  // 0: square window
    int frameWidth;    // border drawn in the grab bar's colour
    bool pictureAbove; // picture above the texts instead of beside them
    int padding;
    unsigned traits;
    bool has(Trait t) const { return (traits & t) != 0; }
};
const StyleMetrics& styleMetrics(PopupStyle style);

inline constexpr int kPictureCount = int(PopupPicture::Custom) + 1;
const char* pictureName(PopupPicture picture);

// The card theme in force for `message` shown with `o`, over the application's palette and
// font as they are now.
PopupTheme cardTheme(const PopupOptions& o, const PopupMessage& message);

// Whether a popup with these options shows a picture at all.
bool hasPicture(const PopupOptions& o);

// Where a picture of `picture` pixels is drawn in `box` (logical pixels) at `dpr` device
// pixels to a logical one: at its proportions, its longest side fitting the box, centred,
// never enlarged beyond its own pixels times `dpr`, its edges on device pixels. Empty for an
// empty picture or box.
QRectF fitPicture(QSize picture, const QRectF& box, qreal dpr);

// Paints `picture` into `target` (logical pixels) at the painter's device pixel ratio:
// our own vector artwork fills it; standard icons and a custom picture are drawn from their
// image nearest to the pixels covered, placed by fitPicture().
void paintPicture(QPainter& p, const QRectF& target, PopupPicture picture, const QIcon& custom);

// A card's flat sign for the message-box pictures (information, help, warning, critical),
// in place of the platform style's icon: a filled disc (a triangle for a warning) with its
// mark knocked out in white. False for the other pictures, which paintPicture() draws.
bool paintFlatSign(QPainter& p, const QRectF& target, PopupPicture picture, const QColor& accent);

} // namespace popup
