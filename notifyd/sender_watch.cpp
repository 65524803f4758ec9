// SPDX-License-Identifier: MIT
#include "sender_watch.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <vector>

namespace notifyd {

// Keeps the link between notification ids and the bus name that sent them in two maps that mirror
// each other, and marks ids as gone once that name has no owner. The bus signal and the
// NameHasOwner answer both end in unregistered(), which drops the name first, so the later of the
// two finds nothing left to do.
SenderWatch::SenderWatch(QObject* parent) : QObject(parent) {}

void SenderWatch::watch(uint id, const QDBusConnection& bus, const QString& sender) {
    forget(id);
    if (sender.isEmpty())
        return;
    if (!m_watcher) {
        m_watcher = new QDBusServiceWatcher(QString(), bus, QDBusServiceWatcher::WatchForUnregistration, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &SenderWatch::unregistered);
    }
    auto& ids = m_idsOf[sender];
    if (ids.empty())
        m_watcher->addWatchedService(sender);
    ids.insert(id);
    m_senderOf[id] = sender;
    // It may have left before the watch began; asked after the watch, the bus answers after
    // any signal of its leaving.
    auto* asked = new QDBusPendingCallWatcher(
        m_watcher->connection().interface()->asyncCall(QStringLiteral("NameHasOwner"), sender), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this, [this, sender](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<bool> owned = *call;
        if (owned.isValid() && !owned.value())
            unregistered(sender);
    });
}

void SenderWatch::forget(uint id) {
    m_gone.erase(id);
    const auto it = m_senderOf.find(id);
    if (it == m_senderOf.end())
        return;
    // A copy: erasing the entry destroys the string that the lines below still need.
    const QString sender = it->second;
    m_senderOf.erase(it);
    auto& ids = m_idsOf[sender];
    ids.erase(id);
    if (ids.empty()) {
        m_idsOf.erase(sender);
        m_watcher->removeWatchedService(sender);
    }
}

void SenderWatch::unregistered(const QString& name) {
    const auto it = m_idsOf.find(name);
    if (it == m_idsOf.end())
        return;
    // Ids are copied and the name dropped before the first signal goes out, as a slot on
    // senderLeft may come back through forget() or watch() and change these maps.
    const std::vector<uint> ids(it->second.begin(), it->second.end());
    m_idsOf.erase(it);
    m_watcher->removeWatchedService(name);
    for (uint id : ids) {
        m_senderOf.erase(id);
        m_gone.insert(id);
        emit senderLeft(id);
    }
}

} // namespace notifyd
