// SPDX-License-Identifier: MIT
#include "do_not_disturb.h"

#include "file_read.h"
#include "settings.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>

#include <utility>

namespace notifyd {

namespace {

// The timer's clock stops while the machine sleeps, so a long wait is taken in steps that
// each look at the wall clock again.
constexpr qint64 kLongestWaitMs = 60 * 1000;

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");

QDBusMessage call(const QString& service, const QString& path, const QString& iface, const QString& method,
                  const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, method);
    m.setArguments(args);
    // Only a service already running counts; none is started for us.
    m.setAutoStartService(false);
    return m;
}

// Calls `done` with the reply when it comes; errors are not ours to report.
template <typename F>
void whenAnswered(QDBusConnection bus, const QDBusMessage& m, QObject* context, F done) {
    // Waits at most 5000 ms. The context owns the watcher and is also the receiver, so destroying
    // it while a call is pending means `done`, which may capture it, is not run.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(m, 5000), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done] {
        // Deferred because the watcher is still emitting; the reply below is read before it goes.
        watcher->deleteLater();
        if (!watcher->isError())
            done(watcher->reply());
    });
}

} // namespace

DoNotDisturb::DoNotDisturb(QObject* parent) : QObject(parent) {
    m_end.setSingleShot(true);
    connect(&m_end, &QTimer::timeout, this, &DoNotDisturb::expire);
}

QString DoNotDisturb::defaultPath() { return stateDirectory() + QStringLiteral("/do-not-disturb"); }

void DoNotDisturb::load(const QString& path) {
    m_path = path;
    QString problem;
    bool missing = false;
    const std::optional<QByteArray> text = readRegularFile(path, kMaxSmallFileBytes, &problem, &missing);
    if (text) {
        for (const QByteArray& raw : text->split('\n')) {
            const QByteArray line = raw.trimmed();
            const qsizetype equals = line.indexOf('=');
            // Skips blank lines, lines without '=' and lines with nothing before it.
            if (equals <= 0)
                continue;
            const QByteArray key = line.left(equals).trimmed(), value = line.mid(equals + 1).trimmed();
            // Only the exact text "true" turns it on; any other value reads as off.
            if (key == "on")
                m_on = value == "true";
            else if (key == "until")
                m_until = QDateTime::fromString(QString::fromUtf8(value), Qt::ISODate);
        }
        tightenFile(path);
        tightenFile(QFileInfo(path).absolutePath());
    } else if (!missing) {
        qWarning("quorvel-notifyd: do-not-disturb state %s %s; starting with it off", qPrintable(path),
                 qPrintable(problem));
    }
    // An end that passed while the server was down is not filtered out above: isOn() already says
    // off, and arm() starts a timer of 0 ms whose expire() clears the state and saves it.
    arm();
    m_held = holds();
    emit changed();
}

bool DoNotDisturb::isOn() const {
    // The clock decides here, not the timer, which may run late after a sleep. The end itself
    // already counts as off, matching the `<=` by which set() refuses it.
    return m_on && (!m_until.isValid() || m_until > QDateTime::currentDateTime());
}

bool DoNotDisturb::set(bool on, const QDateTime& until, QString* saveProblem) {
    if (on && until.isValid() && until <= QDateTime::currentDateTime())
        return false;
    m_on = on;
    // Turning off drops the end too, so no old time is saved beside on=false.
    m_until = on ? until : QDateTime();
    const QString problem = save();
    if (saveProblem)
        *saveProblem = problem;
    arm();
    m_held = holds();
    // Raised even when m_held is unchanged, since a new end alters until() without altering
    // holds().
    emit changed();
    return true;
}

QString DoNotDisturb::save() {
    // Before load() has given a path there is nowhere to save, and that is not an error.
    if (m_path.isEmpty())
        return {};
    // The two lines load() reads back; an empty `until` means no end. Qt::ISODate keeps whole
    // seconds, so 18:00:00.700 comes back as 18:00:00.
    const QByteArray text = QStringLiteral("on=%1\nuntil=%2\n")
                                .arg(m_on ? QLatin1String("true") : QLatin1String("false"),
                                     m_until.isValid() ? m_until.toString(Qt::ISODate) : QString())
                                .toUtf8();
    QString why;
    if (writePrivateFile(m_path, text, &why)) {
        if (!std::exchange(m_saveProblem, QString()).isEmpty())
            qInfo("quorvel-notifyd: do-not-disturb is kept in %s again", qPrintable(m_path));
        return {};
    }
    const QString problem = QStringLiteral("cannot keep do-not-disturb in %1: %2").arg(m_path, why);
    // Stores the new problem while comparing it with the old one: a repeated cause is logged once,
    // a different one again. The caller gets it each time.
    if (problem != std::exchange(m_saveProblem, problem))
        qWarning("quorvel-notifyd: %s", qPrintable(problem));
    return problem;
}

void DoNotDisturb::arm() {
    // Stopped first, so that turning off or removing the end leaves no earlier timer running.
    m_end.stop();
    if (!m_on || !m_until.isValid())
        return;
    const qint64 left = QDateTime::currentDateTime().msecsTo(m_until);
    // An end 150 s away is reached in waits of 60, 60 and 30 s, expire() arming each next one. A
    // time already past gives 0, never a negative interval, and the upper bound keeps the cast to
    // int in range.
    m_end.start(int(std::clamp<qint64>(left, 0, kLongestWaitMs)));
}

void DoNotDisturb::expire() {
    // Still on means only one step of a longer wait has run out.
    if (isOn()) {
        arm();
        return;
    }
    m_on = false;
    m_until = {};
    // The result can be dropped: save() logs a failure itself, and the state is off for this run
    // regardless.
    save();
    m_held = holds();
    emit changed();
}

void DoNotDisturb::setFullscreenRule(bool enabled) {
    m_fullscreenRule = enabled;
    // Compares the combined answer, so with do-not-disturb already on by hand, a change of the
    // rule raises nothing.
    if (holds() != m_held) {
        m_held = holds();
        emit changed();
    }
}

void DoNotDisturb::setFullscreenActive(bool active) {
    m_fullscreenActive = active;
    if (holds() != m_held) {
        m_held = holds();
        emit changed();
    }
}

ScreenLock::ScreenLock(QObject* parent) : QObject(parent) {}

void ScreenLock::setLocked(Source source, bool locked) {
    // `source` is used as the index, so it must be below SourceCount. Each source overwrites only
    // its own entry: if Logind and ScreenSaver both say locked and ScreenSaver lets go, the screen
    // stays locked and nothing is emitted.
    m_sources[source] = locked;
    const bool now = std::any_of(m_sources.begin(), m_sources.end(), [](bool b) { return b; });
    if (now == m_locked)
        return;
    // Set before the signal, so a slot that calls isLocked() sees the new state.
    m_locked = now;
    emit changed(now);
}

void ScreenLock::watchBuses(QDBusConnection system, QDBusConnection session) {
    if (system.isConnected()) {
        // The session this server runs in; one the bus started has no XDG_SESSION_ID, and
        // logind's "auto" then names the user's graphical session.
        const QString id = qEnvironmentVariable("XDG_SESSION_ID", QStringLiteral("auto"));
        whenAnswered(system,
                     call(kLogind, QStringLiteral("/org/freedesktop/login1"),
                          QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"), {id}),
                     this, [this, system](const QDBusMessage& reply) {
                         const QDBusObjectPath path = reply.arguments().value(0).value<QDBusObjectPath>();
                         // A reply without an object path converts to an empty one, and then there
                         // is no session to follow.
                         if (!path.path().isEmpty())
                             followLogindSession(system, path.path());
                     });
    }
    if (session.isConnected()) {
        session.connect(kScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver,
                        QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActive(bool)));
        // A screensaver that goes away unlocks nothing by itself: it no longer holds the
        // screen; one that comes (again) is asked.
        auto* owner = new QDBusServiceWatcher(kScreenSaver, session, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this, session](const QString&, const QString&, const QString& now) {
                    if (now.isEmpty())
                        setLocked(ScreenSaver, false);
                    else
                        askScreenSaver(session);
                });
        // Asked only after subscribing above, because ActiveChanged tells of changes and not of
        // the state at startup.
        askScreenSaver(session);
    }
}

void ScreenLock::askScreenSaver(QDBusConnection session) {
    whenAnswered(session,
                 call(kScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver,
                      QStringLiteral("GetActive")),
                 this, [this](const QDBusMessage& reply) { setLocked(ScreenSaver, reply.arguments().value(0).toBool()); });
}

void ScreenLock::followLogindSession(QDBusConnection system, const QString& path) {
    // Subscribed before the Get below, so a change made between the two is not missed.
    system.connect(kLogind, path, kProperties, QStringLiteral("PropertiesChanged"), this,
                   SLOT(logindPropertiesChanged(QString, QVariantMap, QStringList)));
    whenAnswered(system,
                 call(kLogind, path, kProperties, QStringLiteral("Get"),
                      {QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("LockedHint")}),
                 this, [this](const QDBusMessage& reply) {
                     // Properties.Get wraps its value in a D-Bus variant, hence the second
                     // unwrapping before toBool().
                     setLocked(Logind, reply.arguments().value(0).value<QDBusVariant>().variant().toBool());
                 });
}

void ScreenLock::screenSaverActive(bool active) { setLocked(ScreenSaver, active); }

void ScreenLock::logindPropertiesChanged(const QString& iface, const QVariantMap& changed, const QStringList&) {
    // The signal covers every interface of the object and lists just what changed. Without the
    // contains() check, a change to another property would read as false and unlock.
    if (iface == QLatin1String("org.freedesktop.login1.Session") && changed.contains(QStringLiteral("LockedHint")))
        setLocked(Logind, changed.value(QStringLiteral("LockedHint")).toBool());
}

} // namespace notifyd
