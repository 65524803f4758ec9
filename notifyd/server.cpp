// SPDX-License-Identifier: MIT
#include "server.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QLoggingCategory>

#include <algorithm>
#include <vector>

namespace notifyd {

// Turns bus calls into signals for the presenter and the presenter's answers into bus signals,
// with m_open as the record of which ids are alive. Notify() and add() put an id in, and close()
// is the one place that takes it out and reports its end. Action and reply signals go out only for
// an id that is open and whose sender has not left the bus.
Q_LOGGING_CATEGORY(lcCalls, "quorvel.notifyd.calls", QtInfoMsg)

NotificationServer::NotificationServer(QObject* parent) : QObject(parent) {
    connect(&m_senders, &SenderWatch::senderLeft, this, &NotificationServer::senderLeft);
}

NotificationServer::~NotificationServer() = default;

uint NotificationServer::nextId() {
    // Ids are never handed out twice in a run; after 2^32 - 1 of them, skip those in use.
    do {
        // Unsigned, so it wraps from 4294967295 to 0. The loop steps over 0 because in replaces_id
        // it means that nothing is replaced.
        ++m_lastId;
    } while (m_lastId == 0 || m_open.contains(m_lastId));
    return m_lastId;
}

uint NotificationServer::Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                                const QString& summary, const QString& body, const QStringList& actions,
                                const QVariantMap& hints, int timeout) {
    const Notification n = readNotification(app_name, app_icon, summary, body, actions, hints, timeout);
    // An id that is no longer open is not revived: replaces_id 7 after 7 was closed, with m_lastId
    // at 9, gives a new notification with id 10.
    const bool replacing = replaces_id != 0 && m_open.contains(replaces_id);
    const uint id = replacing ? replaces_id : nextId();
    if (!n.problems.isEmpty())
        qCDebug(lcCalls) << "notification" << id << "from" << n.appName << n.problems;
    // Before it is passed on, which may close it at once.
    if (calledFromDBus() && (!n.actions.isEmpty() || n.hasDefaultAction || n.reply))
        m_senders.watch(id, connection(), message().service());
    else
        m_senders.forget(id);
    // A count rather than a flag, so that a Notify() entered from a slot does not end the outer
    // call's hold on its close signals.
    ++m_inNotify;
    if (replacing) {
        emit replaced(id, n);
    } else {
        // Before arrived goes out, since a slot may close the id at once and close() ignores ids
        // that are not in m_open.
        m_open.insert(id);
        emit arrived(id, n);
    }
    --m_inNotify;
    return id;
}

uint NotificationServer::add(const Notification& n) {
    const uint id = nextId();
    m_senders.forget(id);
    m_open.insert(id);
    emit arrived(id, n);
    return id;
}

void NotificationServer::CloseNotification(uint id) {
    if (m_open.contains(id))
        emit closeRequested(id); // its NotificationClosed (3) comes once it has gone
}

QStringList NotificationServer::GetCapabilities() {
    QStringList caps{QStringLiteral("actions"), QStringLiteral("action-icons"), QStringLiteral("body"),
                     QStringLiteral("icon-static"), QStringLiteral("inline-reply")};
    if (m_markup != Markup::None)
        caps << QStringLiteral("body-markup");
    if (m_markup == Markup::Full)
        caps << QStringLiteral("body-hyperlinks");
    if (m_persistence)
        caps << QStringLiteral("persistence");
    if (m_sound)
        caps << QStringLiteral("sound");
    return caps;
}

QString NotificationServer::GetServerInformation(QString& vendor, QString& version, QString& spec_version) {
    vendor = QString::fromLatin1(kVendor);
    version = QCoreApplication::applicationVersion();
    spec_version = QString::fromLatin1(kProtocolVersion);
    return QString::fromLatin1(kServerName);
}

void NotificationServer::close(uint id, ClosedReason reason) {
    // Erasing first makes a close count once: a second one for the same id, even from a slot on
    // the signal below, returns here.
    if (m_open.erase(id) == 0)
        return;
    m_senders.forget(id);
    if (m_inNotify > 0)
        QMetaObject::invokeMethod(this, [this, id, reason] { emit NotificationClosed(id, uint(reason)); },
                                  Qt::QueuedConnection);
    else
        emit NotificationClosed(id, uint(reason));
}

void NotificationServer::closeAll(ClosedReason reason) {
    // A copy, as close() erases from m_open during the loop. The set has no order of its own;
    // sorted ids are in the order they were handed out, until the counter wraps.
    std::vector<uint> ids(m_open.begin(), m_open.end());
    std::sort(ids.begin(), ids.end());
    for (uint id : ids)
        close(id, reason);
}

void NotificationServer::reply(uint id, const QString& text) {
    // As an action: only its own client, still on the bus, hears it.
    if (m_open.contains(id) && !m_senders.isGone(id))
        emit NotificationReplied(id, text);
}

void NotificationServer::invoke(uint id, const QString& key) {
    // An action its client can no longer hear is not announced to the rest of the bus.
    if (m_open.contains(id) && !m_senders.isGone(id))
        emit ActionInvoked(id, key);
}

} // namespace notifyd
