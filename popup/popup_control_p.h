#pragma once

// Inside the library only: the control's state, shared by the typed API and the dispatch
// interface over it.

#include "dispids.h"
#include "popup_control.h"
#include "properties.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <optional>

namespace popup {

class PopupWindow;

class PopupControlPrivate {
public:
    explicit PopupControlPrivate(PopupControl* q) : q(q) {}

    static PopupControlPrivate* get(PopupControl* c) { return c->d.get(); }
    static const PopupControlPrivate* get(const PopupControl* c) { return c->d.get(); }

    // Popups still on screen, oldest first.
    QList<PopupWindow*> popups() const;
    // The available geometry popups are placed in.
    QRect workArea() const;
    void show(const ShowPopupArgs& args);
    void closeSilently();

    PopupControl* q;
    PopupSettings settings;
    QPointer<QWidget> host;
    QList<QPointer<PopupWindow>> shown;
    std::optional<QPoint> dragLocation;
    // The custom picture as options() hands it out, and the picture it was made from.
    QIcon icon;
    PictureRef iconSource;
};

// The typed signal that reports `event`.
using PopupSignal = void (PopupControl::*)(qint32);
PopupSignal signalFor(ControlEvent event);

// The typed options and the settings a popup is built from, both ways. Values outside the
// ranges the dispatch interface accepts are brought into them. The custom picture is left
// to the control, which keeps it the same object both ways.
PopupOptions optionsFrom(const PopupSettings& s);
PopupSettings settingsFrom(const PopupOptions& o);

} // namespace popup
