// SPDX-License-Identifier: MIT
#include "popup_surface.h"

#include "popup_log.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#if QUORVEL_WITH_X11
#include "x11/x11.h"
#endif
#if QUORVEL_WITH_WAYLAND
#include "wayland/wayland.h"
#endif

Q_LOGGING_CATEGORY(lcPopup, "quorvel.popup", QtInfoMsg)

namespace popup {

void PopupSurface::prepare(QScreen*, const QRect&, const std::function<QImage()>&) {}

void PopupSurface::placed(const QRect&) {}

void PopupSurface::reveal(const placement::Reveal& r, const QRegion& visible) {
    QWidget* w = window();
    if (visible != w->mask()) {
        if (visible.isEmpty())
            w->clearMask();
        else
            w->setMask(visible);
    }
    if (!PopupPlatform::current().paintsTranslucency() && w->windowOpacity() != r.opacity)
        w->setWindowOpacity(r.opacity);
}

Qt::WindowFlags PopupPlatform::windowFlags() const {
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
           Qt::WindowDoesNotAcceptFocus;
}

std::unique_ptr<PopupSurface> PopupPlatform::surfaceFor(QWidget* window) {
    return std::make_unique<PopupSurface>(window);
}

Qt::WindowFlags PopupPlatform::panelWindowFlags() const {
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}

std::unique_ptr<PopupSurface> PopupPlatform::panelSurfaceFor(QWidget* window, Qt::Edge, int) {
    return std::make_unique<PopupSurface>(window);
}

Qt::WindowFlags panelWindowFlags() { return PopupPlatform::current().panelWindowFlags(); }

std::unique_ptr<PopupSurface> panelSurfaceFor(QWidget* window, Qt::Edge edge, int margin) {
    return PopupPlatform::current().panelSurfaceFor(window, edge, margin);
}

bool compositorChoosesScreen() { return PopupPlatform::current().compositorChoosesScreen(); }

QScreen* chooseScreen(ScreenChoice choice, const QString& name, QScreen* host) {
    QScreen* chosen = nullptr;
    switch (choice) {
    case ScreenChoice::Host:
        chosen = host;
        break;
    case ScreenChoice::Primary:
        break;
    case ScreenChoice::Pointer:
        chosen = QGuiApplication::screenAt(QCursor::pos());
        break;
    case ScreenChoice::ActiveWindow:
        chosen = PopupPlatform::current().activeWindowScreen();
        break;
    case ScreenChoice::Named:
        for (QScreen* s : QGuiApplication::screens())
            if (s->name() == name)
                chosen = s;
        break;
    }
    return chosen ? chosen : QGuiApplication::primaryScreen();
}

namespace {

// Ordinary frameless windows that stay on top, placed by whatever manages windows: the
// offscreen platform, and any platform without a surface of its own. Qt's wayland plugin
// cannot set a window's opacity, so there they paint it.
class PlainPlatform : public PopupPlatform {
public:
    explicit PlainPlatform(bool painted) : m_painted(painted) {}
    QString name() const override { return QStringLiteral("plain"); }
    bool paintsTranslucency() const override { return m_painted; }

private:
    bool m_painted;
};

std::unique_ptr<PopupPlatform> choose() {
    const QString qpa = QGuiApplication::platformName();
    const bool wayland = qpa.startsWith(QLatin1String("wayland"));
#if QUORVEL_WITH_X11
    if (qpa == QLatin1String("xcb"))
        if (std::unique_ptr<PopupPlatform> p = x11::makePlatform())
            return p;
#endif
#if QUORVEL_WITH_WAYLAND
    if (wayland) {
        if (std::unique_ptr<PopupPlatform> p = wayland::makePlatform())
            return p;
        return std::make_unique<PlainPlatform>(true); // makePlatform() has said why
    }
#endif
    if (qpa != QLatin1String("offscreen") && qpa != QLatin1String("minimal"))
        qCInfo(lcPopup, "popups on the %s platform are ordinary windows, placed by the window "
                        "system",
               qPrintable(qpa));
    return std::make_unique<PlainPlatform>(wayland);
}

} // namespace

LayerShell probeLayerShell() {
#if QUORVEL_WITH_WAYLAND
    return wayland::probeLayerShell();
#else
    return LayerShell::NotBuilt;
#endif
}

QByteArray popupOnlyPlatform(const QByteArray& chosen, bool waylandSession,
                             LayerShell (*offered)(), QString* why) {
    if (!chosen.isEmpty() || !waylandSession)
        return {};
    switch (offered()) {
    case LayerShell::Offered:
        return QByteArrayLiteral("wayland;xcb");
    case LayerShell::Absent:
        // Where there is no XWayland either, ordinary Wayland windows are better than none.
        *why = QStringLiteral("the Wayland compositor offers no layer surfaces "
                              "(zwlr_layer_shell_v1): popups go through XWayland");
        return QByteArrayLiteral("xcb;wayland");
    case LayerShell::NotBuilt:
        *why = QStringLiteral("built without Wayland support: popups go through XWayland");
        return QByteArrayLiteral("xcb;wayland");
    case LayerShell::NoCompositor:
        break;
    }
    *why = QStringLiteral("no Wayland compositor answers: popups go through X11");
    return QByteArrayLiteral("xcb");
}

void startOnPopupOnlyPlatform() {
    // A connection handed down by the parent can be opened only once: Qt's to open.
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return;
    const bool waylandSession = qgetenv("XDG_SESSION_TYPE") == "wayland" ||
                                !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    QString why;
    const QByteArray platform =
        popupOnlyPlatform(qgetenv("QT_QPA_PLATFORM"), waylandSession, probeLayerShell, &why);
    if (platform.isEmpty())
        return;
    if (!why.isEmpty())
        qCInfo(lcPopup, "%s", qPrintable(why));
    qputenv("QT_QPA_PLATFORM", platform);
    // Popups have no window decorations, and asking whether there are any loads Qt's OpenGL
    // integration for Wayland: about 10 MB of private memory that a program with no other
    // windows never uses.
    if (platform.startsWith("wayland") && !qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_WINDOWDECORATION"))
        qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
}

PopupPlatform& PopupPlatform::current() {
    // Made once, for the process's one platform, and kept until it ends.
    static PopupPlatform* platform = choose().release();
    return *platform;
}

} // namespace popup
