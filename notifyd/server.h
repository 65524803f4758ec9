// SPDX-License-Identifier: MIT
#pragma once

#include "settings.h"

#include "popup/popup_message.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <unordered_map>
#include <vector>

namespace notifyd {

// What the server needs of the popup control; the control itself in the program
// (ControlSink), a recorder in the tests.
class PopupSink {
public:
    virtual ~PopupSink() = default;
    virtual popup::PopupKey show(const popup::PopupMessage& message) = 0;
    virtual bool update(popup::PopupKey key, const popup::PopupMessage& message) = 0;
    virtual bool close(popup::PopupKey key) = 0;
};

// The close reasons of org.freedesktop.Notifications.
enum class ClosedReason : uint { Expired = 1, Dismissed = 2, Closed = 3, Undefined = 4 };
ClosedReason closedReason(popup::CloseReason reason);

// org.freedesktop.Notifications 1.2 over the popup control: hands out ids, turns each call
// into a popup and each way a popup ends into one NotificationClosed. The slots carry the
// interface's names and arguments, so the adaptor generated from the interface XML calls
// them, and tests call them directly.
class NotificationServer : public QObject {
    Q_OBJECT
public:
    NotificationServer(PopupSink& popups, ServerSettings settings, QObject* parent = nullptr);
    ~NotificationServer() override;

    static constexpr const char* kServerName = "Quorvel Notifications";
    static constexpr const char* kVendor = "Quorvel";
    static constexpr const char* kProtocolVersion = "1.2";

    // Notifications shown or waiting.
    int openCount() const { return int(m_open.size()); }

public slots:
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& spec_version);

    // From the popups.
    void popupClosed(popup::PopupKey key, popup::CloseReason reason);
    void popupActionInvoked(popup::PopupKey key, const QString& action);
    void activeTextClicked(qint32 popupId);

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& action_key);

private:
    struct Open {
        popup::PopupKey key = 0;
        bool hasDefaultAction = false;
    };

    uint nextId();

    PopupSink& m_popups;
    ServerSettings m_settings;
    uint m_lastId = 0;
    std::unordered_map<uint, Open> m_open;
    std::unordered_map<popup::PopupKey, uint> m_idOfKey;
    // A popup the control ends while show() is still running (a full queue can drop the new
    // one at once) is known only once show() has returned its key.
    bool m_inShow = false;
    std::vector<std::pair<popup::PopupKey, popup::CloseReason>> m_closedInShow;
};

} // namespace notifyd
