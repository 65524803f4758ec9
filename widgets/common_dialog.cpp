// SPDX-License-Identifier: MIT
#include "common_dialog.h"

#include "widgets.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QImageReader>
#include <QStringList>

QString QtCommonDialog::imageFilter() {
    // File names here are case-sensitive: offer both spellings of each suffix.
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString suffix = QString::fromLatin1(format).toLower();
        patterns << QStringLiteral("*.") + suffix << QStringLiteral("*.") + suffix.toUpper();
    }
    patterns.removeDuplicates();
    return QStringLiteral("Pictures (%1);;All files (*)").arg(patterns.join(u' '));
}

bool QtCommonDialog::showOpen(QWidget* parent) {
    // Opening on the last file saves the user finding its folder again.
    const QString path =
        QFileDialog::getOpenFileName(parent, QString(), fileName(), imageFilter());
    if (path.isEmpty())
        return false;
    confirmFile(path);
    return true;
}

bool QtCommonDialog::showColor(QWidget* parent, quint32 initial) {
    offerInitialColor(initial);
    const QColor c = QColorDialog::getColor(colorFromBgr(initial), parent);
    if (!c.isValid())
        return false;
    confirmColor(bgrFromColor(c));
    return true;
}
