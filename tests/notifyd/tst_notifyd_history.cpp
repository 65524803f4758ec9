// SPDX-License-Identifier: MIT
// History in its SQLite file: what an entry keeps, the bound, a restart, and files that
// cannot be used.
#include "strict_test.h"
#include "notifyd/history.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace notifyd;

namespace {

Notification note(const QString& summary) {
    Notification n = readNotification(QStringLiteral("Mail"), {}, summary, QStringLiteral("body of ") + summary,
                                      {QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("read"),
                                       QStringLiteral("Mark read")},
                                      {{"urgency", QVariant::fromValue(uchar(2))},
                                       {"desktop-entry", QStringLiteral("org.example.Mail")},
                                       {"x-count", 3}},
                                      5000);
    return n;
}

QStringList summaries(const History& h) {
    QStringList out;
    for (const HistoryEntry& e : h.list())
        out << e.n.summary;
    return out;
}

} // namespace

class TstNotifydHistory : public StrictTest {
    Q_OBJECT
private slots:
    void entryKeepsTheNotification();
    void boundedNewestFirst();
    void survivesARestart();
    void takeRemoveClear();
    void takenPictureAsOnArrival();
    void unusableFileIsMovedAside_data();
    void unusableFileIsMovedAside();
};

void TstNotifydHistory::entryKeepsTheNotification() {
    QTemporaryDir dir;
    History h;
    h.open(dir.filePath(QStringLiteral("history.sqlite")), 10);
    Notification n = note(QStringLiteral("New mail"));
    // Pixels sent with the call are not kept; a picture's name is.
    n.picture = QIcon(QPixmap::fromImage(QImage(8, 8, QImage::Format_RGB32)));
    n.iconName = QStringLiteral("mail-unread");
    h.add(n);
    Notification pixelsOnly = note(QStringLiteral("Pixels only"));
    pixelsOnly.picture = n.picture;
    h.add(pixelsOnly);

    const QList<HistoryEntry> all = h.list();
    QCOMPARE(all.size(), 2);
    const HistoryEntry& e = all.at(1);
    QCOMPARE(e.n.appName, QStringLiteral("Mail"));
    QCOMPARE(e.n.desktopEntry, QStringLiteral("org.example.Mail"));
    QCOMPARE(e.n.summary, QStringLiteral("New mail"));
    QCOMPARE(e.n.body, QStringLiteral("body of New mail"));
    QCOMPARE(e.n.urgency, popup::Urgency::Critical);
    QCOMPARE(e.n.actions, (QList<popup::PopupAction>{{QStringLiteral("read"), QStringLiteral("Mark read")}}));
    QVERIFY(e.n.hasDefaultAction);
    QCOMPARE(e.n.expireTimeout, 5000);
    QCOMPARE(e.n.hints.value(QStringLiteral("x-count")).toInt(), 3);
    QCOMPARE(e.n.received.toMSecsSinceEpoch(), n.received.toMSecsSinceEpoch());
    QCOMPARE(e.n.iconName, QStringLiteral("mail-unread"));
    QVERIFY(all.at(0).n.iconName.isEmpty());
    QVERIFY(all.at(0).hid > e.hid);
}

void TstNotifydHistory::boundedNewestFirst() {
    QTemporaryDir dir;
    History h;
    h.open(dir.filePath(QStringLiteral("history.sqlite")), 3);
    QSignalSpy changed(&h, &History::changed);
    for (int i = 1; i <= 5; ++i)
        h.add(note(QString::number(i)));
    QCOMPARE(h.count(), 3);
    QCOMPARE(summaries(h), (QStringList{"5", "4", "3"}));
    QCOMPARE(changed.size(), 5);
    // A smaller limit drops the oldest at once; 0 keeps nothing more.
    h.setLimit(2);
    QCOMPARE(summaries(h), (QStringList{"5", "4"}));
    h.setLimit(0);
    QCOMPARE(h.count(), 0);
    h.add(note(QStringLiteral("6")));
    QCOMPARE(h.count(), 0);
}

void TstNotifydHistory::survivesARestart() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    uint lastHid = 0;
    {
        History h;
        h.open(path, 10);
        h.add(note(QStringLiteral("before")));
        h.add(note(QStringLiteral("newest")));
        lastHid = h.list().value(0).hid;
        QVERIFY(h.remove(lastHid));
        h.add(note(QStringLiteral("newest")));
        lastHid = h.list().value(0).hid;
    }
    History again;
    again.open(path, 10);
    QCOMPARE(again.count(), 2);
    QCOMPARE(summaries(again), (QStringList{"newest", "before"}));
    QCOMPARE(again.list().value(0).hid, lastHid);
    // Entry ids are never handed out twice, across restarts too.
    QVERIFY(again.remove(lastHid));
    again.add(note(QStringLiteral("later")));
    QVERIFY(again.list().value(0).hid > lastHid);
    // A smaller limit after the restart applies to what was kept.
    History smaller;
    smaller.open(path, 1);
    QCOMPARE(summaries(smaller), QStringList{"later"});
}

void TstNotifydHistory::takeRemoveClear() {
    QTemporaryDir dir;
    History h;
    h.open(dir.filePath(QStringLiteral("history.sqlite")), 10);
    QVERIFY(!h.take(0));
    QCOMPARE(h.clear(), 0);
    for (const char* s : {"a", "b", "c"})
        h.add(note(QString::fromLatin1(s)));
    const uint first = h.list().last().hid;
    QCOMPARE(h.take(0)->n.summary, QStringLiteral("c")); // the newest
    QCOMPARE(h.take(first)->n.summary, QStringLiteral("a"));
    QVERIFY(!h.take(first));
    QVERIFY(!h.remove(first));
    QVERIFY(!h.remove(123456));
    QCOMPARE(h.count(), 1);
    QCOMPARE(h.clear(), 1);
    QCOMPARE(h.count(), 0);
    QVERIFY(h.list().isEmpty());
}

// An entry taken back reads its picture's file as a Notify call would: a small one at once,
// a large one later, at the size shown.
void TstNotifydHistory::takenPictureAsOnArrival() {
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.png"));
    const QString large = dir.filePath(QStringLiteral("large.png"));
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(0xFF00FF00);
    QVERIFY(image.save(small));
    image = QImage(kMaxImageSide, kMaxImageSide, QImage::Format_RGB32);
    image.fill(0xFF00FF00);
    QVERIFY(image.save(large));
    History h;
    h.open(dir.filePath(QStringLiteral("history.sqlite")), 10);
    for (const QString& path : {small, large}) {
        Notification n = note(path);
        n.iconName = path;
        h.add(n);
    }
    const std::optional<HistoryEntry> taken = h.take(0);
    QVERIFY(taken);
    QCOMPARE(taken->n.iconName, large);
    QVERIFY(taken->n.picture.isNull());
    QVERIFY(taken->n.pendingPicture);
    QString why;
    const auto decoded = taken->n.pendingPicture(&why);
    QVERIFY2(decoded, qPrintable(why));
    QCOMPARE(decoded->size(), QSize(kPictureSide, kPictureSide));
    const std::optional<HistoryEntry> next = h.take(0);
    QVERIFY(next);
    QVERIFY(!next->n.pendingPicture);
    QCOMPARE(next->n.picture.availableSizes().value(0), QSize(16, 16));
}

void TstNotifydHistory::unusableFileIsMovedAside_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode"); // -1: as made

    QByteArray header("SQLite format 3");
    header.append('\0');
    QTest::newRow("not a database") << QByteArray(4096, 'x') << -1;
    QTest::newRow("a database cut short") << header + QByteArray(100, '\x01') << -1;
    if (::geteuid() != 0) // root reads any file
        QTest::newRow("unreadable") << QByteArray() << 0;
}

void TstNotifydHistory::unusableFileIsMovedAside() {
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        History h;
        h.open(path, 10);
        h.add(note(QStringLiteral("lost")));
    }
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        QFile::remove(path + QStringLiteral("-wal"));
    }
    if (mode >= 0)
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("history .* cannot be used .* moved to .*"
                                                                         "history.sqlite.broken-.*; starting with an "
                                                                         "empty history")));
    History h;
    h.open(path, 10);
    QCOMPARE(h.path(), path);
    QCOMPARE(h.count(), 0);
    h.add(note(QStringLiteral("new")));
    QCOMPARE(summaries(h), QStringList{"new"});
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("history.sqlite.broken-*")}).size(), 1);
}

QTEST_MAIN(TstNotifydHistory)
#include "tst_notifyd_history.moc"
