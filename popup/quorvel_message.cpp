#include "quorvel_message.h"

#include "popup_window.h"

#include <QGuiApplication>
#include <QScreen>

namespace popup {

Quorvel_Message::Quorvel_Message(QObject* parent) : Dispatch(parent) {}

Quorvel_Message::~Quorvel_Message() {
    for (const QPointer<PopupWindow>& p : std::as_const(m_popups))
        delete p.data();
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
        checkNoArgs(id, args);
    }
    return Variant::i4(0);
}

QList<PopupWindow*> Quorvel_Message::popups() const {
    QList<PopupWindow*> out;
    for (const QPointer<PopupWindow>& p : m_popups)
        if (p)
            out.append(p.data());
    return out;
}

void Quorvel_Message::showPopup(const ShowPopupArgs& args) {
    QScreen* screen = m_host && m_host->screen() ? m_host->screen() : QGuiApplication::primaryScreen();
    auto* w = new PopupWindow(m_settings, args, screen);
    m_popups.removeIf([](const QPointer<PopupWindow>& p) { return p.isNull(); });
    m_popups.append(w);
    connect(w, &PopupWindow::windowClosed, this,
            [this](qint32 id) { raiseEvent(ControlEvent::PopupWindowClose, id); });
    w->show();
    raiseEvent(ControlEvent::PopupWindowShow, args.popupId);
}

} // namespace popup
