// SPDX-License-Identifier: MIT
#pragma once

// Inside the library only: the control's state.

#include "popup_control.h"
#include "popup_events.h"
#include "popup_internal.h"
#include "popup_queue.h"

#include <QElapsedTimer>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <deque>
#include <memory>
#include <vector>
#include <optional>

#include <QScreen>

namespace popup {

class PopupWindow;
class FocusShortcut;
class WaitingCard;

class PopupControlPrivate {
public:
    explicit PopupControlPrivate(PopupControl* q);
    ~PopupControlPrivate();

    static PopupControlPrivate* get(PopupControl* c) { return c->d.get(); }
    static const PopupControlPrivate* get(const PopupControl* c) { return c->d.get(); }

    // Popups on screen, oldest first.
    QUORVEL_POPUP_INTERNAL QList<PopupWindow*> popups() const;
    PopupWindow* window(PopupKey key) const;
    // The screen a popup with `o` goes on; null when there is no screen at all.
    QScreen* screenFor(const PopupOptions& o) const;
    // The available geometry of the options' screen; empty when there is no screen.
    QUORVEL_POPUP_INTERNAL QRect workArea() const;
    PopupKey show(const PopupMessage& message);
    bool update(PopupKey key, const PopupMessage& message, bool restartCountdown);
    WaitingPopup* findWaiting(PopupKey key);
    std::optional<WaitingPopup> takeWaiting(PopupKey key);
    void closeSilently();

    // Makes the windows of the popups whose turn has come; what cannot appear yet waits.
    QUORVEL_POPUP_INTERNAL void buildDue();
    // Builds and places a popup; false (and nothing shown) when it must wait for room.
    bool present(const WaitingPopup& popup, bool mayWait);
    // Where a popup of `size` goes within `work`, kept clear of the others (except `self`)
    // when it can be; `clear` says whether it could. `self` keeps its place unless `anew`.
    QRect placeFor(const PopupOptions& o, const PopupMessage& message, QSize size, QRect work,
                   const PopupWindow* self, bool* clear, bool anew = false) const;
    // The rectangle of a popup that was at `old`, at `size`, keeping the edges nearest the
    // work area's.
    static QRect keptEdges(const QRect& old, QSize size, const QRect& work, int margin);
    // Whether the popup takes its place in its screen's stack (not dragged, not put at a
    // position, kept clear of the others).
    static bool stacks(const PopupWindow* w);
    // The stack of the screen that holds `where` closes up: its popups move (a short slide)
    // into space left by one that went or shrank, and make room for one that grew.
    void closeUp(const QRect& where);
    // The window system put `w` on `screen`, not where it was placed.
    void movedToScreen(PopupWindow* w, QScreen* screen);
    void enqueue(WaitingPopup waiting);
    // Shows the next waiting popup if there is room: one a turn, so that a long queue never
    // holds up the event loop.
    void showWaiting();
    // The popups' next turn on the event loop.
    void scheduleTurn();
    bool roomForOneMore() const;
    bool haveScreen() const;
    // The screen a popup's surface is made for: null where the compositor chooses.
    QScreen* surfaceScreen(const PopupOptions& o, const PopupMessage& message, QScreen* screen) const;
    // A popup whose screen went (or whose surface the window system took) is shown again on
    // a screen that is there, other than `gone`, on the next turn; while there is none, it
    // waits for one.
    void rehomeLater(PopupWindow* w, QScreen* gone);
    void rehome();
    void screenRemoved(QScreen* screen);
    void reportClosed(PopupKey key, qint32 id, CloseReason reason, bool later);
    // Waiting popups the visible limit keeps off screen: the queue less the room the limit
    // still leaves (which a popup without a free place, a suspension or a missing screen
    // does not take).
    int countWaiting() const;
    // After anything that may change the queue or the stack: raises waitingCountChanged()
    // when the number changed, and brings the card up to date on the next turn.
    void waitingChanged();
    // The card shown, moved, changed or taken away, now.
    void updateCard();

    PopupControl* q;
    PopupOptions options;
    QPointer<QWidget> host;
    QList<QPointer<PopupWindow>> shown;
    // Given room, made on the next turn of the event loop, in order.
    std::deque<WaitingPopup> due;
    WaitingQueue waiting;
    PopupKey nextKey = 1;
    bool turnScheduled = false;
    bool suspended = false;
    bool countdownsHeld = false;
    bool toldNoScreen = false;
    FocusShortcut* focusShortcut = nullptr;
    std::optional<QPoint> dragLocation;
    struct Homeless {
        QPointer<PopupWindow> window;
        QPointer<QScreen> gone;
        int losses = 0; // in a row, since a screen last came
        bool waiting = true;
        QElapsedTimer since; // shown again
    };
    std::vector<Homeless> homeless;
    bool rehomeScheduled = false;
    int waitingCount = 0;
    std::unique_ptr<WaitingCard> card;
    bool cardScheduled = false;
};

// The typed signal that reports `event`.
using PopupSignal = void (PopupControl::*)(qint32);
QUORVEL_POPUP_INTERNAL PopupSignal signalFor(ControlEvent event);

// The options with every value in its range.
PopupOptions sanitized(PopupOptions o);

} // namespace popup
