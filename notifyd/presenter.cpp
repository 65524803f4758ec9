// SPDX-License-Identifier: MIT
#include "presenter.h"

#include "history.h"

#include "popup/markup.h"

#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QPixmap>
#include <QtConcurrent/QtConcurrentRun>

namespace notifyd {

Q_LOGGING_CATEGORY(lcPictures, "quorvel.notifyd.pictures", QtInfoMsg)

namespace {

struct Decoded {
    QImage image;
    QString problem;
};

// Indexed by popup::CloseReason.
constexpr ClosedReason kReasons[] = {
    ClosedReason::Expired,   // Expired
    ClosedReason::Dismissed, // Dismissed
    ClosedReason::Closed,    // Closed
    ClosedReason::Undefined, // Dropped
};

// The body as the markup setting shows it: read as simple markup by the control, its text
// without tags, or as sent.
void setBody(popup::PopupMessage& m, const QString& body, Markup markup) {
    m.textFormat = markup == Markup::Full ? popup::TextFormat::SimpleMarkup : popup::TextFormat::Plain;
    m.messageText = markup == Markup::Strip ? popup::plainTextOf(body) : body;
}

} // namespace

ClosedReason closedReason(popup::CloseReason reason) {
    const auto i = std::size_t(reason);
    return i < std::size(kReasons) ? kReasons[i] : ClosedReason::Undefined;
}

ClickAction clickAction(const ServerSettings& settings, const RuleOutcome& rule, Qt::MouseButton button, bool touch) {
    if (touch)
        return rule.onTouch.value_or(settings.onTouch);
    switch (button) {
    case Qt::LeftButton:
        return rule.onLeft.value_or(settings.onButtonLeft);
    case Qt::MiddleButton:
        return rule.onMiddle.value_or(settings.onButtonMiddle);
    case Qt::RightButton:
        return rule.onRight.value_or(settings.onButtonRight);
    default:
        return ClickAction::None;
    }
}

ClickOutcome clickOutcome(ClickAction action, bool hasDefaultAction) {
    switch (action) {
    case ClickAction::None:
        break;
    case ClickAction::Dismiss:
        return ClickOutcome::Dismiss;
    case ClickAction::DismissAll:
        return ClickOutcome::DismissAll;
    case ClickAction::InvokeDefault:
        return hasDefaultAction ? ClickOutcome::InvokeDefault : ClickOutcome::Nothing;
    case ClickAction::InvokeDefaultOrDismiss:
        return hasDefaultAction ? ClickOutcome::InvokeDefault : ClickOutcome::Dismiss;
    }
    return ClickOutcome::Nothing;
}

popup::PopupMessage popupMessage(uint id, const Notification& n, const ServerSettings& settings,
                                 const RuleOutcome& rule) {
    popup::PopupMessage m;
    m.id = qint32(id);
    m.activeText = n.summary;
    setBody(m, n.body, rule.markup.value_or(settings.markup));
    m.picture = n.picture;
    m.progress = n.progress;
    m.actions = n.actions;
    // A reply must reach the program that asked for it.
    if (!n.fromHistory && !n.senderGone)
        m.reply = n.reply;
    m.urgency = n.urgency;
    m.resident = n.resident;
    m.position = n.position;
    m.activeTextCloses = n.senderGone || (n.hasDefaultAction && !n.resident);
    const Style style = settings.styleFor(n.urgency, rule.style);
    // The card's look travels with the message, so a change of the desktop's colours can
    // repaint a popup already shown.
    m.theme = style.theme;
    if (rule.timeMs)
        m.displayMs = *rule.timeMs;
    else if (n.expireTimeout > kMaxDisplayMs)
        m.displayMs = kMaxDisplayMs;
    else if (n.expireTimeout >= 0)
        m.displayMs = n.expireTimeout;
    else
        m.displayMs = style.defaultTimeMs.value_or(popup::PopupMessage::DefaultTime);
    return m;
}

Presenter::Presenter(PopupSink& popups, History* history, ServerSettings settings, QObject* parent)
    : QObject(parent), m_popups(popups), m_history(history), m_settings(std::move(settings)) {
    connect(&m_popups, &PopupSink::closed, this, &Presenter::popupClosed);
    connect(&m_popups, &PopupSink::actionInvoked, this, &Presenter::popupActionInvoked);
    connect(&m_popups, &PopupSink::replied, this, &Presenter::popupReplied);
    connect(&m_popups, &PopupSink::activeTextClicked, this, &Presenter::activeTextClicked);
    connect(&m_popups, &PopupSink::bodyClicked, this, &Presenter::bodyClicked);
    connect(&m_popups, &PopupSink::shown, this, &Presenter::countsChanged);
    // Two at a time: a flood of pictures must not take every core from the rest of the desktop.
    m_decoders.setMaxThreadCount(2);
    m_decoders.setObjectName(QStringLiteral("picture decoders"));
}

Presenter::~Presenter() {
    // Those not started never will be; those running finish into watchers that are gone.
    m_decoders.clear();
    m_decoders.waitForDone();
}

void Presenter::decodePicture(uint id, Open& open) {
    dropPicture(std::exchange(open.pictureJob, 0));
    if (!open.n.pendingPicture)
        return;
    const qint64 bytes = open.n.pendingPictureBytes;
    if (m_decoding > 0 && m_pendingPictureBytes + bytes > m_pendingPictureLimit) {
        qCDebug(lcPictures) << "notification" << id << "picture left out:" << m_pendingPictureBytes
                            << "bytes of pixels wait already";
        open.n.pendingPicture = {};
        open.n.pendingPictureBytes = 0;
        return;
    }
    m_pendingPictureBytes += bytes;
    const quint64 job = open.pictureJob = ++m_lastPictureJob;
    auto* watcher = new QFutureWatcher<Decoded>(this);
    m_pictureJobs[job] = watcher;
    connect(watcher, &QFutureWatcher<Decoded>::finished, this, [this, watcher, id, job, bytes] {
        --m_decoding;
        m_pendingPictureBytes -= bytes;
        m_pictureJobs.erase(job);
        watcher->deleteLater();
        if (watcher->future().resultCount() == 0)
            return;
        const Decoded d = watcher->result();
        pictureDecoded(id, job, d.image, d.problem);
    });
    ++m_decoding;
    watcher->setFuture(QtConcurrent::run(&m_decoders, [decode = open.n.pendingPicture] {
        Decoded d;
        if (auto image = decode(&d.problem))
            d.image = std::move(*image);
        return d;
    }));
}

void Presenter::dropPicture(quint64 job) {
    if (const auto it = m_pictureJobs.find(job); it != m_pictureJobs.end())
        it->second->cancel();
}

void Presenter::pictureDecoded(uint id, quint64 job, const QImage& image, const QString& problem) {
    const auto it = m_open.find(id);
    if (it == m_open.end() || it->second.pictureJob != job)
        return; // closed or replaced meanwhile
    Open& open = it->second;
    open.pictureJob = 0;
    open.n.pendingPicture = {};
    open.n.pendingPictureBytes = 0;
    if (image.isNull()) {
        qCDebug(lcPictures) << "notification" << id << "picture:" << problem;
        return;
    }
    open.n.picture = QIcon(QPixmap::fromImage(image));
    // One waiting for the unlock shows it when it comes; one on its way out keeps what it has.
    if (open.hasPopup())
        m_popups.setPicture(open.key, open.n.picture);
    emit updated(id);
}

void Presenter::setSettings(const ServerSettings& settings) {
    m_settings = settings;
    m_popups.setOptions(settings.popupOptions());
    // Those on screen take the new look in place; the rest of them stays as shown.
    for (const auto& [id, open] : m_open)
        if (open.state == PopupState::Shown)
            m_popups.setTheme(open.key, popupMessage(id, open.n, m_settings, open.rule).theme);
}

void Presenter::setDoNotDisturb(bool on) {
    if (on == m_dnd)
        return;
    // Turning it off shows none of the held ones: they are in history already.
    m_dnd = on;
    emit countsChanged();
}

void Presenter::setUserIdle(bool idle) {
    if (idle == m_idle)
        return;
    m_idle = idle;
    m_popups.holdCountdowns(idle);
}

popup::PopupOptions Presenter::optionsFor(const Notification& n, const RuleOutcome& rule) const {
    return m_settings.popupOptions(m_settings.styleFor(n.urgency, rule.style));
}

std::pair<Notification, RuleOutcome> Presenter::applyRules(uint id, const Notification& sent) {
    std::pair<Notification, RuleOutcome> out{sent, rules().match(sent)};
    if (out.second.urgency)
        out.first.urgency = *out.second.urgency;
    // One the user asked back from history has run its program already.
    if (!out.second.run.isEmpty() && !sent.fromHistory)
        emit runRequested(id, out.first, out.second.run);
    return out;
}

void Presenter::setLocked(bool locked) {
    if (locked == m_locked)
        return;
    const bool wasHeld = screenHeld();
    m_locked = locked;
    if (wasHeld != screenHeld())
        m_popups.suspend(screenHeld());
    showWaiting();
    emit countsChanged();
}

void Presenter::showWaiting() {
    if (screenHeld())
        return;
    std::vector<uint> waiting;
    for (const auto& [id, open] : m_open)
        if (open.state == PopupState::HeldForUnlock)
            waiting.push_back(id);
    for (uint id : waiting)
        if (const auto it = m_open.find(id); it != m_open.end() && it->second.state == PopupState::HeldForUnlock)
            show(id, it->second);
}

void Presenter::setCenterOpen(bool open) {
    if (open == m_centerOpen)
        return;
    const bool wasHeld = screenHeld();
    m_centerOpen = open;
    if (!open) {
        // Seen in the centre while their time ran: those it ran out for end as they would have.
        std::vector<uint> expired;
        for (const auto& [id, o] : m_open)
            if (o.state != PopupState::Closing && o.deadline.hasExpired())
                expired.push_back(id);
        for (uint id : expired) {
            const auto it = m_open.find(id);
            if (it == m_open.end())
                continue;
            Open& o = it->second;
            o.expiredInCenter = true;
            if (o.hasPopup()) {
                o.state = PopupState::Closing;
                if (m_popups.close(o.key))
                    continue;
            }
            finish(id, popup::CloseReason::Expired);
        }
    }
    if (wasHeld != screenHeld())
        m_popups.suspend(screenHeld());
    showWaiting();
    emit countsChanged();
}

void Presenter::startDeadline(Open& open) {
    int ms = popupMessage(0, open.n, m_settings, open.rule).displayMs;
    if (ms == popup::PopupMessage::DefaultTime) {
        const int delay = optionsFor(open.n, open.rule).delay;
        ms = delay == 0 ? 0 : (delay + 1) * 1000;
    }
    open.deadline = ms > 0 ? QDeadlineTimer(ms) : QDeadlineTimer(QDeadlineTimer::Forever);
}

Disposition Presenter::dispositionOf(const Notification& sent) const {
    return disposition(sent, rules().match(sent));
}

Disposition Presenter::disposition(const Notification& sent, const RuleOutcome& rule) const {
    // One the user asked back from history is shown whatever the mode.
    if (rule.suppress && !sent.fromHistory)
        return Disposition::Suppress;
    const bool critical = rule.urgency.value_or(sent.urgency) == popup::Urgency::Critical;
    if (m_locked)
        return critical || sent.fromHistory ? Disposition::WaitForUnlock : Disposition::Hold;
    if (m_dnd && !critical && !sent.fromHistory)
        return Disposition::Hold;
    return m_centerOpen ? Disposition::WaitForCenter : Disposition::Show;
}

int Presenter::waitingForUnlock() const {
    // One being shown counts until the control has taken it.
    return int(std::count_if(m_open.begin(), m_open.end(), [](const auto& e) {
        return e.second.state == PopupState::HeldForUnlock || e.second.state == PopupState::Showing;
    }));
}

std::optional<Presenter::PopupState> Presenter::stateOf(uint id) const {
    const auto it = m_open.find(id);
    return it == m_open.end() ? std::nullopt : std::optional(it->second.state);
}

std::vector<Presenter::Listed> Presenter::listOpen() const {
    std::vector<Listed> out;
    out.reserve(m_open.size());
    for (const auto& [id, open] : m_open)
        out.push_back({id, &open.n, !screenHeld() && open.hasPopup() && m_popups.onScreen(qint32(open.popupId))});
    return out;
}

Counts Presenter::counts() const {
    Counts c;
    c.shown = m_popups.visibleCount();
    c.waiting = m_popups.queuedCount() + waitingForUnlock();
    if (m_centerOpen) {
        // Hidden behind the centre: none is on screen.
        c.waiting += c.shown;
        c.shown = 0;
    }
    c.history = m_history ? m_history->count() : 0;
    c.dnd = m_dnd;
    c.locked = m_locked;
    return c;
}

const Notification* Presenter::openNotification(uint id) const {
    const auto it = m_open.find(id);
    return it == m_open.end() ? nullptr : &it->second.n;
}

uint Presenter::newest() const { return m_open.empty() ? 0 : m_open.rbegin()->first; }

void Presenter::sound(uint id, const Notification& n, const RuleOutcome& rule, SoundMoment moment) {
    // One asked back from history made its sound when it came.
    if (n.fromHistory)
        return;
    if (auto request = soundFor(n, m_settings.styleFor(n.urgency, rule.style), m_settings.sound, moment))
        emit soundRequested(id, *request);
}

void Presenter::add(uint id, const Notification& sent) {
    const auto [n, rule] = applyRules(id, sent);
    const Disposition d = disposition(sent, rule);
    if (d == Disposition::Hold || d == Disposition::Suppress) {
        finishHeld(id, n, rule.keepInHistory);
        return;
    }
    if (const auto old = sameStack(n); old != m_open.end()) {
        sound(id, n, rule, SoundMoment::Replaced);
        if (takeOver(old, id, n, rule))
            return;
    } else {
        sound(id, n, rule, SoundMoment::Arrived);
    }
    Open& open = m_open[id];
    open = Open{n, PopupState::HeldForUnlock, 0, Closer::Popup, rule, id};
    track(open);
    decodePicture(id, open);
    startDeadline(open);
    emit opened(id);
    if (d == Disposition::WaitForCenter) {
        emit countsChanged();
        return;
    }
    if (d == Disposition::WaitForUnlock) {
        // The control's own queue limit bounds those waiting for room; this one bounds those
        // waiting for the unlock the same way.
        if (m_settings.queueLimit > 0 && waitingForUnlock() > m_settings.queueLimit)
            dropOldestWaiting();
        emit countsChanged();
        return;
    }
    show(id, open);
}

std::map<uint, Presenter::Open>::iterator Presenter::sameStack(const Notification& n) {
    if (n.stackTag.isEmpty())
        return m_open.end();
    return std::find_if(m_open.begin(), m_open.end(), [&](const auto& e) {
        return e.second.n.stackTag == n.stackTag && e.second.n.appName == n.appName;
    });
}

// The new notification takes the old one's place, and its popup if it has one: changed in
// place as a replacement is, while the old id is reported closed (4) and not kept.
bool Presenter::takeOver(std::map<uint, Open>::iterator old, uint id, const Notification& n, const RuleOutcome& rule) {
    const uint oldId = old->first;
    Open open = std::move(old->second);
    m_open.erase(old);
    open.n = n;
    open.rule = rule;
    open.closer = Closer::Popup;
    if (open.hasPopup())
        m_idOfKey[open.key] = id;
    Open& now = m_open[id] = std::move(open);
    track(now);
    decodePicture(id, now);
    startDeadline(now);
    emit opened(id);
    emit closed(oldId, ClosedReason::Undefined);
    if (refresh(id, now))
        emit countsChanged();
    return true;
}

bool Presenter::refresh(uint id, Open& open) {
    if (!open.hasPopup() || m_popups.update(open.key, popupMessage(id, open.n, m_settings, open.rule)))
        return true;
    // Its popup went while this was on its way.
    m_idOfKey.erase(open.key);
    open.key = 0;
    open.state = PopupState::HeldForUnlock;
    if (!screenHeld())
        show(id, open);
    return false;
}

void Presenter::show(uint id, Open& open) {
    open.state = PopupState::Showing;
    const popup::PopupKey key = m_popups.show(popupMessage(id, open.n, m_settings, open.rule), optionsFor(open.n, open.rule));
    if (key == 0) {
        // The control took nothing; the client still hears that it has gone.
        m_closedInShow.clear();
        auto node = m_open.extract(id);
        settle(node.mapped(), true);
        emit closed(id, ClosedReason::Undefined);
        emit countsChanged();
        return;
    }
    open.state = PopupState::Shown;
    open.key = key;
    open.popupId = id;
    m_idOfKey[key] = id;
    for (const auto& [k, reason] : std::exchange(m_closedInShow, {}))
        popupClosed(k, reason);
    emit countsChanged();
}

void Presenter::dropOldestWaiting() {
    for (auto it = m_open.begin(); it != m_open.end(); ++it) {
        if (it->second.state == PopupState::HeldForUnlock) {
            const uint id = it->first;
            Open open = std::move(it->second);
            m_open.erase(it);
            settle(open, true);
            emit closed(id, ClosedReason::Undefined);
            emit countsChanged();
            return;
        }
    }
}

void Presenter::replace(uint id, const Notification& sent) {
    const auto it = m_open.find(id);
    if (it == m_open.end()) {
        add(id, sent);
        return;
    }
    const auto [n, rule] = applyRules(id, sent);
    const Disposition d = disposition(sent, rule);
    sound(id, n, rule, d == Disposition::Hold || d == Disposition::Suppress ? SoundMoment::Held : SoundMoment::Replaced);
    Open& open = it->second;
    open.n = n;
    open.rule = rule;
    track(open);
    decodePicture(id, open);
    startDeadline(open);
    emit updated(id);
    refresh(id, open);
}

void Presenter::closeFromClient(uint id) {
    const auto it = m_open.find(id);
    if (it == m_open.end())
        return;
    // An action the user took may be followed by its program's own close.
    Open& open = it->second;
    closedBy(open, Closer::Client);
    if (open.hasPopup()) {
        open.state = PopupState::Closing;
        m_popups.close(open.key); // reported when the popup has gone
    } else {
        finish(id, popup::CloseReason::Closed);
    }
}

void Presenter::closedBy(Open& open, Closer closer) {
    if (open.closer == Closer::Popup)
        open.closer = closer;
}

bool Presenter::endsOnAction(Open& open) {
    if (open.n.resident)
        return false;
    closedBy(open, Closer::User);
    return true;
}

void Presenter::senderLeft(uint id) {
    const auto it = m_open.find(id);
    if (it == m_open.end())
        return;
    Notification& n = it->second.n;
    n.actions.clear();
    n.hasDefaultAction = false;
    n.reply.reset();
    n.senderGone = true;
    if (it->second.hasPopup())
        m_popups.dropActions(it->second.key);
    emit updated(id);
}

bool Presenter::dismiss(uint id, bool keep) {
    if (id == 0)
        id = newest();
    const auto it = m_open.find(id);
    if (it == m_open.end())
        return false;
    Open& open = it->second;
    closedBy(open, Closer::User);
    if (!keep)
        open.forget = true;
    if (open.hasPopup()) {
        // Marked first: where no fade shows, the popup reports its close, and is finished
        // with, before close() returns.
        open.state = PopupState::Closing;
        if (m_popups.close(open.key))
            return true;
    }
    finish(id, popup::CloseReason::Dismissed);
    return true;
}

int Presenter::dismissAll(bool keep) {
    std::vector<uint> ids;
    for (const auto& [id, open] : m_open)
        ids.push_back(id);
    for (uint id : ids)
        dismiss(id, keep);
    return int(ids.size());
}

bool Presenter::invoke(uint id, const QString& key) {
    if (id == 0)
        id = newest();
    const auto it = m_open.find(id);
    if (it == m_open.end())
        return false;
    Open& open = it->second;
    const Notification& n = open.n;
    const bool known = key.isEmpty() ? n.hasDefaultAction
                                     : std::any_of(n.actions.begin(), n.actions.end(),
                                                   [&](const popup::PopupAction& a) { return a.key == key; });
    if (!known)
        return false;
    if (!n.fromHistory)
        emit actionInvoked(id, key.isEmpty() ? QStringLiteral("default") : key);
    // As a click does.
    if (endsOnAction(open))
        dismiss(id);
    return true;
}

void Presenter::popupClosed(popup::PopupKey key, popup::CloseReason reason) {
    const auto it = m_idOfKey.find(key);
    if (it == m_idOfKey.end()) {
        if (std::any_of(m_open.begin(), m_open.end(),
                        [](const auto& e) { return e.second.state == PopupState::Showing; }))
            m_closedInShow.emplace_back(key, reason);
        return;
    }
    const uint id = it->second;
    m_idOfKey.erase(it);
    finish(id, reason);
}

void Presenter::popupActionInvoked(popup::PopupKey key, const QString& action) {
    const auto it = m_idOfKey.find(key);
    if (it == m_idOfKey.end())
        return;
    const auto open = m_open.find(it->second);
    if (open == m_open.end())
        return;
    // The control closes it after this, for the user.
    endsOnAction(open->second);
    if (!open->second.n.fromHistory)
        emit actionInvoked(it->second, action);
}

namespace {

// Only a client still there that asked for a reply hears one.
bool takesReply(const Notification& n) { return n.reply && !n.fromHistory && !n.senderGone; }

} // namespace

void Presenter::popupReplied(popup::PopupKey key, const QString& text) {
    const auto it = m_idOfKey.find(key);
    if (it == m_idOfKey.end())
        return;
    const auto open = m_open.find(it->second);
    if (open == m_open.end() || !takesReply(open->second.n))
        return;
    // The control closes it after this, for the user, as after an action.
    endsOnAction(open->second);
    emit replied(it->second, text.left(popup::PopupReply::MaxLength));
}

bool Presenter::reply(uint id, const QString& text) {
    const auto it = m_open.find(id);
    if (it == m_open.end() || !takesReply(it->second.n))
        return false;
    // As the popup's field sends it: one line, a control character (a NUL no D-Bus string
    // may hold) as a space, and nothing for a blank one.
    QString line = text.left(popup::PopupReply::MaxLength);
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    if (line.trimmed().isEmpty())
        return false;
    emit replied(id, line);
    // No popup to close itself: closed here, as a click on an action does.
    if (endsOnAction(it->second))
        dismiss(id);
    return true;
}

void Presenter::activeTextClicked(qint32 popupId) {
    // A popup taken over by a stack tag keeps the id it was shown with.
    const auto it = std::find_if(m_open.begin(), m_open.end(), [&](const auto& e) {
        return e.second.hasPopup() && e.second.popupId == uint(popupId);
    });
    if (it == m_open.end())
        return;
    if (!it->second.n.hasDefaultAction) {
        // Nothing of its own to do: as a left click beside it, which may close it. One whose
        // client has gone closes itself, as before.
        if (it->second.state != PopupState::Shown || it->second.n.senderGone)
            return;
        const ClickOutcome outcome =
            clickOutcome(clickAction(m_settings, it->second.rule, Qt::LeftButton, false), false);
        apply(it->first, outcome);
        return;
    }
    endsOnAction(it->second);
    if (!it->second.n.fromHistory)
        emit actionInvoked(it->first, QStringLiteral("default"));
}

void Presenter::bodyClicked(popup::PopupKey key, Qt::MouseButton button, bool touch) {
    const auto it = m_idOfKey.find(key);
    if (it == m_idOfKey.end())
        return;
    const uint id = it->second;
    const auto open = m_open.find(id);
    // One already closing has had its answer.
    if (open == m_open.end() || open->second.state != PopupState::Shown)
        return;
    apply(id, clickOutcome(clickAction(m_settings, open->second.rule, button, touch),
                           open->second.n.hasDefaultAction));
}

void Presenter::apply(uint id, ClickOutcome outcome) {
    switch (outcome) {
    case ClickOutcome::Nothing:
        break;
    case ClickOutcome::Dismiss:
        dismiss(id);
        break;
    case ClickOutcome::DismissAll:
        dismissAll();
        break;
    case ClickOutcome::InvokeDefault:
        invoke(id, QString());
        break;
    }
}

void Presenter::finish(uint id, popup::CloseReason reason) {
    auto node = m_open.extract(id);
    if (node.empty())
        return;
    Open& open = node.mapped();
    dropPicture(open.pictureJob);
    if (open.hasPopup())
        m_idOfKey.erase(open.key);
    ClosedReason code = closedReason(reason);
    if (open.closer == Closer::User)
        code = ClosedReason::Dismissed;
    else if (open.closer == Closer::Client)
        code = ClosedReason::Closed;
    else if (open.expiredInCenter)
        code = ClosedReason::Expired;
    // What its own program closed, it took back; everything else may be looked up later.
    settle(open, open.closer != Closer::Client && !open.forget);
    emit closed(id, code);
    emit countsChanged();
}

void Presenter::finishHeld(uint id, const Notification& n, bool keepIt) {
    if (keepIt)
        keep(n);
    emit closed(id, ClosedReason::Undefined);
    emit countsChanged();
}

int Presenter::closeAll() {
    const int count = int(m_open.size());
    while (!m_open.empty()) {
        auto node = m_open.extract(m_open.begin());
        Open& open = node.mapped();
        if (open.hasPopup())
            m_idOfKey.erase(open.key);
        settle(open, open.closer != Closer::Client);
        emit closed(node.key(), ClosedReason::Undefined);
    }
    if (count > 0)
        emit countsChanged();
    return count;
}

void Presenter::track(Open& open) {
    if (!m_history)
        return;
    const bool kept = open.rule.keepInHistory && !open.n.transient;
    if (kept && open.row == 0)
        open.row = m_history->arrived(open.n);
    else if (kept)
        m_history->update(open.row, open.n);
    else if (open.row != 0)
        m_history->closed(std::exchange(open.row, 0), false);
}

void Presenter::settle(Open& open, bool keepIt) {
    keepIt = keepIt && open.rule.keepInHistory;
    // Not written on arrival, or the file would not take the move: kept from memory.
    const qint64 row = std::exchange(open.row, 0);
    if ((row == 0 || !m_history->closed(row, keepIt)) && keepIt)
        keep(open.n);
}

void Presenter::keep(const Notification& n) {
    if (m_history && !n.transient)
        m_history->add(n);
}

} // namespace notifyd
