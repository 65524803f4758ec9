// SPDX-License-Identifier: MIT
#pragma once

#include "popup/picture.h"

#include <QString>

#include <stdexcept>

// Loading the custom popup picture from a file the user picked. The file is untrusted:
// anything too large to be a sensible picture is refused before it is decoded.
namespace pictureloader {

inline constexpr int kMaxSide = 8192;                        // pixels, either side
inline constexpr qint64 kMaxFileBytes = 128ll * 1024 * 1024; // the file itself
// An icon holds a few sizes; more images than this are not read.
inline constexpr int kMaxImages = 64;
// All images of one file together, decoded: one picture of the largest size in 32 bits.
inline constexpr qint64 kMaxDecodedBytes = qint64(kMaxSide) * kMaxSide * 4;

// A picture file that could not be loaded. The message names the file and the reason.
class LoadError : public std::runtime_error {
public:
    LoadError(const QString& path, const QString& reason);
    QString path() const { return m_path; }
    QString reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// Reads every image of a picture file (an icon keeps all its sizes; an animation gives
// its first frame). Throws LoadError when the file is missing, unreadable, empty, not a
// picture, damaged, or too large.
popup::PictureRef load(const QString& path);

} // namespace pictureloader
