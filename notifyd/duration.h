// SPDX-License-Identifier: MIT
#pragma once

// Times as people write them in settings and on the command line, one reading for the server
// and quorvel-notifyctl: "500ms", "8s", "2m", "1h", "1d", "1h30m", or a bare number.

#include <QRegularExpression>
#include <QString>

#include <limits>
#include <optional>

namespace notifyd {

// Milliseconds; a bare number is in `bareUnitMs` (1: milliseconds; 0 refuses bare numbers).
inline std::optional<qint64> parseDuration(const QString& text, qint64 bareUnitMs = 1) {
    QString t = text.toLower();
    t.remove(QLatin1Char(' '));
    static const QRegularExpression bare(QStringLiteral("^\\d{1,12}$"));
    if (bare.match(t).hasMatch()) {
        if (bareUnitMs <= 0)
            return std::nullopt;
        const qint64 n = t.toLongLong();
        if (n > std::numeric_limits<qint64>::max() / bareUnitMs)
            return std::nullopt;
        return n * bareUnitMs;
    }
    static const QRegularExpression units(
        QStringLiteral("^(?:(\\d{1,6})d)?(?:(\\d{1,7})h)?(?:(\\d{1,9})m)?(?:(\\d{1,9})s)?(?:(\\d{1,12})ms)?$"));
    const QRegularExpressionMatch m = units.match(t);
    if (t.isEmpty() || !m.hasMatch())
        return std::nullopt;
    constexpr qint64 scale[] = {24LL * 60 * 60 * 1000, 60LL * 60 * 1000, 60 * 1000, 1000, 1};
    qint64 ms = 0;
    for (int i = 0; i < 5; ++i)
        ms += m.captured(i + 1).toLongLong() * scale[i];
    return ms;
}

} // namespace notifyd
