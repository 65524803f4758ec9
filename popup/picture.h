// SPDX-License-Identifier: MIT
#pragma once

#include "popup_export.h"

#include <QImage>
#include <QList>
#include <QString>

#include <memory>

namespace popup {

// A loaded picture, possibly holding several sizes (an icon file keeps all of its images).
// Shared by reference: the demo's previews and the control may hold the same object.
class QUORVEL_POPUP_EXPORT Picture {
public:
    explicit Picture(QList<QImage> images);

    const QList<QImage>& images() const { return m_images; }
    bool isNull() const { return m_images.isEmpty(); }

    // The image whose size is nearest to `pixels` (largest side), preferring the deepest
    // colour among equals, so small previews stay sharp instead of being scaled down.
    QImage nearest(int pixels) const;

    // Reads every image of a file held in memory or on disk. Returns null on failure;
    // the reason goes to *error when given.
    static std::shared_ptr<const Picture> fromFile(const QString& path, QString* error = nullptr);

private:
    QList<QImage> m_images;
};

using PictureRef = std::shared_ptr<const Picture>;

} // namespace popup
