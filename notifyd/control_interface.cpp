// SPDX-License-Identifier: MIT
#include "control_interface.h"

#include "center_state.h"
#include "do_not_disturb.h"
#include "history.h"
#include "notification_model.h"
#include "server.h"

#include <QDBusError>
#include <QDBusMetaType>

#include <limits>

namespace notifyd {

namespace {

// Indexed directly with the enum's value and no range check, so a new urgency needs its name added
// here in the same position.
constexpr const char* kUrgencyNames[] = {"low", "normal", "critical"}; // by popup::Urgency

} // namespace

ControlInterface::ControlInterface(NotificationServer& protocol, Presenter& presenter, notifyd::History& history,
                                   DoNotDisturb& dnd, std::function<Reloaded()> reload, QObject* parent)
    : QObject(parent), m_protocol(protocol), m_presenter(presenter), m_history(history), m_dnd(dnd),
      m_reload(std::move(reload)), m_last(presenter.counts()) {
    // QtDBus cannot marshal a list of maps until the type is registered, and History, HistoryPage,
    // List and Rules all return one.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    m_changed.setSingleShot(true);
    m_changed.setInterval(0);
    connect(&m_changed, &QTimer::timeout, this, &ControlInterface::sendChanged);
    // Starting a timer that is already pending only restarts it, so ten changes in one pass still
    // give one timeout. The counts are read in sendChanged, after the burst, not at each change.
    const auto later = [this] { m_changed.start(); };
    connect(&presenter, &Presenter::countsChanged, this, later);
    connect(&history, &History::changed, this, later);
    connect(&dnd, &DoNotDisturb::changed, this, later);
}

// Compares with the counts last sent, first those taken at construction. A notification that opens
// and closes within one pass leaves the counts equal, and no signal goes out.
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
    bool more = false;
    return HistoryPage(0, 0, more);
}

// Builds a page until either the count or the byte limit is met. A caller gets the next page by
// adding the number of entries received to its offset, for as long as more is true.
QList<QVariantMap> ControlInterface::HistoryPage(uint offset, uint limit, bool& more) {
    QList<QVariantMap> out;
    qint64 bytes = 0;
    more = false;
    // The offset is capped before the cast, because a large uint would turn negative as an int:
    // 3000000000 becomes 2147483647.
    m_history.visit(int(std::min<uint>(offset, uint(std::numeric_limits<int>::max()))), [&](const HistoryEntry& e) {
        // What the entry takes on the wire: its text as UTF-8, and the names, types and
        // lengths around it.
        const qint64 size = 256 + e.n.appName.toUtf8().size() + e.n.desktopEntry.toUtf8().size() +
                            e.n.summary.toUtf8().size() + e.n.body.toUtf8().size();
        // The check runs when a further entry is offered, so more is true only if one really
        // remains: with a limit of 50 and exactly 50 entries it stays false. The first entry is
        // taken whatever its size, otherwise a single huge one would give an empty page and paging
        // could never get past it.
        if ((limit > 0 && out.size() >= qsizetype(limit)) || (!out.isEmpty() && bytes + size > kMaxReplyBytes)) {
            more = true;
            return false;
        }
        bytes += size;
        out.append({{QStringLiteral("id"), e.hid},
                    {QStringLiteral("app"), e.n.appName},
                    {QStringLiteral("desktop-entry"), e.n.desktopEntry},
                    {QStringLiteral("summary"), e.n.summary},
                    {QStringLiteral("body"), e.n.body},
                    {QStringLiteral("urgency"), QString::fromLatin1(kUrgencyNames[int(e.n.urgency)])},
                    {QStringLiteral("time"), e.n.received.toMSecsSinceEpoch()}});
        return true;
    });
    return out;
}

// Returns whether everything is saved, with the reason in problem. The history's own problem text
// comes first; the general line about waiting entries is used only when there is none.
bool ControlInterface::HistoryState(QString& problem) {
    problem = m_history.problem();
    if (problem.isEmpty() && !m_history.saved())
        problem = QStringLiteral("entries wait to be written to %1").arg(m_history.path());
    return m_history.saved();
}

// An id of 0 means nothing was popped. It becomes a D-Bus error only if popHistory gave a problem
// text; otherwise the caller simply receives 0.
uint ControlInterface::HistoryPop(uint history_id) {
    QString problem;
    const uint id = popHistory(m_history, m_protocol, history_id, &problem);
    if (id == 0)
        notSaved(problem);
    return id;
}

bool ControlInterface::HistoryRemove(uint history_id) {
    QString problem;
    // An id of 0 is turned down before the history is asked, so problem stays empty and the caller
    // gets a plain false, not an error.
    if (history_id != 0 && m_history.remove(history_id, &problem))
        return true;
    notSaved(problem);
    return false;
}

// An error reply takes the place of the slot's return value, so callers can still return normally
// afterwards. The calledFromDBus check is needed because a direct C++ call has no message to
// answer.
void ControlInterface::notSaved(const QString& problem) {
    if (!problem.isEmpty() && calledFromDBus())
        sendErrorReply(QStringLiteral("com.quorvel.Notifyd1.Error.NotSaved"), problem);
}

uint ControlInterface::HistoryClear() {
    QString problem;
    const int cleared = m_history.clear(&problem);
    // The count is put into the error text because the caller does not receive the return value
    // once an error is sent.
    if (!problem.isEmpty())
        notSaved(QStringLiteral("%1 entries cleared, but %2").arg(cleared).arg(problem));
    return uint(cleared);
}

bool ControlInterface::GetDoNotDisturb(qlonglong& until, bool& fullscreen) {
    // An invalid end time means no end and is reported as 0, the same convention SetDoNotDisturb
    // accepts.
    until = m_dnd.until().isValid() ? m_dnd.until().toSecsSinceEpoch() : 0;
    fullscreen = m_dnd.fullscreenHolds();
    return m_dnd.isOn();
}

void ControlInterface::SetDoNotDisturb(bool on, qlonglong until) {
    // 0 is the one way to say "no end"; anything else must be a time still to come.
    QString refused;
    // Stays invalid when until is 0, which is how no end is passed on to set().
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
    QString notSaved;
    // The end is validated above even when switching off, but is then dropped. A false from set()
    // is reported as an end that has passed, since the clock may reach it after the check above.
    // The local string notSaved hides the method of that name, so the errors below are sent
    // directly.
    if (refused.isEmpty() && !m_dnd.set(on, on ? end : QDateTime(), &notSaved))
        refused = QStringLiteral("the end %1 has already passed").arg(end.toString(Qt::ISODate));
    if (!refused.isEmpty()) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, refused);
    } else if (!notSaved.isEmpty() && calledFromDBus()) {
        // It holds for this run; the caller learns that a restart will forget it.
        sendErrorReply(QStringLiteral("com.quorvel.Notifyd1.Error.NotSaved"),
                       QStringLiteral("do-not-disturb is %1 for now, but %2")
                           .arg(on ? QLatin1String("on") : QLatin1String("off"), notSaved));
    }
}

// The counts are taken once, so all five values belong to the same moment. The number shown is the
// return value, the rest go out through the references.
uint ControlInterface::Count(uint& waiting, uint& history, bool& dnd, bool& locked) {
    const Counts c = m_presenter.counts();
    waiting = uint(c.waiting);
    history = uint(c.history);
    dnd = c.dnd;
    locked = c.locked;
    return uint(c.shown);
}

bool ControlInterface::InvokeAction(uint id, const QString& key) { return m_presenter.invoke(id, key); }

QList<QVariantMap> ControlInterface::List() {
    QList<QVariantMap> out;
    qint64 bytes = 0;
    for (const Presenter::Listed& l : m_presenter.listOpen()) {
        // An estimate of the entry's size, 256 standing for the keys and framing. A 4-letter app
        // with a 20-letter summary counts as 280 bytes, so 29959 such entries fit in 8 MiB. The
        // first is listed whatever its size.
        bytes += 256 + l.n->appName.toUtf8().size() + l.n->summary.toUtf8().size();
        if (!out.isEmpty() && bytes > kMaxReplyBytes)
            break;
        out.append({{QStringLiteral("id"), l.id},
                    {QStringLiteral("app"), l.n->appName},
                    {QStringLiteral("summary"), l.n->summary},
                    {QStringLiteral("urgency"), QString::fromLatin1(kUrgencyNames[int(l.n->urgency)])},
                    {QStringLiteral("state"), l.onScreen ? QStringLiteral("shown") : QStringLiteral("waiting")}});
    }
    return out;
}

QStringList ControlInterface::Reload() {
    // With no reload function set, the call succeeds with an empty report.
    const Reloaded read = m_reload ? m_reload() : Reloaded{true, {}};
    if (!read.taken && calledFromDBus())
        sendErrorReply(QStringLiteral("com.quorvel.Notifyd1.Error.BadSettings"), read.report.join(QLatin1Char('\n')));
    return read.taken ? read.report : QStringList();
}

void ControlInterface::setCenter(CenterState* center) {
    // The old centre is disconnected first, or its changes would still be forwarded as
    // CenterChanged. The pointer is not owned: pass null before the centre is destroyed.
    if (m_center)
        disconnect(m_center, nullptr, this, nullptr);
    m_center = center;
    if (center)
        connect(center, &CenterState::openChanged, this, &ControlInterface::CenterChanged);
}

bool ControlInterface::Center(const QString& action) {
    if (!m_center) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::NotSupported, QStringLiteral("this server has no notification centre"));
        return false;
    }
    // Names must match exactly, in lower case. An unknown one leaves the centre as it is and gets
    // an error quoting at most 40 of its characters.
    if (action == QLatin1String("open"))
        m_center->setOpen(true);
    else if (action == QLatin1String("close"))
        m_center->setOpen(false);
    else if (action == QLatin1String("toggle"))
        m_center->toggle();
    else if (!action.isEmpty() && calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("\"%1\" is none of open, close, toggle or \"\"").arg(action.left(40)));
    return m_center->isOpen();
}

QList<QVariantMap> ControlInterface::Rules() { return m_presenter.rules().describe(); }

void ControlInterface::Quit() {
    // Queued, so the signal is emitted from a later pass of the event loop, once this slot has
    // returned.
    QMetaObject::invokeMethod(this, [this] { emit quitRequested(); }, Qt::QueuedConnection);
}

} // namespace notifyd
