// SPDX-License-Identifier: MIT
#pragma once

#include "dispatch.h"
#include "popup/popup_control.h"

#include <QList>
#include <QPoint>
#include <QRect>

#include <optional>

class QWidget;

namespace popup {

class PopupWindow;
struct PopupSettings;

// The popup message control behind its dispatch interface: each property assignment and
// method call is checked and handed to the typed control, whose events come back as the
// interface's events. Both are the same control.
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

    // For the control's own tests. The popups still on screen, oldest first;
    // where the user last dropped one, until ResetDragLocations; the area popups go in.
    const PopupSettings& settings() const;
    QList<PopupWindow*> popups() const;
    std::optional<QPoint> dragLocation() const;
    QRect workArea() const;

private:
    PopupControl m_control;
};

} // namespace popup
