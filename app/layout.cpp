// SPDX-License-Identifier: MIT
#include "layout.h"

#include "commands/form.h"

#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

// What a member of Form points to.
template <auto Member>
using Pointee =
    std::remove_pointer_t<std::remove_reference_t<decltype(std::declval<Form&>().*Member)>>;

// The row's member of Form, from a pointer to it: at<&Form::Combo1>. Com1 is the one member
// that is not an object; it takes the dialogs.
template <auto Member>
constexpr FormMember at = {
    [](Form& f, QObject* made, CommonDialog* dialogs) {
        // The choice is made at compile time because qobject_cast does not compile for a class
        // that is not a QObject, as with the dialogs. For an object member the cast also checks
        // the type at run time: a row whose kind makes a QPushButton but whose member is a
        // QCheckBox pointer stores null. The dialogs branch ignores `made`, which is null for that
        // row.
        if constexpr (std::is_base_of_v<QObject, Pointee<Member>>)
            f.*Member = qobject_cast<Pointee<Member>*>(made);
        else
            f.*Member = dialogs;
        // A null member means that nothing was made or that the type did not match.
        // MainFrm::build() asserts on this result, so a row whose kind and member disagree stops a
        // debug build at start-up; where assertions are compiled out, the member just stays null.
        // For Com1 the result depends on the dialogs object, which therefore has to exist before
        // the rows are built.
        return f.*Member != nullptr;
    },
    [](const Form& f) -> QObject* {
        // The conversion to QObject* lets callers treat all rows alike and cast back to what they
        // need. Com1 reads as null even when filled, so a null here does not prove that the row
        // was missed.
        if constexpr (std::is_base_of_v<QObject, Pointee<Member>>)
            return f.*Member;
        else
            return nullptr;
    }};

using K = WidgetKind;
// MainFrm::create() compares a row's container with this same spelling. Any other string is taken
// as the name of an earlier row and looked up in the form, so a change here has to be made there
// too.
constexpr const char* W = "window";

// Initial texts of the message boxes, CR LF after each line.
constexpr const char* kText1 = "Quorvel Popup Message Control\r\n";
// This is a separate copy of the two sample lines in layout.h, not built from them, because its
// second line starts with "all" instead of "All". A change of wording has to be made in both
// places.
constexpr const char* kText2 =
    "The Quorvel Popup Message Control fades or scrolls messages into view anywhere on screen.\r\n"
    "all of this for one low price, royalty free, with a year of updates.\r\n";

// Order matters: a container must come before its contents, as Frame1 (30) does before Picture2
// (31), because create() finds it through the form. Image2 (66) precedes Image1 (73), which reuses
// its picture. Positions are relative to the container: Picture3 at 975 in Frame1 at 7650 lies
// 8625 twips from the window's left edge. Rows with FitsCaption keep their position, but their
// size is replaced by the measured caption. The array size must equal the number of rows: with one
// row too few the code still compiles, and the last element has a null name, which findRow()
// cannot compare.
constexpr std::array<LayoutRow, 73> kTable = {{
    {1, "Quorvel_Message1", K::Control, W, 0, 0, 0, 0, -1, nullptr, NoFlags, 0, at<&Form::Quorvel_Message1>},
    {2, "Combo11", K::DropDownList, W, 4425, 3900, 690, 315, 66, nullptr, NoFlags, 0, at<&Form::Combo11>},
    {3, "Command1", K::CommandButton, W, 7725, 3825, 2040, 465, 65, "Reset Drag Locations", NoFlags, 0, at<&Form::Command1>},
    {4, "Check9", K::CheckBox, W, 4425, 3150, 1740, 195, 64, "Allow Drag", Ticked, 0, at<&Form::Check9>},
    {5, "Check8", K::CheckBox, W, 4425, 2775, 2490, 195, 63, "Process Mouse Over Events", Ticked, 0, at<&Form::Check8>},
    {6, "Timer1", K::Timer, W, 0, 0, 0, 0, -1, nullptr, NoFlags, 0, at<&Form::Timer1>},
    {7, "List1", K::ListBox, W, 5475, 5400, 4290, 2070, 44, nullptr, NoFlags, 0, at<&Form::List1>},
    {8, "Combo1", K::DropDownList, W, 225, 1200, 1665, 315, 43, nullptr, NoFlags, 0, at<&Form::Combo1>},
    {9, "Text1", K::MultiLineTextBox, W, 225, 5400, 5040, 810, 42, kText1, NoFlags, 0, at<&Form::Text1>},
    {10, "Text2", K::MultiLineTextBox, W, 225, 6600, 5040, 840, 41, kText2, NoFlags, 0, at<&Form::Text2>},
    {11, "Check1", K::CheckBox, W, 4425, 1275, 1065, 195, 40, "Autosize", Ticked, 0, at<&Form::Check1>},
    {12, "Check2", K::CheckBox, W, 4425, 150, 1665, 195, 39, "Show Lock Button", NoFlags, 0, at<&Form::Check2>},
    {13, "Check3", K::CheckBox, W, 4425, 525, 1665, 195, 38, "Show Close Button", NoFlags, 0, at<&Form::Check3>},
    {14, "Check4", K::CheckBox, W, 4425, 900, 1665, 195, 37, "Show Arrow Button", NoFlags, 0, at<&Form::Check4>},
    {15, "Check5", K::CheckBox, W, 4425, 1650, 1365, 195, 36, "Lock on Click", NoFlags, 0, at<&Form::Check5>},
    {16, "Check6", K::CheckBox, W, 4425, 2025, 1890, 195, 35, "Highlight Active Text", NoFlags, 0, at<&Form::Check6>},
    {17, "Combo2", K::DropDownList, W, 225, 1875, 1665, 315, 34, nullptr, NoFlags, 0, at<&Form::Combo2>},
    {18, "Combo3", K::DropDownList, W, 225, 3900, 1665, 315, 33, nullptr, NoFlags, 0, at<&Form::Combo3>},
    {19, "Option2", K::OptionButton, W, 2325, 1275, 1815, 195, 32, "32 x 32 Picture Size", NoFlags, 0, at<&Form::Option2>},
    {20, "Option1", K::OptionButton, W, 2325, 975, 1815, 195, 31, "16 x 16 Picture Size", Ticked, 0, at<&Form::Option1>},
    {21, "Combo6", K::DropDownList, W, 3525, 3900, 540, 315, 30, nullptr, NoFlags, 0, at<&Form::Combo6>},
    {22, "Combo5", K::DropDownList, W, 2850, 3900, 540, 315, 29, nullptr, NoFlags, 0, at<&Form::Combo5>},
    {23, "Combo4", K::DropDownList, W, 2175, 3900, 540, 315, 28, nullptr, NoFlags, 0, at<&Form::Combo4>},
    {24, "Text3", K::TextBox, W, 2325, 2250, 765, 285, 27, "0", Centred, 0, at<&Form::Text3>},
    {25, "Text4", K::TextBox, W, 3375, 2250, 765, 285, 26, "0", Centred, 0, at<&Form::Text4>},
    {26, "Combo7", K::DropDownList, W, 225, 3225, 1665, 315, 25, nullptr, NoFlags, 0, at<&Form::Combo7>},
    {27, "Picture1", K::PictureBox, W, 225, 7575, 9615, 1440, 23, nullptr, NoFlags, 0, at<&Form::Picture1>},
    {28, "Label13", K::Label, "Picture1", 525, 150, 8565, 990, 24, "", Opaque | HelpFont, 0, at<&Form::Label13>},
    {29, "Check7", K::CheckBox, W, 4425, 2400, 2265, 195, 22, "Remember Drag Location", NoFlags, 0, at<&Form::Check7>},
    {30, "Frame1", K::Frame, W, 7650, 375, 1590, 2865, 9, "Custom Colors", Hidden, 0, at<&Form::Frame1>},
    {31, "Picture2", K::PictureBox, "Frame1", 450, 825, 315, 315, 14, nullptr, HasBackColor, 0x00FFC0C0, at<&Form::Picture2>},
    {32, "Picture3", K::PictureBox, "Frame1", 975, 825, 315, 315, 13, nullptr, HasBackColor, 0x00C00000, at<&Form::Picture3>},
    {33, "Picture4", K::PictureBox, "Frame1", 450, 1725, 315, 315, 12, nullptr, HasBackColor, 0x00FF8080, at<&Form::Picture4>},
    {34, "Picture5", K::PictureBox, "Frame1", 975, 1725, 315, 315, 11, nullptr, HasBackColor, 0x00800000, at<&Form::Picture5>},
    {35, "Picture6", K::PictureBox, "Frame1", 450, 2400, 315, 315, 10, nullptr, HasBackColor, 0x00400000, at<&Form::Picture6>},
    {36, "Label14", K::Label, "Frame1", 450, 600, 375, 195, 21, "Start:", FitsCaption, 0, at<&Form::Label14>},
    {37, "Label15", K::Label, "Frame1", 975, 600, 330, 195, 20, "End:", FitsCaption, 0, at<&Form::Label15>},
    {38, "Label16", K::Label, "Frame1", 450, 1500, 375, 195, 19, "Start:", FitsCaption, 0, at<&Form::Label16>},
    {39, "Label17", K::Label, "Frame1", 975, 1500, 330, 195, 18, "End:", FitsCaption, 0, at<&Form::Label17>},
    {40, "Label19", K::Label, "Frame1", 225, 375, 780, 195, 17, "Main Form:", FitsCaption, 0, at<&Form::Label19>},
    {41, "Label20", K::Label, "Frame1", 225, 1275, 675, 195, 16, "Grab Bar:", FitsCaption, 0, at<&Form::Label20>},
    {42, "Label21", K::Label, "Frame1", 225, 2175, 1260, 195, 15, "Grab Bar Buttons:", FitsCaption, 0, at<&Form::Label21>},
    {43, "Command3", K::CommandButton, W, 6000, 3825, 1365, 420, 8, "&Custom Image", Hidden, 0, at<&Form::Command3>},
    {44, "Combo8", K::DropDownList, W, 225, 2550, 1665, 315, 7, nullptr, NoFlags, 0, at<&Form::Combo8>},
    {45, "Text5", K::TextBox, W, 3375, 3000, 765, 285, 6, "0", Centred, 0, at<&Form::Text5>},
    {46, "Text6", K::TextBox, W, 2325, 3000, 765, 285, 5, "0", Centred, 0, at<&Form::Text6>},
    {47, "Command4", K::CommandButton, W, 5175, 4425, 1365, 465, 0, "Show Message", NoFlags, 0, at<&Form::Command4>},
    {48, "Combo9", K::DropDownList, W, 225, 4575, 2190, 315, 4, nullptr, NoFlags, 0, at<&Form::Combo9>},
    {49, "Command5", K::CommandButton, W, 6900, 4425, 1290, 465, 3, "Show &Multiple", NoFlags, 0, at<&Form::Command5>},
    {50, "Combo10", K::DropDownList, W, 2625, 4575, 2115, 315, 2, nullptr, NoFlags, 0, at<&Form::Combo10>},
    {51, "Command6", K::CommandButton, W, 8475, 4425, 1290, 465, 1, "Multiple Styles", NoFlags, 0, at<&Form::Command6>},
    {52, "Com1", K::CommonDialog, W, 0, 0, 0, 0, -1, nullptr, NoFlags, 0, at<&Form::Com1>},
    {53, "Label27", K::Label, W, 4455, 3450, 555, 420, 67, "Speed Adjust:", TwoLines, 0, at<&Form::Label27>},
    {54, "Label1", K::Label, W, 225, 975, 1605, 195, 62, "Popup Message Color:", FitsCaption, 0, at<&Form::Label1>},
    {55, "Label2", K::Label, W, 225, 5175, 1545, 195, 61, "Active Message Text:", FitsCaption, 0, at<&Form::Label2>},
    {56, "Label3", K::Label, W, 225, 6375, 1050, 195, 60, "Message Text:", FitsCaption, 0, at<&Form::Label3>},
    {57, "Label4", K::Label, W, 225, 1650, 1740, 195, 59, "Popup Message Picture:", FitsCaption, 0, at<&Form::Label4>},
    {58, "Label5", K::Label, W, 225, 3675, 1095, 195, 58, "Text Alignment:", FitsCaption, 0, at<&Form::Label5>},
    {59, "Label6", K::Label, W, 2925, 3675, 450, 195, 57, "Delay:", FitsCaption, 0, at<&Form::Label6>},
    {60, "Label7", K::Label, W, 3450, 3450, 690, 390, 56, "Fade-Out Speed:", TwoLines, 0, at<&Form::Label7>},
    {61, "Label8", K::Label, W, 2100, 3450, 690, 390, 55, "Fade-In Speed:", TwoLines, 0, at<&Form::Label8>},
    {62, "Label9", K::Label, W, 2325, 2025, 465, 195, 54, "Width:", FitsCaption, 0, at<&Form::Label9>},
    {63, "Label10", K::Label, W, 3375, 2025, 510, 195, 53, "Height:", FitsCaption, 0, at<&Form::Label10>},
    {64, "Label11", K::Label, W, 2325, 1725, 735, 195, 52, "Additional:", FitsCaption, 0, at<&Form::Label11>},
    {65, "Label12", K::Label, W, 225, 3000, 1860, 195, 51, "Prevent Overlay Direction:", FitsCaption, 0, at<&Form::Label12>},
    {66, "Image2", K::Image, W, 5400, 3975, 240, 240, -1, nullptr, Hidden | SampleIcon, 0, at<&Form::Image2>},
    {67, "Label18", K::Label, W, 5475, 5175, 540, 195, 50, "Events:", FitsCaption, 0, at<&Form::Label18>},
    {68, "Label22", K::Label, W, 225, 2325, 1170, 195, 49, "Popup Location:", FitsCaption, 0, at<&Form::Label22>},
    {69, "Label23", K::Label, W, 3375, 2775, 315, 195, 48, "Left:", FitsCaption, 0, at<&Form::Label23>},
    {70, "Label24", K::Label, W, 2325, 2775, 330, 195, 47, "Top:", FitsCaption, 0, at<&Form::Label24>},
    {71, "Label25", K::Label, W, 225, 4350, 975, 195, 46, "Fade In Style:", FitsCaption, 0, at<&Form::Label25>},
    {72, "Label26", K::Label, W, 2625, 4350, 900, 195, 45, "Popup Style:", FitsCaption, 0, at<&Form::Label26>},
    {73, "Image1", K::Image, W, 5325, 3825, 480, 480, -1, nullptr, Hidden | SampleIcon, 0, at<&Form::Image1>},
}};

} // namespace

// The span points at constant data that lasts for the whole run, so callers may keep it. The main
// window walks it once to create the widgets and again to order the tabs. The tab places are
// independent of the row order: Command4 is row 47 but has place 0 and comes first. Labels carry
// places too, but are skipped there because they take no focus.
std::span<const LayoutRow> layoutTable() { return kTable; }

// Compares names exactly, including case, and returns the first match; a second row with the same
// name would be built but could not be found by name. `name` must not be null. The returned
// pointer refers to the table itself and stays valid.
const LayoutRow* findRow(const char* name) {
    for (const LayoutRow& s : kTable)
        if (std::strcmp(s.name, name) == 0)
            return &s;
    return nullptr;
}

// Goes from a name to its row and from there to the form member that the row fills. While the
// window is being built this is how a child finds its parent: Label13 asks for "Picture1", which
// row 27 has already stored. The main window has no row, so MainFrm::named() answers for its own
// name before coming here.
QObject* formObject(const Form& f, const char* name) {
    const LayoutRow* row = findRow(name);
    // Null has two meanings: no such row, or the Com1 row, whose member is not a QObject. Callers
    // that use the result directly must pass names known to be in the table.
    return row ? row->member.read(f) : nullptr;
}
