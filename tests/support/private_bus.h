// SPDX-License-Identifier: MIT
#pragma once

#include "process_end.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A session bus of its own (dbus-daemon) with no service files but those of `services`, so
// nothing else is started on demand: a notification server that other packages install
// (dunst's, for one) never answers in place of the one under test. A service it starts gets
// `env`.
class PrivateBus {
public:
    bool start(QString* error, const QString& services = {},
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        if (!m_dir.isValid()) {
            *error = QStringLiteral("no scratch folder for the bus");
            return false;
        }
        const QString config = m_dir.filePath(QStringLiteral("session.conf"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write the bus configuration");
            return false;
        }
        // The two-argument arg() fills %1 and %2 in one pass, so a percent sign in either path is
        // not substituted again. With unix:dir the daemon picks the socket's name inside the
        // scratch folder, so the address is known only once it prints it. Empty `services` leaves
        // out the servicedir element.
        f.write(QStringLiteral(
                    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                    "<busconfig><type>session</type><listen>unix:dir=%1</listen>%2\n"
                    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                    .arg(m_dir.path(), services.isEmpty() ? QString()
                                                          : QStringLiteral("<servicedir>%1</servicedir>").arg(services))
                    .toUtf8());
        // Closing flushes the buffered text, which must be on disk before the daemon reads it.
        f.close();
        // Kept apart so that standard output carries the address alone and standard error is left
        // for the failure message below.
        m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
        m_daemon.setProcessEnvironment(env);
        // With --nofork the daemon stays the process started here, so pid() and endProcess() reach
        // it.
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config,
                                                       QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(10000)) {
            *error = QStringLiteral("dbus-daemon did not start");
            return false;
        }
        QElapsedTimer t;
        t.start();
        QByteArray out;
        // The address may arrive in pieces; its newline marks the end. A daemon that exits early
        // ends the wait before the ten seconds are up.
        while (!out.contains('\n') && t.elapsed() < 10000 && m_daemon.state() == QProcess::Running) {
            m_daemon.waitForReadyRead(200);
            out += m_daemon.readAllStandardOutput();
        }
        m_address = QString::fromLatin1(out.trimmed());
        if (m_address.isEmpty()) {
            *error = QStringLiteral("dbus-daemon gave no address: ") +
                     QString::fromLocal8Bit(m_daemon.readAllStandardError());
            return false;
        }
        return true;
    }

    ~PrivateBus() { endProcess(m_daemon); }

    QString address() const { return m_address; }
    qint64 pid() const { return m_daemon.processId(); }
    // Call after start() has succeeded: until then the address is empty. It replaces any session
    // bus address already in `env`.
    void addTo(QProcessEnvironment& env) const {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    }

private:
    // Declared before m_daemon, so it is destroyed after it: the folder with the socket outlives
    // the daemon.
    QTemporaryDir m_dir;
    OwnedProcess m_daemon;
    QString m_address;
};
