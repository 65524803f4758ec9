// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Picture, a picture file read with all of its images.

#include "popup_export.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>

namespace popup {

/// A loaded picture, possibly holding several sizes and colour depths (an icon file keeps all
/// of its images). Shared by reference (PictureRef): several owners may hold the same object.
///
/// @code
/// QString why;
/// if (popup::PictureRef p = popup::Picture::fromFile("app.ico", &why))
///     options.customPicture = p->icon();   // every size, each at its deepest colour
/// @endcode
class QUORVEL_POPUP_EXPORT Picture {
public:
    /// A picture of these images, in the order given.
    explicit Picture(QList<QImage> images);

    /// Every image, as read.
    const QList<QImage>& images() const { return m_images; }
    /// True when it holds no image.
    bool isNull() const { return m_images.isEmpty(); }

    /// The image whose size is nearest to `pixels` (its larger side), preferring a larger
    /// image over an equally distant smaller one and the deepest colour among equals, so
    /// small pictures stay sharp instead of being scaled down. Null when there is none.
    QImage nearest(int pixels) const;

    /// An icon of the picture: for each size its deepest image, for PopupOptions::customPicture
    /// or PopupMessage::picture.
    QIcon icon() const;

    /// Reads every image of a file (any image format Qt reads; all images of an icon file).
    /// @param path the file
    /// @param error where the reason goes when reading fails, if given
    /// @return the picture, or null when the file cannot be read or holds no image
    static std::shared_ptr<const Picture> fromFile(const QString& path, QString* error = nullptr);

private:
    QList<QImage> m_images;
};

/// A picture shared by reference.
using PictureRef = std::shared_ptr<const Picture>;

} // namespace popup
