// SPDX-License-Identifier: MIT
#pragma once

#include "server.h"

namespace popup {
class PopupControl;
}

namespace notifyd {

// The popup control as the server's sink, with its signals wired to the server.
class ControlSink final : public PopupSink {
public:
    explicit ControlSink(popup::PopupControl& control) : m_control(control) {}
    // Sends what happens to the popups to `server`.
    void wire(NotificationServer& server);
    popup::PopupKey show(const popup::PopupMessage& message) override;
    bool update(popup::PopupKey key, const popup::PopupMessage& message) override;
    bool close(popup::PopupKey key) override;

private:
    popup::PopupControl& m_control;
};

} // namespace notifyd
