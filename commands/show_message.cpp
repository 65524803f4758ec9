#include "show_commands.h"

#include "form.h"

namespace commands {

void showMessage(Form&) {}

} // namespace commands
