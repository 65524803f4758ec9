// SPDX-License-Identifier: MIT
#include "popup_control.h"

#include "appearance.h"
#include "placement.h"
#include "popup_accessible.h"
#include "popup_control_p.h"
#include "popup_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <array>
#include <limits>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <utility>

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

// The host's key for the newest popup, wherever the focus is in the program.
class FocusShortcut : public QObject {
public:
    FocusShortcut(PopupControl* control) : QObject(control), m_control(control) {}
    void setSequence(const QKeySequence& sequence) {
        m_sequence = sequence;
        if (m_sequence.isEmpty())
            qApp->removeEventFilter(this);
        else
            qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* e) override {
        // A key press reaches its window first, then each widget it passes through: take it
        // at the window, once.
        if (e->type() != QEvent::KeyPress || !qobject_cast<QWindow*>(receiver))
            return false;
        const auto* key = static_cast<QKeyEvent*>(e);
        if (QKeySequence(key->keyCombination()) != m_sequence)
            return false;
        return m_control->focusNewest();
    }

private:
    PopupControl* m_control;
    QKeySequence m_sequence;
};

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
    // An enum or number outside its setting's range is clamped.
    namespace R = settingRanges;
    PopupSettings s;
    s.fadeInStyle = R::fadeInStyle.clamp(qint32(o.fadeInStyle));
    s.fadeInSpeed = R::speed.clamp(o.fadeInSpeed);
    s.fadeOutSpeed = R::speed.clamp(o.fadeOutSpeed);
    s.popupDelay = R::speed.clamp(o.delay);
    s.speedAdjust = R::speedAdjust.clamp(o.speedAdjust);
    s.popupStyle = R::popupStyle.clamp(qint32(o.style));
    s.colorScheme = R::colorScheme.clamp(qint32(o.colorScheme));
    s.popupPicture = R::popupPicture.clamp(qint32(o.picture));
    s.popupLocation = R::popupLocation.clamp(qint32(o.location));
    s.preventOverlay = R::preventOverlay.clamp(qint32(o.preventOverlay));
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

PopupWindow* PopupControlPrivate::window(PopupKey key) const {
    for (PopupWindow* p : popups())
        if (p->key() == key)
            return p;
    return nullptr;
}

bool PopupControlPrivate::roomForOneMore() const {
    return visibleLimit <= 0 || popups().size() < visibleLimit;
}

PopupKey PopupControlPrivate::show(const PopupMessage& message) {
    const PopupKey key = nextKey++;
    // Waiting popups go first, so one that finds room now still keeps its turn.
    if (!waiting.isEmpty() || !roomForOneMore() ||
        !present(key, settings, message, visibleLimit > 0)) {
        enqueue({key, settings, message});
        scheduleWaiting();
    }
    return key;
}

QRect PopupControlPrivate::placeFor(const PopupSettings& s, const PopupMessage& message,
                                    QSize size, const PopupWindow* self, bool* clear) const {
    using namespace placement;
    *clear = true;
    const QRect work = workArea();
    if (message.position) {
        // Exactly where the caller asked, on whichever screen that is.
        QScreen* screen = QGuiApplication::screenAt(*message.position);
        return keepInside(QRect(*message.position, size),
                          screen ? screen->availableGeometry() : work);
    }
    QRect target;
    if (self) {
        // A popup that changes size keeps the edges nearest the work area's.
        const QRect old = self->targetRect();
        target = QRect(old.topLeft(), size);
        if (old.center().y() > work.center().y())
            target.moveBottom(old.bottom());
        if (old.center().x() > work.center().x())
            target.moveRight(old.right());
        target = keepInside(target, innerArea(work));
    } else if (s.rememberDragLocation && dragLocation) {
        target = keepInside(QRect(*dragLocation, size), innerArea(work));
    } else {
        target = place(work, size, s.location(), twipsToPixels(s.popupLeft),
                       twipsToPixels(s.popupTop));
    }
    QList<QRect> others;
    for (PopupWindow* p : popups())
        if (p != self)
            others.append(p->targetRect());
    target = avoidOverlap(target, work, others, s.overlay());
    if (s.overlay() != PreventOverlay::None)
        *clear = std::none_of(others.begin(), others.end(),
                              [&](const QRect& r) { return r.intersects(target); });
    return target;
}

bool PopupControlPrivate::present(PopupKey key, const PopupSettings& s,
                                  const PopupMessage& message, bool mayWait) {
    using namespace placement;
    auto* w = new PopupWindow(s, message, key);
    bool clear = true;
    const QRect target = placeFor(s, message, w->preferredSize(innerArea(workArea()).size()),
                                  nullptr, &clear);
    if (!clear && mayWait && !popups().isEmpty()) {
        delete w; // waits for a place of its own
        return false;
    }
    QObject::connect(w, &PopupWindow::controlEvent, q,
                     [this](ControlEvent e, qint32 id) { emit(q->*signalFor(e))(id); });
    QObject::connect(w, &PopupWindow::windowClosed, q,
                     [this, key](qint32 id, CloseReason reason) {
                         emit q->popupClosed(id);
                         emit q->closed(key, id, reason);
                         scheduleWaiting();
                     });
    QObject::connect(w, &PopupWindow::actionInvoked, q, [this, w, key](const QString& action) {
        emit q->actionInvoked(key, w->popupId(), action);
    });
    QObject::connect(w, &PopupWindow::dropped, q, [this](QPoint p) { dragLocation = p; });

    shown.removeIf([](const QPointer<PopupWindow>& p) { return p.isNull(); });
    shown.append(w);
    w->start(target);
    return true;
}

void PopupControlPrivate::enqueue(WaitingPopup popup) {
    waiting.push(std::move(popup));
    waitingPeak = std::max(waitingPeak, waiting.size());
    if (queueLimit <= 0 || waiting.size() <= queueLimit)
        return;
    // Full: the oldest of the least urgent makes room.
    const WaitingPopup gone = waiting.takeLeastUrgent();
    // Reported once the caller has the key show() returns.
    reportClosed(gone.key, gone.message.id, CloseReason::Dropped, true);
}

void PopupControlPrivate::scheduleWaiting() {
    if (waiting.isEmpty() || waitingScheduled)
        return;
    waitingScheduled = true;
    QMetaObject::invokeMethod(
        q,
        [this] {
            waitingScheduled = false;
            showWaiting();
        },
        Qt::QueuedConnection);
}

void PopupControlPrivate::showWaiting() {
    if (waiting.isEmpty() || !roomForOneMore())
        return;
    // Off the queue before it shows: whoever hears of it may change the queue.
    WaitingPopup next = waiting.front();
    waiting.popFront();
    if (!present(next.key, next.settings, next.message, visibleLimit > 0)) {
        waiting.pushFront(std::move(next)); // no free place: it waits for the next to go
        return;
    }
    if (waiting.isEmpty())
        queueDrained();
    // One window a turn, so a long queue never holds up the event loop.
    scheduleWaiting();
}

void PopupControlPrivate::queueDrained() {
    // Thousands of waiting popups leave the heap's pages dotted with what came between
    // them; the allocator hands whole free pages back only when asked.
    if (std::exchange(waitingPeak, 0) >= kLargeQueue) {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
    }
}

void PopupControlPrivate::reportClosed(PopupKey key, qint32 id, CloseReason reason, bool later) {
    if (!later) {
        emit q->closed(key, id, reason);
        return;
    }
    QMetaObject::invokeMethod(
        q, [this, key, id, reason] { emit q->closed(key, id, reason); }, Qt::QueuedConnection);
}

bool PopupControlPrivate::update(PopupKey key, const PopupMessage& message, bool restartCountdown) {
    using namespace placement;
    if (WaitingPopup* w = waiting.find(key)) {
        const qint32 id = w->message.id;
        if (w->message.urgency == message.urgency) {
            w->message = message;
            w->message.id = id;
        } else {
            // Another urgency: it queues again behind those of its new urgency.
            WaitingPopup moved = *waiting.take(key);
            moved.message = message;
            moved.message.id = id;
            waiting.push(std::move(moved));
        }
        return true;
    }
    PopupWindow* w = window(key);
    if (!w || w->isLeaving())
        return false;
    w->setMessage(message, restartCountdown);
    bool clear = true;
    const QSize size = w->preferredSize(innerArea(workArea()).size());
    w->retarget(placeFor(w->settings(), w->message(), size, w, &clear));
    return true;
}

void PopupControlPrivate::closeSilently() {
    for (const QPointer<PopupWindow>& p : std::as_const(shown)) {
        if (p) {
            p->disconnect(q);
            delete p.data();
        }
    }
    shown.clear();
    waiting.takeAll();
}

PopupControl::PopupControl(QObject* parent)
    : QObject(parent), d(std::make_unique<PopupControlPrivate>(this)) { installAccessibility(); }

// The control goes with the program: its popups go silently.
PopupControl::~PopupControl() { d->closeSilently(); }

PopupOptions PopupControl::options() const {
    PopupOptions o = optionsFrom(d->settings);
    o.visibleLimit = d->visibleLimit;
    o.queueLimit = d->queueLimit;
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
    d->visibleLimit = std::max(options.visibleLimit, 0);
    d->queueLimit = std::max(options.queueLimit, 0);
    d->icon = options.customPicture;
    d->iconSource = d->settings.customPicture;
}

PopupKey PopupControl::show(qint32 id, const QString& activeText, const QString& messageText) {
    PopupMessage m;
    m.id = id;
    m.activeText = activeText;
    m.messageText = messageText;
    return d->show(m);
}

PopupKey PopupControl::show(const PopupMessage& message) { return d->show(message); }

bool PopupControl::update(PopupKey key, const PopupMessage& message) {
    return d->update(key, message, true);
}

bool PopupControl::setProgress(PopupKey key, int progress) {
    if (WaitingPopup* w = d->waiting.find(key)) {
        w->message.progress = progress;
        return true;
    }
    PopupWindow* w = d->window(key);
    if (!w || w->isLeaving())
        return false;
    if (w->setProgress(progress))
        return true;
    PopupMessage m = w->message(); // the bar comes or goes: the popup changes size
    m.progress = progress;
    return d->update(key, m, false);
}

bool PopupControl::close(PopupKey key, CloseMode mode) {
    if (const std::optional<WaitingPopup> gone = d->waiting.take(key)) {
        d->reportClosed(gone->key, gone->message.id, CloseReason::Closed, false);
        return true;
    }
    PopupWindow* w = d->window(key);
    if (!w)
        return false;
    if (w->isLeaving()) {
        if (mode == CloseMode::FadeOut)
            return false; // already on its way
        w->close();
        return true;
    }
    w->leave(mode);
    return true;
}

void PopupControl::closeAll(CloseMode mode) {
    // The waiting ones first, so that no closing popup lets one of them in.
    std::vector<WaitingPopup> gone = d->waiting.takeAll();
    for (const WaitingPopup& w : gone)
        d->reportClosed(w.key, w.message.id, CloseReason::Closed, false);
    gone = {};
    d->queueDrained();
    for (PopupWindow* w : d->popups()) {
        if (w->isLeaving() && mode == CloseMode::Immediately)
            w->close();
        else
            w->leave(mode);
    }
}

bool PopupControl::contains(PopupKey key) const {
    return d->waiting.find(key) || d->window(key);
}

int PopupControl::visibleCount() const { return int(d->popups().size()); }
int PopupControl::queuedCount() const { return int(d->waiting.size()); }

bool PopupControl::focusNewest() {
    const QList<PopupWindow*> list = d->popups();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (!(*it)->isLeaving())
            return (*it)->takeKeyboardFocus();
    return false;
}

void PopupControl::setFocusShortcut(const QKeySequence& shortcut) {
    if (!d->focusShortcut)
        d->focusShortcut = new FocusShortcut(this);
    d->focusShortcut->setSequence(shortcut);
}

void PopupControl::resetDragLocations() { d->dragLocation.reset(); }

void PopupControl::setHostWidget(QWidget* host) { d->host = host; }

} // namespace popup
