// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// A tmpfs of a few KiB mounted on a folder, in a mount namespace this test process takes for
// itself: a disk that fills up, turns read-only and comes back, with nobody else's mounts
// touched. Needs root, or unprivileged user namespaces (then the process is root only in its
// own namespace). Unmounted when it goes.
class SmallDisk {
public:
    bool mount(const QString& at, int kib, QString* why) {
        if (!enterNamespace(why))
            return false;
        m_at = QFile::encodeName(at);
        if (!sized(0, kib)) {
            *why = QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
            m_at.clear();
            return false;
        }
        return true;
    }
    // Another size, or read-only; what is on it stays.
    bool resize(int kib) { return sized(MS_REMOUNT, kib); }
    // No room left beyond what is on it now.
    bool shrinkToUsed() {
        struct statvfs st {};
        if (::statvfs(m_at.constData(), &st) != 0)
            return false;
        const qint64 used = qint64(st.f_blocks - st.f_bfree) * qint64(st.f_frsize);
        return resize(int(std::max<qint64>((used + 1023) / 1024, 4)));
    }
    bool setReadOnly(bool readOnly) { return sized(MS_REMOUNT | (readOnly ? MS_RDONLY : 0), m_kib); }

    ~SmallDisk() {
        if (!m_at.isEmpty())
            ::umount2(m_at.constData(), MNT_DETACH);
    }

private:
    bool sized(unsigned long flags, int kib) {
        m_kib = kib;
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
        return ::mount("tmpfs", m_at.constData(), "tmpfs", flags, options.constData()) == 0;
    }

    static bool enterNamespace(QString* why) {
        const State& s = state();
        *why = s.reason;
        return s.entered;
    }

public:
    struct State {
        bool tried = false;
        bool entered = false;
        QString reason;
    };
    // Entered once for the whole process. A user namespace can only be entered while the
    // process has one thread, so before main() (see kSmallDiskNamespace) when not root.
    static State& state() {
        static State s;
        if (s.tried)
            return s;
        s.tried = true;
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (uid == 0 ? ::unshare(CLONE_NEWNS) != 0 : ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            s.reason = QStringLiteral("no mount namespace of our own: ") + QString::fromLocal8Bit(std::strerror(errno));
            return s;
        }
        if (uid != 0) {
            write("/proc/self/setgroups", "deny");
            write("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1");
            write("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1");
        }
        // Mounts made here stay here.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
            s.entered = true;
        else
            s.reason = QStringLiteral("cannot make the mounts private: ") + QString::fromLocal8Bit(std::strerror(errno));
        return s;
    }

private:
    static void write(const char* file, const QByteArray& text) {
        const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        [[maybe_unused]] const ssize_t n = ::write(fd, text.constData(), size_t(text.size()));
        ::close(fd);
    }

    QByteArray m_at;
    int m_kib = 0;
};

// Not root: the namespaces are entered before main(), while there is one thread.
inline const bool kSmallDiskNamespace = ::geteuid() != 0 && SmallDisk::state().entered;
