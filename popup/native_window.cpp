#include "native_window.h"

#include <QEvent>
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

std::optional<QPoint> rootPosition(WId window) {
#ifdef QUORVEL_HAVE_XCB
    xcb_connection_t* c = connection();
    if (!c || !window)
        return std::nullopt;
    xcb_get_geometry_reply_t* g =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_window_t(window)), nullptr);
    if (!g)
        return std::nullopt;
    const xcb_window_t root = g->root;
    free(g);
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(window), root, 0, 0), nullptr);
    if (!t)
        return std::nullopt;
    const QPoint at(t->dst_x, t->dst_y);
    free(t);
    return at;
#else
    Q_UNUSED(window);
    return std::nullopt;
#endif
}

namespace {

class PositionKeeper : public QObject {
public:
    explicit PositionKeeper(QWindow* window) : QObject(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Expose)
            return false;
        auto* window = static_cast<QWindow*>(watched);
        // Once per mapping: the window manager has placed the frame before it shows it.
        const bool cameIntoView = window->isExposed() && !m_exposed;
        m_exposed = window->isExposed();
        if (!cameIntoView)
            return false;
        const std::optional<QPoint> native = rootPosition(window->winId());
        if (!native)
            return false;
        const QPoint at = (QPointF(*native) / window->devicePixelRatio()).toPoint();
        // Asking for the place the window already has moves nothing but sets Qt's record;
        // the window manager (or, for a window it does not manage, the server) answers with
        // a ConfigureNotify that says the same.
        if (window->position() != at)
            window->setPosition(at);
        return false;
    }

private:
    bool m_exposed = false;
};

} // namespace

void keepPositionTrue(QWindow* window) {
    if (!window || !connection() ||
        window->findChild<PositionKeeper*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    window->installEventFilter(new PositionKeeper(window));
}

} // namespace popup::native
