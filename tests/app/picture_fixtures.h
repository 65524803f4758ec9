// SPDX-License-Identifier: MIT
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

// Small picture files made by the tests: whole ones, and ones cut short or lying about
// their size.
namespace fixtures {

inline QImage pattern(QSize size, QColor base = Qt::darkCyan) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb((base.red() + x * 7) & 255, (base.green() + y * 5) & 255,
                                    (base.blue() + x * y) & 255));
    return img;
}

inline QByteArray encode(const QImage& img, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return bytes;
}

inline QByteArray solid(QSize size, QColor colour, const char* format) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    return encode(img, format);
}

// A GIF of `frames` one-pixel frames: white, then black.
inline QByteArray gif(int frames) {
    QByteArray head = QByteArray::fromHex("474946383961" "01000100" "800000" "ffffff000000");
    QByteArray frame = QByteArray::fromHex("21f9040000000000" "2c000000000100010000" "0202440100");
    QByteArray bytes = head;
    for (int i = 0; i < frames; ++i)
        bytes += frame;
    return bytes + ';';
}

// A bitmap header stating `width` x `height` pixels, with no pixel data.
inline QByteArray bmpHeader(qint32 width, qint32 height) {
    QByteArray d(54, '\0');
    auto put = [&d](int at, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            d[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    d[0] = 'B';
    d[1] = 'M';
    put(2, 54, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, quint32(width), 4);
    put(22, quint32(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    return d;
}

inline quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray pngChunk(const char* type, const QByteArray& body) {
    QByteArray out(4, '\0');
    qToBigEndian(quint32(body.size()), out.data());
    const QByteArray typed = QByteArray(type) + body;
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(typed), crc.data());
    return out + typed + crc;
}

// A PNG stating `width` x `height` pixels in a valid header, followed by a few bytes of
// pixel data: what a reader sees before it starts decoding.
inline QByteArray pngHeader(quint32 width, quint32 height) {
    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // RGBA
    return QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", ihdr) +
           pngChunk("IDAT", QByteArray::fromHex("789c0300000000")) + pngChunk("IEND", {});
}

inline bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The path of `name` in `dir`, holding `bytes` (null bytes: no file is made). Empty when
// the file cannot be written, so the caller can check it.
inline QString fileIn(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    if (!bytes.isNull() && !write(path, bytes))
        return {};
    return path;
}

} // namespace fixtures
