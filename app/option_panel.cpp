#include "option_panel.h"

#include "commands/form.h"

namespace optionpanel {

void check1Click(Form&) {}
void combo1Click(Form&) {}
void combo2Click(Form&) {}
void option1Click(Form&) {}
void option2Click(Form&) {}
void swatchClick(Form&, PictureBox*) {}
void command3Click(Form&) {}
void command1Click(Form&) {}

} // namespace optionpanel
