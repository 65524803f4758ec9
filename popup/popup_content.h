// SPDX-License-Identifier: MIT
#pragma once

#include "popup_message.h"
#include "popup_options.h"

#include <QUrl>
#include <QWidget>

namespace popup {

class ActiveText;
class MessageText;
class ProgressBar;
struct PopupMetrics;

// What a popup shows under its grab bar: the picture, the active text, the message, the
// progress bar and the action buttons, laid out for the popup's style. A popup changed in
// place gets a new one.
class PopupContent : public QWidget {
    Q_OBJECT
public:
    PopupContent(const PopupOptions& options, const PopupMessage& message, QWidget* parent);

    QString activeText() const;
    // The message as read, without tags.
    QString messageText() const;
    bool hasPicture() const { return m_hasPicture; }
    // The bar's value; false when there is no bar to show it in.
    bool setProgress(int progress);
    // The parts Tab reaches, in order: the active text, the message's links, then the action
    // buttons.
    QList<QWidget*> focusChain() const;
    // The width the texts ask for, within the style's bounds; the action buttons stay on one
    // row.
    int textWidth(const PopupMetrics& metrics) const;
    // Shortens the texts so that the content is `excess` pixels less tall than with the
    // whole texts (0: the whole texts): the message first, then the active text.
    void shortenTexts(int excess);

signals:
    void activeTextClicked();
    void actionClicked(const QString& key);
    void linkClicked(const QUrl& url);

private:
    ActiveText* m_active = nullptr;
    MessageText* m_message = nullptr;
    ProgressBar* m_progress = nullptr;
    QWidget* m_actions = nullptr;
    bool m_hasPicture = false;
};

// Line breaks as CR LF, CR or LF become one line feed; trailing ones are dropped.
QString normalizeBreaks(QString text);

} // namespace popup
