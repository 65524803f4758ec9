// SPDX-License-Identifier: MIT
#pragma once

#include "presenter.h"

#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <functional>

namespace notifyd {

class CenterState;
class DoNotDisturb;
class History;
class NotificationServer;

inline constexpr const char* kControlService = "com.quorvel.Notifyd";
inline constexpr const char* kControlPath = "/com/quorvel/Notifyd";
inline constexpr const char* kControlInterface = "com.quorvel.Notifyd1";
// The most a reply of the control interface carries, well under what a bus takes in one
// message (dbus-daemon's default is 32 MiB on the session bus, libdbus's own 128 MiB).
inline constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;

// com.quorvel.Notifyd1 (com.quorvel.Notifyd1.xml): what quorvel-notifyctl and status bars ask
// of the server. The slots carry the interface's names; the generated adaptor calls them.
class ControlInterface : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    // `reload` reads the settings again.
    ControlInterface(NotificationServer& protocol, Presenter& presenter, notifyd::History& history,
                     DoNotDisturb& dnd, std::function<Reloaded()> reload, QObject* parent = nullptr);
    // The notification centre Center opens and closes; without one Center is an error.
    void setCenter(CenterState* center);

public slots:
    bool Close(uint id);
    uint CloseAll();
    // The newest entries that fit in one reply; HistoryPage reaches the rest.
    QList<QVariantMap> History();
    // Entries from the `offset`th (newest first), at most `limit` (0: no count), and never
    // more than fit in one reply; `more` when entries remain after these.
    QList<QVariantMap> HistoryPage(uint offset, uint limit, bool& more);
    bool HistoryState(QString& problem);
    uint HistoryPop(uint history_id);
    bool HistoryRemove(uint history_id);
    uint HistoryClear();
    bool GetDoNotDisturb(qlonglong& until, bool& fullscreen);
    void SetDoNotDisturb(bool on, qlonglong until);
    uint Count(uint& waiting, uint& history, bool& dnd, bool& locked);
    bool InvokeAction(uint id, const QString& key);
    // The notifications open, oldest first, as many as fit in one reply.
    QList<QVariantMap> List();
    // The lines of the settings file not understood; a file not taken is an error instead.
    QStringList Reload();
    QList<QVariantMap> Rules();
    // "open", "close", "toggle", or "" to leave it: whether the centre is open then.
    bool Center(const QString& action);
    void Quit();

signals:
    void Changed(uint shown, uint waiting, uint history, bool dnd, bool locked);
    void CenterChanged(bool open);
    // Quit was called; the reply goes first.
    void quitRequested();

private:
    void sendChanged();
    // The error com.quorvel.Notifyd1.Error.NotSaved to the caller, when there is a problem.
    void notSaved(const QString& problem);

    NotificationServer& m_protocol;
    Presenter& m_presenter;
    notifyd::History& m_history;
    DoNotDisturb& m_dnd;
    CenterState* m_center = nullptr;
    std::function<Reloaded()> m_reload;
    // Many changes in one pass of the event loop (a flood held by do-not-disturb) make one
    // signal, and only a real change makes one.
    QTimer m_changed;
    Counts m_last;
};

} // namespace notifyd
