// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <span>

class QWidget;
struct Form;

// The help panel: descriptions in Label13 that follow the mouse pointer. The same texts
// are given to assistive technology as the option widgets' accessible descriptions.
namespace helppanel {

struct HelpText {
    const char* name; // the layout row of the widget whose mouse moves show the text
    const char* text;

    QWidget* widget(const Form& f) const;
};

// The nineteen descriptions, one per widget that has one.
std::span<const HelpText> helpTexts();

// Mouse tracking and hit areas for the nineteen widgets and the bare window, label
// buddies, accessible names and descriptions.
void install(Form& f);

} // namespace helppanel
