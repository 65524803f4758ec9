// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace notifyd {

// Tells when the server should end, and why: SIGTERM, SIGINT and SIGHUP (through a pipe the
// handler writes to, so nothing runs inside the handler), or the session bus going away.
// Once one is reported, a second SIGTERM or SIGINT ends the process at once.
class Ending : public QObject {
    Q_OBJECT
public:
    explicit Ending(QObject* parent = nullptr);
    ~Ending() override;

    // False, with the reason, when the signals cannot be watched.
    bool watchSignals(QString* error);
    void watchBus(QDBusConnection bus);

signals:
    void requested(const QString& cause);

private slots:
    void busDisconnected();

private:
    void signalArrived();

    QSocketNotifier* m_notifier = nullptr;
    bool m_said = false;
};

} // namespace notifyd
