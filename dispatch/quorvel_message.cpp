// SPDX-License-Identifier: MIT
#include "quorvel_message.h"

#include "properties.h"
#include "popup/popup_control_p.h"

namespace popup {

// Translates between the dispatch interface and the typed control, which can each change the same
// options. m_settings holds the interface's view and m_pushed the options last seen in the
// control; a difference between m_pushed and the control's options tells pull to rebuild
// m_settings. Assignments run pull, assignProperty, push in that order, and control events are
// passed on through raiseEvent.
Quorvel_Message::Quorvel_Message(QObject* parent)
    : Dispatch(parent), m_pushed(m_control.options()) {
    for (int i = 0; i < ControlEventCount; ++i) {
        const auto event = ControlEvent(i);
        connect(&m_control, signalFor(event), this,
                [this, event](qint32 id) { raiseEvent(event, id); });
    }
}

Quorvel_Message::~Quorvel_Message() = default;

void Quorvel_Message::put(DispId id, const Variant& value) {
    // Without this, push would overwrite options set on the typed side since the last exchange. If
    // assignProperty throws, push is skipped and the control keeps its options.
    pull();
    assignProperty(m_settings, id, value, false);
    push();
}

void Quorvel_Message::putRef(DispId id, const Variant& value) {
    pull();
    assignProperty(m_settings, id, value, true);
    push();
}

void Quorvel_Message::push() {
    PopupOptions o = optionsFrom(m_settings);
    // What the interface has no property for stays as the typed side set it.
    const PopupOptions held = m_control.options();
    o.screen = held.screen;
    o.screenName = held.screenName;
    o.visibleLimit = held.visibleLimit;
    o.queueLimit = held.queueLimit;
    o.skipInvisibleFades = held.skipInvisibleFades;
    // The icon is made again only for a different picture, so its cache key stays the same for the
    // comparison in pull.
    if (m_settings.customPicture != m_iconSource) {
        m_iconSource = m_settings.customPicture;
        m_icon = iconFrom(m_iconSource);
    }
    o.customPicture = m_icon;
    m_control.setOptions(o);
    // Read back instead of keeping o, so that pull compares with what the control really holds.
    m_pushed = m_control.options();
}

void Quorvel_Message::pull() const {
    const PopupOptions now = m_control.options();
    if (now == m_pushed)
        return;
    // The picture stays the object it was while the control holds the icon made of it.
    const bool samePicture = now.customPicture.cacheKey() == m_icon.cacheKey();
    // Worked out before settingsFrom replaces m_settings, then put back into it, so an unchanged
    // picture keeps its object identity.
    const PictureRef picture = samePicture ? m_iconSource : pictureFrom(now.customPicture);
    m_settings = settingsFrom(now);
    m_settings.customPicture = picture;
    m_iconSource = picture;
    m_icon = now.customPicture;
    m_pushed = now;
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
    // Both methods answer VT_I4 0; failures in the checks arrive as exceptions.
    return Variant::i4(0);
}

const PopupSettings& Quorvel_Message::settings() const {
    pull();
    return m_settings;
}

QList<PopupWindow*> Quorvel_Message::popups() const {
    auto* d = const_cast<PopupControlPrivate*>(PopupControlPrivate::get(&m_control));
    d->buildDue();
    return d->popups();
}

std::optional<QPoint> Quorvel_Message::dragLocation() const {
    return PopupControlPrivate::get(&m_control)->dragLocation;
}

QRect Quorvel_Message::workArea() const { return PopupControlPrivate::get(&m_control)->workArea(); }

} // namespace popup
