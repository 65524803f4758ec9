// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>

namespace notifyd {

// How long ago `when` was, as the centre shows it beside an entry: "now" under a minute,
// "N min" under an hour, "N h" under a day, "Yesterday" for the calendar day before, then
// the date (the locale's short form). A time ahead of `now` (a clock set back) is "now".
QString ageLabel(const QDateTime& when, const QDateTime& now);

} // namespace notifyd
