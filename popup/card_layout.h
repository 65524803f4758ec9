// SPDX-License-Identifier: MIT
#pragma once

// The card's geometry as one description: every rectangle a card is painted in and hit in,
// from its theme and what it shows. Measuring, painting and the pointer read the same result.

#include "popup_theme.h"

#include <QList>
#include <QRect>
#include <QSize>

#include <functional>

namespace popup {

// Every distance of a card that its theme does not set.
struct CardMetrics {
    int pictureGap = 12;     // between the picture and the texts
    int textGap = 4;         // between the summary and the body
    int sectionGap = 10;     // above the progress bar and above the actions
    int progressHeight = 6;
    int actionHeight = 28;
    int actionGap = 6;       // between action buttons
    int cornerButton = 18;   // close, lock and arrow buttons, a side
    int cornerInset = 6;     // from the card's inner top-right corner to the first of them
    int cornerGap = 2;       // between corner buttons
    int textClearance = 4;   // between the summary and the corner buttons
};
// The card's metrics for text in `bodyFont`: action buttons fit a line of it.
CardMetrics cardMetrics(const QFont& bodyFont);

// What a card shows, as far as its geometry goes.
struct CardInput {
    // The picture's own size in pixels; empty for none. Our own artwork says the icon size.
    QSize picture;
    qreal devicePixelRatio = 1;
    // The height each text takes laid out at a width; 0 for no text.
    std::function<int(int width)> summaryHeight;
    std::function<int(int width)> bodyHeight;
    bool progress = false;
    int actions = 0;       // buttons in the row, at most PopupMessage::MaxActions
    // The width the reply field's send button asks for; 0 for no reply field.
    int replyButton = 0;
    int cornerButtons = 1; // close, and lock and arrow when shown, right to left
};

struct CardGeometry {
    QRect picture;              // empty for none
    QRect summary;
    QRect body;                 // empty for no body
    QRect progress;             // empty for none
    QList<QRect> actions;       // left to right
    QRect replyField;           // the reply's text field; empty for none
    QRect replySend;            // its send button, right of it
    QList<QRect> cornerButtons; // right to left: close first
    int height = 0;             // the card's whole height
    bool cut = false;           // the texts were cut to keep within maxHeight
};

// Lays out a card `width` wide, at most `maxHeight` tall, from a complete theme. Texts that
// do not fit give way, the body first, and `cut` is set.
CardGeometry layoutCard(const PopupTheme& theme, const CardMetrics& metrics,
                        const CardInput& input, int width, int maxHeight);

} // namespace popup
