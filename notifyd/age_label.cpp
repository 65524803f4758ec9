// SPDX-License-Identifier: MIT
#include "age_label.h"

#include <QLocale>

namespace notifyd {

// Runs from the newest age to the oldest, each test relying on those above having failed.
QString ageLabel(const QDateTime& when, const QDateTime& now) {
    const qint64 s = when.secsTo(now);
    if (s < 60)
        return QStringLiteral("now");
    if (s < 60 * 60)
        return QStringLiteral("%1 min").arg(s / 60);
    if (s < 24 * 60 * 60 && when.toLocalTime().date() == now.toLocalTime().date())
        return QStringLiteral("%1 h").arg(s / 3600);
    const QDate day = when.toLocalTime().date();
    if (day.addDays(1) == now.toLocalTime().date())
        return QStringLiteral("Yesterday");
    // Reached when a 23-hour day lies between: 23:30 to 00:15 two dates later is 23 h 45 min, "23
    // h".
    if (s < 24 * 60 * 60)
        return QStringLiteral("%1 h").arg(s / 3600);
    return QLocale().toString(day, QLocale::ShortFormat);
}

} // namespace notifyd
