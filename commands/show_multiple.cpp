// SPDX-License-Identifier: MIT
#include "event_log.h"
#include "form.h"
#include "pacing.h"
#include "show_commands.h"
#include "transfer.h"

#include <array>
#include <span>

namespace commands {

namespace {

using popup::DispId;
using popup::Variant;

// Neither burst sends the colour scheme or the custom colours (turn k always uses scheme
// k), and both move AllowDrag and ProcessMouseOverEvents after PopupLeft.
// clang-format off
constexpr std::array<Row, 25> kShowMultipleRows = {
    Row::SpeedAdjust,         Row::RememberDragLocation, Row::CustomPicture,
    Row::FadeInStyle,         Row::PopupWidth,           Row::PopupHeight,
    Row::AutoSize,            Row::FadeInSpeed,          Row::FadeOutSpeed,
    Row::PopupDelay,          Row::TextAlignment,        Row::PopupPicture,
    Row::PictureSize,         Row::ShowCloseButton,      Row::ShowLockButton,
    Row::ShowArrowButton,     Row::PreventOverlay,       Row::LockOnClick,
    Row::HighlightActiveText, Row::PopupLocation,        Row::PopupTop,
    Row::PopupLeft,           Row::AllowDrag,            Row::ProcessMouseOverEvents,
    Row::PopupStyle,
};

// Sets the size before the fade-in style, and leaves the style to its turns.
constexpr std::array<Row, 24> kMultipleStylesRows = {
    Row::SpeedAdjust,         Row::RememberDragLocation, Row::CustomPicture,
    Row::PopupWidth,          Row::PopupHeight,          Row::AutoSize,
    Row::FadeInStyle,         Row::FadeInSpeed,          Row::FadeOutSpeed,
    Row::PopupDelay,          Row::TextAlignment,        Row::PopupPicture,
    Row::PictureSize,         Row::ShowCloseButton,      Row::ShowLockButton,
    Row::ShowArrowButton,     Row::PreventOverlay,       Row::LockOnClick,
    Row::HighlightActiveText, Row::PopupLocation,        Row::PopupTop,
    Row::PopupLeft,           Row::AllowDrag,            Row::ProcessMouseOverEvents,
};
// clang-format on

constexpr qint16 kTurns = 5;

enum class Styles { AsChosen, Alternate };

// Five popups, ids and colour schemes 1 to 5, each followed by the pacing wait. What the
// transfer assigned holds for the whole burst; only the two texts are read in every turn.
void burst(Form& f, std::span<const Row> rows, Styles styles) {
    clearLog(f);
    runTransfer(f, rows);
    popup::Dispatch& control = *f.Quorvel_Message1;
    for (qint16 k = 1; k <= kTurns; ++k) {
        if (styles == Styles::Alternate) {
            const bool even = k % 2 == 0;
            control.put(DispId::PopupStyle, Variant::i4(even ? 1 : 0));
            control.put(DispId::StyleFlag, Variant::boolean(!even));
        }
        control.put(DispId::ColorScheme, Variant::i4(k));
        showPopup(f, Variant::i4(k));
        if (!pacingWait(f))
            return;
    }
}

} // namespace

void showMultiple(Form& f) {
    burst(f, kShowMultipleRows, Styles::AsChosen);
}

void multipleStyles(Form& f) {
    burst(f, kMultipleStylesRows, Styles::Alternate);
}

} // namespace commands
