#include "show_commands.h"

#include "form.h"

namespace commands {

void showMultiple(Form&) {}
void multipleStyles(Form&) {}
void timerTick(Form&) {}

} // namespace commands
