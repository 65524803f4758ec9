// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace processguard {

// The process groups of a test's processes are also known to a guard: a process of its own,
// forked from the test and then let go (so that ctest, which kills the test's tree at the
// timeout, passes it by), that outlives the test. When the test ends, however it ends, the
// pipe to the guard closes and the guard kills every group still known to it: what the
// kernel's parent-death signal cannot reach, a grandchild left by a child that has gone.
inline int channel() {
    static const int fd = [] {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0)
            return -1;
        const pid_t child = fork();
        if (child == 0) {
            // The test may have other threads, holding locks: only system calls from here.
            if (syscall(SYS_fork) != 0)
                syscall(SYS_exit_group, 0);
            for (int other = 0; other < 4096; ++other)
                if (other != p[0])
                    syscall(SYS_close, other);
            static long groups[1024];
            long message = 0;
            for (;;) {
                const long n = syscall(SYS_read, p[0], &message, sizeof message);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n != long(sizeof message))
                    break;
                for (long& g : groups)
                    if ((message > 0 && g == 0) || (message < 0 && g == -message)) {
                        g = message > 0 ? message : 0;
                        break;
                    }
            }
            for (const long g : groups)
                if (g > 0)
                    syscall(SYS_kill, -g, SIGKILL);
            syscall(SYS_exit_group, 0);
        }
        close(p[0]);
        if (child > 0)
            waitpid(child, nullptr, 0);
        return child > 0 ? p[1] : -1;
    }();
    return fd;
}

inline void tell(long message) {
    if (channel() >= 0)
        [[maybe_unused]] const ssize_t n = write(channel(), &message, sizeof message);
}

} // namespace processguard

// A process a test starts (X server, window manager, bus, the program under test, a tool):
// it goes with the test, however the test ends. It runs in a process group of its own, so
// that ending it also ends what it started and left behind (a child it forked and never ran,
// a helper it spawned); and it is killed by the kernel when the test process dies, as when
// ctest kills the test at its timeout or the test aborts. When the object goes the process
// is asked to end, then killed.
class OwnedProcess : public QProcess {
public:
    explicit OwnedProcess(QObject* parent = nullptr) : QProcess(parent) {
        const pid_t owner = getpid();
        setChildProcessModifier([owner] {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The test may have died between the fork and prctl.
            if (getppid() != owner)
                _exit(127);
        });
        // Kept past the process's end: what it left of its group is still to be ended.
        connect(this, &QProcess::started, this, [this] {
            m_group = processId();
            processguard::tell(long(m_group));
        });
    }
    ~OwnedProcess() override;

    qint64 group() const { return m_group; }

private:
    qint64 m_group = 0;
};

// Ends a helper process: asked first, killed if it has not gone within `graceMs`. Of an
// OwnedProcess, whatever is left of its group is killed too.
inline void endProcess(QProcess& p, int graceMs = 5000) {
    const auto* owned = dynamic_cast<OwnedProcess*>(&p);
    if (p.state() != QProcess::NotRunning) {
        p.terminate();
        if (!p.waitForFinished(graceMs))
            p.kill();
        p.waitForFinished(2000);
    }
    // The group's id stays taken while one of its members lives, so this reaches no other.
    if (owned && owned->group() > 0) {
        ::kill(-pid_t(owned->group()), SIGKILL);
        processguard::tell(-long(owned->group()));
    }
}

inline OwnedProcess::~OwnedProcess() { endProcess(*this); }

// What a process and every process below it are doing, one line each ("pid name state
// wchan"), from /proc: where a program that never showed its window is stuck.
inline QString processTree(qint64 root) {
    QStringList lines;
    QList<qint64> todo{root};
    const QStringList all = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    while (!todo.isEmpty()) {
        const qint64 pid = todo.takeFirst();
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        const int close = s.lastIndexOf(')');
        const QByteArray name = s.mid(s.indexOf('(') + 1, close - s.indexOf('(') - 1);
        const QList<QByteArray> fields = s.mid(close + 2).split(' ');
        QFile wchan(QStringLiteral("/proc/%1/wchan").arg(pid));
        const QByteArray waits = wchan.open(QIODevice::ReadOnly) ? wchan.readAll() : QByteArray();
        lines << QStringLiteral("%1 %2 %3 threads=%4 wchan=%5")
                     .arg(pid)
                     .arg(QString::fromLocal8Bit(name), QString::fromLatin1(fields.value(0)))
                     .arg(QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size())
                     .arg(QString::fromLatin1(waits.isEmpty() ? QByteArray("-") : waits));
        for (const QString& other : all) {
            bool number = false;
            const qint64 child = other.toLongLong(&number);
            if (!number || child == pid)
                continue;
            QFile cs(QStringLiteral("/proc/%1/stat").arg(child));
            if (!cs.open(QIODevice::ReadOnly))
                continue;
            const QByteArray c = cs.readAll();
            if (c.mid(c.lastIndexOf(')') + 2).split(' ').value(1).toLongLong() == pid)
                todo << child;
        }
    }
    return lines.isEmpty() ? QStringLiteral("(process %1 has gone)").arg(root) : lines.join(QLatin1Char('\n'));
}
