// SPDX-License-Identifier: MIT
#include "startup.h"

#include "commands/form.h"
#include "layout.h"

#include <array>

namespace {

using popup::DispId;
using popup::Variant;

// One property assignment: startup() passes the id and value of each entry to put() on the message
// control.
struct Setting {
    DispId id;
    Variant value;
};

// Fixed settings of the welcome popup, in the order they are assigned.
const std::array<Setting, 10>& welcomeSettings() {
    // Built on the first call and reused afterwards. The count 10 is also in the return type, so
    // adding a row means raising both; an eleventh row alone does not compile.
    static const std::array<Setting, 10> s = {{
        {DispId::PopupLocation, Variant::i4(1)},
        {DispId::PopupDelay, Variant::i4(5)},
        {DispId::FadeOutSpeed, Variant::i4(7)},
        {DispId::FadeInStyle, Variant::i4(0)},
        {DispId::PopupPicture, Variant::i4(4)},
        {DispId::PopupStyle, Variant::i4(0)},
        {DispId::PopupWidth, Variant::i4(0)},
        {DispId::PopupHeight, Variant::i4(500)},
        {DispId::StyleFlag, Variant::boolean(true)},
        {DispId::PictureSize, Variant::i4(32)},
    }};
    return s;
}

// Appends without clearing, so a second run would list each entry twice. The selection comes last
// because it is a position among the entries just added, not the number in their text: "Custom -
// 99" is at position 8.
void fill(DropDownList* list, std::initializer_list<const char*> entries, int selected) {
    for (const char* e : entries)
        list->append(QString::fromUtf8(e));
    list->setListIndex(selected);
}

} // namespace

void startup(Form& f) {
    // Assigned before ShowPopup is called, so the welcome popup is requested with these values in
    // place.
    for (const Setting& s : welcomeSettings())
        f.Quorvel_Message1->put(s.id, s.value);

    // A single carriage return, with no line feed, separates the two lines.
    const QString message = QString::fromUtf8(kSampleLine1) + QLatin1Char('\r') +
                            QString::fromUtf8(kSampleLine2);
    f.Quorvel_Message1->call(DispId::ShowPopup,
                             {Variant::i2(0), Variant::bstr(QString::fromUtf8(kWelcomeActiveText)),
                              Variant::bstr(message)});

    fill(f.Combo1,
         {"Blue - 0", "Sand - 1", "Grey - 2", "Red - 3", "Green - 4", "Purple - 5", "Yellow - 6",
          "Rust - 7", "Custom - 99"},
         0);
    fill(f.Combo2,
         {"None = 0", "Critical = 1", "Information = 2", "Exclamation = 3", "Bell = 4", "Help = 5",
          "Envelope = 6", "Custom = 99"},
         4);
    fill(f.Combo3, {"Left", "Right", "Center"}, 0);
    fill(f.Combo7, {"None = 0", "Horizontal = 1", "Vertical = 2"}, 2);
    // The starting selections are independent of the welcome settings: PopupLocation was put as 1,
    // while position 5 here is "Bottom Left = 5".
    fill(f.Combo8,
         {"Manual = 0", "Center Screen = 1", "Top Left = 2", "Top Middle = 3", "Top Right = 4",
          "Bottom Left = 5", "Bottom Middle = 6", "Bottom Right = 7", "Left Middle = 8",
          "Right Middle = 9"},
         5);
    fill(f.Combo9,
         {"[Fade In] = 0", "[Scroll - Left to Right] = 1", "[Scroll - Right to Left] = 2",
          "[Scroll - Top to Bottom] = 3", "[Scroll - Bottom to Top] = 4"},
         0);
    fill(f.Combo10, {"Office 2003", "Windows Messenger"}, 0);

    // Counting from 0 makes position and number agree: position 9 reads "9".
    for (int n = 0; n <= 10; ++n) {
        f.Combo4->append(QString::number(n));
        f.Combo5->append(QString::number(n));
        f.Combo6->append(QString::number(n));
    }
    f.Combo4->setListIndex(9);
    f.Combo5->setListIndex(4);
    f.Combo6->setListIndex(9);

    // Counting from 1 puts each number one above its position: position 0 reads "1" and position
    // 249 reads "250".
    for (int n = 1; n <= 250; ++n)
        f.Combo11->append(QString::number(n));
    f.Combo11->setListIndex(0);
}
