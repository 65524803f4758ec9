// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

class QWidget;

// Com1: the common dialogs. One object for the whole run; it keeps the file name and the
// colour last confirmed. A cancel changes neither and is no error. Tests replace it.
class CommonDialog {
public:
    virtual ~CommonDialog() = default;

    // Modal file-open dialog. Returns true when a file was confirmed.
    virtual bool showOpen(QWidget* parent) = 0;
    // Modal colour dialog, opening on `initial` (0x00BBGGRR). Until a colour has been
    // confirmed, `initial` is the colour kept, so a first cancel changes nothing.
    // Returns true when confirmed.
    virtual bool showColor(QWidget* parent, quint32 initial) = 0;

    QString fileName() const { return m_fileName; }
    quint32 color() const { return m_color; }
    bool colorConfirmed() const { return m_colorConfirmed; }

protected:
    void confirmFile(const QString& path) { m_fileName = path; }
    void confirmColor(quint32 bgr) {
        m_color = bgr & 0x00FFFFFFu;
        m_colorConfirmed = true;
    }
    // Every showColor calls this first.
    void offerInitialColor(quint32 bgr) {
        if (!m_colorConfirmed)
            m_color = bgr & 0x00FFFFFFu;
    }

private:
    QString m_fileName;
    quint32 m_color = 0;
    bool m_colorConfirmed = false;
};

// The real dialogs: Qt's file and colour dialogs, modal.
class QtCommonDialog : public CommonDialog {
public:
    bool showOpen(QWidget* parent) override;
    bool showColor(QWidget* parent, quint32 initial) override;

    // The file types offered by the open dialog: every picture type the loader reads, then
    // all files.
    static QString imageFilter();
};
