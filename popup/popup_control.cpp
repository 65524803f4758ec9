// SPDX-License-Identifier: MIT
#include "popup_control.h"

#include "appearance.h"
#include "placement.h"
#include "popup_accessible.h"
#include "popup_control_p.h"
#include "popup_log.h"
#include "popup_surface.h"
#include "popup_window.h"
#include "waiting_card.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <utility>

namespace popup {

// Takes popups from request to closing. show() gives each request a key and puts it in due when
// there is room, otherwise in waiting; a queued turn then builds the due ones and lets in one
// waiting popup through present, which places and starts a window. A closing window schedules
// another turn, so the queue moves on. Windows report by signals, which are sent on from the
// PopupControl. A key can thus stand for an entry in due or waiting or for a window in shown, and
// update, setProgress and close try the entries first.
PopupSignal signalFor(ControlEvent event) {
    // Indexed by the value of ControlEvent, so the order here must match the enumerators. An entry
    // too few would still compile and leave a null member pointer at the end.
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

template <typename E>
E clampEnum(E value, E last) {
    // Compared as int, so a number cast to the enum from outside its range is caught: -1 becomes
    // the first value and 99 the last. This relies on enumerators running from 0 to last without
    // gaps.
    return E(std::clamp(int(value), 0, int(last)));
}

} // namespace

PopupOptions sanitized(PopupOptions o) {
    o.fadeInStyle = clampEnum(o.fadeInStyle, FadeInStyle::ScrollBottomToTop);
    o.fadeInSpeed = std::clamp(o.fadeInSpeed, 0, PopupOptions::MaxSpeed);
    o.fadeOutSpeed = std::clamp(o.fadeOutSpeed, 0, PopupOptions::MaxSpeed);
    o.delay = std::clamp(o.delay, 0, PopupOptions::MaxSpeed);
    o.speedAdjust = std::clamp(o.speedAdjust, 1, PopupOptions::MaxSpeedAdjust);
    o.style = clampEnum(o.style, PopupStyle::Card);
    o.colorScheme = clampEnum(o.colorScheme, ColorScheme::Custom);
    o.picture = clampEnum(o.picture, PopupPicture::Custom);
    o.pictureSize = o.pictureSize <= PopupOptions::SmallPicture ? PopupOptions::SmallPicture
                                                                : PopupOptions::LargePicture;
    o.location = clampEnum(o.location, PopupLocation::RightMiddle);
    o.preventOverlay = clampEnum(o.preventOverlay, PreventOverlay::Vertical);
    o.textAlignment = o.textAlignment & Qt::AlignRight     ? Qt::AlignRight
                      : o.textAlignment & Qt::AlignHCenter ? Qt::AlignHCenter
                                                           : Qt::AlignLeft;
    o.screen = clampEnum(o.screen, ScreenChoice::Named);
    o.visibleLimit = std::max(o.visibleLimit, 0);
    o.margin = std::clamp(o.margin, 0, 200);
    o.queueLimit = std::max(o.queueLimit, 0);
    return o;
}

// The host's key for the newest popup, wherever the focus is in the program.
class FocusShortcut : public QObject {
public:
    FocusShortcut(PopupControl* control) : QObject(control), m_control(control) {}
    void setSequence(const QKeySequence& sequence) {
        m_sequence = sequence;
        // Setting a second sequence installs the filter again without doubling it, as Qt first
        // removes an earlier entry for the same object.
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
        // The press is compared as a sequence of one combination, so the shortcut has to be a
        // single combination too.
        if (QKeySequence(key->keyCombination()) != m_sequence)
            return false;
        // The key is swallowed only if a popup took the focus; otherwise it goes on to the
        // program.
        return m_control->focusNewest();
    }

private:
    PopupControl* m_control;
    QKeySequence m_sequence;
};

PopupControlPrivate::PopupControlPrivate(PopupControl* q) : q(q) {}
PopupControlPrivate::~PopupControlPrivate() = default;

// Skips windows already destroyed or closing. Those that are merely leaving stay in the list, so
// they still take up room under visibleLimit and still push new popups aside.
QList<PopupWindow*> PopupControlPrivate::popups() const {
    QList<PopupWindow*> out;
    for (const QPointer<PopupWindow>& p : shown)
        if (p && !p->isClosing())
            out.append(p.data());
    return out;
}

QScreen* PopupControlPrivate::screenFor(const PopupOptions& o) const {
    return chooseScreen(o.screen, o.screenName, host ? host->screen() : nullptr);
}

QRect PopupControlPrivate::workArea() const {
    QScreen* screen = screenFor(options);
    return screen ? screen->availableGeometry() : QRect();
}

bool PopupControlPrivate::haveScreen() const { return QGuiApplication::primaryScreen() != nullptr; }

PopupWindow* PopupControlPrivate::window(PopupKey key) const {
    for (PopupWindow* p : popups())
        if (p->key() == key)
            return p;
    return nullptr;
}

bool PopupControlPrivate::roomForOneMore() const {
    if (suspended)
        return false;
    // Due popups have no window yet but will get one next turn, so they count as well. With a
    // limit of 3, two showing and one due, 3 < 3 fails and the next popup has to wait.
    return options.visibleLimit <= 0 ||
           popups().size() + qsizetype(due.size()) < options.visibleLimit;
}

PopupKey PopupControlPrivate::show(const PopupMessage& message) {
    WaitingPopup popup{nextKey++, options, message};
    const PopupKey key = popup.key;
    // Waiting popups go first, so one that finds room now still keeps its turn.
    if (!waiting.isEmpty() || !roomForOneMore())
        enqueue(std::move(popup));
    else
        due.push_back(std::move(popup));
    scheduleTurn();
    waitingChanged();
    return key;
}

QRect PopupControlPrivate::keptEdges(const QRect& old, QSize size, const QRect& work, int margin) {
    // A popup that changes size keeps the edges nearest the work area's.
    QRect target(old.topLeft(), size);
    if (old.center().y() > work.center().y())
        target.moveBottom(old.bottom());
    if (old.center().x() > work.center().x())
        target.moveRight(old.right());
    return placement::keepInside(target, placement::innerArea(work, margin));
}

bool PopupControlPrivate::stacks(const PopupWindow* w) {
    return !w->keepsPlace() && !w->message().position &&
           w->options().preventOverlay != PreventOverlay::None;
}

void PopupControlPrivate::closeUp(const QRect& where) {
    using namespace placement;
    QScreen* screen = QGuiApplication::screenAt(where.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    QList<PopupWindow*> stack;
    QList<Stacked> entries;
    for (PopupWindow* p : popups()) {
        if (!work.contains(p->targetRect().center()))
            continue;
        const PopupOptions& o = p->options();
        stack.append(p);
        // One on its way out stays where it is; the rest close up once it has gone.
        entries.append({p->targetRect(), place(work, p->targetRect().size(), o.location, o.position, o.margin),
                        !stacks(p) || p->isLeaving(), o.preventOverlay,
                        p->cardTheme() ? *p->cardTheme()->spacing : kGap, o.margin});
    }
    const QList<QRect> next = placement::closeUp(entries, work);
    for (qsizetype i = 0; i < stack.size(); ++i)
        if (next[i] != stack[i]->targetRect())
            stack[i]->slideTo(next[i]);
    // The card at the end of the stack follows.
    if (card)
        waitingChanged();
}

void PopupControlPrivate::movedToScreen(PopupWindow* w, QScreen* screen) {
    using namespace placement;
    const QRect was = w->targetRect();
    const QRect work = screen->availableGeometry();
    bool clear = true;
    // Placed anew in that screen's stack; the one it seemed to be in closes up.
    w->retarget(placeFor(w->options(), w->message(), w->preferredSize(innerArea(work, w->options().margin).size()), work,
                         w, &clear, true));
    closeUp(was);
}

QRect PopupControlPrivate::placeFor(const PopupOptions& o, const PopupMessage& message, QSize size,
                                    QRect work, const PopupWindow* self, bool* clear, bool anew) const {
    using namespace placement;
    *clear = true;
    if (message.position) {
        // Exactly where the caller asked, on whichever screen that is.
        QScreen* screen = QGuiApplication::screenAt(*message.position);
        return keepInside(QRect(*message.position, size),
                          screen ? screen->availableGeometry() : work);
    }
    QRect target;
    if (self && !anew) {
        target = keptEdges(self->targetRect(), size, work, o.margin);
    } else if (o.rememberDragLocation && dragLocation) {
        target = keepInside(QRect(*dragLocation, size), innerArea(work, o.margin));
    } else {
        target = place(work, size, o.location, o.position, o.margin);
    }
    // Each screen keeps its own stack.
    QList<QRect> others;
    for (PopupWindow* p : popups())
        if (p != self && work.contains(p->targetRect().center()))
            others.append(p->targetRect());
    // A card keeps its theme's spacing from the others.
    const int gap = o.style == PopupStyle::Card ? *cardTheme(o, message).spacing : kGap;
    target = avoidOverlap(target, work, others, o.preventOverlay, gap, o.margin);
    if (o.preventOverlay != PreventOverlay::None)
        *clear = std::none_of(others.begin(), others.end(),
                              [&](const QRect& r) { return r.intersects(target); });
    return target;
}

bool PopupControlPrivate::present(const WaitingPopup& popup, bool mayWait) {
    using namespace placement;
    QScreen* screen = screenFor(popup.options);
    const QRect work = screen->availableGeometry();
    auto* w = new PopupWindow(popup.options, popup.message, popup.key);
    bool clear = true;
    const QRect target = placeFor(popup.options, popup.message,
                                  w->preferredSize(innerArea(work, popup.options.margin).size()), work, nullptr,
                                  &clear);
    if (!clear && mayWait && !popups().isEmpty()) {
        delete w; // waits for a place of its own
        return false;
    }
    const PopupKey key = popup.key;
    QObject::connect(w, &PopupWindow::controlEvent, q,
                     [this](ControlEvent e, qint32 id) { emit(q->*signalFor(e))(id); });
    QObject::connect(w, &PopupWindow::windowClosed, q,
                     [this, key, w](qint32 id, CloseReason reason) {
                         closeUp(w->targetRect());
                         waitingChanged();
                         // The card closes up with the popups, not a turn later; unless the
                         // next popup is to take the place, which the turn then shows.
                         if (waiting.isEmpty() || suspended || !haveScreen())
                             updateCard();
                         emit q->popupClosed(id);
                         emit q->closed(key, id, reason);
                         scheduleTurn();
                     });
    QObject::connect(w, &PopupWindow::actionInvoked, q, [this, w, key](const QString& action) {
        emit q->actionInvoked(key, w->popupId(), action);
    });
    QObject::connect(w, &PopupWindow::replied, q, [this, w, key](const QString& text) {
        emit q->replied(key, w->popupId(), text);
    });
    QObject::connect(w, &PopupWindow::bodyClicked, q, [this, w, key](Qt::MouseButton button, bool touch) {
        emit q->bodyClicked(key, w->popupId(), button, touch);
    });
    QObject::connect(w, &PopupWindow::dropped, q, [this](QPoint p) { dragLocation = p; });
    QObject::connect(w, &PopupWindow::screenChanged, q,
                     [this, w](QScreen* s) { movedToScreen(w, s); });
    if (popup.message.position || (popup.options.rememberDragLocation && dragLocation))
        w->setKeepsPlace(true);
    QObject::connect(w, &PopupWindow::surfaceLost, q, [this, w] { rehomeLater(w, w->shownOn()); });
    // Its new look may want another size: as an update in place that keeps its countdown.
    QObject::connect(w, &PopupWindow::lookChanged, q,
                     [this, w, key] { update(key, w->message(), false); });

    shown.removeIf([](const QPointer<PopupWindow>& p) { return p.isNull(); });
    shown.append(w);
    w->setCountdownHeld(countdownsHeld);
    w->start(target, surfaceScreen(popup.options, popup.message, screen));
    return true;
}

QScreen* PopupControlPrivate::surfaceScreen(const PopupOptions& o, const PopupMessage& message,
                                            QScreen* screen) const {
    // Where the compositor places popups, it picks the screen unless one was asked for.
    const bool named = o.screen == ScreenChoice::Named || (o.screen == ScreenChoice::Host && host);
    const bool compositorsChoice =
        PopupPlatform::current().compositorChoosesScreen() && !named && !message.position;
    return compositorsChoice ? nullptr : screen;
}

void PopupControlPrivate::rehomeLater(PopupWindow* w, QScreen* gone) {
    const auto known = std::find_if(homeless.begin(), homeless.end(),
                                    [w](const Homeless& h) { return h.window == w; });
    if (known == homeless.end()) {
        homeless.push_back({w, gone, 1, true, {}});
    } else if (!known->waiting) {
        // Taken again soon after it was shown again: the screen it went to is no better.
        known->losses = known->since.isValid() && known->since.elapsed() < 1000 ? known->losses + 1 : 1;
        known->gone = gone;
        known->waiting = true;
    }
    if (!std::exchange(rehomeScheduled, true))
        QTimer::singleShot(0, q, [this] { rehome(); });
}

void PopupControlPrivate::rehome() {
    using namespace placement;
    rehomeScheduled = false;
    std::erase_if(homeless, [](const Homeless& h) {
        return !h.window || h.window->isClosing() || (!h.waiting && h.since.elapsed() > 1000);
    });
    for (Homeless& h : homeless) {
        if (!h.waiting)
            continue;
        PopupWindow* w = h.window;
        QScreen* screen = screenFor(w->options());
        if (screen && screen == h.gone) {
            screen = nullptr;
            for (QScreen* s : QGuiApplication::screens())
                if (s != h.gone && !screen)
                    screen = s;
        }
        // No screen, or one the window system keeps taking the surface from (a stand-in
        // for none): it waits, hidden with its time held, for a screen to come.
        if (!screen || h.losses > 2) {
            w->park();
            continue;
        }
        const QRect work = screen->availableGeometry();
        bool clear = true;
        // Where a new one would go there: its place on the screen that went means nothing here.
        const QRect target = placeFor(w->options(), w->message(),
                                      w->preferredSize(innerArea(work, w->options().margin).size()),
                                      work, w, &clear, true);
        qCInfo(lcPopup, "a popup whose screen went shows on %s", qPrintable(screen->name()));
        w->rehome(target, surfaceScreen(w->options(), w->message(), screen));
        h.waiting = false;
        h.since.start();
    }
    waitingChanged();
}

void PopupControlPrivate::screenRemoved(QScreen* screen) {
    for (PopupWindow* w : popups())
        if (w->shownOn() == screen || screen->geometry().contains(w->targetRect().center()))
            rehomeLater(w, screen);
    // The card follows the stack to the screen it goes to.
    if (card && card->surfaceScreen() == screen)
        card.reset();
    waitingChanged();
}

void PopupControlPrivate::buildDue() {
    while (!due.empty()) {
        // show() found room, but suspension may have begun or the last screen gone before this
        // queued turn ran.
        if (suspended || !haveScreen()) {
            // The exchange is reached only without a screen, so the flag marks a real warning and
            // keeps later turns from repeating it.
            if (!haveScreen() && !std::exchange(toldNoScreen, true))
                qCWarning(lcPopup, "no screen: popups wait until one appears");
            // Back to the queue, keeping their order.
            for (auto it = due.rbegin(); it != due.rend(); ++it)
                waiting.pushFront(std::move(*it));
            // What is left in due are moved-from entries; they must go before roomForOneMore
            // counts them or a later turn builds them.
            due.clear();
            return;
        }
        WaitingPopup next = std::move(due.front());
        due.pop_front();
        // Without a visible limit a popup is not made to wait for a place and is shown even if it
        // overlaps.
        if (!present(next, options.visibleLimit > 0)) {
            // No free place: it and those after it wait for the next to go.
            due.push_front(std::move(next));
            for (auto it = due.rbegin(); it != due.rend(); ++it)
                waiting.pushFront(std::move(*it));
            due.clear();
            return;
        }
    }
}

void PopupControlPrivate::enqueue(WaitingPopup popup) {
    // Pushed before the limit is tested, so the newcomer competes too: if it is the only one of
    // the lowest urgency, it is itself the one dropped.
    waiting.push(std::move(popup));
    // A limit of 0 means no limit. Popups in due are not counted here.
    if (options.queueLimit <= 0 || waiting.size() <= options.queueLimit)
        return;
    // Full: the oldest of the least urgent makes room.
    const WaitingPopup gone = waiting.takeLeastUrgent();
    // Reported once the caller has the key show() returns.
    reportClosed(gone.key, gone.message.id, CloseReason::Dropped, true);
}

void PopupControlPrivate::scheduleTurn() {
    if (turnScheduled || (due.empty() && waiting.isEmpty()))
        return;
    turnScheduled = true;
    QMetaObject::invokeMethod(
        q,
        [this] {
            turnScheduled = false;
            buildDue();
            showWaiting();
            waitingChanged();
            // Moved on past the popups just placed, before they are first painted.
            updateCard();
        },
        Qt::QueuedConnection);
}

void PopupControlPrivate::showWaiting() {
    if (waiting.isEmpty() || !roomForOneMore())
        return;
    if (!haveScreen()) {
        if (!std::exchange(toldNoScreen, true))
            qCWarning(lcPopup, "no screen: popups wait until one appears");
        return;
    }
    // Off the queue before it shows: whoever hears of it may change the queue.
    WaitingPopup next = waiting.front();
    waiting.popFront();
    if (!present(next, options.visibleLimit > 0)) {
        waiting.pushFront(std::move(next)); // no free place: it waits for the next to go
        return;
    }
    // One waiting popup is let in per turn, and each asks for the next turn. The chain ends when
    // the queue is empty, the room is used up or present finds no free place.
    scheduleTurn();
}

void PopupControlPrivate::reportClosed(PopupKey key, qint32 id, CloseReason reason, bool later) {
    if (!later) {
        emit q->closed(key, id, reason);
        return;
    }
    QMetaObject::invokeMethod(
        q, [this, key, id, reason] { emit q->closed(key, id, reason); }, Qt::QueuedConnection);
}

// The pointer leads into due or waiting, so it must not be used after either has changed.
WaitingPopup* PopupControlPrivate::findWaiting(PopupKey key) {
    for (WaitingPopup& w : due)
        if (w.key == key)
            return &w;
    return waiting.find(key);
}

std::optional<WaitingPopup> PopupControlPrivate::takeWaiting(PopupKey key) {
    const auto it =
        std::find_if(due.begin(), due.end(), [key](const WaitingPopup& w) { return w.key == key; });
    if (it == due.end())
        return waiting.take(key);
    WaitingPopup found = std::move(*it);
    due.erase(it);
    return found;
}

bool PopupControlPrivate::update(PopupKey key, const PopupMessage& message, bool restartCountdown) {
    using namespace placement;
    if (WaitingPopup* w = findWaiting(key)) {
        const qint32 id = w->message.id;
        if (w->message.urgency == message.urgency || !waiting.find(key)) {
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
    QScreen* screen = QGuiApplication::screenAt(w->targetRect().center());
    if (!screen)
        screen = screenFor(w->options());
    const QRect work = screen ? screen->availableGeometry() : w->targetRect();
    bool clear = true;
    const QSize size = w->preferredSize(innerArea(work, w->options().margin).size());
    if (!stacks(w)) {
        w->retarget(placeFor(w->options(), w->message(), size, work, w, &clear));
        return true;
    }
    // Its new size where it stands; the stack then makes room for it, or closes up.
    w->retarget(keptEdges(w->targetRect(), size, work, w->options().margin));
    closeUp(w->targetRect());
    return true;
}

void PopupControlPrivate::closeSilently() {
    card.reset();
    cardScheduled = false;
    for (const QPointer<PopupWindow>& p : std::as_const(shown)) {
        if (p) {
            p->disconnect(q);
            delete p.data();
        }
    }
    shown.clear();
    // Those that never showed are told they never will.
    std::vector<WaitingPopup> gone(std::make_move_iterator(due.begin()),
                                   std::make_move_iterator(due.end()));
    due.clear();
    for (WaitingPopup& w : waiting.takeAll())
        gone.push_back(std::move(w));
    for (const WaitingPopup& w : gone)
        emit q->closed(w.key, w.message.id, CloseReason::Dropped);
}

int PopupControlPrivate::countWaiting() const {
    if (options.visibleLimit <= 0)
        return 0;
    const qsizetype room =
        std::max<qsizetype>(0, options.visibleLimit - popups().size() - qsizetype(due.size()));
    return int(std::max<qsizetype>(0, waiting.size() - room));
}

void PopupControlPrivate::waitingChanged() {
    if (const int n = countWaiting(); n != waitingCount) {
        waitingCount = n;
        emit q->waitingCountChanged(n);
    }
    if (std::exchange(cardScheduled, true))
        return;
    // Once the popups of this turn have their windows, so that it goes past them at once; a
    // turn still to come places it after its own popups, and the card moves but once.
    QMetaObject::invokeMethod(
        q,
        [this] {
            if (cardScheduled && !turnScheduled)
                updateCard();
        },
        Qt::QueuedConnection);
}

void PopupControlPrivate::updateCard() {
    using namespace placement;
    cardScheduled = false;
    // Nothing on screen while suspended; no stack to end where popups may cover each other.
    const bool wanted = waitingCount > 0 && options.showWaitingCount && !suspended &&
                        haveScreen() && !waiting.isEmpty();
    const PopupOptions* next = wanted ? &waiting.front().options : nullptr;
    if (!next || next->preventOverlay == PreventOverlay::None) {
        card.reset();
        return;
    }
    QScreen* screen = screenFor(*next);
    const QRect work = screen->availableGeometry();
    // Where the next popup would go, on its screen, in its stack; as wide as the popups there.
    int width = 0;
    for (PopupWindow* p : popups())
        if (work.contains(p->targetRect().center()) && (stacks(p) || width == 0))
            width = p->targetRect().width();
    const QSize size(std::min(width > 0 ? width : 300, innerArea(work, next->margin).width()),
                     WaitingCard::kHeight);
    bool clear = true;
    const QRect target = placeFor(*next, PopupMessage{}, size, work, nullptr, &clear);
    if (!clear) {
        card.reset(); // no room left for it: it would cover a popup
        return;
    }
    QScreen* surface = surfaceScreen(*next, PopupMessage{}, screen);
    const WaitingCardLook look = waitingCardLook(*next, waiting.front().message);
    if (card && (card->surfaceScreen() != surface || !(card->look() == look)))
        card.reset();
    if (!card) {
        card = std::make_unique<WaitingCard>(look, surface);
        // Made anew on the next turn, not inside the window system's call.
        QObject::connect(card.get(), &WaitingCard::surfaceLost, q, [this] {
            QMetaObject::invokeMethod(
                q,
                [this] {
                    card.reset();
                    updateCard();
                },
                Qt::QueuedConnection);
        });
    }
    card->setCount(waitingCount);
    const bool slides = next->fadeInSpeed > 0 || next->fadeOutSpeed > 0;
    card->place(target, slides);
}

PopupControl::PopupControl(QObject* parent)
    : QObject(parent), d(std::make_unique<PopupControlPrivate>(this)) {
    installAccessibility();
    // A screen that appears lets waiting popups in.
    connect(qApp, &QGuiApplication::screenAdded, this, [this] {
        d->scheduleTurn();
        // Those that had nowhere to go try again.
        for (PopupControlPrivate::Homeless& h : d->homeless)
            if (h.waiting)
                h.losses = 0;
        if (!d->homeless.empty() && !std::exchange(d->rehomeScheduled, true))
            QTimer::singleShot(0, this, [this] { d->rehome(); });
    });
    // Its popups go to one that is there.
    connect(qApp, &QGuiApplication::screenRemoved, this, [this](QScreen* s) { d->screenRemoved(s); });
}

// Done in the destructor's body, while d and the control's signals still work.
PopupControl::~PopupControl() { d->closeSilently(); }

PopupOptions PopupControl::options() const { return d->options; }

void PopupControl::setOptions(const PopupOptions& options) {
    d->options = sanitized(options);
    // A new visible limit may let waiting popups in, or keep more of them out.
    d->scheduleTurn();
    d->waitingChanged();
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
    if (WaitingPopup* w = d->findWaiting(key)) {
        // There is no window yet; the bar is made from this value when the popup is built.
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
    // The countdown is not restarted: a progress report is no reason to keep a popup up longer.
    return d->update(key, m, false);
}

bool PopupControl::dropActions(PopupKey key) {
    const auto without = [](PopupMessage m) {
        m.actions.clear();
        m.reply.reset();
        m.activeTextCloses = true;
        return m;
    };
    if (WaitingPopup* w = d->findWaiting(key)) {
        w->message = without(w->message);
        return true;
    }
    PopupWindow* w = d->window(key);
    if (!w || w->isLeaving())
        return false;
    return d->update(key, without(w->message()), false);
}

bool PopupControl::setTheme(PopupKey key, const PopupTheme& theme) {
    if (WaitingPopup* w = d->findWaiting(key)) {
        w->message.theme = theme;
        return true;
    }
    PopupWindow* w = d->window(key);
    if (!w || w->isLeaving())
        return false;
    if (w->message().theme == theme)
        return true;
    PopupMessage m = w->message();
    m.theme = theme;
    return d->update(key, m, false);
}

bool PopupControl::setPicture(PopupKey key, const QIcon& picture) {
    if (WaitingPopup* w = d->findWaiting(key)) {
        w->message.picture = picture;
        return true;
    }
    PopupWindow* w = d->window(key);
    if (!w || w->isLeaving())
        return false;
    PopupMessage m = w->message();
    m.picture = picture;
    return d->update(key, m, false);
}

bool PopupControl::close(PopupKey key, CloseMode mode) {
    if (const std::optional<WaitingPopup> gone = d->takeWaiting(key)) {
        d->waitingChanged();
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
    std::vector<WaitingPopup> gone(std::make_move_iterator(d->due.begin()),
                                   std::make_move_iterator(d->due.end()));
    d->due.clear();
    for (WaitingPopup& w : d->waiting.takeAll())
        gone.push_back(std::move(w));
    d->waitingChanged();
    for (const WaitingPopup& w : gone)
        d->reportClosed(w.key, w.message.id, CloseReason::Closed, false);
    gone = {};
    for (PopupWindow* w : d->popups()) {
        if (w->isLeaving() && mode == CloseMode::Immediately)
            w->close();
        else
            w->leave(mode);
    }
}

bool PopupControl::contains(PopupKey key) const { return d->findWaiting(key) || d->window(key); }

int PopupControl::visibleCount() const { return int(d->popups().size()); }
PopupTheme PopupControl::themeInForce(const PopupMessage& message) const {
    return cardTheme(d->options, message);
}

int PopupControl::queuedCount() const { return int(d->waiting.size() + qsizetype(d->due.size())); }
int PopupControl::waitingCount() const { return d->waitingCount; }

// shown is in order of appearance, so the search runs backwards. Only the newest popup that is not
// leaving is asked; if it declines the focus, older ones are not tried.
bool PopupControl::focusNewest() {
    if (d->suspended)
        return false;
    const QList<PopupWindow*> list = d->popups();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (!(*it)->isLeaving())
            return (*it)->takeKeyboardFocus();
    return false;
}

void PopupControl::setFocusShortcut(const QKeySequence& shortcut) {
    // Made on first use and owned by the control. An empty shortcut keeps the object but takes its
    // filter off the application.
    if (!d->focusShortcut)
        d->focusShortcut = new FocusShortcut(this);
    d->focusShortcut->setSequence(shortcut);
}

void PopupControl::resetDragLocations() { d->dragLocation.reset(); }

void PopupControl::setHostWidget(QWidget* host) { d->host = host; }

void PopupControl::setSuspended(bool suspended) {
    if (suspended == d->suspended)
        return;
    d->suspended = suspended;
    for (PopupWindow* w : d->popups())
        w->setSuspended(suspended);
    d->scheduleTurn();
    d->waitingChanged();
}

bool PopupControl::isSuspended() const { return d->suspended; }

void PopupControl::setCountdownsHeld(bool held) {
    // Remembered as well as applied, because present passes it on to windows made later.
    d->countdownsHeld = held;
    for (PopupWindow* w : d->popups())
        w->setCountdownHeld(held);
}

bool PopupControl::countdownsHeld() const { return d->countdownsHeld; }

} // namespace popup
