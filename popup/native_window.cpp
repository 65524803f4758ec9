// SPDX-License-Identifier: MIT
#include "native_window.h"

#include <QGuiApplication>
#include <QHash>

#include <cstdlib>
#include <cstring>
#include <vector>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define QUORVEL_HAVE_XCB 1
#endif

namespace popup::native {

xcb_connection_t* connection() {
#ifdef QUORVEL_HAVE_XCB
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
#else
    return nullptr;
#endif
}

quint32 atom(const char* name) {
#ifdef QUORVEL_HAVE_XCB
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    // Atoms never change on one connection.
    static QHash<QByteArray, xcb_atom_t> known;
    const QByteArray key(name);
    if (auto it = known.constFind(key); it != known.constEnd())
        return *it;
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    if (a != XCB_ATOM_NONE)
        known.insert(key, a);
    return a;
#else
    Q_UNUSED(name);
    return 0;
#endif
}

void flush() {
#ifdef QUORVEL_HAVE_XCB
    if (xcb_connection_t* c = connection())
        xcb_flush(c);
#endif
}

void setAtoms(WId window, const char* property, std::initializer_list<const char*> atoms,
              bool append) {
#ifdef QUORVEL_HAVE_XCB
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    const xcb_atom_t prop = atom(property);
    std::vector<xcb_atom_t> values;
    for (const char* name : atoms)
        if (const xcb_atom_t a = atom(name); a != XCB_ATOM_NONE)
            values.push_back(a);
    if (prop == XCB_ATOM_NONE)
        return;
    xcb_change_property(c, append ? XCB_PROP_MODE_APPEND : XCB_PROP_MODE_REPLACE,
                        xcb_window_t(window), prop, XCB_ATOM_ATOM, 32, uint32_t(values.size()),
                        values.data());
#else
    Q_UNUSED(window);
    Q_UNUSED(property);
    Q_UNUSED(atoms);
    Q_UNUSED(append);
#endif
}

quint32 inputFocus() {
#ifdef QUORVEL_HAVE_XCB
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const quint32 w = r && r->focus > XCB_INPUT_FOCUS_POINTER_ROOT ? r->focus : 0;
    free(r);
    return w;
#else
    return 0;
#endif
}

void setInputFocus(quint32 window) {
#ifdef QUORVEL_HAVE_XCB
    if (xcb_connection_t* c = connection(); c && window) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
#else
    Q_UNUSED(window);
#endif
}

} // namespace popup::native
