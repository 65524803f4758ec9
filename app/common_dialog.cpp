#include "common_dialog.h"

#include "widgets.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QImageReader>
#include <QStringList>

QString QtCommonDialog::imageFilter() {
    QStringList patterns;
    for (const QByteArray& suffix : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(suffix).toLower();
    patterns.removeDuplicates();
    return QStringLiteral("Pictures (%1);;All files (*)").arg(patterns.join(u' '));
}

bool QtCommonDialog::showOpen(QWidget* parent) {
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), imageFilter());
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
