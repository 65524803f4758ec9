// SPDX-License-Identifier: MIT
#pragma once

// The words a setting takes for each value of an enum, and reading them back.

#include <QString>
#include <QStringList>

#include <cstddef>

namespace notifyd {

template <typename E>
struct Named {
    const char* name;
    E value;
};

template <typename E, std::size_t N>
QString names(const Named<E> (&table)[N]) {
    QStringList out;
    for (const auto& row : table)
        out << QString::fromLatin1(row.name);
    return out.join(QStringLiteral(", "));
}

template <typename E, std::size_t N>
bool pick(const Named<E> (&table)[N], const QString& text, E& out) {
    for (const auto& row : table) {
        if (text.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0) {
            out = row.value;
            return true;
        }
    }
    return false;
}

template <typename E, std::size_t N>
QString nameOf(const Named<E> (&table)[N], E value) {
    for (const auto& row : table)
        if (row.value == value)
            return QString::fromLatin1(row.name);
    return {};
}

} // namespace notifyd
