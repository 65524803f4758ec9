// SPDX-License-Identifier: MIT
#include "history.h"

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

namespace notifyd {

namespace {

constexpr const char* kColumns = "id, app, desktop_entry, category, summary, body, icon, urgency, actions, "
                                 "has_default, resident, timeout, hints, received, closed";

QByteArray actionsJson(const Notification& n) {
    QJsonArray out;
    for (const popup::PopupAction& a : n.actions)
        out.append(QJsonArray{a.key, a.label});
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

QList<popup::PopupAction> actionsFrom(const QByteArray& json) {
    QList<popup::PopupAction> out;
    for (const QJsonValue& v : QJsonDocument::fromJson(json).array()) {
        const QJsonArray pair = v.toArray();
        if (pair.size() == 2 && out.size() < popup::PopupMessage::MaxActions)
            out.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    return out;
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
    n.received = QDateTime::fromMSecsSinceEpoch(q.value(13).toLongLong());
    e.closed = QDateTime::fromMSecsSinceEpoch(q.value(14).toLongLong());
    return e;
}

} // namespace

History::History(QObject* parent) : QObject(parent) {
    static int instances = 0;
    m_connection = QStringLiteral("quorvel-history-%1").arg(++instances);
}

History::~History() { closeDatabase(); }

QString History::defaultPath() { return stateDirectory() + QStringLiteral("/history.sqlite"); }

void History::closeDatabase() {
    if (!QSqlDatabase::contains(m_connection))
        return;
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

bool History::openAt(const QString& path, QString* problem) {
    closeDatabase();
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
    // Written once per notification that closes; a lost last write after a power cut is
    // better than a disk write per notification.
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    if (!run(QStringLiteral("CREATE TABLE IF NOT EXISTS history ("
                            "id INTEGER PRIMARY KEY AUTOINCREMENT, app TEXT, desktop_entry TEXT, category TEXT, "
                            "summary TEXT, body TEXT, icon TEXT, urgency INTEGER, actions TEXT, has_default INTEGER, "
                            "resident INTEGER, timeout INTEGER, hints TEXT, received INTEGER, closed INTEGER)")) ||
        !run(QStringLiteral("SELECT %1 FROM history LIMIT 1").arg(QLatin1String(kColumns))))
        return false;
    return true;
}

void History::open(const QString& path, int limit) {
    m_limit = limit;
    QString problem;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (openAt(path, &problem)) {
        m_path = path;
    } else if (problem.contains(QLatin1String("locked"), Qt::CaseInsensitive) ||
               problem.contains(QLatin1String("busy"), Qt::CaseInsensitive)) {
        // Another server holds it (one being replaced): the file is sound, so it stays.
        qWarning("quorvel-notifyd: history %s is in use (%s); kept in memory for this run", qPrintable(path),
                 qPrintable(problem));
        openAt(QStringLiteral(":memory:"), &problem);
        m_path = QStringLiteral(":memory:");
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
        }
    }
    m_count = countRows();
    trim();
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
    if (m_count <= m_limit)
        return;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM history WHERE id NOT IN (SELECT id FROM history ORDER BY id DESC LIMIT ?)"));
    q.addBindValue(m_limit);
    q.exec();
    m_count = countRows();
    emit changed();
}

void History::add(const Notification& n) {
    if (m_limit <= 0)
        return;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT INTO history (app, desktop_entry, category, summary, body, icon, urgency, "
                             "actions, has_default, resident, timeout, hints, received, closed) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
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
    q.addBindValue(QDateTime::currentMSecsSinceEpoch());
    if (!q.exec()) {
        qWarning("quorvel-notifyd: history: %s", qPrintable(q.lastError().text()));
        return;
    }
    ++m_count;
    if (m_count > m_limit)
        trim(); // says changed()
    else
        emit changed();
}

QList<HistoryEntry> History::list() const {
    QList<HistoryEntry> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM history ORDER BY id DESC").arg(QLatin1String(kColumns))))
        return out;
    while (q.next())
        out.append(entryFrom(q));
    return out;
}

std::optional<HistoryEntry> History::take(uint hid) {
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
    HistoryEntry e = entryFrom(q);
    if (!e.n.iconName.isEmpty()) {
        // A large picture is read as it would be on arrival: later, off the GUI thread.
        NamedPicture picture = pictureFromName(e.n.iconName);
        e.n.picture = picture.now;
        e.n.pendingPicture = std::move(picture.later);
    }
    remove(e.hid);
    return e;
}

bool History::remove(uint hid) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM history WHERE id = ?"));
    q.addBindValue(hid);
    if (!q.exec() || q.numRowsAffected() < 1)
        return false;
    --m_count;
    emit changed();
    return true;
}

int History::clear() {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("DELETE FROM history")))
        return 0;
    const int removed = q.numRowsAffected();
    m_count = 0;
    if (removed > 0)
        emit changed();
    return removed;
}

} // namespace notifyd
