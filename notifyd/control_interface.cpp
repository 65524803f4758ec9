// SPDX-License-Identifier: MIT
#include "control_interface.h"

#include "do_not_disturb.h"
#include "history.h"
#include "server.h"

#include <QDBusError>
#include <QDBusMetaType>

namespace notifyd {

namespace {

constexpr const char* kUrgencyNames[] = {"low", "normal", "critical"}; // by popup::Urgency

} // namespace

ControlInterface::ControlInterface(NotificationServer& protocol, Presenter& presenter, notifyd::History& history,
                                   DoNotDisturb& dnd, std::function<QString()> reload, QObject* parent)
    : QObject(parent), m_protocol(protocol), m_presenter(presenter), m_history(history), m_dnd(dnd),
      m_reload(std::move(reload)), m_last(presenter.counts()) {
    qDBusRegisterMetaType<QList<QVariantMap>>();
    m_changed.setSingleShot(true);
    m_changed.setInterval(0);
    connect(&m_changed, &QTimer::timeout, this, &ControlInterface::sendChanged);
    const auto later = [this] { m_changed.start(); };
    connect(&presenter, &Presenter::countsChanged, this, later);
    connect(&history, &History::changed, this, later);
    connect(&dnd, &DoNotDisturb::changed, this, later);
}

void ControlInterface::sendChanged() {
    const Counts now = m_presenter.counts();
    if (now == m_last)
        return;
    m_last = now;
    emit Changed(uint(now.shown), uint(now.waiting), uint(now.history), now.dnd, now.locked);
}

bool ControlInterface::Close(uint id) { return m_presenter.dismiss(id); }

uint ControlInterface::CloseAll() { return uint(m_presenter.dismissAll()); }

QList<QVariantMap> ControlInterface::History() {
    QList<QVariantMap> out;
    for (const HistoryEntry& e : m_history.list()) {
        out.append({{QStringLiteral("id"), e.hid},
                    {QStringLiteral("app"), e.n.appName},
                    {QStringLiteral("desktop-entry"), e.n.desktopEntry},
                    {QStringLiteral("summary"), e.n.summary},
                    {QStringLiteral("body"), e.n.body},
                    {QStringLiteral("urgency"), QString::fromLatin1(kUrgencyNames[int(e.n.urgency)])},
                    {QStringLiteral("time"), e.n.received.toMSecsSinceEpoch()}});
    }
    return out;
}

uint ControlInterface::HistoryPop(uint history_id) {
    auto entry = m_history.take(history_id);
    if (!entry)
        return 0;
    entry->n.fromHistory = true;
    return m_protocol.add(entry->n);
}

bool ControlInterface::HistoryRemove(uint history_id) { return history_id != 0 && m_history.remove(history_id); }

uint ControlInterface::HistoryClear() { return uint(m_history.clear()); }

bool ControlInterface::GetDoNotDisturb(qlonglong& until, bool& fullscreen) {
    until = m_dnd.until().isValid() ? m_dnd.until().toSecsSinceEpoch() : 0;
    fullscreen = m_dnd.fullscreenHolds();
    return m_dnd.isOn();
}

void ControlInterface::SetDoNotDisturb(bool on, qlonglong until) {
    // 0 is the one way to say "no end"; anything else must be a time still to come.
    QString refused;
    QDateTime end;
    if (until < 0) {
        refused = QStringLiteral("an end of %1 is before 1970: give seconds since 1970 UTC, or 0 for no end")
                      .arg(until);
    } else if (until > 0) {
        end = QDateTime::fromSecsSinceEpoch(until);
        if (!end.isValid() || end.date().year() > 9999)
            refused = QStringLiteral("an end of %1 is out of range").arg(until);
        else if (end <= QDateTime::currentDateTime())
            refused = QStringLiteral("the end %1 has already passed").arg(end.toString(Qt::ISODate));
    }
    if (refused.isEmpty() && m_dnd.set(on, on ? end : QDateTime()))
        return;
    if (refused.isEmpty())
        refused = QStringLiteral("the end %1 has already passed").arg(end.toString(Qt::ISODate));
    if (calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, refused);
}

uint ControlInterface::Count(uint& waiting, uint& history, bool& dnd, bool& locked) {
    const Counts c = m_presenter.counts();
    waiting = uint(c.waiting);
    history = uint(c.history);
    dnd = c.dnd;
    locked = c.locked;
    return uint(c.shown);
}

bool ControlInterface::InvokeAction(uint id, const QString& key) { return m_presenter.invoke(id, key); }

void ControlInterface::Reload() {
    const QString error = m_reload ? m_reload() : QString();
    if (!error.isEmpty() && calledFromDBus())
        sendErrorReply(QStringLiteral("com.quorvel.Notifyd1.Error.BadSettings"), error);
}

QList<QVariantMap> ControlInterface::Rules() { return m_presenter.rules().describe(); }

} // namespace notifyd
