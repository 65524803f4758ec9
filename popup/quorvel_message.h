#pragma once

#include "dispatch.h"
#include "properties.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

namespace popup {

class PopupWindow;

// The popup message control: keeps the last value assigned to each property and shows one
// popup window per ShowPopup, built from a snapshot of the properties at that moment.
class Quorvel_Message : public Dispatch {
    Q_OBJECT
public:
    explicit Quorvel_Message(QObject* parent = nullptr);
    ~Quorvel_Message() override;

    void put(DispId id, const Variant& value) override;
    void putRef(DispId id, const Variant& value) override;
    Variant call(DispId id, const QList<Variant>& args) override;

    const PopupSettings& settings() const { return m_settings; }

    // Popups are placed on the screen that shows this widget (the primary screen if none).
    void setHostWidget(QWidget* host) { m_host = host; }

    // Popups still on screen, oldest first.
    QList<PopupWindow*> popups() const;

    // Where the user last dropped a popup, until ResetDragLocations.
    std::optional<QPoint> dragLocation() const { return m_dragLocation; }

    // The available geometry popups are placed in.
    QRect workArea() const;

private:
    void showPopup(const ShowPopupArgs& args);

    PopupSettings m_settings;
    QPointer<QWidget> m_host;
    QList<QPointer<PopupWindow>> m_popups;
    std::optional<QPoint> m_dragLocation;
};

} // namespace popup
