// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// quorvel-notifyctl: a thin client of com.quorvel.Notifyd1.
namespace notifyctl {

enum Exit { Done = 0, NothingToDo = 1, UsageError = 2, NoServer = 3 };

// When `dnd until TIME` ends: HH:MM is the next time the clock shows it (today or
// tomorrow); a duration is counted from `now` (30m, 2h, 1h30m, 45s, 1d). Invalid when
// `text` is neither, or names no time ahead.
QDateTime parseUntil(const QString& text, const QDateTime& now);

// Runs the command: `arguments` is argv, the program first. Prints to stdout and stderr.
int run(const QStringList& arguments);

} // namespace notifyctl
