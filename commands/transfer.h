// SPDX-License-Identifier: MIT
#pragma once

#include "form.h"
#include "dispatch/dispids.h"
#include "dispatch/variant.h"

#include <QString>

#include <array>
#include <span>
#include <stdexcept>
#include <variant>

// The option transfer: which widget feeds which property of the control, how its state is
// converted, and in which order. Each show command runs its own order of these rows.
namespace commands {

// A row by its number in the transfer table. AutoSize is not one of the numbered rows: it
// carries "Autosize" (Check1), which the table itself leaves out, and runs right after
// PopupHeight in every command.
enum class Row : int {
    SpeedAdjust = 1,
    ColorScheme = 2,
    RememberDragLocation = 3,
    MainFormStartColor = 4,
    MainFormEndColor = 5,
    GrabBarStartColor = 6,
    GrabBarEndColor = 7,
    GrabBarButtonsColor = 8,
    CustomPicture = 9,
    FadeInStyle = 10,
    PopupWidth = 11,
    PopupHeight = 12,
    FadeInSpeed = 13,
    FadeOutSpeed = 14,
    PopupDelay = 15,
    TextAlignment = 16,
    PopupPicture = 17,
    PictureSize = 18,
    ShowCloseButton = 19,
    ShowLockButton = 20,
    ShowArrowButton = 21,
    PreventOverlay = 22,
    LockOnClick = 23,
    HighlightActiveText = 24,
    AllowDrag = 25,
    ProcessMouseOverEvents = 26,
    PopupLocation = 27,
    PopupTop = 28,
    PopupLeft = 29,
    PopupStyle = 30,
    AutoSize = 100,
};

enum class Conversion { ListPosition, Speed, Flag, Number, Colour, PictureSize, Picture };

// When a row runs. Consecutive rows with the same condition share one test of it, made
// when the first of them is reached.
enum class Condition {
    Always,
    CustomColours, // customColoursChosen
    CustomPicture, // customPictureChosen
};

// A list's custom entry is its last one: "Custom - 99" in Combo1, "Custom = 99" (position 7)
// in Combo2. An empty list has none. The option panel shows the swatches and the picture
// previews by the same rules.
bool customColoursChosen(const Form& f);
bool customPictureChosen(const Form& f);

using Source = std::variant<DropDownList* Form::*, QCheckBox* Form::*, QRadioButton* Form::*,
                            QLineEdit* Form::*, PictureBox* Form::*, ImageBox* Form::*>;

struct TransferRow {
    Row row;
    popup::DispId property;
    Source source;
    const char* label; // the text beside the widget, naming it in error messages
    Conversion conversion;
    popup::VarType type; // VT_DISPATCH rows are assigned by reference
    Condition condition;
};

// The table row of one property.
const TransferRow& transferRow(Row row);

inline constexpr std::array<Row, 31> kShowMessageRows = {
    Row::SpeedAdjust,         Row::ColorScheme,       Row::RememberDragLocation,
    Row::MainFormStartColor,  Row::MainFormEndColor,  Row::GrabBarStartColor,
    Row::GrabBarEndColor,     Row::GrabBarButtonsColor, Row::CustomPicture,
    Row::FadeInStyle,         Row::PopupWidth,        Row::PopupHeight,
    Row::AutoSize,            Row::FadeInSpeed,       Row::FadeOutSpeed,
    Row::PopupDelay,          Row::TextAlignment,     Row::PopupPicture,
    Row::PictureSize,         Row::ShowCloseButton,   Row::ShowLockButton,
    Row::ShowArrowButton,     Row::PreventOverlay,    Row::LockOnClick,
    Row::HighlightActiveText, Row::AllowDrag,         Row::ProcessMouseOverEvents,
    Row::PopupLocation,       Row::PopupTop,          Row::PopupLeft,
    Row::PopupStyle,
};

// A widget value that cannot become a property value, e.g. a number that does not fit.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// Runs `rows` in the given order: each row reads its widget when it runs, converts the
// value and assigns it to the control. A failing row throws; the rows before it stay
// assigned and no later row runs.
void runTransfer(Form& f, std::span<const Row> rows);

// Reads Text1, then Text2, and calls ShowPopup with them.
void showPopup(Form& f, const popup::Variant& popupId);

} // namespace commands
