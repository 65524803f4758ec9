#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

class QWidget;

// Com1: the common dialogs. One object for the whole run; it keeps the file name and the
// colour last confirmed. A cancel changes neither and is no error. What the user answers
// comes from askFile/askColor, which tests replace to confirm or cancel.
class CommonDialog {
public:
    virtual ~CommonDialog() = default;

    // Modal file-open dialog. Returns true when a file was confirmed.
    bool showOpen(QWidget* parent);
    // Modal colour dialog opening on `initial` (0x00BBGGRR). Until a colour has been
    // confirmed, `initial` is also the colour kept, so a first cancel changes nothing.
    // Returns true when confirmed.
    bool showColor(QWidget* parent, quint32 initial);

    QString fileName() const { return m_fileName; }
    quint32 color() const { return m_color; }

protected:
    // The user's answer: the chosen file or colour, or nothing for a cancel.
    // `lastFile` is the file name kept so far (empty at first).
    virtual std::optional<QString> askFile(QWidget* parent, const QString& lastFile) = 0;
    virtual std::optional<quint32> askColor(QWidget* parent, quint32 initial) = 0;

private:
    QString m_fileName;
    quint32 m_color = 0;
    bool m_colorConfirmed = false;
};

// The real dialogs: Qt's file and colour dialogs, modal.
class QtCommonDialog : public CommonDialog {
public:
    // The file types offered by the open dialog: every picture type the loader reads, then
    // all files.
    static QString imageFilter();

protected:
    std::optional<QString> askFile(QWidget* parent, const QString& lastFile) override;
    std::optional<quint32> askColor(QWidget* parent, quint32 initial) override;
};
