// SPDX-License-Identifier: MIT
#pragma once

#include "popup_export.h"
#include "popup_message.h"
#include "popup_options.h"

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <memory>

class QWidget;

namespace popup {

class PopupControlPrivate;

// The popup message control: keeps a set of options and shows one notification window per
// show(), built from a copy of the options at that moment. Each window fades or scrolls in,
// stays a while, leaves and closes by itself; everything that happens to it is reported by
// the signals below with the id given to show(). The key show() returns names that one
// popup for update() and close(), while it is shown or waits for room (visibleLimit).
class QUORVEL_POPUP_EXPORT PopupControl : public QObject {
    Q_OBJECT
public:
    explicit PopupControl(QObject* parent = nullptr);
    ~PopupControl() override;

    PopupOptions options() const;
    void setOptions(const PopupOptions& options);

    // Shows one popup and returns at once; earlier popups stay up. Over the visible limit
    // it waits in the queue and appears when there is room.
    PopupKey show(qint32 id, const QString& activeText, const QString& messageText);
    PopupKey show(const PopupMessage& message);

    // Changes a popup in place, shown or waiting: its texts, picture, progress, actions,
    // urgency and time. A shown popup keeps its window, comes back to full view if it was
    // leaving, resizes and starts its countdown again; popupShown is not raised again.
    // False when the popup has gone: nothing happens then.
    bool update(PopupKey key, const PopupMessage& message);
    // Only the progress (0..100, PopupMessage::Busy or NoProgress); the countdown goes on.
    bool setProgress(PopupKey key, int progress);

    // Closes one popup (reason CloseReason::Closed); one still waiting goes at once.
    // False when the popup had already gone.
    bool close(PopupKey key, CloseMode mode = CloseMode::FadeOut);
    // Closes every popup, shown or waiting.
    void closeAll(CloseMode mode = CloseMode::FadeOut);

    // Whether the popup is shown or waiting.
    bool contains(PopupKey key) const;
    int visibleCount() const;
    int queuedCount() const;

    // Moves the keyboard focus to the newest popup: Tab and Shift+Tab go through its active
    // text, action buttons and grab-bar buttons, Enter or Space activates, Esc closes it, and
    // the focus returns to the window that had it. The popup's countdown holds meanwhile.
    // False when no popup is shown.
    bool focusNewest();
    // An application-wide shortcut that calls focusNewest(); an empty sequence removes it.
    void setFocusShortcut(const QKeySequence& shortcut);

    // Forgets where the user dropped popups (see PopupOptions::rememberDragLocation).
    void resetDragLocations();

    // Popups go on the screen that shows this widget (the primary screen if none).
    void setHostWidget(QWidget* host);

signals:
    void popupShown(qint32 id);
    void fadeInFinished(qint32 id);
    void fadeOutStarted(qint32 id);
    void clicked(qint32 id); // the body, not the active text or a button
    void mouseEntered(qint32 id);
    void mouseLeft(qint32 id);
    void lockButtonClicked(qint32 id);
    void arrowButtonClicked(qint32 id);
    void dragStarted(qint32 id);
    void dragFinished(qint32 id);
    void activeTextClicked(qint32 id);
    void popupClosed(qint32 id); // exactly once per popup, however it ends
    void closeButtonClicked(qint32 id); // followed by popupClosed
    void lockChanged(qint32 id);

    // Beside popupClosed(id): the popup's key and why it went. Raised exactly once for every
    // key show() returned, also for one dropped from the queue before it was shown.
    void closed(popup::PopupKey key, qint32 id, popup::CloseReason reason);
    // An action button was clicked; the popup closes after this unless it is resident.
    void actionInvoked(popup::PopupKey key, qint32 id, const QString& action);

private:
    friend class PopupControlPrivate;
    std::unique_ptr<PopupControlPrivate> d;
};

} // namespace popup
