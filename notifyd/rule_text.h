// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariantMap>

namespace notifyd {

// One entry of Rules::describe() as quorvel-notifyctl and --check-config print it.
inline QString ruleText(const QVariantMap& rule) {
    // The number is the rule's header line, the one describe() sorts by, not the line an error was
    // found on.
    const QString head = QStringLiteral("%1 (line %2): ")
                             .arg(rule.value(QStringLiteral("name")).toString())
                             .arg(rule.value(QStringLiteral("line")).toUInt());
    // Tested by key, since a left-out rule carries no "match" or "set" to print.
    if (rule.contains(QStringLiteral("error")))
        return head + QStringLiteral("left out: ") + rule.value(QStringLiteral("error")).toString();
    const QString match = rule.value(QStringLiteral("match")).toString();
    return head + (match.isEmpty() ? QStringLiteral("every notification") : match) + QStringLiteral(" -> ") +
           rule.value(QStringLiteral("set")).toString();
}

} // namespace notifyd
