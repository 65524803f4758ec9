// SPDX-License-Identifier: MIT
#include "history.h"

#include "file_read.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUrl>

#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace notifyd {

namespace {

// Keeps closed notifications as rows of one SQLite table and turns the rows back into
// notifications. open() settles where the table lives: the given file, a new file after a bad one
// was moved aside, or memory. The other methods then reach the database through the connection
// name in m_connection. m_count mirrors the number of rows so that the limit can be checked
// without a query, and code that adds or deletes rows must keep it in step. entryFrom() reads the
// columns by their position in this list, so the two must change together.
constexpr const char* kColumns = "id, app, desktop_entry, category, summary, body, icon, urgency, actions, "
                                 "has_default, resident, timeout, hints, received, closed";

// Stores the actions as an array of pairs in their given order, such as [["reply","Reply"]], which
// actionsFrom() reads back.
QByteArray actionsJson(const Notification& n) {
    QJsonArray out;
    for (const popup::PopupAction& a : n.actions)
        out.append(QJsonArray{a.key, a.label});
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

// Text that is not a JSON array gives no actions. Elements that are not pairs are skipped, and
// anything beyond MaxActions is dropped.
QList<popup::PopupAction> actionsFrom(const QByteArray& json) {
    QList<popup::PopupAction> out;
    for (const QJsonValue& v : QJsonDocument::fromJson(json).array()) {
        const QJsonArray pair = v.toArray();
        if (pair.size() == 2 && out.size() < popup::PopupMessage::MaxActions)
            out.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    return out;
}

// The notification's columns, app to received, in that order.
void bindValues(QSqlQuery& q, const Notification& n) {
    q.addBindValue(n.appName);
    q.addBindValue(n.desktopEntry);
    q.addBindValue(n.category);
    q.addBindValue(n.summary);
    q.addBindValue(n.body);
    q.addBindValue(n.iconName);
    q.addBindValue(int(n.urgency));
    q.addBindValue(actionsJson(n));
    q.addBindValue(n.hasDefaultAction);
    q.addBindValue(n.resident);
    q.addBindValue(n.expireTimeout);
    q.addBindValue(QJsonDocument(QJsonObject::fromVariantMap(n.hints)).toJson(QJsonDocument::Compact));
    q.addBindValue(n.received.toMSecsSinceEpoch());
}

HistoryEntry entryFrom(const QSqlQuery& q) {
    HistoryEntry e;
    e.hid = q.value(0).toUInt();
    Notification& n = e.n;
    n.appName = q.value(1).toString();
    n.desktopEntry = q.value(2).toString();
    n.category = q.value(3).toString();
    n.summary = q.value(4).toString();
    n.body = q.value(5).toString();
    n.iconName = q.value(6).toString();
    n.urgency = popup::Urgency(std::clamp(q.value(7).toInt(), 0, 2));
    n.actions = actionsFrom(q.value(8).toByteArray());
    n.hasDefaultAction = q.value(9).toBool();
    n.resident = q.value(10).toBool();
    n.expireTimeout = q.value(11).toInt();
    n.hints = QJsonDocument::fromJson(q.value(12).toByteArray()).object().toVariantMap();
    // In UTC: a local time asks the C library, which looks at /etc/localtime again each
    // time, most of the cost of listing a long history. Only the instant is used.
    n.received = QDateTime::fromMSecsSinceEpoch(q.value(13).toLongLong(), QTimeZone::utc());
    e.closed = QDateTime::fromMSecsSinceEpoch(q.value(14).toLongLong(), QTimeZone::utc());
    return e;
}

constexpr const char* kInsert = "INSERT INTO history (id, app, desktop_entry, category, summary, body, icon, urgency, "
                                "actions, has_default, resident, timeout, hints, received, closed) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Ids of entries not yet written, far above any the file hands out; they get a real one
// when they are written.
constexpr uint kFirstProvisional = 0xC0000000u;

// Half a minute: a disk that filled up is seldom freed sooner, and each try costs little.
constexpr int kRetryMs = 30 * 1000;

// Whether this process may write the file and make its journal files beside it.
bool writableHere(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0 &&
           ::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) == 0;
}

QString lastError(const QSqlQuery& q) {
    const QString text = q.lastError().text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

} // namespace

History::History(QObject* parent) : QObject(parent) {
    static int instances = 0;
    m_connection = QStringLiteral("quorvel-history-%1").arg(++instances);
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        checkFile();
        flush();
        emit changed();
    });
}

History::~History() { closeDatabase(); }

QString History::defaultPath() { return stateDirectory() + QStringLiteral("/history.sqlite"); }

// removeDatabase() wants no handle left on the connection; the temporary one used to close it is
// gone by the end of its statement. Passing false keeps the lookup from opening a closed database
// again.
void History::closeDatabase() {
    if (!QSqlDatabase::contains(m_connection))
        return;
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

bool History::openAt(const QString& path, QString* problem, bool readOnly) {
    closeDatabase();
    const bool inMemory = path == QLatin1String(":memory:");
    if (readOnly) {
        // On a read-only disk SQLite cannot make the journal files it needs to read a
        // database in WAL mode; as immutable it reads the file alone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(QStringLiteral("file:%1?immutable=1")
                               .arg(QString::fromUtf8(QUrl::toPercentEncoding(path, "/"))));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        QSqlQuery q(db);
        if (!db.open() || !q.exec(QStringLiteral("SELECT %1 FROM history LIMIT 1").arg(QLatin1String(kColumns)))) {
            *problem = db.isOpen() ? q.lastError().text() : db.lastError().text();
            return false;
        }
        return true;
    }
    if (!inMemory) {
        // Made here first, so that SQLite, which gives its journal files the database's
        // mode, makes those 0600 too.
        // Its own folder too, made 0755 by older versions.
        makePrivateFolder(QFileInfo(path).absolutePath());
        tightenFile(QFileInfo(path).absolutePath());
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            ::close(fd);
        for (const char* suffix : {"", "-wal", "-shm"})
            tightenFile(path + QLatin1String(suffix));
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) {
        *problem = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    const auto run = [&](const QString& sql) {
        if (q.exec(sql))
            return true;
        *problem = q.lastError().text();
        return false;
    };
    if (!run(QStringLiteral("PRAGMA quick_check")) || !q.next() || q.value(0).toString() != QLatin1String("ok")) {
        if (problem->isEmpty())
            *problem = QStringLiteral("the integrity check failed");
        return false;
    }
    // Written when a notification arrives and when it closes. The journal keeps the file
    // whole when the server is killed; only a power cut may lose the last writes, which is
    // better than waiting for the disk twice per notification.
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    if (!run(QStringLiteral("CREATE TABLE IF NOT EXISTS history ("
                            "id INTEGER PRIMARY KEY AUTOINCREMENT, app TEXT, desktop_entry TEXT, category TEXT, "
                            "summary TEXT, body TEXT, icon TEXT, urgency INTEGER, actions TEXT, has_default INTEGER, "
                            "resident INTEGER, timeout INTEGER, hints TEXT, received INTEGER, closed INTEGER)")) ||
        !run(QStringLiteral("SELECT %1 FROM history LIMIT 1").arg(QLatin1String(kColumns))))
        return false;
    // Open notifications, in the same columns; a file from before it gains the table.
    if (!run(QStringLiteral("CREATE TABLE IF NOT EXISTS still_open (id INTEGER PRIMARY KEY AUTOINCREMENT, app TEXT, "
                            "desktop_entry TEXT, category TEXT, summary TEXT, body TEXT, icon TEXT, urgency INTEGER, "
                            "actions TEXT, has_default INTEGER, resident INTEGER, timeout INTEGER, hints TEXT, "
                            "received INTEGER, closed INTEGER)")) ||
        !run(QStringLiteral("SELECT %1 FROM still_open LIMIT 1").arg(QLatin1String(kColumns))))
        return false;
    // SQLite gives the journal files it makes the database's mode; older ones were
    // tightened before the open (never after it: see checkFile()).
    return true;
}

void History::remember() {
    struct stat st {};
    if (m_path != QLatin1String(":memory:") && ::stat(QFile::encodeName(m_path).constData(), &st) == 0) {
        m_device = quint64(st.st_dev);
        m_inode = quint64(st.st_ino);
    } else {
        m_device = m_inode = 0;
    }
}

void History::open(const QString& path, int limit) {
    m_limit = limit;
    m_problem.clear();
    m_readOnly = false;
    QString problem, readProblem;
    if (openAt(path, &problem)) {
        m_path = path;
    } else if (problem.contains(QLatin1String("locked"), Qt::CaseInsensitive) ||
               problem.contains(QLatin1String("busy"), Qt::CaseInsensitive)) {
        // Another server holds it (one being replaced): the file is sound, so it stays.
        qWarning("quorvel-notifyd: history %s is in use (%s); kept in memory for this run", qPrintable(path),
                 qPrintable(problem));
        openAt(QStringLiteral(":memory:"), &problem);
        m_path = QStringLiteral(":memory:");
        m_problem = QStringLiteral("%1 is in use by another server; history is kept in memory for this run").arg(path);
    } else if (QFileInfo::exists(path) && !writableHere(path) && openAt(path, &readProblem, true)) {
        // Sound but on a disk that takes no writes: read as it is; what closes from now on
        // waits in memory until the disk takes it.
        m_path = path;
        m_readOnly = true;
        writeFailed(problem.trimmed());
    } else {
        closeDatabase();
        const QString aside =
            path + QStringLiteral(".broken-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        const bool moved = QFile::exists(path) && QFile::rename(path, aside);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        qWarning("quorvel-notifyd: history %s cannot be used (%s)%s; starting with an empty history",
                 qPrintable(path), qPrintable(problem),
                 moved ? qPrintable(QStringLiteral(", moved to ") + aside) : "");
        QString again;
        if (openAt(path, &again)) {
            m_path = path;
        } else {
            qWarning("quorvel-notifyd: history kept in memory for this run: %s", qPrintable(again));
            openAt(QStringLiteral(":memory:"), &again);
            m_path = QStringLiteral(":memory:");
            m_problem = QStringLiteral("%1 cannot be used (%2); history is kept in memory for this run").arg(path, again);
        }
    }
    remember();
    if (!m_readOnly)
        keepLeftOpen();
    m_count = countRows();
    if (m_path != QLatin1String(":memory:") && !m_readOnly && limit > 0) {
        // A read-only disk opens and reads as well as any: find out now, not at the first
        // notification that closes.
        QString problem;
        if (!probe(&problem))
            writeFailed(problem);
    }
    trim();
}

bool History::probe(QString* problem) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (q.exec(QStringLiteral("PRAGMA user_version = 1")))
        return true;
    *problem = lastError(q);
    return false;
}

int History::countRows() const {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM history")) && q.next() ? q.value(0).toInt() : 0;
}

void History::setLimit(int limit) {
    if (limit == m_limit)
        return;
    m_limit = limit;
    trim();
}

void History::trim() {
    if (count() <= m_limit)
        return;
    // What waits in memory is newer than anything in the file.
    const int pendingKept = std::min<int>(int(m_pending.size()), m_limit);
    m_pending.remove(0, m_pending.size() - pendingKept);
    if (m_count > m_limit - pendingKept) {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        q.prepare(QStringLiteral("DELETE FROM history WHERE id NOT IN (SELECT id FROM history ORDER BY id DESC LIMIT ?)"));
        q.addBindValue(m_limit - pendingKept);
        if (!q.exec())
            writeFailed(lastError(q));
        m_count = countRows();
    }
    emit changed();
}

bool History::insert(const HistoryEntry& e, bool keepId, QString* problem) {
    const Notification& n = e.n;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QLatin1String(kInsert));
    q.addBindValue(keepId ? QVariant(e.hid) : QVariant(QMetaType::fromType<qlonglong>()));
    bindValues(q, n);
    q.addBindValue(e.closed.toMSecsSinceEpoch());
    if (q.exec())
        return true;
    *problem = lastError(q);
    return false;
}

void History::checkFile() {
    if (m_path == QLatin1String(":memory:"))
        return;
    struct stat st {};
    const QByteArray native = QFile::encodeName(m_path);
    if (::stat(native.constData(), &st) != 0) {
        recreate(QStringLiteral("was removed"), false);
        return;
    }
    if (quint64(st.st_dev) != m_device || quint64(st.st_ino) != m_inode) {
        recreate(QStringLiteral("was replaced"), true);
        return;
    }
    // Cut short under us: SQLite would take what is left for the whole file. Only stat():
    // closing a descriptor of the file would drop every lock SQLite holds on it, and another
    // process's connection would then delete the journal this one still writes to.
    if (st.st_size < 16)
        recreate(QStringLiteral("was cut short"), false);
}

void History::recreate(const QString& why, bool setAside) {
    // The old file is still open here: what it holds is read through it before it goes.
    QList<HistoryEntry> kept, open;
    {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT %1 FROM history ORDER BY id").arg(QLatin1String(kColumns))))
            while (q.next())
                kept.append(entryFrom(q));
        // The presenter holds their rows: they are written again under the same ones.
        if (q.exec(QStringLiteral("SELECT %1 FROM still_open ORDER BY id").arg(QLatin1String(kColumns))))
            while (q.next())
                open.append(entryFrom(q));
    }
    qWarning("quorvel-notifyd: history %s %s while the server ran; making it again with the %lld entries in hand",
             qPrintable(m_path), qPrintable(why), qlonglong(kept.size() + m_pending.size()));
    closeDatabase();
    if (setAside) {
        // Someone else's file in its place: kept aside, never written over.
        QFile::rename(m_path, m_path + QStringLiteral(".replaced-") +
                                  QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    } else {
        QFile::remove(m_path);
    }
    QFile::remove(m_path + QStringLiteral("-wal"));
    QFile::remove(m_path + QStringLiteral("-shm"));
    QString problem;
    if (!openAt(m_path, &problem)) {
        openAt(QStringLiteral(":memory:"), &problem);
        writeFailed(QStringLiteral("cannot be made again: ") + problem);
    }
    remember();
    for (const HistoryEntry& e : open) {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        q.prepare(QStringLiteral("INSERT INTO still_open (id, app, desktop_entry, category, summary, body, icon, urgency, "
                                 "actions, has_default, resident, timeout, hints, received) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        q.addBindValue(e.hid);
        bindValues(q, e.n);
        if (!q.exec())
            qWarning("quorvel-notifyd: history: %s", qPrintable(lastError(q)));
    }
    m_count = 0;
    for (const HistoryEntry& e : kept) {
        QString failed;
        if (insert(e, true, &failed)) {
            ++m_count;
        } else {
            // Not lost: it waits with the rest, behind what is older.
            HistoryEntry later = e;
            later.hid = kFirstProvisional + m_provisional++;
            m_pending.prepend(later);
        }
    }
}

bool History::flush() {
    if (m_readOnly) {
        QString problem;
        if (!openAt(m_path, &problem)) {
            openAt(m_path, &problem, true);
            writeFailed(problem.trimmed());
            return false;
        }
        m_readOnly = false;
        remember();
        m_count = countRows();
    }
    while (!m_pending.isEmpty()) {
        QString problem;
        if (!insert(m_pending.first(), false, &problem)) {
            writeFailed(problem);
            return false;
        }
        m_pending.removeFirst();
        ++m_count;
    }
    // Nothing was waiting: whether the file takes a write is still to be seen.
    QString problem;
    if (!m_problem.isEmpty() && !probe(&problem)) {
        writeFailed(problem);
        return false;
    }
    writeWorked();
    return true;
}

void History::writeFailed(const QString& cause) {
    const QString problem = QStringLiteral("%1 cannot be written (%2)").arg(m_path, cause);
    // Once for as long as writing fails, whatever each try says.
    if (std::exchange(m_problem, problem).isEmpty()) {
        qWarning("quorvel-notifyd: history %s; what cannot be written is kept in memory and tried again",
                 qPrintable(problem));
    }
    m_retry.start();
}

void History::writeWorked() {
    if (m_problem.isEmpty() || m_path == QLatin1String(":memory:"))
        return;
    qInfo("quorvel-notifyd: history %s is written again", qPrintable(m_path));
    m_problem.clear();
    m_retry.stop();
}

void History::add(const Notification& n) {
    if (m_limit <= 0)
        return;
    checkFile();
    HistoryEntry e;
    e.n = n;
    e.closed = QDateTime::currentDateTime();
    QString problem;
    if (!m_pending.isEmpty() && !flush()) {
        e.hid = kFirstProvisional + m_provisional++;
        m_pending.append(e);
    } else if (insert(e, false, &problem)) {
        ++m_count;
        writeWorked();
    } else {
        e.hid = kFirstProvisional + m_provisional++;
        m_pending.append(e);
        writeFailed(problem);
    }
    if (count() > m_limit)
        trim(); // says changed()
    else
        emit changed();
}

void History::keepLeftOpen() {
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM still_open")) || !q.next() || q.value(0).toInt() == 0)
        return;
    const int left = q.value(0).toInt();
    // When each closed is not known; when it came is the time that is.
    db.transaction();
    const bool moved =
        q.exec(QStringLiteral("INSERT INTO history (app, desktop_entry, category, summary, body, icon, urgency, "
                              "actions, has_default, resident, timeout, hints, received, closed) "
                              "SELECT app, desktop_entry, category, summary, body, icon, urgency, actions, "
                              "has_default, resident, timeout, hints, received, received FROM still_open ORDER BY id")) &&
        q.exec(QStringLiteral("DELETE FROM still_open"));
    if (!moved || !db.commit()) {
        // Still in the file: the next start that can write moves them.
        qWarning("quorvel-notifyd: history %s: the %d notification(s) left open by the last run stay to be kept (%s)",
                 qPrintable(m_path), left, qPrintable(lastError(q)));
        db.rollback();
        return;
    }
    qInfo("quorvel-notifyd: history: %d notification(s) left open by the last run kept", left);
}

qint64 History::arrived(const Notification& n) {
    if (m_limit <= 0 || m_readOnly || !QSqlDatabase::contains(m_connection))
        return 0;
    checkFile();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT INTO still_open (app, desktop_entry, category, summary, body, icon, urgency, "
                             "actions, has_default, resident, timeout, hints, received) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    bindValues(q, n);
    if (!q.exec()) {
        // Not written down now: it is kept (or waits in memory) when it closes.
        writeFailed(lastError(q));
        return 0;
    }
    return q.lastInsertId().toLongLong();
}

void History::update(qint64 row, const Notification& n) {
    if (row <= 0)
        return;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("UPDATE still_open SET app = ?, desktop_entry = ?, category = ?, summary = ?, body = ?, "
                             "icon = ?, urgency = ?, actions = ?, has_default = ?, resident = ?, timeout = ?, "
                             "hints = ?, received = ? WHERE id = ?"));
    bindValues(q, n);
    q.addBindValue(row);
    if (!q.exec())
        writeFailed(lastError(q));
}

bool History::closed(qint64 row, bool keep) {
    if (row <= 0)
        return false;
    checkFile();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    keep = keep && m_limit > 0;
    db.transaction();
    bool kept = false;
    if (keep) {
        q.prepare(QStringLiteral("INSERT INTO history (app, desktop_entry, category, summary, body, icon, urgency, "
                                 "actions, has_default, resident, timeout, hints, received, closed) "
                                 "SELECT app, desktop_entry, category, summary, body, icon, urgency, actions, "
                                 "has_default, resident, timeout, hints, received, ? FROM still_open WHERE id = ?"));
        q.addBindValue(QDateTime::currentMSecsSinceEpoch());
        q.addBindValue(row);
        if (!q.exec() || q.numRowsAffected() <= 0) {
            writeFailed(q.lastError().isValid() ? lastError(q) : QStringLiteral("its open entry is gone"));
            db.rollback();
            // The caller keeps it in memory; gone from here, the next start does not keep it twice.
            QSqlQuery drop(db);
            drop.prepare(QStringLiteral("DELETE FROM still_open WHERE id = ?"));
            drop.addBindValue(row);
            drop.exec();
            return false;
        }
        kept = true;
    }
    q.prepare(QStringLiteral("DELETE FROM still_open WHERE id = ?"));
    q.addBindValue(row);
    if (!q.exec() || !db.commit()) {
        writeFailed(lastError(q));
        db.rollback();
        return !keep; // one not kept is done with either way
    }
    if (!kept)
        return true;
    ++m_count;
    writeWorked();
    if (count() > m_limit)
        trim(); // says changed()
    else
        emit changed();
    return true;
}

int History::openCount() const {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM still_open")) && q.next() ? q.value(0).toInt() : 0;
}

QList<HistoryEntry> History::list(int offset, int limit) const {
    QList<HistoryEntry> out;
    if (limit == 0)
        return out;
    visit(offset, [&](const HistoryEntry& e) {
        out.append(e);
        return limit < 0 || out.size() < limit;
    });
    return out;
}

void History::visit(int offset, const std::function<bool(const HistoryEntry&)>& take) const {
    offset = std::max(offset, 0);
    // Those waiting in memory are the newest.
    for (qsizetype i = m_pending.size() - 1 - offset; i >= 0; --i)
        if (!take(m_pending.at(i)))
            return;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM history ORDER BY id DESC LIMIT -1 OFFSET ?").arg(QLatin1String(kColumns)));
    q.addBindValue(qlonglong(std::max<qsizetype>(0, offset - m_pending.size())));
    if (!q.exec())
        return;
    while (q.next())
        if (!take(entryFrom(q)))
            return;
}

std::optional<HistoryEntry> History::take(uint hid, QString* problem) {
    std::optional<HistoryEntry> found;
    if (hid == 0 || hid >= kFirstProvisional) {
        for (qsizetype i = m_pending.size() - 1; i >= 0 && !found; --i)
            if (hid == 0 || m_pending.at(i).hid == hid)
                found = m_pending.at(i);
    }
    if (!found) {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (hid == 0) {
            q.exec(QStringLiteral("SELECT %1 FROM history ORDER BY id DESC LIMIT 1").arg(QLatin1String(kColumns)));
        } else {
            q.prepare(QStringLiteral("SELECT %1 FROM history WHERE id = ?").arg(QLatin1String(kColumns)));
            q.addBindValue(hid);
            q.exec();
        }
        if (!q.next())
            return std::nullopt;
        found = entryFrom(q);
    }
    if (!found->n.iconName.isEmpty()) {
        // A large picture is read as it would be on arrival: later, off the GUI thread.
        NamedPicture picture = pictureFromName(found->n.iconName);
        found->n.picture = picture.now;
        found->n.pendingPicture = std::move(picture.later);
    }
    if (found->n.hints.value(QStringLiteral("action-icons")).toBool())
        lookUpActionIcons(found->n.actions, nullptr);
    if (!remove(found->hid, problem))
        return std::nullopt;
    return found;
}

bool History::remove(uint hid, QString* problem) {
    if (hid >= kFirstProvisional) {
        const auto it = std::find_if(m_pending.begin(), m_pending.end(), [hid](const HistoryEntry& e) { return e.hid == hid; });
        if (it == m_pending.end())
            return false;
        m_pending.erase(it);
        emit changed();
        return true;
    }
    checkFile();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM history WHERE id = ?"));
    q.addBindValue(hid);
    if (!q.exec()) {
        const QString cause = lastError(q);
        if (problem)
            *problem = QStringLiteral("entry %1 cannot be taken out of %2: %3").arg(hid).arg(m_path, cause);
        writeFailed(cause);
        return false;
    }
    if (q.numRowsAffected() < 1)
        return false;
    --m_count;
    emit changed();
    return true;
}

int History::clear(QString* problem) {
    checkFile();
    const int before = count();
    m_pending.clear();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("DELETE FROM history"))) {
        const QString cause = lastError(q);
        if (problem)
            *problem = QStringLiteral("%1 entries are still in %2: %3").arg(m_count).arg(m_path, cause);
        qWarning("quorvel-notifyd: history %s cannot be cleared: %s", qPrintable(m_path), qPrintable(cause));
        if (before != count())
            emit changed();
        return before - count();
    }
    m_count = 0;
    writeWorked();
    if (before > 0)
        emit changed();
    return before;
}

} // namespace notifyd
