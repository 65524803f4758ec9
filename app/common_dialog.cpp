/*
 * Puts the file and colour questions to the user and remembers what was confirmed. The base class
 * calls askFile or askColor and stores an answer only when one comes back. The Qt class shows the
 * dialog and turns its empty path or invalid colour into "no answer", so a cancel leaves the
 * stored state alone.
 */
#include "common_dialog.h"

#include "widgets.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QImageReader>
#include <QStringList>

bool CommonDialog::showOpen(QWidget* parent) {
    std::optional<QString> chosen = askFile(parent, m_fileName);
    if (!chosen || chosen->isEmpty())
        return false;
    m_fileName = *chosen;
    return true;
}

bool CommonDialog::showColor(QWidget* parent, quint32 initial) {
    // Only the three colour bytes are kept: 0xFF112233 becomes 0x00112233.
    initial &= 0x00FFFFFFu;
    // After a confirmation the stored colour survives a cancel, though the dialog still opens on
    // `initial`.
    if (!m_colorConfirmed)
        m_color = initial;
    const std::optional<quint32> chosen = askColor(parent, initial);
    if (!chosen)
        return false;
    m_color = *chosen & 0x00FFFFFFu;
    m_colorConfirmed = true;
    return true;
}

QString QtCommonDialog::imageFilter() {
    // File names on this system are case-sensitive: offer both spellings of each suffix.
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString suffix = QString::fromLatin1(format).toLower();
        patterns << QStringLiteral("*.") + suffix << QStringLiteral("*.") + suffix.toUpper();
    }
    // A suffix without letters is the same in both spellings and would be listed twice.
    patterns.removeDuplicates();
    return QStringLiteral("Pictures (%1);;All files (*)").arg(patterns.join(u' '));
}

std::optional<QString> QtCommonDialog::askFile(QWidget* parent, const QString& lastFile) {
    // Opening on the last file saves the user finding its folder again.
    const QString path =
        QFileDialog::getOpenFileName(parent, QString(), lastFile, imageFilter());
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<quint32> QtCommonDialog::askColor(QWidget* parent, quint32 initial) {
    const QColor c = QColorDialog::getColor(colorFromBgr(initial), parent);
    if (!c.isValid())
        return std::nullopt;
    return bgrFromColor(c);
}
