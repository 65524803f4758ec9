// SPDX-License-Identifier: MIT
#include "picture_loader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace pictureloader {

LoadError::LoadError(const QString& path, const QString& reason)
    : std::runtime_error(QStringLiteral("The picture file \"%1\" could not be loaded: %2.")
                             .arg(QDir::toNativeSeparators(path), reason)
                             .toStdString()),
      m_path(path), m_reason(reason) {}

namespace {

QString tooLarge(const QSize& s) {
    return QStringLiteral("the picture is %1 x %2 pixels; pictures larger than %3 x %3 pixels "
                          "are refused")
        .arg(s.width())
        .arg(s.height())
        .arg(kMaxSide);
}

bool withinSide(const QSize& s) { return s.width() <= kMaxSide && s.height() <= kMaxSide; }

qint64 decodedBytes(const QSize& s) { return qint64(s.width()) * s.height() * 4; }

quint32 le(const QByteArray& d, qsizetype at, int bytes) {
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(d[at + i]);
    return v;
}

// A JPEG ends with its end-of-image marker. Walks the segments, skipping the coded data
// of each scan (in which 0xFF is always followed by 0x00 or a restart marker).
bool jpegComplete(const QByteArray& d) {
    const qsizetype n = d.size();
    auto at = [&d](qsizetype i) { return quint8(d[i]); };
    qsizetype i = 2;
    while (i + 1 < n) {
        if (at(i) != 0xFF)
            return false;
        const quint8 marker = at(i + 1);
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD9)
            return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        if (i + 3 >= n)
            return false;
        const int length = (at(i + 2) << 8) | at(i + 3);
        if (length < 2)
            return false;
        i += 2 + length;
        if (marker == 0xDA) {
            while (i + 1 < n &&
                   !(at(i) == 0xFF && at(i + 1) != 0x00 && !(at(i + 1) >= 0xD0 && at(i + 1) <= 0xD7)))
                ++i;
        }
    }
    return false;
}

// The pixel rows of an uncompressed bitmap all lie inside the file.
bool bmpComplete(const QByteArray& d) {
    if (d.size() < 26)
        return false;
    const qint64 offset = le(d, 10, 4);
    const quint32 header = le(d, 14, 4);
    qint64 width = 0, height = 0, bits = 0, compression = 0, imageBytes = 0;
    if (header == 12) {
        width = le(d, 18, 2);
        height = le(d, 20, 2);
        bits = le(d, 24, 2);
    } else if (header >= 40 && d.size() >= 38) {
        width = qint32(le(d, 18, 4));
        height = qint32(le(d, 22, 4));
        bits = le(d, 28, 2);
        compression = le(d, 30, 4);
        imageBytes = le(d, 34, 4);
    } else {
        return false;
    }
    if (qAbs(width) > kMaxSide || qAbs(height) > kMaxSide || bits > 64)
        return true; // refused for its size, not for its end
    qint64 needed = 0;
    if (compression == 0 || compression == 3) // plain rows, or rows with bit fields
        needed = (qAbs(width) * bits + 31) / 32 * 4 * qAbs(height);
    else
        needed = imageBytes;
    return offset + needed <= d.size();
}

// Qt's readers fill in what is missing from a cut-off JPEG, bitmap or GIF without a word;
// these formats are checked for their end before decoding. Others fail by themselves.
bool complete(const QByteArray& format, const QByteArray& d) {
    if (format == "jpeg" || format == "jpg")
        return jpegComplete(d);
    if (format == "bmp")
        return bmpComplete(d);
    if (format == "gif")
        return d.endsWith(';');
    return true;
}

} // namespace

popup::PictureRef load(const QString& path) {
    auto fail = [&path](const QString& reason) { return LoadError(path, reason); };

    if (path.isEmpty())
        throw fail(QStringLiteral("no file name was given"));
    const QFileInfo info(path);
    if (!info.exists())
        throw fail(QStringLiteral("the file does not exist"));
    if (info.isDir())
        throw fail(QStringLiteral("it is a folder, not a file"));
    // Devices and pipes could block or never end.
    if (!info.isFile())
        throw fail(QStringLiteral("it is not an ordinary file"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fail(QStringLiteral("the file could not be read (%1)").arg(file.errorString()));
    const qint64 size = file.size();
    if (size == 0)
        throw fail(QStringLiteral("the file is empty"));
    if (size > kMaxFileBytes)
        throw fail(QStringLiteral("the file is %1 MB; picture files larger than %2 MB are refused")
                       .arg((size + 1024 * 1024 - 1) / (1024 * 1024))
                       .arg(kMaxFileBytes / (1024 * 1024)));

    // One read of the whole file: what is checked is what is decoded.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.size() != size)
        throw fail(QStringLiteral("the file could not be read (%1)").arg(file.errorString()));
    file.close();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);

    // The format is decided by the content, whatever the file is called.
    QImageReader reader(&buffer);
    reader.setAllocationLimit(int(kMaxDecodedBytes / (1024 * 1024)));
    if (!reader.canRead())
        throw fail(QStringLiteral("it is not a picture in a format this program reads"));

    // The frames of an animation are not sizes of one picture: its first frame is enough.
    const bool oneImageOnly = reader.supportsAnimation();
    QList<QImage> images;
    qint64 total = 0;
    do {
        // Most formats state the size in their header: refuse before decoding anything.
        // A top-down bitmap states a negative height.
        QSize stated = reader.size();
        if (stated != QSize()) // QSize() is "not known"
            stated = QSize(qAbs(stated.width()), qAbs(stated.height()));
        if (stated.isValid()) {
            if (!withinSide(stated))
                throw fail(tooLarge(stated));
            if (total + decodedBytes(stated) > kMaxDecodedBytes)
                throw fail(QStringLiteral("its pictures together are too large to load"));
        }
        if (images.isEmpty() && !complete(reader.format(), bytes))
            throw fail(QStringLiteral("the file is incomplete: its picture data ends too soon"));
        QImage image;
        if (!reader.read(&image) || image.isNull())
            throw fail(QStringLiteral("the picture data is damaged or incomplete (%1)")
                           .arg(reader.errorString()));
        if (!withinSide(image.size()))
            throw fail(tooLarge(image.size()));
        total += decodedBytes(image.size());
        if (total > kMaxDecodedBytes)
            throw fail(QStringLiteral("its pictures together are too large to load"));
        images.append(std::move(image));
    } while (!oneImageOnly && images.size() < kMaxImages && reader.jumpToNextImage());

    return std::make_shared<const popup::Picture>(std::move(images));
}

} // namespace pictureloader
