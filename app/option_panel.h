// SPDX-License-Identifier: MIT
#pragma once

class PictureBox;
struct Form;

// Reactions of the option widgets to each other, the dialogs, and Reset Drag Locations.
namespace optionpanel {

void check1Click(Form& f);
void combo1Click(Form& f);
void combo2Click(Form& f);
void option1Click(Form& f);
void option2Click(Form& f);
void swatchClick(Form& f, PictureBox* swatch);
void command3Click(Form& f);
void command1Click(Form& f);

} // namespace optionpanel
