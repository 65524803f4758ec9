// SPDX-License-Identifier: MIT
#pragma once

#include "popup/popup_message.h"

#include <QDateTime>
#include <QImage>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace notifyd {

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

// The close reasons of org.freedesktop.Notifications.
enum class ClosedReason : uint { Expired = 1, Dismissed = 2, Closed = 3, Undefined = 4 };

// Bounds on what one notification may make us hold; more is cut off, not refused.
inline constexpr int kMaxSummaryChars = 250;
inline constexpr int kMaxBodyChars = 2000;
inline constexpr int kMaxImageSide = 4096;       // image-data and image files, each side
inline constexpr qint64 kMaxImageFileBytes = 32 * 1024 * 1024;
inline constexpr int kPictureSide = 64;          // what we keep of any picture
// A picture from more pixels than this is decoded off the GUI thread: a 4096 x 4096 PNG
// takes a few hundred ms however small it is on disk.
inline constexpr qint64 kInlinePictureArea = 1024 * 1024;

// Reads a picture where it may take long: on a worker thread, so QImage only, never QPixmap
// or QIcon. The image is at most kPictureSide a side; none, and why, when it cannot be read.
using PictureDecode = std::function<std::optional<QImage>(QString* problem)>;

// A picture read at once, or how to read it later when reading it now would keep the caller
// waiting.
struct PictureSource {
    QImage now;
    PictureDecode later;
    qint64 laterBytes = 0; // what `later` holds in memory until it has run
};

// Pixels waiting to be decoded may hold this much; a picture that would hold more is left
// out, so a flood of image-data cannot pile up the memory its calls would have freed.
inline constexpr qint64 kMaxPendingPictureBytes = 256 * 1024 * 1024;
inline constexpr int kMaxDisplayMs = 24 * 60 * 60 * 1000; // a day; the popup's clock adds its fades to this
inline constexpr int kMaxKeptHints = 32;
// The action whose key offers a reply field in place of a button, and what that field may
// say of itself.
inline constexpr const char* kInlineReplyAction = "inline-reply";
inline constexpr int kMaxReplyPlaceholderChars = 120;
inline constexpr int kMaxReplyButtonChars = 40;

// One notification as the server keeps it: the arguments of a Notify call, read with what
// could be read and bounded, before any display rule. `problems` names each part that was
// left out and why.
struct Notification {
    QString appName;
    QString desktopEntry;
    QString category;
    QString summary;
    QString body;
    // The picture as read, and the name it came from (a theme icon or a file) when it came
    // from one; pixels sent in image-data have no name, so history cannot keep them.
    QIcon picture;
    QString iconName;
    // Set while the picture is still to be decoded (a large image); `picture` is empty then.
    PictureDecode pendingPicture;
    qint64 pendingPictureBytes = 0;
    popup::Urgency urgency = popup::Urgency::Normal;
    QList<popup::PopupAction> actions; // the buttons, in order; "default" is not among them
    bool hasDefaultAction = false;
    // An inline-reply action: the popup has a reply field, with the hints' placeholder and
    // button label (or ours).
    std::optional<popup::PopupReply> reply;
    int progress = popup::PopupMessage::NoProgress;
    bool resident = false;
    bool transient = false;
    std::optional<QPoint> position;
    int expireTimeout = -1; // as sent
    // x-canonical-private-synchronous or x-dunst-stack-tag: a new one from the same program
    // with the same tag takes the place of the one before.
    QString stackTag;
    // The sound the client asks for: a file (path or file:// URI, checked when played) or a
    // name in the sound theme; suppress-sound asks for none at all.
    QString soundFile;
    QString soundName;
    bool suppressSound = false;
    QDateTime received;
    // Hints of plain types (strings, numbers, booleans) besides those read above, for rules;
    // and action-icons when true, so that history can show the icons again.
    QVariantMap hints;
    // Shown again from history: whoever sent it may have gone, so its actions answer no one.
    bool fromHistory = false;
    // Its client has left the bus: the actions are gone, a click only dismisses.
    bool senderGone = false;
    QStringList problems;
};

Notification readNotification(const QString& appName, const QString& appIcon, const QString& summary,
                              const QString& body, const QStringList& actions, const QVariantMap& hints,
                              int expireTimeout);

// An image-data hint as it arrives: an ImageData, or a QDBusArgument of (iiibiiay).
std::optional<ImageData> imageDataFromVariant(const QVariant& value);
// The picture those pixels make, or why there is none.
std::optional<QImage> imageFromData(const ImageData& image, QString* problem);
// The same, checked now and, for many pixels, converted later.
std::optional<PictureSource> pictureFromData(const ImageData& image, QString* problem);
// The picture an app_icon or image-path names (a file or a theme icon), as a Notify call
// reads it: at once, or for a large image, later; neither when it cannot be read.
struct NamedPicture {
    QIcon now;
    PictureDecode later;
};
NamedPicture pictureFromName(const QString& name);
// Gives each action the theme icon its key names, as the action-icons hint asks; a key that is
// no plain icon name (a path, a URI) or names no icon keeps its label alone, noted in
// `problems` when given.
void lookUpActionIcons(QList<popup::PopupAction>& actions, QStringList* problems);
// A file a client names by absolute path or file:// URI, opened without blocking and checked
// through the descriptor: only a regular file of at most `limit` bytes, never a device, FIFO
// or folder. The descriptor (the caller closes it), or -1 with `problem` set.
int openClientFile(const QString& pathOrUri, qint64 limit, QString* localPath, QString* problem);
// Reads an image a client names by absolute path or file:// URI: only a regular file of an
// image type, of bounded size; never a device, FIFO or folder.
std::optional<QImage> imageFromFile(const QString& pathOrUri, QString* problem);
// The same, opened and checked now; a large or slow image is decoded later, from the file
// opened now.
std::optional<PictureSource> pictureFromFile(const QString& pathOrUri, QString* problem);

} // namespace notifyd

Q_DECLARE_METATYPE(notifyd::ImageData)
Q_DECLARE_METATYPE(notifyd::Notification)
