// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>

#include <unordered_map>
#include <unordered_set>

namespace notifyd {

// Which client (by its unique bus name) each open notification with actions came from, and
// the moment such a client leaves the bus: its actions then answer no one. A name is watched
// only while it has such notifications open.
class SenderWatch : public QObject {
    Q_OBJECT
public:
    explicit SenderWatch(QObject* parent = nullptr);

    // `id` now belongs to `sender` on `bus`; an empty sender (not from the bus) forgets it.
    void watch(uint id, const QDBusConnection& bus, const QString& sender);
    void forget(uint id);
    bool isGone(uint id) const { return m_gone.contains(id); }

signals:
    void senderLeft(uint id);

private:
    void unregistered(const QString& name);

    QDBusServiceWatcher* m_watcher = nullptr;
    std::unordered_map<uint, QString> m_senderOf;
    std::unordered_map<QString, std::unordered_set<uint>> m_idsOf;
    std::unordered_set<uint> m_gone;
};

} // namespace notifyd
