#include "popup_control.h"

#include "appearance.h"
#include "placement.h"
#include "popup_accessible.h"
#include "popup_control_p.h"
#include "popup_window.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <array>
#include <limits>

namespace popup {

PopupSignal signalFor(ControlEvent event) {
    static constexpr std::array<PopupSignal, ControlEventCount> table = {
        &PopupControl::popupShown,         &PopupControl::fadeInFinished,
        &PopupControl::fadeOutStarted,     &PopupControl::clicked,
        &PopupControl::mouseEntered,       &PopupControl::mouseLeft,
        &PopupControl::lockButtonClicked,  &PopupControl::arrowButtonClicked,
        &PopupControl::dragStarted,        &PopupControl::dragFinished,
        &PopupControl::activeTextClicked,  &PopupControl::popupClosed,
        &PopupControl::closeButtonClicked, &PopupControl::lockChanged,
    };
    return table[size_t(event)];
}

namespace {

constexpr qint32 kMaxTwips = std::numeric_limits<qint32>::max();

qint32 toTwips(int pixels) {
    const qint64 twips = qint64(pixels) * placement::kTwipsPerPixel;
    return qint32(std::clamp<qint64>(twips, -kMaxTwips - 1, kMaxTwips));
}

// An icon keeps every image of the picture, so the popup can pick the sharpest.
QIcon iconFrom(const PictureRef& picture) {
    QIcon icon;
    if (picture)
        for (const QImage& image : picture->images())
            icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

PictureRef pictureFrom(const QIcon& icon) {
    if (icon.isNull())
        return nullptr;
    QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty()) // scalable: draw it at the sizes a popup uses
        sizes = {QSize(16, 16), QSize(32, 32), QSize(64, 64)};
    QList<QImage> images;
    for (const QSize& size : sizes)
        images.append(icon.pixmap(size, 1.0).toImage());
    return std::make_shared<const Picture>(std::move(images));
}

// The switches both sides hold under the same name.
struct Flag {
    bool PopupOptions::*option;
    bool PopupSettings::*setting;
};
constexpr Flag kFlags[] = {
    {&PopupOptions::styleFlag, &PopupSettings::styleFlag},
    {&PopupOptions::autoSize, &PopupSettings::autoSize},
    {&PopupOptions::processMouseOverEvents, &PopupSettings::processMouseOverEvents},
    {&PopupOptions::allowDrag, &PopupSettings::allowDrag},
    {&PopupOptions::rememberDragLocation, &PopupSettings::rememberDragLocation},
    {&PopupOptions::highlightActiveText, &PopupSettings::highlightActiveText},
    {&PopupOptions::lockOnClick, &PopupSettings::lockOnClick},
    {&PopupOptions::showCloseButton, &PopupSettings::showCloseButton},
    {&PopupOptions::showLockButton, &PopupSettings::showLockButton},
    {&PopupOptions::showArrowButton, &PopupSettings::showArrowButton},
};

} // namespace

PopupOptions optionsFrom(const PopupSettings& s) {
    PopupOptions o;
    o.fadeInStyle = s.fadeIn();
    o.fadeInSpeed = s.fadeInSpeed;
    o.fadeOutSpeed = s.fadeOutSpeed;
    o.delay = s.popupDelay;
    o.speedAdjust = s.speedAdjust;
    o.style = PopupStyle(s.popupStyle);
    o.colorScheme = ColorScheme(s.colorScheme);
    o.customColors = {colorFromBgr(quint32(s.mainFormStartColor)),
                      colorFromBgr(quint32(s.mainFormEndColor)),
                      colorFromBgr(quint32(s.grabBarStartColor)),
                      colorFromBgr(quint32(s.grabBarEndColor)),
                      colorFromBgr(quint32(s.grabBarButtonsColor))};
    o.picture = PopupPicture(s.popupPicture);
    o.pictureSize = s.pictureSize;
    o.location = s.location();
    o.position = QPoint(int(placement::twipsToPixels(s.popupLeft)),
                        int(placement::twipsToPixels(s.popupTop)));
    o.size = QSize(int(placement::twipsToPixels(s.popupWidth)),
                   int(placement::twipsToPixels(s.popupHeight)));
    o.preventOverlay = s.overlay();
    o.textAlignment = textAlignmentFlag(s.textAlignment);
    for (const Flag& f : kFlags)
        o.*f.option = s.*f.setting;
    return o;
}

PopupSettings settingsFrom(const PopupOptions& o) {
    // The property table holds each Long's range; an enum or number outside it is clamped.
    PopupSettings s;
    auto put = [&s](DispId id, qint32 value) {
        const PropertyInfo* p = findProperty(id);
        s.*p->longField = std::clamp(value, p->min, p->max);
    };
    put(DispId::FadeInStyle, qint32(o.fadeInStyle));
    put(DispId::FadeInSpeed, o.fadeInSpeed);
    put(DispId::FadeOutSpeed, o.fadeOutSpeed);
    put(DispId::PopupDelay, o.delay);
    put(DispId::SpeedAdjust, o.speedAdjust);
    put(DispId::PopupStyle, qint32(o.style));
    put(DispId::ColorScheme, qint32(o.colorScheme));
    put(DispId::PopupPicture, qint32(o.picture));
    put(DispId::PopupLocation, qint32(o.location));
    put(DispId::PreventOverlay, qint32(o.preventOverlay));
    s.pictureSize = o.pictureSize <= 16 ? 16 : 32;
    s.mainFormStartColor = qint32(bgrFromColor(o.customColors.bodyStart));
    s.mainFormEndColor = qint32(bgrFromColor(o.customColors.bodyEnd));
    s.grabBarStartColor = qint32(bgrFromColor(o.customColors.barStart));
    s.grabBarEndColor = qint32(bgrFromColor(o.customColors.barEnd));
    s.grabBarButtonsColor = qint32(bgrFromColor(o.customColors.buttons));
    s.popupLeft = toTwips(o.position.x());
    s.popupTop = toTwips(o.position.y());
    s.popupWidth = toTwips(o.size.width());
    s.popupHeight = toTwips(o.size.height());
    s.textAlignment = textAlignmentValue(o.textAlignment);
    for (const Flag& f : kFlags)
        s.*f.setting = o.*f.option;
    return s;
}

QList<PopupWindow*> PopupControlPrivate::popups() const {
    QList<PopupWindow*> out;
    for (const QPointer<PopupWindow>& p : shown)
        if (p && !p->isClosing())
            out.append(p.data());
    return out;
}

QRect PopupControlPrivate::workArea() const {
    QScreen* screen = host && host->screen() ? host->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void PopupControlPrivate::show(const ShowPopupArgs& args) {
    using namespace placement;
    const QRect work = workArea();
    auto* w = new PopupWindow(settings, args);
    QObject::connect(w, &PopupWindow::controlEvent, q,
                     [this](ControlEvent e, qint32 id) { emit(q->*signalFor(e))(id); });
    QObject::connect(w, &PopupWindow::windowClosed, q,
                     [this](qint32 id) { emit q->popupClosed(id); });
    QObject::connect(w, &PopupWindow::dropped, q, [this](QPoint p) { dragLocation = p; });

    const QSize size = w->preferredSize(innerArea(work).size());
    QRect target;
    if (settings.rememberDragLocation && dragLocation)
        target = keepInside(QRect(*dragLocation, size), innerArea(work));
    else
        target = place(work, size, settings.location(), twipsToPixels(settings.popupLeft),
                       twipsToPixels(settings.popupTop));
    QList<QRect> others;
    for (PopupWindow* p : popups())
        others.append(p->targetRect());
    target = avoidOverlap(target, work, others, settings.overlay());

    shown.removeIf([](const QPointer<PopupWindow>& p) { return p.isNull(); });
    shown.append(w);
    w->start(target);
}

void PopupControlPrivate::closeSilently() {
    for (const QPointer<PopupWindow>& p : std::as_const(shown)) {
        if (p) {
            p->disconnect(q);
            delete p.data();
        }
    }
    shown.clear();
}

PopupControl::PopupControl(QObject* parent)
    : QObject(parent), d(std::make_unique<PopupControlPrivate>(this)) { installAccessibility(); }

// The control goes with the program: its popups go silently.
PopupControl::~PopupControl() { d->closeSilently(); }

PopupOptions PopupControl::options() const {
    PopupOptions o = optionsFrom(d->settings);
    if (d->iconSource != d->settings.customPicture) {
        d->icon = iconFrom(d->settings.customPicture);
        d->iconSource = d->settings.customPicture;
    }
    o.customPicture = d->icon;
    return o;
}

void PopupControl::setOptions(const PopupOptions& options) {
    PopupSettings s = settingsFrom(options);
    // The icon handed out by options() comes back as the same picture, not a copy of it.
    const bool samePicture = options.customPicture.cacheKey() == d->icon.cacheKey() &&
                             d->iconSource == d->settings.customPicture;
    s.customPicture = samePicture ? d->settings.customPicture : pictureFrom(options.customPicture);
    d->settings = std::move(s);
    d->icon = options.customPicture;
    d->iconSource = d->settings.customPicture;
}

PopupKey PopupControl::show(qint32 id, const QString& activeText, const QString& messageText) {
    d->show({id, activeText, messageText});
    return 0;
}

PopupKey PopupControl::show(const PopupMessage& m) {
    d->show({m.id, m.activeText, m.messageText});
    return 0;
}

bool PopupControl::update(PopupKey, const PopupMessage&) { return false; }
bool PopupControl::setProgress(PopupKey, int) { return false; }
bool PopupControl::close(PopupKey, CloseMode) { return false; }
void PopupControl::closeAll(CloseMode) {}
bool PopupControl::contains(PopupKey) const { return false; }
int PopupControl::visibleCount() const { return int(d->popups().size()); }
int PopupControl::queuedCount() const { return 0; }
bool PopupControl::focusNewest() { return false; }
void PopupControl::setFocusShortcut(const QKeySequence&) {}

void PopupControl::resetDragLocations() { d->dragLocation.reset(); }

void PopupControl::setHostWidget(QWidget* host) { d->host = host; }

} // namespace popup
