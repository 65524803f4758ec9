// SPDX-License-Identifier: MIT
#pragma once

#include "dispatch/dispids.h"

#include <QString>

struct Form;

namespace commands {

// The list box holds at most this many lines (it counts them in 16 bits); when full, the
// oldest line goes so the newest event is always shown.
inline constexpr int kLogCapacity = 32767;

// The line for a control event: its log label followed by the PopupID in plain decimal.
// Empty for events the log does not record.
QString eventLine(popup::ControlEvent event, qint32 popupId);

// Appends the line of a control event to List1 and selects it.
void logEvent(Form& f, popup::ControlEvent event, qint32 popupId);

// Empties List1; the show commands do this first.
void clearLog(Form& f);

} // namespace commands
