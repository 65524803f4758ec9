#include "event_log.h"

#include "form.h"

namespace commands {

void logEvent(Form&, popup::ControlEvent, qint32) {}

} // namespace commands
