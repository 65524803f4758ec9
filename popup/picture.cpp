// SPDX-License-Identifier: MIT
#include "picture.h"

#include <QImageReader>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace popup {

Picture::Picture(QList<QImage> images) : m_images(std::move(images)) {
    m_images.removeIf([](const QImage& i) { return i.isNull(); });
}

QIcon Picture::icon() const {
    // An icon file may hold one size at several colour depths; the deepest one is drawn.
    std::map<std::pair<int, int>, QImage> deepest;
    for (const QImage& image : m_images) {
        QImage& kept = deepest[{image.width(), image.height()}];
        if (kept.isNull() || image.depth() > kept.depth())
            kept = image;
    }
    QIcon icon;
    for (const auto& [size, image] : deepest)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

QImage Picture::nearest(int pixels) const {
    const QImage* best = nullptr;
    auto score = [pixels](const QImage& i) {
        const int side = std::max(i.width(), i.height());
        // Prefer a larger image over an equally distant smaller one: shrinking looks better
        // than enlarging.
        return std::abs(side - pixels) * 2 + (side < pixels ? 1 : 0);
    };
    for (const QImage& i : m_images) {
        if (!best || score(i) < score(*best) ||
            (score(i) == score(*best) && i.depth() > best->depth()))
            best = &i;
    }
    return best ? *best : QImage();
}

std::shared_ptr<const Picture> Picture::fromFile(const QString& path, QString* error) {
    QImageReader reader(path);
    QList<QImage> images;
    do {
        QImage image = reader.read();
        if (image.isNull())
            break;
        images.append(std::move(image));
    } while (reader.jumpToNextImage());
    if (images.isEmpty()) {
        if (error)
            *error = reader.errorString();
        return nullptr;
    }
    return std::make_shared<const Picture>(std::move(images));
}

} // namespace popup
