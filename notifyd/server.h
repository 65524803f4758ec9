// SPDX-License-Identifier: MIT
#pragma once

#include "notification.h"
#include "rules.h"
#include "sender_watch.h"

#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <unordered_set>

namespace notifyd {

// org.freedesktop.Notifications 1.2: hands out ids, reads each call into a Notification and
// emits what arrived; reports each id's end once (NotificationClosed) and the actions. What
// is shown, and how, is the presenter's. The slots carry the interface's names and
// arguments, so the adaptor generated from the interface XML calls them, and tests call them
// directly.
class NotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit NotificationServer(QObject* parent = nullptr);
    ~NotificationServer() override;

    static constexpr const char* kServerName = "Quorvel Notifications";
    static constexpr const char* kVendor = "Quorvel";
    static constexpr const char* kProtocolVersion = "1.2";

    // Announces the `persistence` capability: closed notifications can be found again.
    void setPersistence(bool on) { m_persistence = on; }
    // What GetCapabilities says of bodies: full announces body-markup and body-hyperlinks,
    // strip body-markup only (the tags are taken out), none neither.
    void setMarkup(Markup markup) { m_markup = markup; }
    // Sounds are played: "sound" is among the capabilities.
    void setSound(bool on) { m_sound = on; }
    // Ids handed out and not yet closed.
    int openCount() const { return int(m_open.size()); }
    bool isOpen(uint id) const { return m_open.contains(id); }
    // A notification that does not come from a client (one taken back from history): a new id.
    uint add(const Notification& n);

public slots:
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& spec_version);

    // What became of a notification; the first close of an open id reaches the clients.
    void close(uint id, notifyd::ClosedReason reason);
    void invoke(uint id, const QString& key);
    // The user answered in the notification's reply field.
    void reply(uint id, const QString& text);
    // Every id still open, oldest first.
    void closeAll(notifyd::ClosedReason reason);

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& action_key);
    void NotificationReplied(uint id, const QString& text);

    void arrived(uint id, const notifyd::Notification& n);
    void replaced(uint id, const notifyd::Notification& n);
    void closeRequested(uint id);
    // The client that sent this open notification with actions has left the bus.
    void senderLeft(uint id);

private:
    uint nextId();

    uint m_lastId = 0;
    std::unordered_set<uint> m_open;
    bool m_persistence = false;
    bool m_sound = false;
    Markup m_markup = Markup::Full;
    // A notification closed while its Notify call is still being answered (one held by
    // do-not-disturb) is reported after the reply, so the client knows its id first.
    int m_inNotify = 0;
    SenderWatch m_senders;
};

} // namespace notifyd
