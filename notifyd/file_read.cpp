// SPDX-License-Identifier: MIT
#include "file_read.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace notifyd {

namespace {

// Reads small files within a size limit and writes private ones by replacing them whole. Reading
// goes through openRegularFile(), which checks the open descriptor, and then a loop that enforces
// the limit again on the bytes received. Writing first makes the folder, fills a temporary file
// beside the target and renames it only once its data is synced and closed. Failures come back as
// text made from errno, which is saved wherever a later call could change it.
QString cause(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

int openRegularFile(const QString& path, qint64 limit, QString* problem, bool* missing) {
    if (missing)
        *missing = false;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // ENOENT also covers a missing parent folder; a file that exists but may not be opened is
        // not reported as missing.
        if (missing)
            *missing = error == ENOENT;
        *problem = QStringLiteral("cannot be opened: ") + cause(error);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *problem = QStringLiteral("not a regular file");
        return -1;
    }
    // A file of exactly `limit` bytes is accepted.
    if (st.st_size > limit) {
        ::close(fd);
        *problem = QStringLiteral("%1 bytes is more than the %2 it may have").arg(qint64(st.st_size)).arg(limit);
        return -1;
    }
    return fd;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit, QString* problem, bool* missing) {
    const int fd = openRegularFile(path, limit, problem, missing);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    ::fstat(fd, &st);
    // The size may change while it is read: never more than the limit, whatever fstat said.
    QByteArray data;
    // The spare byte lets an unchanged file end without growing the buffer: for 100 bytes the
    // first read can fill 100 of 101 and the next returns 0.
    data.resize(qsizetype(st.st_size) + 1);
    qint64 got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            *problem = QStringLiteral("cannot be read: ") + cause(error);
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += n;
        // Reached when the file grew after fstat(). With a limit of 1000 and a buffer of 101, the
        // sizes go 202, 404, 808 and 1001; filling that last byte proves the file too large and
        // ends the loop.
        if (got == data.size() && got <= limit)
            data.resize(std::min<qint64>(data.size() * 2, limit + 1));
    }
    ::close(fd);
    if (got > limit) {
        *problem = QStringLiteral("more than the %1 bytes it may have").arg(limit);
        return std::nullopt;
    }
    data.truncate(qsizetype(got));
    return data;
}

bool writePrivateFile(const QString& path, const QByteArray& data, QString* problem) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!makePrivateFolder(folder)) {
        *problem = QStringLiteral("cannot make the folder %1: %2").arg(folder, cause(errno));
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    // Beside the target, so the rename stays within one folder. A leftover from an interrupted
    // write is unlinked first, since O_EXCL refuses a name that exists.
    const QByteArray temporary = native + ".new";
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *problem = cause(errno);
        return false;
    }
    qint64 done = 0;
    int error = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so a full disk is reported in its place.
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    // Synced before the rename, so the final name is not given to data the disk has yet to take.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // Closed even after an error, but the first error is the one reported.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), native.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        *problem = cause(error);
        return false;
    }
    return true;
}

bool makePrivateFolder(const QString& folder) {
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(absolute).isDir())
        return true;
    const QString parent = QFileInfo(absolute).path();
    // The root is its own parent, which ends the recursion. For /a/b/c with only /a there, b is
    // made first and then c.
    if (parent != absolute && !makePrivateFolder(parent))
        return false;
    // mkdir with 0700 whatever the umask: the umask can only take bits away.
    const QByteArray native = QFile::encodeName(absolute);
    // EEXIST may mean another process made it meanwhile; the isDir() below tells a folder from a
    // file of that name.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return QFileInfo(absolute).isDir();
}

bool tightenFile(const QString& path) {
    // Through a descriptor of the file itself: never a link's target, nor a file swapped in
    // between a look and the change.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0)
        return true; // nothing there, or a link: not ours to change
    struct stat st {};
    bool done = true;
    // Anything else, such as a file of another user or one already private, is left alone and
    // counts as success. Masking with 0700 turns 0644 into 0600 and 0755 into 0700, adding no
    // permission.
    if (::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0)
        done = ::fchmod(fd, st.st_mode & 0700) == 0;
    ::close(fd);
    return done;
}

} // namespace notifyd
