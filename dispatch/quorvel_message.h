// SPDX-License-Identifier: MIT
#pragma once

#include "dispatch.h"
#include "popup_settings.h"
#include "popup/popup_control.h"

#include <QList>
#include <QPoint>
#include <QRect>

#include <optional>

class QWidget;

namespace popup {

class PopupWindow;

// The popup message control behind its dispatch interface: each property assignment and
// method call is checked, kept in the interface's own units and handed to the typed control
// as its options; the control's events come back as the interface's events. Both are the
// same control: options set on the typed side show in the properties too.
class Quorvel_Message : public Dispatch {
    Q_OBJECT
public:
    explicit Quorvel_Message(QObject* parent = nullptr);
    ~Quorvel_Message() override;

    void put(DispId id, const Variant& value) override;
    void putRef(DispId id, const Variant& value) override;
    Variant call(DispId id, const QList<Variant>& args) override;

    // The typed control this interface drives.
    PopupControl& control() { return m_control; }

    // Popups are placed on the screen that shows this widget (the primary screen if none).
    void setHostWidget(QWidget* host) { m_control.setHostWidget(host); }

    // The properties' values.
    const PopupSettings& settings() const;

    // For the control's own tests. The popups on screen, oldest first, those that ShowPopup
    // asked for made first; where the user last dropped one, until ResetDragLocations; the
    // area popups go in.
    QList<PopupWindow*> popups() const;
    std::optional<QPoint> dragLocation() const;
    QRect workArea() const;

private:
    // The properties to the control, and back when the typed side has changed them.
    void push();
    void pull() const;

    PopupControl m_control;
    mutable PopupSettings m_settings;
    mutable PopupOptions m_pushed; // what the control held after the last push or pull
    // The custom picture and the icon made of it for the control, once per picture.
    mutable PictureRef m_iconSource;
    mutable QIcon m_icon;
};

} // namespace popup
