// SPDX-License-Identifier: MIT
#pragma once

#include "popup/popup_message.h"

#include <QImage>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace notifyd {

struct ServerSettings;

// The raw pixels of an `image-data` hint, (iiibiiay) on the bus.
struct ImageData {
    int width = 0;
    int height = 0;
    int rowstride = 0;
    bool hasAlpha = false;
    int bitsPerSample = 0;
    int channels = 0;
    QByteArray data;
};

// Bounds on what one notification may make us hold; more is cut off, not refused.
inline constexpr int kMaxSummaryChars = 250;
inline constexpr int kMaxBodyChars = 2000;
inline constexpr int kMaxImageSide = 4096;       // image-data and image files, each side
inline constexpr qint64 kMaxImageFileBytes = 32 * 1024 * 1024;
inline constexpr int kPictureSide = 64;          // what we keep of any picture
inline constexpr int kMaxDisplayMs = 24 * 60 * 60 * 1000; // a day; the popup's clock adds its fades to this

// The arguments of one Notify call, read with what could be read. `problems` names each
// part that was left out and why.
struct Notification {
    popup::PopupMessage message;
    QString appName;
    QString category;
    QString desktopEntry;
    bool transient = false;
    bool hasDefaultAction = false;
    QStringList problems;
};

Notification readNotification(const QString& appName, const QString& appIcon, const QString& summary,
                              const QString& body, const QStringList& actions, const QVariantMap& hints,
                              int expireTimeout, const ServerSettings& settings);

// An image-data hint as it arrives: an ImageData, or a QDBusArgument of (iiibiiay).
std::optional<ImageData> imageDataFromVariant(const QVariant& value);
// The picture those pixels make, or why there is none.
std::optional<QImage> imageFromData(const ImageData& image, QString* problem);
// Reads an image a client names by absolute path or file:// URI: only a regular file of an
// image type, of bounded size; never a device, FIFO or folder.
std::optional<QImage> imageFromFile(const QString& pathOrUri, QString* problem);

} // namespace notifyd

Q_DECLARE_METATYPE(notifyd::ImageData)
