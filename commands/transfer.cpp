// SPDX-License-Identifier: MIT
#include "transfer.h"

#include "conversions.h"

namespace commands {

namespace {

using popup::DispId;
using popup::VarType;
using C = Conversion;
using If = Condition;

// clang-format off
const std::array<TransferRow, 31> kTable = {{
    {Row::SpeedAdjust, DispId::SpeedAdjust, &Form::Combo11, "Speed Adjust:", C::Speed, VarType::I4, If::Always},
    {Row::ColorScheme, DispId::ColorScheme, &Form::Combo1, "Popup Message Color:", C::ListPosition, VarType::I4, If::Always},
    {Row::RememberDragLocation, DispId::RememberDragLocation, &Form::Check7, "Remember Drag Location", C::Flag, VarType::BOOL, If::Always},
    {Row::MainFormStartColor, DispId::MainFormStartColor, &Form::Picture2, "Main Form: Start:", C::Colour, VarType::I4, If::CustomColours},
    {Row::MainFormEndColor, DispId::MainFormEndColor, &Form::Picture3, "Main Form: End:", C::Colour, VarType::I4, If::CustomColours},
    {Row::GrabBarStartColor, DispId::GrabBarStartColor, &Form::Picture4, "Grab Bar: Start:", C::Colour, VarType::I4, If::CustomColours},
    {Row::GrabBarEndColor, DispId::GrabBarEndColor, &Form::Picture5, "Grab Bar: End:", C::Colour, VarType::I4, If::CustomColours},
    {Row::GrabBarButtonsColor, DispId::GrabBarButtonsColor, &Form::Picture6, "Grab Bar Buttons:", C::Colour, VarType::I4, If::CustomColours},
    {Row::CustomPicture, DispId::CustomPicture, &Form::Image1, "Custom Image", C::Picture, VarType::DISPATCH, If::CustomPicture},
    {Row::FadeInStyle, DispId::FadeInStyle, &Form::Combo9, "Fade In Style:", C::ListPosition, VarType::I4, If::Always},
    {Row::PopupWidth, DispId::PopupWidth, &Form::Text3, "Width:", C::Number, VarType::I4, If::Always},
    {Row::PopupHeight, DispId::PopupHeight, &Form::Text4, "Height:", C::Number, VarType::I4, If::Always},
    {Row::AutoSize, DispId::AutoSize, &Form::Check1, "Autosize", C::Flag, VarType::BOOL, If::Always},
    {Row::FadeInSpeed, DispId::FadeInSpeed, &Form::Combo4, "Fade-In Speed:", C::ListPosition, VarType::I4, If::Always},
    {Row::FadeOutSpeed, DispId::FadeOutSpeed, &Form::Combo6, "Fade-Out Speed:", C::ListPosition, VarType::I4, If::Always},
    {Row::PopupDelay, DispId::PopupDelay, &Form::Combo5, "Delay:", C::ListPosition, VarType::I4, If::Always},
    {Row::TextAlignment, DispId::TextAlignment, &Form::Combo3, "Text Alignment:", C::ListPosition, VarType::I4, If::Always},
    {Row::PopupPicture, DispId::PopupPicture, &Form::Combo2, "Popup Message Picture:", C::ListPosition, VarType::I4, If::Always},
    {Row::PictureSize, DispId::PictureSize, &Form::Option1, "16 x 16 Picture Size", C::PictureSize, VarType::I4, If::Always},
    {Row::ShowCloseButton, DispId::ShowCloseButton, &Form::Check3, "Show Close Button", C::Flag, VarType::BOOL, If::Always},
    {Row::ShowLockButton, DispId::ShowLockButton, &Form::Check2, "Show Lock Button", C::Flag, VarType::BOOL, If::Always},
    {Row::ShowArrowButton, DispId::ShowArrowButton, &Form::Check4, "Show Arrow Button", C::Flag, VarType::BOOL, If::Always},
    {Row::PreventOverlay, DispId::PreventOverlay, &Form::Combo7, "Prevent Overlay Direction:", C::ListPosition, VarType::I4, If::Always},
    {Row::LockOnClick, DispId::LockOnClick, &Form::Check5, "Lock on Click", C::Flag, VarType::BOOL, If::Always},
    {Row::HighlightActiveText, DispId::HighlightActiveText, &Form::Check6, "Highlight Active Text", C::Flag, VarType::BOOL, If::Always},
    {Row::AllowDrag, DispId::AllowDrag, &Form::Check9, "Allow Drag", C::Flag, VarType::BOOL, If::Always},
    {Row::ProcessMouseOverEvents, DispId::ProcessMouseOverEvents, &Form::Check8, "Process Mouse Over Events", C::Flag, VarType::BOOL, If::Always},
    {Row::PopupLocation, DispId::PopupLocation, &Form::Combo8, "Popup Location:", C::ListPosition, VarType::I4, If::Always},
    {Row::PopupTop, DispId::PopupTop, &Form::Text6, "Top:", C::Number, VarType::I4, If::Always},
    {Row::PopupLeft, DispId::PopupLeft, &Form::Text5, "Left:", C::Number, VarType::I4, If::Always},
    {Row::PopupStyle, DispId::PopupStyle, &Form::Combo10, "Popup Style:", C::ListPosition, VarType::I4, If::Always},
}};
// clang-format on

template <typename W>
W* widget(const Form& f, const TransferRow& r) {
    // The type W must be the pointer type held in the row's source, otherwise std::get throws
    // std::bad_variant_access. Changing a row's widget to another class therefore means changing
    // its conversion in kTable as well, because read() picks W from the conversion.
    return f.*std::get<W * Form::*>(r.source);
}

// With eight entries only position 7 counts as the last. The count is tested first because an
// empty list gives count - 1 = -1, which would match an index of -1 and report a custom entry that
// does not exist.
bool lastEntryChosen(const DropDownList* list) {
    const qint16 count = list->listCount();
    return count > 0 && list->listIndex() == count - 1;
}

} // namespace

bool customColoursChosen(const Form& f) { return lastEntryChosen(f.Combo1); }
bool customPictureChosen(const Form& f) { return lastEntryChosen(f.Combo2); }

namespace {

// Evaluates the condition against the lists as they stand at the moment of the call; runTransfer
// keeps the answer for a run of rows, so this is not asked again for each one.
bool holds(const Form& f, Condition c) {
    switch (c) {
    case Condition::Always: return true;
    case Condition::CustomColours: return customColoursChosen(f);
    case Condition::CustomPicture: return customPictureChosen(f);
    }
    // Reached only with a value outside the enumerators; such a row is then skipped rather than
    // assigned.
    return false;
}

// Keeps a long entry from swamping an error message. Up to 30 UTF-16 units come back unchanged; a
// text of 200 comes back as 31, the first 30 and an ellipsis.
QString elided(const QString& text) {
    constexpr qsizetype kShown = 30;
    return text.size() > kShown ? text.left(kShown) + QChar(0x2026) : text;
}

// The row's widget state as the control's number (I4, BOOL) or picture (DISPATCH).
struct Value {
    // Stays 0 for a picture row, just as `picture` stays null for the numeric ones. assign() looks
    // at only one of the two, chosen by the row's type.
    qint32 number = 0;
    popup::PictureRef picture;
};

// The conversion selects both the widget class to fetch and the convert function to apply. A
// failure throws before assign() has touched the control, so the property of the failing row is
// not put.
Value read(const Form& f, const TransferRow& r) {
    const QString label = QString::fromUtf8(r.label);
    switch (r.conversion) {
    case C::ListPosition:
        return {convert::listPosition(widget<DropDownList>(f, r)->listIndex()), {}};
    case C::Speed: {
        // An empty result means the speed is out of range. It becomes an exception here, where the
        // row's label is at hand to tell the user which list to change.
        const std::optional<qint32> v = convert::speed(widget<DropDownList>(f, r)->listIndex());
        if (!v)
            throw ConversionError(
                QStringLiteral("The speed chosen in \"%1\" is beyond the largest the list can "
                               "give (32767).")
                    .arg(label));
        return {*v, {}};
    }
    // Held as 1 or 0 so that it fits the shared number field; assign() turns it back into a
    // boolean with != 0.
    case C::Flag: return {convert::flag(widget<QCheckBox>(f, r)->checkState()) ? 1 : 0, {}};
    case C::Number: {
        const QString text = widget<QLineEdit>(f, r)->text();
        // The text is kept in a local because the error message quotes it, shortened, next to the
        // label.
        const std::optional<qint32> v = convert::number(text);
        if (!v)
            throw ConversionError(
                QStringLiteral("The value in \"%1\" (%2) does not fit a whole number from "
                               "-2147483648 to 2147483647.")
                    .arg(label, elided(text)));
        return {*v, {}};
    }
    case C::Colour: return {convert::colour(widget<PictureBox>(f, r)->backColor()), {}};
    // One radio button is enough to settle the size: its being unchecked is the other answer, so
    // no second button is read.
    case C::PictureSize:
        return {convert::pictureSize(widget<QRadioButton>(f, r)->isChecked()), {}};
    case C::Picture: return {0, convert::picture(widget<ImageBox>(f, r)->picture())};
    }
    // Each enumerator above returns or throws, so only a value outside the enumeration gets here.
    return {};
}

// The conversion decides which field of Value is filled and the type decides which is sent, so the
// two columns of kTable must agree. A Picture conversion paired with I4 would send 0, and a
// numeric one paired with DISPATCH would send a null picture.
void assign(Form& f, const TransferRow& r) {
    const Value v = read(f, r);
    switch (r.type) {
    case VarType::DISPATCH:
        f.Quorvel_Message1->putRef(r.property, popup::Variant::dispatch(v.picture));
        return;
    case VarType::BOOL:
        f.Quorvel_Message1->put(r.property, popup::Variant::boolean(v.number != 0));
        return;
    case VarType::I2:
        f.Quorvel_Message1->put(r.property, popup::Variant::i2(qint16(v.number)));
        return;
    case VarType::I4:
    case VarType::BSTR: // no row carries text
        f.Quorvel_Message1->put(r.property, popup::Variant::i4(v.number));
        return;
    }
}

} // namespace

// Searches by the row field because a Row value is not an index: AutoSize is 100 but sits at index
// 12, which puts PopupHeight (12) at index 11 and FadeInSpeed (13) at index 13. The reference
// points into the constant table and stays valid after the call.
const TransferRow& transferRow(Row row) {
    for (const TransferRow& r : kTable)
        if (r.row == row)
            return r;
    // Each Row enumerator has an entry in kTable, so this catches one that was added to the enum
    // without a table row.
    throw std::invalid_argument("no such row in the option transfer");
}

// Starting from Always and true lets leading unconditional rows run without a test.
void runTransfer(Form& f, std::span<const Row> rows) {
    Condition tested = Condition::Always;
    bool passed = true;
    for (Row id : rows) {
        const TransferRow& r = transferRow(id);
        // Only a change of condition causes a new test. In kShowMessageRows, MainFormStartColor
        // tests Combo1 once for all five colour rows, CustomPicture then tests Combo2, and
        // FadeInStyle switches back to Always. Placing an unconditional row among the colours
        // would split them into two groups with a test each.
        if (r.condition != tested) {
            tested = r.condition;
            passed = holds(f, r.condition);
        }
        if (passed)
            assign(f, r);
    }
}

// The options are not sent here, so a caller runs its transfer first. Both texts are read afresh
// on each call, which lets an edit made between two popups of a burst show up in the next one.
void showPopup(Form& f, const popup::Variant& popupId) {
    const QString activeText = f.Text1->text();
    const QString messageText = f.Text2->text();
    // The arguments go by position: id, active text, message text. The id keeps the variant type
    // its caller chose, I2 from showMessage and I4 from the bursts, and the returned Variant is
    // dropped.
    f.Quorvel_Message1->call(popup::DispId::ShowPopup,
                             {popupId, popup::Variant::bstr(activeText),
                              popup::Variant::bstr(messageText)});
}

} // namespace commands
