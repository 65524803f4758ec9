// SPDX-License-Identifier: MIT
#pragma once

#include "notification.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace notifyd {

struct HistoryEntry {
    uint hid = 0; // the entry's own id, kept across restarts
    Notification n;
    QDateTime closed;
};

// Closed notifications, newest first, at most `limit` of them, in an SQLite database that
// outlives the server. Pixels sent as image-data are not kept, only a picture's name. An
// entry that cannot be written (a full or read-only disk) is kept in memory and written when
// writing works again; a file removed or replaced under the server is made again.
// A notification still open is written when it arrives and moved into history when it
// closes, so one the server never saw close (it was killed) is found on the next open.
class History : public QObject {
    Q_OBJECT
public:
    explicit History(QObject* parent = nullptr);
    ~History() override;

    // $XDG_STATE_HOME/quorvel/history.sqlite (~/.local/state when unset).
    static QString defaultPath();

    // Opens or makes the database, 0600 in a folder made 0700. One that cannot be read as
    // ours is moved aside with a warning and history starts empty; without any usable file it
    // lives in memory for this run. Never fails.
    void open(const QString& path, int limit);
    // Where the database is; ":memory:" when no file could be used.
    QString path() const { return m_path; }
    // Drops the oldest entries beyond `limit`; 0 keeps nothing.
    void setLimit(int limit);
    int limit() const { return m_limit; }
    int count() const { return m_count + int(m_pending.size()); }

    void add(const Notification& n);
    // An open notification written down: its row, 0 when it could not be (it is kept with
    // add() when it closes).
    qint64 arrived(const Notification& n);
    // Its content changed (a replacement) while it is open.
    void update(qint64 row, const Notification& n);
    // It has closed: into history with `keep`, else forgotten. False when that could not be
    // done, for the caller to keep it with add().
    bool closed(qint64 row, bool keep);
    // Open notifications written down and not closed.
    int openCount() const;
    // Newest first, from the `offset`th; `limit` < 0: all of them.
    QList<HistoryEntry> list(int offset = 0, int limit = -1) const;
    // Hands `take` the entries newest first from the `offset`th, one read, until it says no.
    void visit(int offset, const std::function<bool(const HistoryEntry&)>& take) const;
    // Takes an entry out (hid 0: the newest). When the file would not let it go, none, and
    // why in `problem`.
    std::optional<HistoryEntry> take(uint hid, QString* problem = nullptr);
    bool remove(uint hid, QString* problem = nullptr);
    // How many entries were taken out; what could not be, and why, in `problem`.
    int clear(QString* problem = nullptr);

    // Whether every entry is in the file; when not, why (with the path).
    bool saved() const { return m_pending.isEmpty() && m_problem.isEmpty(); }
    QString problem() const { return m_problem; }

    // How long a failed write waits before it is tried again.
    void setRetryInterval(int ms) { m_retry.setInterval(ms); }

signals:
    void changed();

private:
    bool openAt(const QString& path, QString* problem, bool readOnly = false);
    void closeDatabase();
    void trim();
    int countRows() const;
    // Those a server left open when it ended without closing them go into history.
    void keepLeftOpen();
    bool insert(const HistoryEntry& e, bool keepId, QString* problem);
    // Before a write: the file at the path is still the one open, else it is made again.
    void checkFile();
    void remember();
    void recreate(const QString& why, bool setAside);
    // Whether the file takes a write now.
    bool probe(QString* problem);
    // Writes what waits in memory; false while it cannot.
    bool flush();
    void writeFailed(const QString& cause);
    void writeWorked();

    QString m_connection;
    QString m_path;
    int m_limit = 100;
    int m_count = 0; // rows in the file
    // Entries not written yet, oldest first, with provisional ids.
    QList<HistoryEntry> m_pending;
    uint m_provisional = 0;
    QString m_problem; // why what is in memory is not (all) in the file; logged once
    QTimer m_retry;
    bool m_readOnly = false; // opened as it is on a disk that takes no writes
    // The file open, to see it removed or replaced.
    quint64 m_device = 0;
    quint64 m_inode = 0;
};

} // namespace notifyd
