// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// What one popup shows, and how popups are named and end.

#include "popup_export.h"
#include "popup_theme.h"

#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QString>

#include <optional>

namespace popup {

/// Names one popup from PopupControl::show() until it has gone, shown or waiting. Unique for
/// the control's lifetime and never 0, unlike the caller's id, which popups may share.
using PopupKey = quint64;

/// How urgent a popup is.
enum class Urgency {
    Low,      ///< dropped first when the queue is full
    Normal,   ///< the default
    Critical, ///< stays until closed (unless given a time), always closable, first in the queue
};

/// Why a popup went. Every popup is reported once with one of these.
enum class CloseReason {
    Expired,   ///< its time in view ran out
    Dismissed, ///< the user closed it: the close button, Esc, an action, a closing active text
    Closed,    ///< the program closed it (PopupControl::close(), PopupControl::closeAll())
    Dropped,   ///< it never showed: it waited in a full queue and made room, or the control went first
};

/// Whether a popup closed from code leaves with its fade-out or goes at once.
enum class CloseMode {
    FadeOut,     ///< with its fade-out (or scroll out)
    Immediately, ///< at once
};

/// How a popup's message text is read.
enum class TextFormat {
    Plain,        ///< shown as written, tags and all (the default)
    /// `<b>`, `<i>`, `<u>`, `<br>` and `<a href>` with entities decoded; see popup/markup.h.
    /// Markup that cannot be read is shown as plain text, as sent.
    SimpleMarkup,
};

/// A button under the message; a click reports `key` (PopupControl::actionInvoked).
///
/// With an icon the button shows the icon alone, sized for the popup's text; the label is
/// then its tooltip and the name screen readers read. A theme's symbolic icon (its name ends
/// in `-symbolic`) is drawn as a shape in the label's colour, so it shows on a light and a
/// dark popup alike.
///
/// @code
/// m.actions = {{"play", "Play", QIcon::fromTheme("media-playback-start")}};
/// @endcode
struct PopupAction {
    QString key;   ///< what the click reports
    QString label; ///< what the button shows, or with an icon its tooltip and accessible name
    QIcon icon = {}; ///< shown in place of the label when not null

    /// Equal when key and label are and the icons are the same: both null, copies of one
    /// icon, or theme icons of the same name.
    friend bool operator==(const PopupAction& a, const PopupAction& b) {
        return a.key == b.key && a.label == b.label && sameIcon(a.icon, b.icon);
    }

private:
    static bool sameIcon(const QIcon& a, const QIcon& b) {
        if (a.isNull() || b.isNull())
            return a.isNull() == b.isNull();
        return a.cacheKey() == b.cacheKey() || (!a.name().isEmpty() && a.name() == b.name());
    }
};

/// A one-line text field under the message in which the user answers the popup; Enter or the
/// button sends what was typed (PopupControl::replied).
///
/// The field takes the keyboard only when the user clicks into it, and Esc gives the
/// keyboard back with the text kept. While the field holds text, the popup's countdown holds.
/// What is typed is plain text, at most MaxLength characters.
struct PopupReply {
    static constexpr int MaxLength = 4096; ///< characters the field takes at most

    QString placeholder; ///< shown in the empty field, as plain text
    QString sendLabel;   ///< the send button's label, as plain text

    /// Equal when placeholder and label are.
    friend bool operator==(const PopupReply&, const PopupReply&) = default;
};

/// What one popup shows besides the control's options.
///
/// The defaults are those of PopupControl::show(id, activeText, messageText): no progress,
/// no actions, normal urgency, and the picture and timing of the options.
///
/// @code
/// popup::PopupMessage m;
/// m.id = 7;
/// m.activeText = "report.pdf downloaded";
/// m.actions = {{"open", "Open"}, {"folder", "Show in folder"}};
/// m.displayMs = 4000;
/// popups.show(m);
/// @endcode
struct PopupMessage {
    static constexpr int NoProgress = -1; ///< progress: no bar
    static constexpr int Busy = -2;       ///< progress: an indeterminate bar
    static constexpr int DefaultTime = -1; ///< displayMs: the options' delay
    static constexpr int MaxActions = 3;  ///< action buttons shown at most

    qint32 id = 0;          ///< handed back with every signal; need not be unique
    QString activeText;     ///< the bold first line, clickable; the window's title
    QString messageText;    ///< the text under it, wrapped; CR LF, CR or LF break lines
    /// How messageText is read. The active text is always plain.
    TextFormat textFormat = TextFormat::Plain;
    QIcon picture;          ///< in place of the options' picture, when not null
    int progress = NoProgress; ///< a bar under the message: 0..100, Busy or NoProgress
    QList<PopupAction> actions; ///< buttons under the message; the first MaxActions are shown
    Urgency urgency = Urgency::Normal; ///< how urgent
    /// Milliseconds in full view (at most a week); 0 stays until closed. DefaultTime takes the
    /// options' delay, or stays for a critical popup.
    int displayMs = DefaultTime;
    bool resident = false;         ///< an action click leaves the popup up
    bool activeTextCloses = false; ///< a click on the active text also dismisses the popup
    std::optional<QPoint> position; ///< top-left on the desktop, in place of the location
    /// A reply field under the message and its actions; none when not set.
    std::optional<PopupReply> reply;
    /// With PopupStyle::Card: over the options' themes for this popup alone.
    PopupTheme theme;
};

} // namespace popup

Q_DECLARE_METATYPE(popup::CloseReason)
