// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

namespace notifyd {

// Whether the notification centre is open: set by the control interface and the panel,
// read by the presenter (no popups while it is open) and the panel (shown while open).
class CenterState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY openChanged)
public:
    explicit CenterState(QObject* parent = nullptr) : QObject(parent) {}

    bool isOpen() const { return m_open; }
    void setOpen(bool open) {
        if (open == m_open)
            return;
        m_open = open;
        emit openChanged(open);
    }
    void toggle() { setOpen(!m_open); }

signals:
    void openChanged(bool open);

private:
    bool m_open = false;
};

} // namespace notifyd
