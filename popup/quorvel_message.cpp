/*
 * Stores property assignments and turns each ShowPopup call into a window. showPopup() builds the
 * window from the current settings, connects its signals, works out a place that takes the popups
 * already in view into account, and starts it. A drop reported by a window is kept in
 * m_dragLocation, where later popups can pick it up until it is reset.
 */
#include "quorvel_message.h"

#include "placement.h"
#include "popup_window.h"

#include <QGuiApplication>
#include <QScreen>

namespace popup {

Quorvel_Message::Quorvel_Message(QObject* parent) : Dispatch(parent) {}

Quorvel_Message::~Quorvel_Message() {
    // The control goes with the program: its popups go silently.
    for (const QPointer<PopupWindow>& p : std::as_const(m_popups)) {
        if (p) {
            // Disconnected before the delete, because this object can still receive signals here
            // and a close reported by the dying window would raise an event.
            p->disconnect(this);
            delete p.data();
        }
    }
}

void Quorvel_Message::put(DispId id, const Variant& value) {
    assignProperty(m_settings, id, value, false);
}

void Quorvel_Message::putRef(DispId id, const Variant& value) {
    assignProperty(m_settings, id, value, true);
}

Variant Quorvel_Message::call(DispId id, const QList<Variant>& args) {
    checkIsMethod(id);
    if (id == DispId::ShowPopup) {
        showPopup(parseShowPopupArgs(args));
    } else {
        // Whatever passes checkIsMethod() and is not ShowPopup ends here, and forgets the drop
        // position only once its arguments are accepted.
        checkNoArgs(id, args);
        m_dragLocation.reset();
    }
    return Variant::i4(0);
}

QList<PopupWindow*> Quorvel_Message::popups() const {
    QList<PopupWindow*> out;
    for (const QPointer<PopupWindow>& p : m_popups)
        if (p && !p->isClosing())
            out.append(p.data());
    return out;
}

QRect Quorvel_Message::workArea() const {
    QScreen* screen = m_host && m_host->screen() ? m_host->screen()
                                                 : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void Quorvel_Message::showPopup(const ShowPopupArgs& args) {
    using namespace placement;
    const QRect work = workArea();
    auto* w = new PopupWindow(m_settings, args);
    connect(w, &PopupWindow::controlEvent, this,
            [this](ControlEvent e, qint32 id) { raiseEvent(e, id); });
    connect(w, &PopupWindow::windowClosed, this,
            [this](qint32 id) { raiseEvent(ControlEvent::PopupWindowClose, id); });
    connect(w, &PopupWindow::dropped, this, [this](QPoint p) { m_dragLocation = p; });

    const QSize size = w->preferredSize(innerArea(work).size());
    QRect target;
    if (m_settings.rememberDragLocation && m_dragLocation)
        target = keepInside(QRect(*m_dragLocation, size), innerArea(work));
    else
        target = place(work, size, m_settings.popupLocation, twipsToPixels(m_settings.popupLeft),
                       twipsToPixels(m_settings.popupTop));
    // The new window joins m_popups only further down, so it is not made to avoid itself.
    QList<QRect> shown;
    for (PopupWindow* p : popups())
        shown.append(p->targetRect());
    target = avoidOverlap(target, work, shown, m_settings.preventOverlay);

    // An entry turns null once its window is deleted; clearing those here keeps the list from
    // growing with every popup.
    m_popups.removeIf([](const QPointer<PopupWindow>& p) { return p.isNull(); });
    m_popups.append(w);
    w->start(target);
}

} // namespace popup
