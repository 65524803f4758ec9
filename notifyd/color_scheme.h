// SPDX-License-Identifier: MIT
#pragma once

// The desktop's light or dark preference, from the settings portal
// (org.freedesktop.portal.Settings, org.freedesktop.appearance color-scheme), followed live.

#include "style.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace notifyd {

class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    explicit DesktopColorScheme(QDBusConnection bus, QObject* parent = nullptr);
    // Asks the portal once, without waiting for it, and follows its SettingChanged signal.
    void watch();
    // As the portal last said it; none until it has answered.
    std::optional<ColorPreference> preference() const { return m_preference; }

    // The portal's color-scheme value: 1 prefers dark, 2 light, 0 (no preference) light.
    // Read, Read's variant in a variant, and ReadOne's plain variant are all taken.
    static std::optional<ColorPreference> fromPortal(const QVariant& value);

signals:
    void changed(notifyd::ColorPreference preference);

public slots:
    // Public: QtDBus delivers signals to public slots only.
    void settingChanged(const QString& group, const QString& key, QDBusVariant value);

private:
    void take(const QVariant& value);

    QDBusConnection m_bus;
    std::optional<ColorPreference> m_preference;
    bool m_watching = false;
};

} // namespace notifyd
