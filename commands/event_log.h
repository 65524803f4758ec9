#pragma once

#include "popup/dispids.h"

#include <QString>

struct Form;

namespace commands {

// Appends the line of a control event to List1 and selects it.
void logEvent(Form& f, popup::ControlEvent event, qint32 popupId);

} // namespace commands
