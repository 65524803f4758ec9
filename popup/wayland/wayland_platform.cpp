// SPDX-License-Identifier: MIT
// Popups on Wayland as layer surfaces (zwlr_layer_shell_v1) in the overlay layer, as
// notification servers show theirs: above every window, full-screen ones too, outside the
// compositor's layout and window lists, placed by anchors and margins. The layer role goes
// to Qt's own wl_surface of the popup's window: Qt gives a window that bypasses the window
// manager no shell role of its own when QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT is set, and
// still paints the surface and handles its input.
#include "wayland.h"

#include "popup_log.h"
#include "wayland-layer_shell-client-protocol.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace popup::wayland {

namespace {

constexpr uint32_t kTop = 1, kBottom = 2, kLeft = 4, kRight = 8;
constexpr uint32_t kOverlayLayer = 3;
// Over the output's own panels too, not kept clear of them.
constexpr int32_t kOverPanels = -1;
constexpr uint32_t kNoKeyboard = 0, kExclusiveKeyboard = 1, kKeyboardOnDemand = 2;
// Keyboard on demand came with version 4; older compositors know only exclusive.
constexpr uint32_t kOnDemandSince = 4;
constexpr uint32_t kVersion = 4;
// A compositor answers the first commit with a configure; these round trips are its time.
constexpr int kConfigureRoundTrips = 5;

QPlatformNativeInterface* native() { return QGuiApplication::platformNativeInterface(); }

// One axis of anchoringFor(): the anchor bit and margin for distances `low` and `high` from
// the two edges, none when the popup stands in the middle.
void anchorAxis(int low, int high, uint32_t lowEdge, uint32_t highEdge, uint32_t* anchor,
                int* lowMargin, int* highMargin) {
    // The compositor centres with whole pixels, and so does the placement.
    if (std::abs(low - high) <= 1)
        return;
    if (low < high) {
        *anchor |= lowEdge;
        *lowMargin = low;
    } else {
        *anchor |= highEdge;
        *highMargin = high;
    }
}

class WaylandPlatform : public PopupPlatform {
public:
    WaylandPlatform(wl_display* display, wl_event_queue* queue, zwlr_layer_shell_v1* shell)
        : m_display(display), m_queue(queue), m_shell(shell) {}

    QString name() const override { return QStringLiteral("wayland"); }
    Qt::WindowFlags windowFlags() const override {
        return PopupPlatform::windowFlags() | Qt::BypassWindowManagerHint;
    }
    std::unique_ptr<PopupSurface> surfaceFor(QWidget* window) override;
    Qt::WindowFlags panelWindowFlags() const override {
        return PopupPlatform::panelWindowFlags() | Qt::BypassWindowManagerHint;
    }
    std::unique_ptr<PopupSurface> panelSurfaceFor(QWidget* window, Qt::Edge edge, int margin) override;
    bool paintsTranslucency() const override { return true; }
    bool compositorChoosesScreen() const override { return true; }

    wl_display* display() const { return m_display; }
    wl_event_queue* queue() const { return m_queue; }
    zwlr_layer_shell_v1* shell() const { return m_shell; }

private:
    wl_display* m_display;
    // Only the first configure of each popup is waited for on this queue, so that the wait
    // dispatches nothing of Qt's; afterwards its layer surface goes to Qt's queue.
    wl_event_queue* m_queue;
    zwlr_layer_shell_v1* m_shell;
};

// A panel's place: the edge it stands at, at full height, and its distance from the edges.
// A catcher covers the whole output under an open panel and takes the presses outside it.
struct PanelPlace {
    Qt::Edge edge = Qt::RightEdge;
    int margin = 0;
    bool catcher = false;
};

class OutsideCatcher;

// One popup's layer surface, made anew for every show: Qt destroys the window's wl_surface
// when it hides it. A panel's is anchored to its edge and to top and bottom, and holds the
// keyboard for as long as it is shown.
class LayerSurface : public QObject, public PopupSurface {
public:
    LayerSurface(QWidget* window, WaylandPlatform& platform, std::optional<PanelPlace> panel = {})
        : PopupSurface(window), m_platform(platform), m_panel(panel) {}
    ~LayerSurface() override;

    void prepare(QScreen* screen, const QRect& target,
                 const std::function<QImage()>& firstFrame) override;
    void placed(const QRect& target) override;
    void takeKeyboard(bool returnToOutside) override;
    void returnKeyboard() override { setKeyboard(kNoKeyboard); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Another window has the keyboard now: the popup takes none until asked again.
        if (e->type() == QEvent::WindowDeactivate && !m_panel)
            setKeyboard(kNoKeyboard);
        return QObject::eventFilter(watched, e);
    }

private:
    wl_surface* qtSurface() const {
        QWindow* handle = window()->windowHandle();
        if (!handle || !handle->handle())
            return nullptr;
        return static_cast<wl_surface*>(native()->nativeResourceForWindow("surface", handle));
    }
    // The output the popup is placed against: the one asked for, else the screen its place
    // was computed on.
    QRect area(const QRect& target) const {
        QScreen* s = m_output;
        if (!s)
            s = QGuiApplication::screenAt(target.center());
        if (!s)
            s = QGuiApplication::primaryScreen();
        return s ? s->geometry() : QRect();
    }
    // Sends what differs from what the compositor has; true when the size changed.
    bool apply(const QRect& target);
    void applyPanel(const QRect& target);
    void applyCatcher();
    void setKeyboard(uint32_t mode);
    void release();
    void closedByCompositor();

    static const zwlr_layer_surface_v1_listener kListener;

    WaylandPlatform& m_platform;
    std::optional<PanelPlace> m_panel;
    QSize m_configuredSize; // as the compositor's last configure gave it
    zwlr_layer_surface_v1* m_layer = nullptr;
    QPointer<QScreen> m_output;
    Anchoring m_anchoring;
    QSize m_size;
    bool m_configured = false;
    bool m_watching = false;
    uint32_t m_keyboard = kNoKeyboard;
    // An open panel's: with the keyboard exclusive, the compositor tells the panel of no
    // click elsewhere, so a surface of its own under it hears of them.
    std::unique_ptr<OutsideCatcher> m_catcher;
};

// The catcher's window: transparent, painting nothing, taking no keyboard, its input all of
// the output but the panel's column. A press or touch on it is taken, not passed on to what is
// under it, as a popover does. In the overlay layer it is above full-screen windows too; which
// of two surfaces of one layer is above differs between compositors, so the hole leaves the
// panel its input wherever it stacks.
class OutsideCatcher : public QWidget {
public:
    OutsideCatcher(WaylandPlatform& platform, PanelPlace panel, int panelWidth, std::function<void()> pressed)
        : QWidget(nullptr, platform.panelWindowFlags() | Qt::WindowDoesNotAcceptFocus), m_panel(panel),
          m_panelWidth(panelWidth), m_pressed(std::move(pressed)) {
        setObjectName(QStringLiteral("panelOutside"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_AcceptTouchEvents);
        m_surface = std::make_unique<LayerSurface>(this, platform, PanelPlace{Qt::RightEdge, 0, true});
    }
    ~OutsideCatcher() override {
        hide();
        m_surface.reset();
    }

    void open(QScreen* screen) {
        QScreen* s = screen ? screen : QGuiApplication::primaryScreen();
        const QRect area = s ? s->geometry() : QRect(0, 0, 1, 1);
        setGeometry(area);
        winId();
        m_surface->prepare(screen, area, {});
        leaveHole();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {}
    void resizeEvent(QResizeEvent* e) override {
        leaveHole();
        QWidget::resizeEvent(e);
    }
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            e->accept();
            // Later: the panel's closing destroys this window.
            if (!m_told) {
                m_told = true;
                QTimer::singleShot(0, this, [this] {
                    const std::function<void()> pressed = m_pressed;
                    if (pressed)
                        pressed();
                });
            }
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            e->accept();
            return true;
        default:
            return QWidget::event(e);
        }
    }

private:
    // The panel's column, top to bottom: where it starts and ends in it also depends on the
    // exclusive zones of the output's other panels, which only the compositor knows.
    void leaveHole() {
        const int m = m_panel.margin;
        const int x = m_panel.edge == Qt::LeftEdge ? m : width() - m - m_panelWidth;
        setMask(QRegion(rect()) - QRegion(x, 0, m_panelWidth, height()));
    }

    PanelPlace m_panel;
    int m_panelWidth;
    std::function<void()> m_pressed;
    std::unique_ptr<LayerSurface> m_surface;
    bool m_told = false;
};

LayerSurface::~LayerSurface() { release(); }

const zwlr_layer_surface_v1_listener LayerSurface::kListener = {
    [](void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height) {
        // A popup's size is always the one it asked for; a panel's height is the output's.
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        auto* self = static_cast<LayerSurface*>(data);
        self->m_configured = true;
        self->m_configuredSize = QSize(int(width), int(height));
        QWidget* w = self->window();
        if (self->m_panel && self->m_panel->catcher && width > 0 && height > 0 && w->isVisible() &&
            w->size() != QSize(int(width), int(height)))
            w->resize(int(width), int(height));
        else if (self->m_panel && !self->m_panel->catcher && height > 0 && w->isVisible() &&
                 w->height() != int(height))
            w->resize(w->width(), int(height));
    },
    [](void* data, zwlr_layer_surface_v1*) { static_cast<LayerSurface*>(data)->closedByCompositor(); },
};

std::unique_ptr<PopupSurface> WaylandPlatform::surfaceFor(QWidget* window) {
    return std::make_unique<LayerSurface>(window, *this);
}

std::unique_ptr<PopupSurface> WaylandPlatform::panelSurfaceFor(QWidget* window, Qt::Edge edge, int margin) {
    return std::make_unique<LayerSurface>(window, *this, PanelPlace{edge, std::max(0, margin)});
}

void LayerSurface::prepare(QScreen* screen, const QRect& target, const std::function<QImage()>&) {
    QWidget* w = window();
    QWindow* handle = w->windowHandle();
    release();
    if (!qtSurface() && handle->handle()) {
        // Shown again after a hide, which took the wl_surface: a new native window has one.
        handle->destroy();
        handle->create();
    }
    wl_surface* surface = qtSurface();
    if (!surface) {
        qCWarning(lcPopup, "a popup's window has no Wayland surface: it shows as an ordinary one");
        return;
    }
    if (!m_watching) {
        m_watching = true;
        // Before Qt destroys the wl_surface, so that the role object goes first.
        connect(handle, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible)
                release();
        });
        w->installEventFilter(this);
    }
    m_output = screen;
    auto* output = screen ? static_cast<wl_output*>(native()->nativeResourceForScreen("output", screen))
                          : nullptr;
    m_layer = zwlr_layer_shell_v1_get_layer_surface(m_platform.shell(), surface, output, kOverlayLayer,
                                                    !m_panel            ? "notifications"
                                                    : m_panel->catcher ? "notification-center-outside"
                                                                       : "notification-center");
    zwlr_layer_surface_v1_add_listener(m_layer, &kListener, this);
    if (m_panel && m_panel->catcher)
        applyCatcher();
    else if (m_panel)
        applyPanel(target);
    else
        apply(target);
    wl_surface_commit(surface);
    // Qt attaches its first buffer as soon as the window is shown, which the protocol allows
    // only once the first configure has been acknowledged.
    for (int i = 0; i < kConfigureRoundTrips && m_layer && !m_configured; ++i)
        if (wl_display_roundtrip_queue(m_platform.display(), m_platform.queue()) < 0)
            break;
    if (!m_layer)
        return;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(m_layer), nullptr);
    // Anything that came for it on the private queue meanwhile.
    wl_display_dispatch_queue_pending(m_platform.display(), m_platform.queue());
    if (!m_configured)
        qCWarning(lcPopup, "the compositor did not configure a popup's layer surface");
    // The output's height, less the margins, as the compositor worked it out.
    if (m_panel && m_panel->catcher && !m_configuredSize.isEmpty())
        w->resize(m_configuredSize);
    else if (m_panel && m_configuredSize.height() > 0)
        w->resize(target.width(), m_configuredSize.height());
    // After the panel's: a compositor that stacks the older of two surfaces of a layer above
    // (sway 1.7) puts it under the panel.
    if (m_panel && !m_panel->catcher) {
        m_catcher = std::make_unique<OutsideCatcher>(m_platform, *m_panel, target.width(), [this] { outside(); });
        m_catcher->open(screen);
    }
}

void LayerSurface::applyCatcher() {
    // No size: the compositor gives it the whole output.
    zwlr_layer_surface_v1_set_size(m_layer, 0, 0);
    zwlr_layer_surface_v1_set_anchor(m_layer, kTop | kBottom | kLeft | kRight);
    zwlr_layer_surface_v1_set_exclusive_zone(m_layer, kOverPanels);
    m_keyboard = kNoKeyboard;
    zwlr_layer_surface_v1_set_keyboard_interactivity(m_layer, kNoKeyboard);
}

void LayerSurface::applyPanel(const QRect& target) {
    const int m = m_panel->margin;
    const bool left = m_panel->edge == Qt::LeftEdge;
    // No height: the compositor gives it the output's, less the margins.
    zwlr_layer_surface_v1_set_size(m_layer, uint32_t(target.width()), 0);
    zwlr_layer_surface_v1_set_anchor(m_layer, kTop | kBottom | (left ? kLeft : kRight));
    zwlr_layer_surface_v1_set_margin(m_layer, m, left ? 0 : m, m, left ? m : 0);
    // It has the keyboard while it is there, as a launcher does: Esc and the arrows reach it.
    m_keyboard = kExclusiveKeyboard;
    zwlr_layer_surface_v1_set_keyboard_interactivity(m_layer, kExclusiveKeyboard);
    m_size = QSize(target.width(), 0);
}

bool LayerSurface::apply(const QRect& target) {
    const Anchoring a = anchoringFor(target, area(target));
    const bool resized = target.size() != m_size;
    if (resized) {
        m_size = target.size();
        zwlr_layer_surface_v1_set_size(m_layer, uint32_t(m_size.width()), uint32_t(m_size.height()));
    }
    if (a.anchor != m_anchoring.anchor)
        zwlr_layer_surface_v1_set_anchor(m_layer, a.anchor);
    if (a.margins != m_anchoring.margins)
        zwlr_layer_surface_v1_set_margin(m_layer, a.margins.top(), a.margins.right(),
                                         a.margins.bottom(), a.margins.left());
    m_anchoring = a;
    return resized;
}

void LayerSurface::placed(const QRect& target) {
    if (!m_layer || !m_configured || m_panel)
        return; // prepare() places it
    const Anchoring before = m_anchoring;
    // A new size comes with Qt's next buffer, committed with it; a move alone (a drag)
    // needs a commit of its own.
    if (!apply(target) && m_anchoring != before)
        if (wl_surface* s = qtSurface())
            wl_surface_commit(s);
}

void LayerSurface::takeKeyboard(bool) {
    if (!m_layer || m_panel)
        return;
    setKeyboard(zwlr_layer_surface_v1_get_version(m_layer) >= kOnDemandSince ? kKeyboardOnDemand
                                                                             : kExclusiveKeyboard);
}

void LayerSurface::setKeyboard(uint32_t mode) {
    if (!m_layer || mode == m_keyboard)
        return;
    m_keyboard = mode;
    zwlr_layer_surface_v1_set_keyboard_interactivity(m_layer, mode);
    if (wl_surface* s = qtSurface())
        wl_surface_commit(s);
}

void LayerSurface::release() {
    m_catcher.reset();
    if (m_layer)
        zwlr_layer_surface_v1_destroy(m_layer);
    m_layer = nullptr;
    m_configured = false;
    m_keyboard = kNoKeyboard;
    m_anchoring = {};
    m_size = {};
}

void LayerSurface::closedByCompositor() {
    // Its output went away (or was turned off): that surface cannot come back, the popup can,
    // on a new one. Later, so that Qt first hears of the output's going.
    qCInfo(lcPopup, "the compositor closed a popup's layer surface: it is made again");
    release();
    QTimer::singleShot(0, window(), [this] { lost(); });
}

} // namespace

Anchoring anchoringFor(const QRect& target, const QRect& area) {
    Anchoring a;
    int top = 0, right = 0, bottom = 0, left = 0;
    anchorAxis(target.x() - area.x(), area.x() + area.width() - target.x() - target.width(),
               kLeft, kRight, &a.anchor, &left, &right);
    anchorAxis(target.y() - area.y(), area.y() + area.height() - target.y() - target.height(),
               kTop, kBottom, &a.anchor, &top, &bottom);
    a.margins = QMargins(left, top, right, bottom);
    return a;
}

std::unique_ptr<PopupPlatform> makePlatform() {
    auto* display = static_cast<wl_display*>(native()->nativeResourceForIntegration("wl_display"));
    if (!display)
        return nullptr;
    wl_event_queue* queue = wl_display_create_queue(display);
    // The registry is made on the private queue at once, so no global reaches Qt's.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    struct Global {
        uint32_t name = 0;
        uint32_t version = 0;
    } global;
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
            if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
                *static_cast<Global*>(data) = {name, version};
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry_add_listener(registry, &listener, &global);
    wl_display_roundtrip_queue(display, queue);
    zwlr_layer_shell_v1* shell = nullptr;
    if (global.name)
        shell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
            registry, global.name, &zwlr_layer_shell_v1_interface, std::min(global.version, kVersion)));
    wl_registry_destroy(registry);
    if (!shell) {
        wl_event_queue_destroy(queue);
        qCInfo(lcPopup, "the Wayland compositor offers no layer surfaces (zwlr_layer_shell_v1): "
                        "popups are ordinary windows, placed by the compositor");
        return nullptr;
    }
    // Read by Qt whenever it shows a window: a program's own window that bypasses the window
    // manager then gets no shell role either.
    if (!qEnvironmentVariableIsSet("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT"))
        qputenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1");
    return std::make_unique<WaylandPlatform>(display, queue, shell);
}

} // namespace popup::wayland
