// SPDX-License-Identifier: MIT
#pragma once

#include "popup_export.h"

#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QString>

#include <optional>

namespace popup {

// Names one popup from show() until it has gone, shown or waiting in the queue. Unique for
// the control's lifetime and never 0, unlike the caller's id, which popups may share.
using PopupKey = quint64;

enum class Urgency {
    Low,      // dropped first when the queue is full
    Normal,
    Critical, // stays until closed (unless given a time), always closable, first in the queue
};

// Why a popup went. Every popup is reported once with one of these.
enum class CloseReason {
    Expired,   // its time in view ran out
    Dismissed, // the user closed it: the close button, Esc, an action, a closing active text
    Closed,    // the program closed it (close(), closeAll())
    Dropped,   // it waited in a full queue and made room
};

// Whether a popup closed from code leaves with its fade-out or goes at once.
enum class CloseMode { FadeOut, Immediately };

// A button under the message; a click reports `key`.
struct PopupAction {
    QString key;
    QString label;

    friend bool operator==(const PopupAction&, const PopupAction&) = default;
};

// What one popup shows besides the control's options. The defaults are those of
// show(id, activeText, messageText): no progress, no actions, normal urgency, and the
// picture and timing of the options.
struct PopupMessage {
    static constexpr int NoProgress = -1;
    static constexpr int Busy = -2;       // an indeterminate progress bar
    static constexpr int DefaultTime = -1;
    static constexpr int MaxActions = 3;

    qint32 id = 0; // handed back with every signal; need not be unique
    QString activeText;
    QString messageText;
    QIcon picture;           // in place of the options' picture, when not null
    int progress = NoProgress; // 0..100, Busy or NoProgress
    QList<PopupAction> actions; // the first MaxActions are shown, in order
    Urgency urgency = Urgency::Normal;
    // Milliseconds in full view; 0 stays until closed. DefaultTime takes the options' delay,
    // or stays for a critical popup.
    int displayMs = DefaultTime;
    bool resident = false;               // an action click leaves the popup up
    bool activeTextCloses = false;       // a click on the active text also dismisses it
    std::optional<QPoint> position;      // top-left on the desktop, in place of the location
};

} // namespace popup

Q_DECLARE_METATYPE(popup::CloseReason)
