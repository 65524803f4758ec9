// SPDX-License-Identifier: MIT
#include "color_scheme.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace notifyd {

namespace {
// These strings name the portal's service, object and interface, then the one setting followed
// here. They are shared by the signal subscription, both read calls and the filter in
// settingChanged, so the asking and the listening cannot drift apart.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
} // namespace

DesktopColorScheme::DesktopColorScheme(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
    // QtDBus finds a slot's argument types by name: the variant's must be known by then.
    qRegisterMetaType<QDBusVariant>();
}

// Peels up to three variant layers, then reads a number. A variant in a variant holding 1 loses
// both layers and gives Dark; a bare 0, 2 or 7 gives Light. Anything that is not a number gives no
// value, which take() ignores.
std::optional<ColorPreference> DesktopColorScheme::fromPortal(const QVariant& value) {
    QVariant v = value;
    // Read wraps the value in one more variant than ReadOne does.
    for (int depth = 0; depth < 3 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    // A nested variant can arrive still marshalled as a QDBusArgument, which toUInt cannot read,
    // so it has to be extracted by hand.
    if (v.userType() == qMetaTypeId<QDBusArgument>()) {
        QDBusVariant inner;
        v.value<QDBusArgument>() >> inner;
        v = inner.variant();
    }
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    // QVariant would turn the text "1" into the number 1, so strings are refused explicitly.
    if (!ok || v.typeId() == QMetaType::QString)
        return std::nullopt;
    return scheme == 1 ? ColorPreference::Dark : ColorPreference::Light;
}

void DesktopColorScheme::watch() {
    if (m_watching)
        return;
    // Set before the connection is tried, so a later call does nothing even when the subscription
    // failed.
    m_watching = true;
    // Subscribing comes before asking, so a change made while the question is under way is not
    // missed.
    if (!m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                       SLOT(settingChanged(QString,QString,QDBusVariant))))
        qWarning("quorvel-notifyd: cannot follow the desktop's colour scheme: %s",
                 qPrintable(m_bus.lastError().message()));
    // ReadOne is the portal's newer call; Read answers on older ones.
    const auto ask = [this](const QString& method, auto next) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        call << kGroup << kKey;
        // The watcher is a child of this object, so it goes with it if no reply has come.
        // Otherwise the handler frees it with deleteLater, because it runs inside the watcher's
        // own signal.
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, next] {
            watcher->deleteLater();
            const QDBusMessage reply = watcher->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                take(reply.arguments().first());
            else
                next();
        });
    };
    // The inner lambda holds a copy of ask, since watch() has long returned when the reply
    // arrives. If Read fails too, nothing more is tried and the preference stays empty until a
    // signal brings one.
    ask(QStringLiteral("ReadOne"), [this, ask] { ask(QStringLiteral("Read"), [] {}); });
}

void DesktopColorScheme::settingChanged(const QString& group, const QString& key, QDBusVariant value) {
    if (group == kGroup && key == kKey)
        take(value.variant());
}

// Replies and signals both end here. The first usable value differs from the empty preference and
// so is announced; going from 0 to 2 afterwards is Light both times and emits nothing. The member
// is stored before the signal, so a slot that calls preference() sees the new value.
void DesktopColorScheme::take(const QVariant& value) {
    const std::optional<ColorPreference> p = fromPortal(value);
    if (!p || p == m_preference)
        return;
    m_preference = p;
    emit changed(*p);
}

} // namespace notifyd
