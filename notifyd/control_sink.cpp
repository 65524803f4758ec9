// SPDX-License-Identifier: MIT
#include "control_sink.h"

#include "popup/popup_control.h"

namespace notifyd {

void ControlSink::wire(NotificationServer& server) {
    popup::PopupControl& control = m_control;
    QObject::connect(&control, &popup::PopupControl::closed, &server,
                     [&server](popup::PopupKey key, qint32, popup::CloseReason reason) {
                         server.popupClosed(key, reason);
                     });
    QObject::connect(&control, &popup::PopupControl::actionInvoked, &server,
                     [&server](popup::PopupKey key, qint32, const QString& action) {
                         server.popupActionInvoked(key, action);
                     });
    QObject::connect(&control, &popup::PopupControl::activeTextClicked, &server,
                     &NotificationServer::activeTextClicked);
}

popup::PopupKey ControlSink::show(const popup::PopupMessage& message) { return m_control.show(message); }

bool ControlSink::update(popup::PopupKey key, const popup::PopupMessage& message) {
    return m_control.update(key, message);
}

bool ControlSink::close(popup::PopupKey key) { return m_control.close(key); }

} // namespace notifyd
