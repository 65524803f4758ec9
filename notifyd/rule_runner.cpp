// SPDX-License-Identifier: MIT
#include "rule_runner.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace notifyd {

namespace {

// Starts the programs that rules ask for, passing each the notification's details in environment
// variables. A started process stays in m_running until it finishes, fails to start or the runner
// is destroyed; both signal handlers remove it through reap. A timer kills one that outlasts
// m_limit, and its end then arrives as an ordinary finish.
constexpr const char* kUrgencyNames[] = {"low", "normal", "critical"}; // by popup::Urgency

} // namespace

RuleRunner::RuleRunner(std::chrono::milliseconds limit, QObject* parent) : QObject(parent), m_limit(limit) {}

// Disconnecting first keeps a killed process's finished signal from calling reap, which would
// erase from m_running during this loop. Each process gets up to a second to end.
RuleRunner::~RuleRunner() {
    for (const auto& p : m_running) {
        p->disconnect(this);
        p->kill();
        p->waitForFinished(1000);
    }
}

bool RuleRunner::run(uint id, const Notification& n, const QStringList& command) {
    if (command.isEmpty())
        return false;
    if (running() >= kMaxRunning) {
        qWarning("quorvel-notifyd: %d rule programs are still running; %s is not started for notification %u",
                 kMaxRunning, qPrintable(command.first()), id);
        return false;
    }
    const QString program = QStandardPaths::findExecutable(command.first());
    if (program.isEmpty()) {
        qWarning("quorvel-notifyd: a rule's program %s is not there, or not executable", qPrintable(command.first()));
        return false;
    }
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEL_APP_NAME"), n.appName);
    env.insert(QStringLiteral("QUORVEL_SUMMARY"), n.summary);
    env.insert(QStringLiteral("QUORVEL_BODY"), n.body);
    env.insert(QStringLiteral("QUORVEL_URGENCY"), QString::fromLatin1(kUrgencyNames[int(n.urgency)]));
    env.insert(QStringLiteral("QUORVEL_CATEGORY"), n.category);
    env.insert(QStringLiteral("QUORVEL_DESKTOP_ENTRY"), n.desktopEntry);
    env.insert(QStringLiteral("QUORVEL_ID"), QString::number(id));
    process->setProcessEnvironment(env);
    process->setProgram(program);
    // Arguments go to the program as they are, with no shell: {"prog", "a b"} passes the single
    // argument "a b".
    process->setArguments(command.mid(1));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Killed with the server, however it ends; the check covers a server that ended between
    // fork and prctl.
    const pid_t server = ::getpid();
    // Runs in the child before exec; the server's pid is taken beforehand because getpid there
    // would give the child's own.
    process->setChildProcessModifier([server] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != server)
            ::_exit(127);
    });
    QProcess* p = process.get();
    connect(p, &QProcess::finished, this, [this, p] { reap(p); });
    // A failed start emits no finished, so it is reaped here; a crash or kill is left to finished.
    connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            qWarning("quorvel-notifyd: a rule's program %s could not be started: %s", qPrintable(p->program()),
                     qPrintable(p->errorString()));
            reap(p);
        }
    });
    auto* limit = new QTimer(p);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, p, &QProcess::kill);
    // Stored before start, which may report failure at once: reap must find it in the list.
    m_running.push_back(std::move(process));
    p->start();
    // The pointer is still valid after a reap, since deleteLater waits for the event loop.
    if (p->state() == QProcess::NotRunning)
        return false; // reaped already, through errorOccurred
    limit->start(m_limit);
    return true;
}

void RuleRunner::reap(QProcess* process) {
    const auto it = std::find_if(m_running.begin(), m_running.end(), [&](const auto& p) { return p.get() == process; });
    if (it == m_running.end())
        return;
    // Not from inside its own signal.
    (*it).release()->deleteLater();
    m_running.erase(it);
}

} // namespace notifyd
