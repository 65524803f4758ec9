// SPDX-License-Identifier: MIT
#include "popup_surface.h"

#include "popup_log.h"

#include <QGuiApplication>
#include <QWidget>

#if QUORVEL_WITH_X11
#include "x11/x11.h"
#endif
#if QUORVEL_WITH_WAYLAND
#include "wayland/wayland.h"
#endif

Q_LOGGING_CATEGORY(lcPopup, "quorvel.popup", QtInfoMsg)

namespace popup {

void PopupSurface::prepare(QScreen*, const std::function<QImage()>&) {}

void PopupSurface::placed(const QRect&) {}

void PopupSurface::reveal(const placement::Reveal& r, const QRegion& visible) {
    QWidget* w = window();
    if (visible != w->mask()) {
        if (visible.isEmpty())
            w->clearMask();
        else
            w->setMask(visible);
    }
    if (w->windowOpacity() != r.opacity)
        w->setWindowOpacity(r.opacity);
}

Qt::WindowFlags PopupPlatform::windowFlags() const {
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
           Qt::WindowDoesNotAcceptFocus;
}

std::unique_ptr<PopupSurface> PopupPlatform::surfaceFor(QWidget* window) {
    return std::make_unique<PopupSurface>(window);
}

namespace {

// Ordinary frameless windows that stay on top, placed by whatever manages windows: the
// offscreen platform, and any platform without a surface of its own.
class PlainPlatform : public PopupPlatform {
public:
    QString name() const override { return QStringLiteral("plain"); }
};

std::unique_ptr<PopupPlatform> choose() {
    const QString qpa = QGuiApplication::platformName();
#if QUORVEL_WITH_X11
    if (qpa == QLatin1String("xcb"))
        if (std::unique_ptr<PopupPlatform> p = x11::makePlatform())
            return p;
#endif
#if QUORVEL_WITH_WAYLAND
    if (qpa.startsWith(QLatin1String("wayland")))
        if (std::unique_ptr<PopupPlatform> p = wayland::makePlatform())
            return p;
#endif
    if (qpa != QLatin1String("offscreen") && qpa != QLatin1String("minimal"))
        qCInfo(lcPopup, "popups on the %s platform are ordinary windows, placed by the window "
                        "system",
               qPrintable(qpa));
    return std::make_unique<PlainPlatform>();
}

} // namespace

PopupPlatform& PopupPlatform::current() {
    // Made once, for the process's one platform, and kept until it ends.
    static PopupPlatform* platform = choose().release();
    return *platform;
}

} // namespace popup
