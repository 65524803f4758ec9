// SPDX-License-Identifier: MIT
#include "control_sink.h"

#include "popup/popup_control.h"

namespace notifyd {

ControlSink::ControlSink(popup::PopupControl& control) : m_control(control) {
    connect(&control, &popup::PopupControl::closed, this,
            [this](popup::PopupKey key, qint32, popup::CloseReason reason) { emit closed(key, reason); });
    connect(&control, &popup::PopupControl::actionInvoked, this,
            [this](popup::PopupKey key, qint32, const QString& action) { emit actionInvoked(key, action); });
    connect(&control, &popup::PopupControl::activeTextClicked, this, &PopupSink::activeTextClicked);
    connect(&control, &popup::PopupControl::popupShown, this, &PopupSink::shown);
}

popup::PopupKey ControlSink::show(const popup::PopupMessage& message, const popup::PopupOptions& options) {
    // The control copies its options into each popup as it is shown.
    m_control.setOptions(options);
    return m_control.show(message);
}

bool ControlSink::update(popup::PopupKey key, const popup::PopupMessage& message) {
    return m_control.update(key, message);
}

bool ControlSink::close(popup::PopupKey key) { return m_control.close(key); }

void ControlSink::suspend(bool suspended) { m_control.setSuspended(suspended); }

void ControlSink::setOptions(const popup::PopupOptions& options) { m_control.setOptions(options); }

void ControlSink::holdCountdowns(bool held) { m_control.setCountdownsHeld(held); }

int ControlSink::visibleCount() const { return m_control.visibleCount(); }

int ControlSink::queuedCount() const { return m_control.queuedCount(); }

} // namespace notifyd
