// SPDX-License-Identifier: MIT
#pragma once

#include "process_end.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

// A Wayland compositor with no screen (weston's headless back end): what a program started
// in a Wayland session would find where the compositor offers no layer surfaces.
class HeadlessWayland {
public:
    bool start(QString* error) {
        if (!m_runtime.isValid()) {
            *error = QStringLiteral("no runtime folder");
            return false;
        }
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_weston.setProcessEnvironment(e);
        m_weston.setProcessChannelMode(QProcess::MergedChannels);
        m_weston.start(QStringLiteral("weston"),
                       {QStringLiteral("--backend=headless-backend.so"),
                        QStringLiteral("--socket=") + socket()});
        if (!m_weston.waitForStarted(10000)) {
            *error = QStringLiteral("weston did not start");
            return false;
        }
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(m_runtime.filePath(socket())) && t.elapsed() < 15000)
            QThread::msleep(20);
        if (!QFileInfo::exists(m_runtime.filePath(socket()))) {
            *error = QStringLiteral("weston opened no socket: ") +
                     QString::fromLocal8Bit(m_weston.readAll().right(2000));
            return false;
        }
        return true;
    }

    ~HeadlessWayland() { endProcess(m_weston); }

    // Adds what a client of this compositor needs to `env`.
    void addTo(QProcessEnvironment& env) const {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket());
    }

private:
    static QString socket() { return QStringLiteral("quorvel-test"); }

    QTemporaryDir m_runtime; // made 0700, as a runtime folder must be
    OwnedProcess m_weston;
};
