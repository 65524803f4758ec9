// SPDX-License-Identifier: MIT
#pragma once

#include "notification.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

class QProcess;

namespace notifyd {

// Starts the programs that rules name (`run`), without a shell: the program and its arguments
// come from the settings file only, and the notification's texts reach it as environment
// variables alone (QUORVEL_APP_NAME, QUORVEL_SUMMARY, QUORVEL_BODY, QUORVEL_URGENCY,
// QUORVEL_CATEGORY, QUORVEL_DESKTOP_ENTRY, QUORVEL_ID). Its exit status is not looked at. A
// program still running after `limit` is killed; at most kMaxRunning run at once, and one
// more is not started (a warning says so). None outlives the server.
class RuleRunner : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRunning = 4;

    explicit RuleRunner(std::chrono::milliseconds limit = std::chrono::seconds(10), QObject* parent = nullptr);
    ~RuleRunner() override; // kills those still running, and waits for them

    // False when nothing was started: too many running, or the program could not be started.
    bool run(uint id, const Notification& n, const QStringList& command);
    int running() const { return int(m_running.size()); }

private:
    void reap(QProcess* process);

    std::chrono::milliseconds m_limit;
    std::vector<std::unique_ptr<QProcess>> m_running;
};

} // namespace notifyd
