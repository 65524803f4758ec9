// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// PopupControl, the popup message control.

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

/// The popup message control: shows small notification windows that fade or scroll into
/// view at a chosen place on the screen, stay a while and leave by themselves.
///
/// The control keeps a set of PopupOptions; each show() builds one popup from a copy of
/// them and a PopupMessage, and returns a PopupKey that names that popup for update() and
/// close() until it has gone. Everything that happens to a popup is reported by the signals
/// below with the id given in its message, and every key is reported by closed() exactly
/// once, however the popup ends.
///
/// show() returns at once: the popup's window is made on the next turn of the event loop, so
/// a program that answers a request first (a notification server) never waits for window
/// work, and a program starting up draws its own window first. Popups over
/// PopupOptions::visibleLimit wait in a queue, the most urgent first.
///
/// Each screen keeps its own stack of popups (PopupOptions::preventOverlay). When one goes,
/// the popups stacked beyond it move into the space it leaves, in a short slide (at once
/// when nothing fades), so a stack never keeps a hole; a popup the user dragged, or one
/// shown at a PopupMessage position, stays where it is and the others go round it.
///
/// On X11 a popup bypasses the window manager (an override-redirect window, as tooltips
/// are) and stays above other windows; on a Wayland compositor that offers the layer shell
/// it is a layer surface in the overlay layer; elsewhere it is an ordinary frameless window.
///
/// The control lives on the GUI thread, as every widget does; all its calls and signals
/// belong there.
///
/// @code
/// popup::PopupControl popups;
/// popup::PopupMessage m;
/// m.activeText = "Downloading report.pdf";
/// m.progress = popup::PopupMessage::Busy;
/// m.displayMs = 0;                        // stays while the download runs
/// const popup::PopupKey key = popups.show(m);
/// popups.setProgress(key, 40);
/// QObject::connect(&popups, &popup::PopupControl::closed,
///                  [](popup::PopupKey, qint32 id, popup::CloseReason why) { ... });
/// @endcode
class QUORVEL_POPUP_EXPORT PopupControl : public QObject {
    Q_OBJECT
    /// Popups waiting for room beyond PopupOptions::visibleLimit; see waitingCount().
    Q_PROPERTY(int waitingCount READ waitingCount NOTIFY waitingCountChanged)
public:
    /// A control with the default PopupOptions and no popups.
    explicit PopupControl(QObject* parent = nullptr);
    /// Popups on screen go with the control, silently; popups still waiting for their turn
    /// are reported closed() with CloseReason::Dropped.
    ~PopupControl() override;

    /// The options new popups are built from, with every value in its range.
    PopupOptions options() const;
    /// Sets the options for popups shown from now on; values outside their ranges are
    /// brought into them. Popups already shown keep theirs.
    void setOptions(const PopupOptions& options);

    /// Shows a popup with the given id and texts and the options' picture and timing.
    /// @return the popup's key, never 0
    PopupKey show(qint32 id, const QString& activeText, const QString& messageText);
    /// Shows one popup and returns at once; earlier popups stay up. Its window is made on the
    /// next turn of the event loop, or it waits in the queue until there is room
    /// (PopupOptions::visibleLimit), or until a screen appears when there is none.
    /// @return the popup's key, never 0; every key is reported by closed() exactly once
    PopupKey show(const PopupMessage& message);

    /// Changes a popup in place, shown or waiting: its texts, picture, progress, actions,
    /// urgency and time (the id stays the popup's own). A shown popup keeps its window and
    /// place (the edges nearest the work area's stay; the popups stacked beyond it make room
    /// when it grows and close up when it shrinks), comes back to full view if it was
    /// leaving and starts its countdown again; popupShown() is not raised again.
    /// @return false when the popup has gone or is leaving after close(): nothing happens
    bool update(PopupKey key, const PopupMessage& message);
    /// Changes only the progress: 0..100, PopupMessage::Busy or PopupMessage::NoProgress.
    /// The countdown goes on.
    /// @return false when the popup has gone
    bool setProgress(PopupKey key, int progress);
    /// Changes only the picture (a null one takes it away), for one that arrives after its
    /// popup: the popup changes in place and its countdown goes on.
    /// @return false when the popup has gone or is leaving after close()
    bool setPicture(PopupKey key, const QIcon& picture);
    /// Changes only the card's look (PopupMessage::theme), in place: the countdown goes on.
    /// @return false when the popup has gone or is leaving after close()
    bool setTheme(PopupKey key, const PopupTheme& theme);
    /// Takes the popup's action buttons and its reply field away; a click on its active text
    /// then only dismisses it (for one whose actions can no longer be answered). The
    /// countdown goes on.
    /// @return false when the popup has gone
    bool dropActions(PopupKey key);

    /// Closes one popup, reported with CloseReason::Closed: with its fade-out, or at once
    /// with CloseMode::Immediately. One still waiting goes at once.
    /// @return false when the popup had already gone
    bool close(PopupKey key, CloseMode mode = CloseMode::FadeOut);
    /// Closes every popup, shown or waiting.
    void closeAll(CloseMode mode = CloseMode::FadeOut);

    /// Whether the popup is shown or waits to be.
    bool contains(PopupKey key) const;
    /// The look a card (PopupStyle::Card) for `message` takes if shown now: its theme over
    /// the options' theme for its urgency and theirs, over the application's palette and
    /// font; every field set.
    PopupTheme themeInForce(const PopupMessage& message = {}) const;
    /// Popups on screen (hidden ones while suspended included).
    int visibleCount() const;
    /// Popups waiting for their turn: for room, for a screen, for the end of a suspension,
    /// or for the next turn of the event loop that makes their window.
    int queuedCount() const;
    /// Popups waiting for room beyond PopupOptions::visibleLimit: those in the queue that
    /// would not fit on screen even if every free place under the limit were taken. 0 without
    /// a limit. While it is above 0 (and PopupOptions::showWaitingCount is on), a small card
    /// at the end of the stack says how many wait, "3 more"; it is not a popup (no key, no
    /// signals, not in visibleCount(), never the focus, a click on it does nothing) and
    /// goes when none wait or while the control is suspended.
    int waitingCount() const;

    /// Moves the keyboard focus to the newest popup: Tab and Shift+Tab go through its active
    /// text, action buttons and grab-bar buttons, Enter or Space activates, Esc closes the
    /// popup, and the focus then returns to the window that had it. The popup's countdown
    /// holds meanwhile. Popups never take the focus by themselves.
    /// @return false when no popup is shown
    bool focusNewest();
    /// An application-wide shortcut that calls focusNewest(); an empty sequence removes it.
    void setFocusShortcut(const QKeySequence& shortcut);

    /// Forgets where the user dropped popups (PopupOptions::rememberDragLocation).
    void resetDragLocations();

    /// Popups go on the screen that shows this widget, with ScreenChoice::Host.
    void setHostWidget(QWidget* host);

    /// While suspended nothing is on screen: popups already shown are hidden with their
    /// countdowns held, and show() queues new ones (the queue limit still applies). Resuming
    /// brings the hidden popups back where they were, then the waiting ones as there is
    /// room. A program closing a hidden popup gets its closed() as usual.
    void setSuspended(bool suspended);
    /// Whether setSuspended(true) is in force.
    bool isSuspended() const;

    /// Holds every popup's countdown, as the pointer over it does, for example while the
    /// user is away from the computer; popups shown meanwhile are held too.
    void setCountdownsHeld(bool held);
    /// Whether setCountdownsHeld(true) is in force.
    bool countdownsHeld() const;

signals:
    /// A popup has appeared.
    void popupShown(qint32 id);
    /// A popup is fully in view.
    void fadeInFinished(qint32 id);
    /// A popup starts to leave.
    void fadeOutStarted(qint32 id);
    /// The popup's body was clicked with the left button (not its active text, a link or a
    /// button).
    void clicked(qint32 id);
    /// The pointer entered a popup (with PopupOptions::processMouseOverEvents).
    void mouseEntered(qint32 id);
    /// The pointer left a popup.
    void mouseLeft(qint32 id);
    /// The lock button was clicked.
    void lockButtonClicked(qint32 id);
    /// The arrow button was clicked.
    void arrowButtonClicked(qint32 id);
    /// The user started dragging a popup by its grab bar.
    void dragStarted(qint32 id);
    /// The user dropped a popup.
    void dragFinished(qint32 id);
    /// The active text was clicked (or pressed with Enter or Space).
    void activeTextClicked(qint32 id);
    /// A popup that showed has gone; raised exactly once per such popup, just before closed().
    void popupClosed(qint32 id);
    /// The close button was clicked; popupClosed() follows.
    void closeButtonClicked(qint32 id);
    /// A popup was locked or unlocked, by its button or by a click.
    void lockChanged(qint32 id);

    /// A popup has gone, and why. Raised exactly once for every key show() returned, also
    /// for one dropped from the queue before it showed (CloseReason::Dropped, after show()
    /// has returned its key).
    void closed(popup::PopupKey key, qint32 id, popup::CloseReason reason);
    /// An action button was clicked; the popup then closes (CloseReason::Dismissed) unless it
    /// is PopupMessage::resident.
    void actionInvoked(popup::PopupKey key, qint32 id, const QString& action);
    /// The user sent `text` from the popup's reply field (PopupMessage::reply), with Enter or
    /// the send button; raised once per send, never for an empty field. `text` is plain text
    /// of at most PopupReply::MaxLength characters, control characters made spaces. The popup then closes
    /// (CloseReason::Dismissed) unless it is PopupMessage::resident, in which case the field
    /// is emptied and gives the keyboard back.
    void replied(popup::PopupKey key, qint32 id, const QString& text);
    /// waitingCount() has changed to `count`; raised only when the number changes.
    void waitingCountChanged(int count);
    /// The popup's body was clicked with the left, middle or right button: a press and a
    /// release of that button on it, not on its active text, a link or a button, which keep
    /// their own clicks (a middle or right click there is the body's). A left click on a card
    /// that moved it was a drag and is none. For the left button it follows clicked(). A tap
    /// on a touch screen is the left button with `touch` set. Nothing is reported for a popup
    /// that close() is taking away.
    void bodyClicked(popup::PopupKey key, qint32 id, Qt::MouseButton button, bool touch);

private:
    friend class PopupControlPrivate;
    std::unique_ptr<PopupControlPrivate> d;
};

} // namespace popup
