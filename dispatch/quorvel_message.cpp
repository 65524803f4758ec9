// SPDX-License-Identifier: MIT
#include "quorvel_message.h"

#include "properties.h"
#include "popup/popup_control_p.h"

namespace popup {

Quorvel_Message::Quorvel_Message(QObject* parent) : Dispatch(parent) {
    for (int i = 0; i < ControlEventCount; ++i) {
        const auto event = ControlEvent(i);
        connect(&m_control, signalFor(event), this,
                [this, event](qint32 id) { raiseEvent(event, id); });
    }
}

Quorvel_Message::~Quorvel_Message() = default;

void Quorvel_Message::put(DispId id, const Variant& value) {
    assignProperty(PopupControlPrivate::get(&m_control)->settings, id, value, false);
}

void Quorvel_Message::putRef(DispId id, const Variant& value) {
    assignProperty(PopupControlPrivate::get(&m_control)->settings, id, value, true);
}

Variant Quorvel_Message::call(DispId id, const QList<Variant>& args) {
    checkIsMethod(id);
    if (id == DispId::ShowPopup) {
        const ShowPopupArgs a = parseShowPopupArgs(args);
        m_control.show(a.popupId, a.activeText, a.messageText);
    } else {
        checkNoArgs(id, args);
        m_control.resetDragLocations();
    }
    return Variant::i4(0);
}

const PopupSettings& Quorvel_Message::settings() const {
    return PopupControlPrivate::get(&m_control)->settings;
}

QList<PopupWindow*> Quorvel_Message::popups() const {
    return PopupControlPrivate::get(&m_control)->popups();
}

std::optional<QPoint> Quorvel_Message::dragLocation() const {
    return PopupControlPrivate::get(&m_control)->dragLocation;
}

QRect Quorvel_Message::workArea() const { return PopupControlPrivate::get(&m_control)->workArea(); }

} // namespace popup
