// SPDX-License-Identifier: MIT
#pragma once

// Inside the library only: the control's state, shared by the typed API and the dispatch
// layer over it.

#include "popup_control.h"
#include "popup_events.h"
#include "popup_queue.h"
#include "popup_settings.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <optional>

namespace popup {

class PopupWindow;
class FocusShortcut;


class PopupControlPrivate {
public:
    explicit PopupControlPrivate(PopupControl* q) : q(q) {}

    static PopupControlPrivate* get(PopupControl* c) { return c->d.get(); }
    static const PopupControlPrivate* get(const PopupControl* c) { return c->d.get(); }

    // Popups still on screen, oldest first.
    QList<PopupWindow*> popups() const;
    PopupWindow* window(PopupKey key) const;
    // The available geometry popups are placed in.
    QRect workArea() const;
    PopupKey show(const PopupMessage& message);
    bool update(PopupKey key, const PopupMessage& message, bool restartCountdown);
    void closeSilently();

    // Builds and places a popup; false (and nothing shown) when it must wait for room.
    bool present(PopupKey key, const PopupSettings& s, const PopupMessage& message, bool mayWait);
    // Where a popup of `size` goes, kept clear of the others (except `self`) when it can be;
    // `clear` says whether it could.
    QRect placeFor(const PopupSettings& s, const PopupMessage& message, QSize size,
                   const PopupWindow* self, bool* clear) const;
    void enqueue(WaitingPopup waiting);
    // Shows waiting popups while there is room.
    void showWaiting();
    void scheduleWaiting();
    // The queue has emptied: memory a long one held goes back to the system.
    void queueDrained();
    bool roomForOneMore() const;
    void reportClosed(PopupKey key, qint32 id, CloseReason reason, bool later);

    PopupControl* q;
    PopupSettings settings;
    int visibleLimit = 0;
    int queueLimit = 0;
    QPointer<QWidget> host;
    QList<QPointer<PopupWindow>> shown;
    WaitingQueue waiting;
    PopupKey nextKey = 1;
    bool waitingScheduled = false;
    qsizetype waitingPeak = 0;
    static constexpr qsizetype kLargeQueue = 1000;
    FocusShortcut* focusShortcut = nullptr;
    std::optional<QPoint> dragLocation;
    // The custom picture as options() hands it out, and the picture it was made from.
    QIcon icon;
    PictureRef iconSource;
};

// The typed signal that reports `event`.
using PopupSignal = void (PopupControl::*)(qint32);
PopupSignal signalFor(ControlEvent event);

// The typed options and the settings a popup is built from, both ways. Values outside the
// settings' ranges are brought into them. The custom picture is left
// to the control, which keeps it the same object both ways.
PopupOptions optionsFrom(const PopupSettings& s);
PopupSettings settingsFrom(const PopupOptions& o);

// Every image of an icon, so a popup can pick the sharpest; null for a null icon.
PictureRef pictureFrom(const QIcon& icon);

} // namespace popup
