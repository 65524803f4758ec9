// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

// Writes under `icons` a theme named Fixture whose one icon, `name`, is a square of `colour`
// at each size a button may ask for (16, 24 and 32 px): a colour in no style's palette makes
// every pixel of it on screen the icon's.
inline bool writeFixtureIconTheme(const QString& icons, const QString& name, QRgb colour) {
    QByteArray index = "[Icon Theme]\nName=Fixture\nDirectories=";
    QByteArray groups;
    for (int size : {16, 24, 32}) {
        const QByteArray dir = QByteArray::number(size) + "x" + QByteArray::number(size) + "/actions";
        index += dir + ",";
        groups += "\n[" + dir + "]\nSize=" + QByteArray::number(size) + "\nType=Fixed\n";
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(colour);
        const QString folder = icons + QStringLiteral("/Fixture/") + QString::fromLatin1(dir);
        if (!QDir().mkpath(folder) || !image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")))
            return false;
    }
    QFile f(icons + QStringLiteral("/Fixture/index.theme"));
    return f.open(QIODevice::WriteOnly) && f.write(index + "\n" + groups) > 0;
}
