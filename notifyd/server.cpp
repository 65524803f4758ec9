// SPDX-License-Identifier: MIT
#include "server.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include "notification.h"

namespace notifyd {

Q_LOGGING_CATEGORY(lcCalls, "quorvel.notifyd.calls", QtInfoMsg)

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

NotificationServer::NotificationServer(PopupSink& popups, ServerSettings settings, QObject* parent)
    : QObject(parent), m_popups(popups), m_settings(std::move(settings)) {}

NotificationServer::~NotificationServer() = default;

uint NotificationServer::nextId() {
    // Ids are never handed out twice in a run; after 2^32 - 1 of them, skip those in use.
    do {
        ++m_lastId;
    } while (m_lastId == 0 || m_open.contains(m_lastId));
    return m_lastId;
}

uint NotificationServer::Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                                const QString& summary, const QString& body, const QStringList& actions,
                                const QVariantMap& hints, int timeout) {
    Notification n = readNotification(app_name, app_icon, summary, body, actions, hints, timeout, m_settings);

    if (replaces_id != 0) {
        const auto it = m_open.find(replaces_id);
        if (it != m_open.end()) {
            n.message.id = qint32(replaces_id);
            if (m_popups.update(it->second.key, n.message)) {
                it->second.hasDefaultAction = n.hasDefaultAction;
                if (!n.problems.isEmpty())
                    qCDebug(lcCalls) << "notification" << replaces_id << "from" << n.appName << n.problems;
                return replaces_id;
            }
        }
    }

    const uint id = nextId();
    n.message.id = qint32(id);
    if (!n.problems.isEmpty())
        qCDebug(lcCalls) << "notification" << id << "from" << n.appName << n.problems;

    m_inShow = true;
    const popup::PopupKey key = m_popups.show(n.message);
    m_inShow = false;
    if (key == 0) {
        // The control took nothing; the client still hears that it has gone.
        QMetaObject::invokeMethod(this, [this, id] { emit NotificationClosed(id, uint(ClosedReason::Undefined)); },
                                  Qt::QueuedConnection);
        m_closedInShow.clear();
        return id;
    }
    m_open[id] = {key, n.hasDefaultAction};
    m_idOfKey[key] = id;
    const auto early = std::exchange(m_closedInShow, {});
    for (const auto& [k, reason] : early)
        popupClosed(k, reason);
    return id;
}

void NotificationServer::CloseNotification(uint id) {
    const auto it = m_open.find(id);
    if (it != m_open.end())
        m_popups.close(it->second.key); // its NotificationClosed (3) comes from the popup
}

QStringList NotificationServer::GetCapabilities() {
    return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("icon-static")};
}

QString NotificationServer::GetServerInformation(QString& vendor, QString& version, QString& spec_version) {
    vendor = QString::fromLatin1(kVendor);
    version = QCoreApplication::applicationVersion();
    spec_version = QString::fromLatin1(kProtocolVersion);
    return QString::fromLatin1(kServerName);
}

void NotificationServer::popupClosed(popup::PopupKey key, popup::CloseReason reason) {
    const auto it = m_idOfKey.find(key);
    if (it == m_idOfKey.end()) {
        if (m_inShow)
            m_closedInShow.emplace_back(key, reason);
        return;
    }
    const uint id = it->second;
    m_idOfKey.erase(it);
    m_open.erase(id);
    emit NotificationClosed(id, uint(closedReason(reason)));
}

void NotificationServer::popupActionInvoked(popup::PopupKey key, const QString& action) {
    const auto it = m_idOfKey.find(key);
    if (it != m_idOfKey.end())
        emit ActionInvoked(it->second, action);
}

void NotificationServer::activeTextClicked(qint32 popupId) {
    const auto it = m_open.find(uint(popupId));
    if (it != m_open.end() && it->second.hasDefaultAction)
        emit ActionInvoked(uint(popupId), QStringLiteral("default"));
}

} // namespace notifyd
