// SPDX-License-Identifier: MIT
#include "x11.h"

#include <QGuiApplication>
#include <QHash>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <xcb/xcb.h>

namespace popup::x11 {

xcb_connection_t* connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

namespace {

// Atoms never change on one connection.
QHash<QByteArray, xcb_atom_t>& knownAtoms() {
    // Built on first use and shared by prefetch(), which fills it, and atom(), which reads it.
    static QHash<QByteArray, xcb_atom_t> known;
    return known;
}

// All questions first, then the answers: one round trip for the lot.
void prefetch(const std::vector<const char*>& names) {
    xcb_connection_t* c = connection();
    if (!c)
        return;
    std::vector<std::pair<QByteArray, xcb_intern_atom_cookie_t>> asked;
    for (const char* name : names)
        if (!knownAtoms().contains(QByteArray(name)))
            asked.emplace_back(QByteArray(name),
                               xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name));
    // Waiting for the first reply sends the whole queue, so the later replies arrive on the same
    // trip. Waiting inside the loop above would cost one trip per name.
    for (const auto& [name, cookie] : asked) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookie, nullptr);
        // A failed request leaves no entry, so the next atom() for that name asks again.
        if (r && r->atom != XCB_ATOM_NONE)
            knownAtoms().insert(name, r->atom);
        free(r);
    }
}

} // namespace

void prefetchAtoms(std::initializer_list<const char*> names) {
    prefetch(std::vector<const char*>(names));
}

quint32 atom(const char* name) {
    if (!connection())
        return 0;
    const QByteArray key(name);
    if (!knownAtoms().contains(key))
        prefetch({name});
    return knownAtoms().value(key, XCB_ATOM_NONE);
}

void setAtoms(WId window, const char* property, std::initializer_list<const char*> atoms,
              bool append) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    std::vector<const char*> names(atoms);
    // The property's own name joins the batch, so the atom() calls below find their answers
    // already stored.
    names.push_back(property);
    prefetch(names);
    const xcb_atom_t prop = atom(property);
    std::vector<xcb_atom_t> values;
    // A name without an atom is left out rather than written as 0.
    for (const char* name : atoms)
        if (const xcb_atom_t a = atom(name); a != XCB_ATOM_NONE)
            values.push_back(a);
    if (prop == XCB_ATOM_NONE)
        return;
    // The length counts 32-bit items, not bytes: three atoms pass 3. The request is only queued
    // here and leaves with the connection's next flush or wait for a reply.
    xcb_change_property(c, append ? XCB_PROP_MODE_APPEND : XCB_PROP_MODE_REPLACE,
                        xcb_window_t(window), prop, XCB_ATOM_ATOM, 32, uint32_t(values.size()),
                        values.data());
}

quint32 inputFocus() {
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    // The protocol's special values are 0 for no focus and 1 for pointer root; both come back as
    // 0.
    const quint32 w = r && r->focus > XCB_INPUT_FOCUS_POINTER_ROOT ? r->focus : 0;
    free(r);
    return w;
}

void setInputFocus(quint32 window) {
    if (xcb_connection_t* c = connection(); c && window) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        // No reply is awaited, so without a flush the request could stay in the buffer.
        xcb_flush(c);
    }
}

std::optional<QPoint> rootPosition(WId window) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return std::nullopt;
    xcb_get_geometry_reply_t* g =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_window_t(window)), nullptr);
    if (!g)
        return std::nullopt;
    // The geometry's own x and y are relative to the parent, which may be a window manager's
    // frame, so only the root is taken from it. A borderless window at 4,24 in a borderless frame
    // at 100,100 translates to 104,124.
    const xcb_window_t root = g->root;
    free(g);
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(window), root, 0, 0), nullptr);
    // The window can vanish between the two requests.
    if (!t)
        return std::nullopt;
    const QPoint at(t->dst_x, t->dst_y);
    free(t);
    return at;
}

} // namespace popup::x11
