// SPDX-License-Identifier: MIT
#include "event_log.h"
#include "show_commands.h"
#include "transfer.h"

namespace commands {

// Sends all 31 rows before requesting one popup, whose id 0 travels as I2.
void showMessage(Form& f) {
    clearLog(f);
    runTransfer(f, kShowMessageRows);
    showPopup(f, popup::Variant::i2(0));
}

} // namespace commands
