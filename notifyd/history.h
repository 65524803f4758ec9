// SPDX-License-Identifier: MIT
#pragma once

#include "notification.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace notifyd {

struct HistoryEntry {
    uint hid = 0; // the entry's own id, kept across restarts
    Notification n;
    QDateTime closed;
};

// Closed notifications, newest first, at most `limit` of them, in an SQLite database that
// outlives the server. Pixels sent as image-data are not kept, only a picture's name.
// A notification still open is written when it arrives and moved into history when it
// closes, so one the server never saw close (it was killed) is found on the next open.
class History : public QObject {
    Q_OBJECT
public:
    explicit History(QObject* parent = nullptr);
    ~History() override;

    // $XDG_STATE_HOME/quorvel/history.sqlite (~/.local/state when unset).
    static QString defaultPath();

    // Opens or makes the database. One that cannot be read as ours is moved aside with a
    // warning and history starts empty; without any usable file it lives in memory for this
    // run. Never fails.
    void open(const QString& path, int limit);
    // Where the database is; ":memory:" when no file could be used.
    QString path() const { return m_path; }
    // Drops the oldest entries beyond `limit`; 0 keeps nothing.
    void setLimit(int limit);
    int limit() const { return m_limit; }
    int count() const { return m_count; }

    void add(const Notification& n);
    // An open notification written down: its row, 0 when nothing is kept.
    qint64 arrived(const Notification& n);
    // Its content changed (a replacement) while it is open.
    void update(qint64 row, const Notification& n);
    // It has closed: into history with `keep`, else forgotten.
    void closed(qint64 row, bool keep);
    // Open notifications written down and not closed.
    int openCount() const;
    QList<HistoryEntry> list() const;
    // Takes an entry out (hid 0: the newest).
    std::optional<HistoryEntry> take(uint hid);
    bool remove(uint hid);
    int clear();

signals:
    void changed();

private:
    bool openAt(const QString& path, QString* problem);
    void closeDatabase();
    void trim();
    int countRows() const;
    // Those a server left open when it ended without closing them go into history.
    void keepLeftOpen();

    QString m_connection;
    QString m_path;
    int m_limit = 100;
    int m_count = 0;
};

} // namespace notifyd
