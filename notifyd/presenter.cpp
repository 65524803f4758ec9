// SPDX-License-Identifier: MIT
#include "presenter.h"

#include "history.h"

namespace notifyd {

namespace {

// Indexed by popup::CloseReason.
constexpr ClosedReason kReasons[] = {
    ClosedReason::Expired,   // Expired
    ClosedReason::Dismissed, // Dismissed
    ClosedReason::Closed,    // Closed
    ClosedReason::Undefined, // Dropped
};

} // namespace

ClosedReason closedReason(popup::CloseReason reason) {
    const auto i = std::size_t(reason);
    return i < std::size(kReasons) ? kReasons[i] : ClosedReason::Undefined;
}

popup::PopupMessage popupMessage(uint id, const Notification& n, const ServerSettings& settings) {
    popup::PopupMessage m;
    m.id = qint32(id);
    m.activeText = n.summary;
    m.messageText = n.body;
    m.picture = n.picture;
    m.progress = n.progress;
    m.actions = n.actions;
    m.urgency = n.urgency;
    m.resident = n.resident;
    m.position = n.position;
    m.activeTextCloses = n.hasDefaultAction && !n.resident;
    if (n.expireTimeout > kMaxDisplayMs)
        m.displayMs = kMaxDisplayMs;
    else if (n.expireTimeout >= 0)
        m.displayMs = n.expireTimeout;
    else
        m.displayMs = n.urgency == popup::Urgency::Critical ? settings.criticalTimeMs
                      : n.urgency == popup::Urgency::Low    ? settings.lowTimeMs
                                                            : settings.normalTimeMs;
    return m;
}

Presenter::Presenter(PopupSink& popups, History* history, ServerSettings settings, QObject* parent)
    : QObject(parent), m_popups(popups), m_history(history), m_settings(std::move(settings)) {
    connect(&m_popups, &PopupSink::closed, this, &Presenter::popupClosed);
    connect(&m_popups, &PopupSink::actionInvoked, this, &Presenter::popupActionInvoked);
    connect(&m_popups, &PopupSink::activeTextClicked, this, &Presenter::activeTextClicked);
    connect(&m_popups, &PopupSink::shown, this, &Presenter::countsChanged);
}

Presenter::~Presenter() = default;

void Presenter::setSettings(const ServerSettings& settings) {
    m_settings = settings;
    m_popups.setOptions(settings.popupOptions());
}

void Presenter::setDoNotDisturb(bool on) {
    if (on == m_dnd)
        return;
    // Turning it off shows none of the held ones: they are in history already.
    m_dnd = on;
    emit countsChanged();
}

void Presenter::setLocked(bool locked) {
    if (locked == m_locked)
        return;
    m_locked = locked;
    m_popups.suspend(locked);
    if (!locked) {
        std::vector<uint> waiting;
        for (const auto& [id, open] : m_open)
            if (open.key == 0)
                waiting.push_back(id);
        for (uint id : waiting)
            if (const auto it = m_open.find(id); it != m_open.end())
                show(id, it->second);
    }
    emit countsChanged();
}

Disposition Presenter::dispositionOf(const Notification& n) const {
    if (m_rules.match(n).suppress)
        return Disposition::Suppress;
    const bool critical = n.urgency == popup::Urgency::Critical;
    if (m_locked)
        return critical || n.fromHistory ? Disposition::WaitForUnlock : Disposition::Hold;
    // One the user asked back from history is shown whatever the mode.
    if (m_dnd && !critical && !n.fromHistory)
        return Disposition::Hold;
    return Disposition::Show;
}

int Presenter::waitingForUnlock() const {
    return int(std::count_if(m_open.begin(), m_open.end(), [](const auto& e) { return e.second.key == 0; }));
}

Counts Presenter::counts() const {
    Counts c;
    c.shown = m_popups.visibleCount();
    c.waiting = m_popups.queuedCount() + waitingForUnlock();
    c.history = m_history ? m_history->count() : 0;
    c.dnd = m_dnd;
    c.locked = m_locked;
    return c;
}

uint Presenter::newest() const { return m_open.empty() ? 0 : m_open.rbegin()->first; }

void Presenter::add(uint id, const Notification& n) {
    const RuleOutcome rule = m_rules.match(n);
    switch (dispositionOf(n)) {
    case Disposition::Hold:
    case Disposition::Suppress:
        finishHeld(id, n, rule.keepInHistory);
        return;
    case Disposition::WaitForUnlock: {
        m_open[id] = Open{n, 0, Closer::Popup, rule.keepInHistory};
        // The control's own queue limit bounds those waiting for room; this one bounds those
        // waiting for the unlock the same way.
        if (m_settings.queueLimit > 0 && waitingForUnlock() > m_settings.queueLimit)
            dropOldestWaiting();
        emit countsChanged();
        return;
    }
    case Disposition::Show:
        break;
    }
    Open& open = m_open[id];
    open = Open{n, 0, Closer::Popup, rule.keepInHistory};
    show(id, open);
}

void Presenter::show(uint id, Open& open) {
    m_inShow = true;
    const popup::PopupKey key = m_popups.show(popupMessage(id, open.n, m_settings));
    m_inShow = false;
    if (key == 0) {
        // The control took nothing; the client still hears that it has gone.
        m_closedInShow.clear();
        const bool keepIt = open.keep;
        Notification n = std::move(m_open.extract(id).mapped().n);
        finishHeld(id, std::move(n), keepIt);
        return;
    }
    open.key = key;
    m_idOfKey[key] = id;
    for (const auto& [k, reason] : std::exchange(m_closedInShow, {}))
        popupClosed(k, reason);
    emit countsChanged();
}

void Presenter::dropOldestWaiting() {
    for (auto it = m_open.begin(); it != m_open.end(); ++it) {
        if (it->second.key == 0) {
            const uint id = it->first;
            Open open = std::move(it->second);
            m_open.erase(it);
            finishHeld(id, std::move(open.n), open.keep);
            return;
        }
    }
}

void Presenter::replace(uint id, const Notification& n) {
    const auto it = m_open.find(id);
    if (it == m_open.end()) {
        add(id, n);
        return;
    }
    Open& open = it->second;
    open.n = n;
    open.keep = m_rules.match(n).keepInHistory;
    if (open.key == 0 || m_popups.update(open.key, popupMessage(id, n, m_settings)))
        return;
    // Its popup went while this call was on its way: a new one, under the same id.
    m_idOfKey.erase(open.key);
    open.key = 0;
    if (m_locked)
        return;
    show(id, open);
}

void Presenter::closeFromClient(uint id) {
    const auto it = m_open.find(id);
    if (it == m_open.end())
        return;
    // The first to close it names the reason: an action the user took may be followed by its
    // program's own close.
    if (it->second.closer == Closer::Popup)
        it->second.closer = Closer::Client;
    if (it->second.key != 0)
        m_popups.close(it->second.key); // reported when the popup has gone
    else
        finish(id, popup::CloseReason::Closed);
}

bool Presenter::dismiss(uint id) {
    if (id == 0)
        id = newest();
    const auto it = m_open.find(id);
    if (it == m_open.end())
        return false;
    if (it->second.closer == Closer::Popup)
        it->second.closer = Closer::User;
    if (it->second.key == 0 || !m_popups.close(it->second.key))
        finish(id, popup::CloseReason::Dismissed);
    return true;
}

int Presenter::dismissAll() {
    std::vector<uint> ids;
    for (const auto& [id, open] : m_open)
        ids.push_back(id);
    for (uint id : ids)
        dismiss(id);
    return int(ids.size());
}

bool Presenter::invoke(uint id, const QString& key) {
    if (id == 0)
        id = newest();
    const auto it = m_open.find(id);
    if (it == m_open.end())
        return false;
    const Notification& n = it->second.n;
    const bool known = key.isEmpty() ? n.hasDefaultAction
                                     : std::any_of(n.actions.begin(), n.actions.end(),
                                                   [&](const popup::PopupAction& a) { return a.key == key; });
    if (!known)
        return false;
    if (!n.fromHistory)
        emit actionInvoked(id, key.isEmpty() ? QStringLiteral("default") : key);
    // As a click does: the action ends the notification unless it is resident.
    if (!n.resident)
        dismiss(id);
    return true;
}

void Presenter::popupClosed(popup::PopupKey key, popup::CloseReason reason) {
    const auto it = m_idOfKey.find(key);
    if (it == m_idOfKey.end()) {
        if (m_inShow)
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
    if (!open->second.n.resident && open->second.closer == Closer::Popup)
        open->second.closer = Closer::User;
    if (!open->second.n.fromHistory)
        emit actionInvoked(it->second, action);
}

void Presenter::activeTextClicked(qint32 popupId) {
    const auto it = m_open.find(uint(popupId));
    if (it == m_open.end() || it->second.key == 0 || !it->second.n.hasDefaultAction)
        return;
    if (!it->second.n.resident && it->second.closer == Closer::Popup)
        it->second.closer = Closer::User;
    if (!it->second.n.fromHistory)
        emit actionInvoked(uint(popupId), QStringLiteral("default"));
}

void Presenter::finish(uint id, popup::CloseReason reason) {
    auto node = m_open.extract(id);
    if (node.empty())
        return;
    Open& open = node.mapped();
    if (open.key != 0)
        m_idOfKey.erase(open.key);
    ClosedReason code = closedReason(reason);
    if (open.closer == Closer::User)
        code = ClosedReason::Dismissed;
    else if (open.closer == Closer::Client)
        code = ClosedReason::Closed;
    // What its own program closed, it took back; everything else may be looked up later.
    if (open.keep && open.closer != Closer::Client)
        keep(open.n);
    emit closed(id, code);
    emit countsChanged();
}

void Presenter::finishHeld(uint id, Notification n, bool keepIt) {
    if (keepIt)
        keep(n);
    emit closed(id, ClosedReason::Undefined);
    emit countsChanged();
}

void Presenter::keep(const Notification& n) {
    if (m_history && !n.transient)
        m_history->add(n);
}

} // namespace notifyd
