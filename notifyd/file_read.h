// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace notifyd {

// Settings and state files are small; anything larger is not one of ours.
inline constexpr qint64 kMaxSmallFileBytes = 1024 * 1024;

// The whole of a regular file at `path`, at most `limit` bytes. Opened without blocking (a
// FIFO would wait for a writer) and checked through the open descriptor, so the file read is
// the one checked. nullopt, with the cause in `problem` (without the path), for anything else:
// a FIFO, a device, a folder, a file that is too large or cannot be read. `missing` is set
// when there is no file at all.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit, QString* problem,
                                          bool* missing = nullptr);
// The same checks, and the open descriptor (the caller closes it) instead of the bytes; -1
// when refused.
int openRegularFile(const QString& path, qint64 limit, QString* problem, bool* missing = nullptr);

// Replaces `path` with `data` in one step (a file beside it, renamed over it), the new file
// 0600 in a folder made 0700. False, with the cause in `problem`, when any step fails: a
// full disk leaves the old file as it was, never an empty one.
bool writePrivateFile(const QString& path, const QByteArray& data, QString* problem);

// Makes `folder` and its missing parents 0700 (those already there are left as they are).
bool makePrivateFolder(const QString& folder);
// Takes group and other permissions off an existing file or folder of this user's (never
// through a link); false when it could not.
bool tightenFile(const QString& path);

} // namespace notifyd
