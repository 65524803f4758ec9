#include "help_panel.h"

#include "commands/form.h"

namespace helppanel {

void install(Form&) {}

} // namespace helppanel
