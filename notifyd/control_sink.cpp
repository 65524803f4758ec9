// SPDX-License-Identifier: MIT
#include "control_sink.h"

#include "popup/popup_control.h"

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace notifyd {

// Passes calls on to the popup control and turns the control's signals into the sink's, most of
// them without the numeric id. Popups are named by key, except in onScreen(), which answers by id
// from m_appeared: popupShown adds an id and popupClosed takes one copy out. show() records how
// long the queue grew, and each close checks through trimAfterLongQueue() whether it has drained.
// The control is held by reference, so it must outlive the calls made here.
ControlSink::ControlSink(popup::PopupControl& control) : m_control(control) {
    connect(&control, &popup::PopupControl::closed, this,
            [this](popup::PopupKey key, qint32, popup::CloseReason reason) {
                emit closed(key, reason);
                trimAfterLongQueue();
            });
    connect(&control, &popup::PopupControl::replied, this,
            [this](popup::PopupKey key, qint32, const QString& text) { emit replied(key, text); });
    connect(&control, &popup::PopupControl::actionInvoked, this,
            [this](popup::PopupKey key, qint32, const QString& action) { emit actionInvoked(key, action); });
    connect(&control, &popup::PopupControl::activeTextClicked, this, &PopupSink::activeTextClicked);
    connect(&control, &popup::PopupControl::bodyClicked, this,
            [this](popup::PopupKey key, qint32, Qt::MouseButton button, bool touch) {
                emit bodyClicked(key, button, touch);
            });
    connect(&control, &popup::PopupControl::popupShown, this, [this](qint32 id) {
        m_appeared.insert(id);
        emit shown();
    });
    // Raised once for each popup that appeared, before closed().
    connect(&control, &popup::PopupControl::popupClosed, this, [this](qint32 id) {
        // Erasing through the iterator takes out one copy. With id 7 held twice, one closing
        // leaves the other and onScreen(7) stays true; erase(id) would drop both.
        if (const auto it = m_appeared.find(id); it != m_appeared.end())
            m_appeared.erase(it);
    });
}

popup::PopupKey ControlSink::show(const popup::PopupMessage& message, const popup::PopupOptions& options) {
    // The control copies its options into each popup as it is shown.
    m_control.setOptions(options);
    const popup::PopupKey key = m_control.show(message);
    // Read after show(), so a message that had to wait is already counted.
    m_queuePeak = std::max(m_queuePeak, m_control.queuedCount());
    return key;
}

void ControlSink::trimAfterLongQueue() {
    // With a peak of 1500 and 3 still waiting nothing happens; the close that finds the queue
    // empty trims. A peak of 999 stays recorded and may still reach 1000 later.
    if (m_queuePeak < kLargeQueue || m_control.queuedCount() > 0)
        return;
    // Without the reset, every later close with an empty queue would trim again.
    m_queuePeak = 0;
    // Thousands of waiting notifications leave the heap's pages dotted with what came between
    // them; glibc hands whole free pages back only when asked.
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

bool ControlSink::update(popup::PopupKey key, const popup::PopupMessage& message) {
    return m_control.update(key, message);
}

bool ControlSink::setPicture(popup::PopupKey key, const QIcon& picture) {
    return m_control.setPicture(key, picture);
}
bool ControlSink::dropActions(popup::PopupKey key) { return m_control.dropActions(key); }

bool ControlSink::setTheme(popup::PopupKey key, const popup::PopupTheme& theme) {
    return m_control.setTheme(key, theme);
}

bool ControlSink::close(popup::PopupKey key) { return m_control.close(key); }

void ControlSink::suspend(bool suspended) { m_control.setSuspended(suspended); }

void ControlSink::setOptions(const popup::PopupOptions& options) { m_control.setOptions(options); }

void ControlSink::holdCountdowns(bool held) { m_control.setCountdownsHeld(held); }

int ControlSink::visibleCount() const { return m_control.visibleCount(); }

int ControlSink::queuedCount() const { return m_control.queuedCount(); }

bool ControlSink::onScreen(qint32 id) const { return m_appeared.contains(id); }

} // namespace notifyd
