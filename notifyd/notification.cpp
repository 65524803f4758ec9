// SPDX-License-Identifier: MIT
#include "notification.h"
#include "file_read.h"
#include "icon_theme.h"


#include <QDBusArgument>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QRegularExpression>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace notifyd {

namespace {

// A variant inside a variant arrives wrapped; a few layers are plenty for any real client.
QVariant unwrap(QVariant v) {
    // At most four wrappers come off. A value nested deeper leaves here still as a QDBusVariant,
    // and the readers below then treat it as the wrong type.
    for (int i = 0; i < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++i)
        v = v.value<QDBusVariant>().variant();
    return v;
}

// A hint sent as a byte, an int32 or a uint64 reads alike, while strings, doubles and booleans
// give nullopt rather than a converted number. The result is a signed 64-bit value so that callers
// can clamp it before narrowing to int.
std::optional<qint64> integer(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        // An unsigned value above the signed maximum would turn negative in the cast, so it is
        // held at that maximum. Without this a huge urgency would read as Low instead of Critical.
        const qulonglong u = v.toULongLong();
        return u > qulonglong(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                  : qint64(u);
    }
    default:
        return std::nullopt;
    }
}

// Integers count as flags too: 0 is false and any other number is true. A string such as "true"
// gives nullopt.
std::optional<bool> boolean(const QVariant& v) {
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    if (const auto n = integer(v))
        return *n != 0;
    return std::nullopt;
}

// The type is checked because QVariant::toString would also turn a number into text, and a hint of
// the wrong type would then pass unnoticed instead of landing in `problems`.
std::optional<QString> string(const QVariant& v) {
    if (v.metaType().id() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

// Used only to word a problem. The C++ type name of a QDBusArgument says nothing about its
// contents, so its D-Bus signature is given instead; an invalid QVariant has a null type name and
// reads as "nothing".
QString typeName(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<QDBusArgument>())
        return QStringLiteral("signature ") + v.value<QDBusArgument>().currentSignature();
    return QString::fromLatin1(v.metaType().name() ? v.metaType().name() : "nothing");
}

// Cut at a whole character, never between the halves of a surrogate pair.
// A label of the reply field from a hint: one line of plain text, at most `limit` characters.
QString replyLabel(QString text, int limit) {
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    return text.simplified().left(limit);
}

// Cut at a whole character, never between the halves of a surrogate pair.
QString bounded(const QString& text, int limit, const char* what, QStringList& problems) {
    if (text.size() <= limit)
        return text;
    // Lengths count UTF-16 units. With a limit of 250, a high surrogate at index 249 moves the cut
    // back to 249, and the problem line reports that real length. The limit must be at least 1,
    // since the unit before the cut is looked at.
    int cut = limit;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    problems << QStringLiteral("%1 cut to %2 characters").arg(QLatin1String(what)).arg(cut);
    return text.left(cut);
}

// Only shrinks: 640 x 480 becomes 64 x 48, while 32 x 32 stays as it is. Both image readers end
// here, so a full-size picture is not held for as long as its notification.
QImage fitted(const QImage& image) {
    if (image.width() <= kPictureSide && image.height() <= kPictureSide)
        return image;
    return image.scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The size a picture of `source` is shown at: within kPictureSide, its shape kept.
QSize shownSize(QSize source) {
    if (source.width() <= kPictureSide && source.height() <= kPictureSide)
        return source;
    return source.scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Closes the descriptor when done with it, whichever way.
struct OpenFile {
    explicit OpenFile(int fd) : fd(fd) {}
    ~OpenFile() { ::close(fd); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    const int fd;
};

struct ImageHeader {
    QSize size;
    QByteArray format;
};

// The descriptor read again from its start, through `file`, which leaves it open.
bool fromStart(int fd, QFile& file, QString* problem) {
    if (::lseek(fd, 0, SEEK_SET) == 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return true;
    *problem = QStringLiteral("cannot be read");
    return false;
}

// Reads the image's size and kind from its header; the descriptor stays open either way.
std::optional<ImageHeader> readHeader(int fd, QString* problem) {
    QFile file;
    if (!fromStart(fd, file, problem))
        return std::nullopt;
    QImageReader reader(&file);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide) {
        *problem = size.isValid() ? QStringLiteral("%1 x %2 pixels is too large").arg(size.width()).arg(size.height())
                                  : QStringLiteral("not an image: ") + reader.errorString();
        return std::nullopt;
    }
    return ImageHeader{size, reader.format()};
}

// Decodes straight to the size it is shown at, which spares most of the work for formats
// that can (JPEG) and the memory of the full picture for those that cannot.
std::optional<QImage> decodeShown(int fd, QString* problem) {
    QFile file;
    if (!fromStart(fd, file, problem))
        return std::nullopt;
    QImageReader reader(&file);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide) {
        *problem = QStringLiteral("not an image: ") + reader.errorString();
        return std::nullopt;
    }
    reader.setScaledSize(shownSize(size));
    QImage image = reader.read();
    if (image.isNull()) {
        *problem = QStringLiteral("not an image: ") + reader.errorString();
        return std::nullopt;
    }
    return fitted(image);
}

// Kinds whose cost has nothing to do with their pixel count: always off the caller's thread.
bool slowToDecode(const QByteArray& format) {
    return format == "svg" || format == "svgz";
}

// The name must begin with a letter or digit and cannot contain a slash, so neither a path nor a
// "../" step reaches the theme lookup.
bool isThemeName(const QString& name) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+-]{0,127}$"));
    return allowed.match(name).hasMatch();
}

// A picture as readNotification weighs it: one to show now, or one on its way, and the name
// it came from.
struct Candidate {
    QIcon icon;
    PictureDecode later;
    qint64 laterBytes = 0;
    QString name;
    bool found() const { return !icon.isNull() || later; }
};

Candidate candidateOf(std::optional<PictureSource> source) {
    Candidate c;
    if (!source)
        return c;
    if (source->later) {
        c.later = std::move(source->later);
        c.laterBytes = source->laterBytes;
    } else
        c.icon = QIcon(QPixmap::fromImage(source->now));
    return c;
}

// An app_icon or image-path: a file (path or file:// URI) or a name in the icon theme.
// Anything with a slash is a path, so no name reaches outside the theme's folders.
Candidate candidateFromName(const QString& name, QString* problem) {
    if (name.size() > 4096) {
        *problem = QStringLiteral("a name of %1 characters").arg(name.size());
        return {};
    }
    Candidate c;
    if (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1String("file:"))) {
        c = candidateOf(pictureFromFile(name, problem));
    } else if (!isThemeName(name)) {
        *problem = QStringLiteral("not a file path, file:// URI or icon name");
    } else {
        c.icon = QIcon::fromTheme(name);
        if (c.icon.isNull())
            *problem = QStringLiteral("no such icon in the theme");
    }
    if (c.found())
        c.name = name;
    return c;
}

// Levels outside 0 to 2 go to the nearest end: -3 is Low and 7 is Critical.
popup::Urgency urgencyOf(qint64 level) {
    return level <= 0 ? popup::Urgency::Low
                      : level == 1 ? popup::Urgency::Normal : popup::Urgency::Critical;
}

// Pixels already checked against their size, at the size they are shown.
QImage toImage(const ImageData& d) {
    const int channels = d.hasAlpha ? 4 : 3;
    const qint64 rowBytes = qint64(d.width) * channels;
    QImage image(d.width, d.height, d.hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull())
        return image;
    const char* src = d.data.constData();
    for (int y = 0; y < d.height; ++y)
        std::memcpy(image.scanLine(y), src + qint64(y) * d.rowstride, size_t(rowBytes));
    return fitted(image);
}

} // namespace

// A nullopt here means the wrong type, not a bad picture. The numbers are passed on unchecked, and
// imageFromData has to judge them before they are used.
std::optional<ImageData> imageDataFromVariant(const QVariant& raw) {
    const QVariant value = unwrap(raw);
    if (value.metaType() == QMetaType::fromType<ImageData>())
        return value.value<ImageData>();
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument arg = value.value<QDBusArgument>();
    // Reading any other shape from a QDBusArgument is undefined; check it first.
    if (arg.currentSignature() != QLatin1String("(iiibiiay)"))
        return std::nullopt;
    ImageData d;
    // Each >> moves on to the next field, so the order must follow the signature exactly.
    arg.beginStructure();
    arg >> d.width >> d.height >> d.rowstride >> d.hasAlpha >> d.bitsPerSample >> d.channels >> d.data;
    arg.endStructure();
    return d;
}

std::optional<PictureSource> pictureFromData(const ImageData& d, QString* problem) {
    if (d.width <= 0 || d.height <= 0 || d.width > kMaxImageSide || d.height > kMaxImageSide) {
        *problem = QStringLiteral("%1 x %2 pixels is outside 1 to %3 a side")
                       .arg(d.width).arg(d.height).arg(kMaxImageSide);
        return std::nullopt;
    }
    if (d.bitsPerSample != 8) {
        *problem = QStringLiteral("%1 bits per sample; only 8 are read").arg(d.bitsPerSample);
        return std::nullopt;
    }
    const int channels = d.hasAlpha ? 4 : 3;
    if (d.channels != channels) {
        *problem = QStringLiteral("%1 channels %2 an alpha channel")
                       .arg(d.channels).arg(d.hasAlpha ? QLatin1String("with") : QLatin1String("without"));
        return std::nullopt;
    }
    const qint64 rowBytes = qint64(d.width) * channels;
    if (d.rowstride < rowBytes) {
        *problem = QStringLiteral("rowstride %1 is shorter than a row of %2 bytes").arg(d.rowstride).arg(rowBytes);
        return std::nullopt;
    }
    // The last row need not be padded to the full stride.
    const qint64 needed = qint64(d.rowstride) * (d.height - 1) + rowBytes;
    if (d.data.size() < needed) {
        *problem = QStringLiteral("%1 bytes of pixels where %2 are needed").arg(d.data.size()).arg(needed);
        return std::nullopt;
    }
    if (qint64(d.width) * d.height <= kInlinePictureArea) {
        QImage image = toImage(d);
        if (image.isNull()) {
            *problem = QStringLiteral("no memory for the picture");
            return std::nullopt;
        }
        return PictureSource{image, {}};
    }
    // The pixels are shared, not copied, with the job.
    return PictureSource{{},
                         [d](QString* problem) -> std::optional<QImage> {
                             QImage image = toImage(d);
                             if (image.isNull()) {
                                 *problem = QStringLiteral("no memory for the picture");
                                 return std::nullopt;
                             }
                             return image;
                         },
                         d.data.size()};
}

std::optional<QImage> imageFromData(const ImageData& d, QString* problem) {
    auto source = pictureFromData(d, problem);
    if (!source)
        return std::nullopt;
    if (!source->later)
        return source->now;
    return source->later(problem);
}

// Opened without blocking (a FIFO would wait for a writer) and checked by the open
// descriptor, so the file read is the one checked.
int openClientFile(const QString& pathOrUri, qint64 limit, QString* localPath, QString* problem) {
    QString path = pathOrUri;
    if (pathOrUri.startsWith(QLatin1String("file:"))) {
        const QUrl url(pathOrUri);
        if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty()) {
            *problem = QStringLiteral("not a local file:// URI");
            return -1;
        }
        path = url.toLocalFile();
    }
    if (!QDir::isAbsolutePath(path)) {
        *problem = QStringLiteral("not an absolute path");
        return -1;
    }
    const int fd = openRegularFile(path, limit, problem);
    if (fd >= 0)
        *localPath = path;
    return fd;
}

namespace {

// An image file a client names, as any other file a client names, of an image's size.
int openImageFile(const QString& pathOrUri, QString* localPath, QString* problem) {
    return openClientFile(pathOrUri, kMaxImageFileBytes, localPath, problem);
}

// On a worker: the file is opened and checked again, so no descriptor is held while the
// picture waits its turn, and one changed meanwhile is read only if it still passes.
std::optional<QImage> readShown(const QString& path, QString* problem) {
    QString local;
    const int fd = openImageFile(path, &local, problem);
    if (fd < 0)
        return std::nullopt;
    const OpenFile file(fd);
    return decodeShown(fd, problem);
}

} // namespace

std::optional<PictureSource> pictureFromFile(const QString& pathOrUri, QString* problem) {
    QString path;
    const int fd = openImageFile(pathOrUri, &path, problem);
    if (fd < 0)
        return std::nullopt;
    const OpenFile file(fd);
    const auto header = readHeader(fd, problem);
    if (!header)
        return std::nullopt;
    if (qint64(header->size.width()) * header->size.height() <= kInlinePictureArea &&
        !slowToDecode(header->format)) {
        auto image = decodeShown(fd, problem);
        if (!image)
            return std::nullopt;
        return PictureSource{*image, {}};
    }
    return PictureSource{{}, [path](QString* problem) { return readShown(path, problem); }};
}

std::optional<QImage> imageFromFile(const QString& pathOrUri, QString* problem) {
    auto source = pictureFromFile(pathOrUri, problem);
    if (!source)
        return std::nullopt;
    if (!source->later)
        return source->now;
    return source->later(problem);
}

Notification readNotification(const QString& appName, const QString& appIcon, const QString& summary,
                              const QString& body, const QStringList& actions, const QVariantMap& hints,
                              int expireTimeout) {
    Notification n;
    QStringList& problems = n.problems;
    n.received = QDateTime::currentDateTime();
    n.appName = appName.left(256);
    n.summary = bounded(summary, kMaxSummaryChars, "summary", problems);
    n.body = bounded(body, kMaxBodyChars, "body", problems);

    // Pairs of key and label; "default" is the click on the summary, not a button.
    if (actions.size() % 2 != 0)
        problems << QStringLiteral("actions: the last key \"%1\" has no label").arg(actions.last().left(64));
    int dropped = 0;
    for (qsizetype i = 0; i + 1 < actions.size(); i += 2) {
        const QString& key = actions.at(i);
        if (key == QLatin1String("default")) {
            n.hasDefaultAction = true;
            continue;
        }
        if (key == QLatin1String(kInlineReplyAction)) {
            n.reply = popup::PopupReply{QStringLiteral("Reply…"), QStringLiteral("Send")};
            continue;
        }
        if (n.actions.size() == popup::PopupMessage::MaxActions) {
            ++dropped;
            continue;
        }
        const QString label = actions.at(i + 1).isEmpty() ? key : actions.at(i + 1);
        n.actions.append({key.left(100), label.left(100)});
    }
    if (dropped > 0)
        problems << QStringLiteral("actions: %1 beyond the %2 shown left out").arg(dropped).arg(popup::PopupMessage::MaxActions);

    std::optional<qint64> x, y;
    bool actionIcons = false;
    std::optional<QString> replyPlaceholder, replyButton;
    Candidate fromData, fromPath, fromLegacyData;
    for (auto it = hints.cbegin(); it != hints.cend(); ++it) {
        const QString& name = it.key();
        const QVariant value = unwrap(it.value());
        auto wrongType = [&](const char* expected) {
            problems << QStringLiteral("hint %1: %2 where %3 was expected")
                            .arg(name.left(64), typeName(value), QLatin1String(expected));
        };
        if (name == QLatin1String("urgency")) {
            if (const auto level = integer(value))
                n.urgency = urgencyOf(*level);
            else
                wrongType("a byte");
        } else if (name == QLatin1String("value")) {
            if (const auto percent = integer(value))
                n.progress = int(std::clamp<qint64>(*percent, 0, 100));
            else
                wrongType("an integer");
        } else if (name == QLatin1String("resident") || name == QLatin1String("transient")) {
            if (const auto flag = boolean(value))
                (name == QLatin1String("resident") ? n.resident : n.transient) = *flag;
            else
                wrongType("a boolean");
        } else if (name == QLatin1String("action-icons")) {
            if (const auto flag = boolean(value))
                actionIcons = *flag;
            else
                wrongType("a boolean");
        } else if (name == QLatin1String("category") || name == QLatin1String("desktop-entry")) {
            if (const auto text = string(value))
                (name == QLatin1String("category") ? n.category : n.desktopEntry) = text->left(256);
            else
                wrongType("a string");
        } else if (name == QLatin1String("x-canonical-private-synchronous") ||
                   name == QLatin1String("x-dunst-stack-tag")) {
            if (const auto text = string(value))
                n.stackTag = text->left(256);
            else
                wrongType("a string");
        } else if (name == QLatin1String("x-kde-reply-placeholder-text") ||
                   name == QLatin1String("x-kde-reply-submit-button-text")) {
            const bool placeholder = name == QLatin1String("x-kde-reply-placeholder-text");
            if (const auto text = string(value))
                (placeholder ? replyPlaceholder : replyButton) =
                    replyLabel(*text, placeholder ? kMaxReplyPlaceholderChars : kMaxReplyButtonChars);
            else
                wrongType("a string");
        } else if (name == QLatin1String("x") || name == QLatin1String("y")) {
            if (const auto v = integer(value))
                (name == QLatin1String("x") ? x : y) = std::clamp<qint64>(*v, -100000, 100000);
            else
                wrongType("an integer");
        } else if (name == QLatin1String("image-data") || name == QLatin1String("image_data") ||
                   name == QLatin1String("icon_data")) {
            Candidate& target = name == QLatin1String("icon_data") ? fromLegacyData : fromData;
            if (target.found())
                continue; // image-data wins over its older spelling, whichever comes first
            const auto data = imageDataFromVariant(value);
            if (!data) {
                wrongType("(iiibiiay)");
                continue;
            }
            QString problem;
            target = candidateOf(pictureFromData(*data, &problem));
            if (!target.found())
                problems << QStringLiteral("hint %1: %2").arg(name, problem);
        } else if (name == QLatin1String("image-path") || name == QLatin1String("image_path")) {
            if (fromPath.found())
                continue;
            const auto text = string(value);
            if (!text) {
                wrongType("a string");
                continue;
            }
            QString problem;
            fromPath = candidateFromName(*text, &problem);
            if (!fromPath.found())
                problems << QStringLiteral("hint %1: %2").arg(name, problem);
        } else if (name == QLatin1String("sound-file") || name == QLatin1String("sound-name")) {
            const auto text = string(value);
            if (!text) {
                wrongType("a string");
                continue;
            }
            if (name != QLatin1String("sound-file")) {
                // Looked up as a file name in the theme's folders: nothing that leaves them.
                if (isPlainIconName(*text))
                    n.soundName = *text;
                else
                    problems << QStringLiteral("hint sound-name: not a plain sound name");
            } else if (text->size() <= 4096)
                n.soundFile = *text;
            else
                problems << QStringLiteral("hint sound-file: a path longer than 4096 characters");
        } else if (name == QLatin1String("suppress-sound")) {
            if (const auto flag = boolean(value))
                n.suppressSound = *flag;
            else
                wrongType("a boolean");
        } else if (n.hints.size() < kMaxKeptHints && name.size() <= 64) {
            // Kept for rules when plain.
            if (const auto text = string(value))
                n.hints.insert(name, text->left(256));
            else if (const auto number = integer(value))
                n.hints.insert(name, *number);
            else if (value.metaType().id() == QMetaType::Bool)
                n.hints.insert(name, value.toBool());
        }
    }

    if (actionIcons) {
        lookUpActionIcons(n.actions, &problems);
        n.hints.insert(QStringLiteral("action-icons"), true);
    }
    if (n.reply) {
        if (replyPlaceholder && !replyPlaceholder->isEmpty())
            n.reply->placeholder = *replyPlaceholder;
        if (replyButton && !replyButton->isEmpty())
            n.reply->sendLabel = *replyButton;
    }

    if (x && y)
        n.position = QPoint(int(*x), int(*y));
    else if (x || y)
        problems << QStringLiteral("hints x and y: one without the other is left out");

    // image-data, image-path, app_icon, then the old icon_data.
    Candidate picture = std::move(fromData);
    if (!picture.found())
        picture = std::move(fromPath);
    if (!picture.found() && !appIcon.isEmpty()) {
        QString problem;
        picture = candidateFromName(appIcon, &problem);
        if (!picture.found())
            problems << QStringLiteral("app_icon: ") + problem;
    }
    if (!picture.found())
        picture = std::move(fromLegacyData);
    // Nothing sent: the program's own icon, as its desktop file names it.
    if (!picture.found() && !n.desktopEntry.isEmpty()) {
        if (const auto icon = desktopEntryIcon(n.desktopEntry)) {
            QString problem;
            picture = candidateFromName(*icon, &problem);
            if (!picture.found())
                problems << QStringLiteral("the Icon of desktop entry %1: %2").arg(n.desktopEntry.left(64), problem);
        }
    }
    n.picture = picture.icon;
    n.pendingPicture = std::move(picture.later);
    n.pendingPictureBytes = picture.laterBytes;
    n.iconName = picture.name;

    if (expireTimeout > kMaxDisplayMs)
        problems << QStringLiteral("expire_timeout %1 taken as a day").arg(expireTimeout);
    else if (expireTimeout < -1)
        problems << QStringLiteral("expire_timeout %1 taken as -1").arg(expireTimeout);
    n.expireTimeout = expireTimeout;
    return n;
}

// Keys are the client's words: looked up by name in the theme only, never as a path.
void lookUpActionIcons(QList<popup::PopupAction>& actions, QStringList* problems) {
    for (popup::PopupAction& a : actions) {
        if (!isThemeName(a.key)) {
            if (problems)
                *problems << QStringLiteral("action %1: not an icon name, its label shown").arg(a.key.left(64));
            continue;
        }
        // The symbolic shape first: it takes the label's colour, light or dark, where a
        // coloured icon drawn at a button's size may hardly show.
        a.icon = a.key.endsWith(QLatin1String("-symbolic"))
                     ? QIcon::fromTheme(a.key)
                     : QIcon::fromTheme(a.key + QStringLiteral("-symbolic"), QIcon::fromTheme(a.key));
        if (a.icon.isNull() && problems)
            *problems << QStringLiteral("action %1: no such icon in the theme, its label shown").arg(a.key);
    }
}

NamedPicture pictureFromName(const QString& name) {
    QString problem;
    Candidate c = candidateFromName(name, &problem);
    return {c.icon, std::move(c.later)};
}

} // namespace notifyd
