// SPDX-License-Identifier: MIT
#pragma once

#include "dispatch/units.h"

#include <QtGlobal>

#include <span>

class CommonDialog;
class QObject;
struct Form;

// The main window as data: one row per widget, in order of creation. The window is built
// from this table by one loop, and the tests read it back.

enum class WidgetKind {
    Control,      // the popup message control: no place on the window
    DropDownList,
    CommandButton,
    CheckBox,
    Timer,
    ListBox,
    MultiLineTextBox,
    TextBox,
    OptionButton,
    PictureBox,
    Label,
    Frame,
    Image,
    CommonDialog, // no place on the window
};

enum WidgetFlag : unsigned {
    NoFlags = 0,
    Hidden = 1u << 0,
    Ticked = 1u << 1,      // check box checked, option button selected
    FitsCaption = 1u << 2, // label sizes itself to its caption on one line
    Centred = 1u << 3,     // text box or label text centred
    TwoLines = 1u << 4,    // label wraps its caption onto two centred lines
    Opaque = 1u << 5,      // label drawn on the default background
    HelpFont = 1u << 6,    // the larger font of the help panel
    SampleIcon = 1u << 7,  // image starts with the sample icon
    HasBackColor = 1u << 8,
};

// The member of Form a row fills; made from a pointer to the member in layout.cpp.
struct FormMember {
    // Stores what the builder made for the row (the dialogs for the dialogs row); false when
    // it is not of the member's type.
    bool (*fill)(Form& f, QObject* made, CommonDialog* dialogs);
    // The member as an object; null for the dialogs, which are none.
    QObject* (*read)(const Form& f);
};

struct LayoutRow {
    int order;             // creation order, 1-based
    const char* name;
    WidgetKind kind;
    const char* container; // "window" or the name of a frame or picture box
    int left, top, width, height; // twips; 0 for widgets without a place
    int tab;               // tab place, -1 when the widget has none
    const char* caption;   // caption or initial text (UTF-8); nullptr when none
    unsigned flags;
    quint32 backColor;     // 0x00BBGGRR, with HasBackColor
    FormMember member;
};

std::span<const LayoutRow> layoutTable();
const LayoutRow* findRow(const char* name);
// What the named row filled in the form; null for an unknown name.
QObject* formObject(const Form& f, const char* name);

inline constexpr int twipsToPixels(int twips) {
    return int(popup::twipsToPixels(twips));
}

inline constexpr int kClientWidthTwips = 10065;
inline constexpr int kClientHeightTwips = 9270;
inline constexpr const char* kWindowCaption = "Quorvel Popup Message Control";

// The two sample lines: the welcome popup joins them with one CR; Text2 holds each followed
// by CR LF, its second line in lower case.
inline constexpr const char* kSampleLine1 =
    "The Quorvel Popup Message Control fades or scrolls messages into view anywhere on screen.";
inline constexpr const char* kSampleLine2 =
    "All of this for one low price, royalty free, with a year of updates.";
inline constexpr const char* kWelcomeActiveText = "Welcome to the Quorvel Popup Message Demo";
