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
    // Modal colour dialog, opening on `initial` (0x00BBGGRR). Returns true when confirmed.
    virtual bool showColor(QWidget* parent, quint32 initial) = 0;

    QString fileName() const { return m_fileName; }
    quint32 color() const { return m_color; }
    bool colorConfirmed() const { return m_colorConfirmed; }

protected:
    void confirmFile(const QString& path) { m_fileName = path; }
    void confirmColor(quint32 bgr) {
        m_color = bgr;
        m_colorConfirmed = true;
    }
    // Before the first confirmation the colour is the dialog's initial colour.
    void offerInitialColor(quint32 bgr) {
        if (!m_colorConfirmed)
            m_color = bgr;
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

    // The file-type filter offered by the open dialog: every readable image type, then all files.
    static QString imageFilter();
};
