// SPDX-License-Identifier: MIT
// History in its SQLite file: what an entry keeps, the bound, a restart, files that cannot
// be used, who may read it, and disks and files that fail under it.
#include "strict_test.h"
#include "file_modes.h"
#include "notifyd/history.h"
#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace notifyd;

namespace {

// The seven arguments exercise what a stored entry has to keep. The actions are a flat list of key
// and label pairs, so the four strings are two actions, and "default" comes out as
// hasDefaultAction rather than in the list. The urgency hint is a byte, 2 for critical. The body
// is made from the summary, so note("b replaced") can be told from note("b") by its body too.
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

// Keeps the order of list(), newest first, so one comparison checks both which entries are there
// and how they are sorted.
QStringList summaries(const History& h) {
    QStringList out;
    for (const HistoryEntry& e : h.list())
        out << e.n.summary;
    return out;
}

} // namespace

// Each test works on a history file in a temporary folder of its own. Where a warning or message
// is announced with ignoreMessage, that is a check as well: Qt Test fails the test if the message
// does not come.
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
    void onlyTheUserReadsIt();
    void fileGoneUnderTheServer_data();
    void fileGoneUnderTheServer();
    void diskFillsUp();
    void readOnlyAtStart();
    void pagesNewestFirst();
    void openOnesAreWrittenOnArrival();
    void fileOfAnEarlierRun();
    void readByAnotherProgram();
};

void TstNotifydHistory::entryKeepsTheNotification() {
    // Declared before the History, so it is destroyed after it: the database is closed before its
    // folder is removed. The other tests keep the same order.
    QTemporaryDir dir;
    History h;
    h.open(dir.filePath(QStringLiteral("history.sqlite")), 10);
    Notification n = note(QStringLiteral("New mail"));
    // Pixels sent with the call are not kept; a picture's name is.
    n.picture = QIcon(QPixmap::fromImage(QImage(8, 8, QImage::Format_RGB32)));
    n.iconName = QStringLiteral("mail-unread");
    h.add(n);
    // The same pixels with no name beside them. Its stored iconName has to stay empty, which shows
    // that nothing stands in for pixels that were dropped.
    Notification pixelsOnly = note(QStringLiteral("Pixels only"));
    pixelsOnly.picture = n.picture;
    h.add(pixelsOnly);

    const QList<HistoryEntry> all = h.list();
    QCOMPARE(all.size(), 2);
    // The list is newest first, so the entry added first is at 1 and the one with pixels alone at
    // 0.
    const HistoryEntry& e = all.at(1);
    QCOMPARE(e.n.appName, QStringLiteral("Mail"));
    QCOMPARE(e.n.desktopEntry, QStringLiteral("org.example.Mail"));
    QCOMPARE(e.n.summary, QStringLiteral("New mail"));
    QCOMPARE(e.n.body, QStringLiteral("body of New mail"));
    QCOMPARE(e.n.urgency, popup::Urgency::Critical);
    // Two pairs went in and one action comes out: the "default" pair is reported by
    // hasDefaultAction alone.
    QCOMPARE(e.n.actions, (QList<popup::PopupAction>{{QStringLiteral("read"), QStringLiteral("Mark read")}}));
    QVERIFY(e.n.hasDefaultAction);
    QCOMPARE(e.n.expireTimeout, 5000);
    QCOMPARE(e.n.hints.value(QStringLiteral("x-count")).toInt(), 3);
    QCOMPARE(e.n.received.toMSecsSinceEpoch(), n.received.toMSecsSinceEpoch());
    QCOMPARE(e.n.iconName, QStringLiteral("mail-unread"));
    QVERIFY(all.at(0).n.iconName.isEmpty());
    // Ids grow in the order of adding, so the newer entry at 0 has the larger one.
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
    // One signal for an add, also where it drops an entry: adds 4 and 5 each push out the oldest
    // and still count once, which makes 5 and not 7.
    QCOMPARE(changed.size(), 5);
    // A smaller limit drops the oldest at once; 0 keeps nothing more.
    h.setLimit(2);
    QCOMPARE(summaries(h), (QStringList{"5", "4"}));
    h.setLimit(0);
    QCOMPARE(h.count(), 0);
    // With a limit of 0 an add is accepted and leaves nothing behind.
    h.add(note(QStringLiteral("6")));
    QCOMPARE(h.count(), 0);
}

void TstNotifydHistory::survivesARestart() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    uint lastHid = 0;
    {
        // In a scope of its own, so this History is closed before the next one opens the file, as
        // in a restart.
        History h;
        h.open(path, 10);
        h.add(note(QStringLiteral("before")));
        h.add(note(QStringLiteral("newest")));
        lastHid = h.list().value(0).hid;
        // Takes out the highest id before the next add, so the file that is opened again has a gap
        // in its ids.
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
    // Removing the highest id first is the hard case. SQLite without AUTOINCREMENT gives out the
    // largest id present plus one, which would be the id just removed, and a client still holding
    // it would then reach another entry.
    QVERIFY(again.list().value(0).hid > lastHid);
    // A smaller limit after the restart applies to what was kept.
    History smaller;
    // The file holds "later" and "before" here, and the first of them is the newer. The limit of 1
    // is applied by open itself, with no add or setLimit needed.
    smaller.open(path, 1);
    QCOMPARE(summaries(smaller), QStringList{"later"});
}

void TstNotifydHistory::takeRemoveClear() {
    QTemporaryDir dir;
    History h;
    h.open(dir.filePath(QStringLiteral("history.sqlite")), 10);
    // An id of 0 asks for the newest entry. On an empty history there is none, so the optional
    // comes back empty, and clear reports 0 entries removed.
    QVERIFY(!h.take(0));
    QCOMPARE(h.clear(), 0);
    for (const char* s : {"a", "b", "c"})
        h.add(note(QString::fromLatin1(s)));
    // The list is newest first, so its last entry is "a", the one added first.
    const uint first = h.list().last().hid;
    QCOMPARE(h.take(0)->n.summary, QStringLiteral("c")); // the newest
    QCOMPARE(h.take(first)->n.summary, QStringLiteral("a"));
    // Taking an entry removes it: its id then finds nothing, neither for take nor for remove, just
    // like an id that was never given out.
    QVERIFY(!h.take(first));
    QVERIFY(!h.remove(first));
    QVERIFY(!h.remove(123456));
    // Of the three, "c" and "a" were taken and "b" is left, so clear has one entry to count.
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
    // The largest side used here, kMaxImageSide, so the file is still accepted but is not decoded
    // at once.
    image = QImage(kMaxImageSide, kMaxImageSide, QImage::Format_RGB32);
    image.fill(0xFF00FF00);
    QVERIFY(image.save(large));
    History h;
    h.open(dir.filePath(QStringLiteral("history.sqlite")), 10);
    // The small picture goes in first, which makes the large one the newest and the first that
    // take(0) gives back.
    for (const QString& path : {small, large}) {
        Notification n = note(path);
        n.iconName = path;
        h.add(n);
    }
    const std::optional<HistoryEntry> taken = h.take(0);
    QVERIFY(taken);
    QCOMPARE(taken->n.iconName, large);
    // For a large picture take returns no pixels, only a function that reads the file when called.
    // Whoever takes such an entry has to call pendingPicture to get its picture.
    QVERIFY(taken->n.picture.isNull());
    QVERIFY(taken->n.pendingPicture);
    QString why;
    const auto decoded = taken->n.pendingPicture(&why);
    QVERIFY2(decoded, qPrintable(why));
    // The source is square, so the decoded picture fills the whole kPictureSide square instead of
    // keeping the size of the file.
    QCOMPARE(decoded->size(), QSize(kPictureSide, kPictureSide));
    // The large entry left the history with the first take, so 0 now means the small one. Its
    // picture is there already, at its own 16 by 16, with nothing pending.
    const std::optional<HistoryEntry> next = h.take(0);
    QVERIFY(next);
    QVERIFY(!next->n.pendingPicture);
    QCOMPARE(next->n.picture.availableSizes().value(0), QSize(16, 16));
}

void TstNotifydHistory::unusableFileIsMovedAside_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode"); // -1: as made

    // A SQLite file starts with 16 bytes: these 15 characters and a zero byte. The constructor
    // stops at the end of the literal, so the zero has to be appended.
    QByteArray header("SQLite format 3");
    header.append('\0');
    QTest::newRow("not a database") << QByteArray(4096, 'x') << -1;
    // Starts like a SQLite file but ends after 116 bytes, less than the smallest page SQLite has
    // (512), so the failure comes from what follows the header.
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
        // Makes a real history first, so there is a file to overwrite or, in the unreadable row,
        // one that is sound and merely cannot be opened.
        History h;
        h.open(path, 10);
        h.add(note(QStringLiteral("lost")));
    }
    // Empty content means the file stays as it was made and the mode alone is changed.
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        // A journal left beside the old file must not be there to bring its contents back.
        // Removing one that is already gone does no harm, so the result is not checked.
        QFile::remove(path + QStringLiteral("-wal"));
    }
    if (mode >= 0)
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("history .* cannot be used .* moved to .*"
                                                                         "history.sqlite.broken-.*; starting with an "
                                                                         "empty history")));
    History h;
    h.open(path, 10);
    // The unusable file is the one that gets another name. The new history takes over the path it
    // was asked for, and the old file is kept once, as history.sqlite.broken-*.
    QCOMPARE(h.path(), path);
    QCOMPARE(h.count(), 0);
    h.add(note(QStringLiteral("new")));
    QCOMPARE(summaries(h), QStringList{"new"});
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("history.sqlite.broken-*")}).size(), 1);
}

void TstNotifydHistory::onlyTheUserReadsIt() {
    // With this mask a plain mkdir gives 0755 and a new file at most 0644, so the 0700 and 0600
    // expected below cannot come about by default.
    const Umask mask(022);
    QTemporaryDir dir;
    // Folders made for it are 0700 whatever the umask; those already there are not ours to change.
    const QString path = dir.filePath(QStringLiteral("state/quorvel/history.sqlite"));
    {
        History h;
        h.open(path, 10);
        h.add(note(QStringLiteral("private")));
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("state"))), 0700);
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("state/quorvel"))), 0700);
        // The -wal and -shm files are there while the database is open and SQLite removes them
        // with the last connection, so they are checked before h goes.
        for (const char* suffix : {"", "-wal", "-shm"})
            QCOMPARE(modeOf(path + QLatin1String(suffix)), 0600);
    }
    // A file and its folder from before, readable by all, are tightened when it is opened.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    QVERIFY(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("state/quorvel"))).constData(), 0755) == 0);
    History again;
    // Nothing is added after this: opening alone has to tighten the modes, and the entry from
    // before must still be readable.
    again.open(path, 10);
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(modeOf(dir.filePath(QStringLiteral("state/quorvel"))), 0700);
    QCOMPARE(modeOf(dir.filePath(QStringLiteral("state"))), 0700);
    QCOMPARE(again.count(), 1);
}

// The first column says what is done to the file, the second the words the warning must use for
// it.
void TstNotifydHistory::fileGoneUnderTheServer_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("said");
    QTest::newRow("removed") << QStringLiteral("remove") << QStringLiteral("was removed");
    QTest::newRow("replaced") << QStringLiteral("replace") << QStringLiteral("was replaced");
    QTest::newRow("cut to nothing") << QStringLiteral("truncate") << QStringLiteral("was cut short");
}

void TstNotifydHistory::fileGoneUnderTheServer() {
    QFETCH(QString, what);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    History h;
    h.open(path, 10);
    h.add(note(QStringLiteral("first")));
    h.add(note(QStringLiteral("second")));
    // Kept to show later that an entry written into the new file has the id it had in the old one.
    const uint firstHid = h.list().last().hid;
    if (what == QLatin1String("truncate")) {
        // Keeps the file in place and empties it, so the database open in h loses its contents.
        // Removing it instead takes away the name alone: the open file lives on until it is
        // closed.
        QVERIFY(QFile::resize(path, 0));
    } else {
        QVERIFY(QFile::remove(path));
        if (what == QLatin1String("replace")) {
            QFile other(path);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("someone else's\n");
        }
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("history .*history.sqlite %1 while the server "
                                                                         "ran; making it again").arg(said)));
    // Nothing is asked of h between the damage and this add, so this write has to notice it, make
    // the file again and still store the entry.
    h.add(note(QStringLiteral("third")));
    QVERIFY2(h.saved(), qPrintable(h.problem()));
    // A file cut short under a running SQLite may lose what was in it; one removed or
    // replaced was still open, and nothing is lost.
    if (what != QLatin1String("truncate")) {
        QCOMPARE(summaries(h), (QStringList{"third", "second", "first"}));
        QCOMPARE(h.list().last().hid, firstHid);
    } else {
        // Just the newest entry is certain here, since it was written after the cut.
        QCOMPARE(summaries(h).value(0), QStringLiteral("third"));
    }
    // A file somebody else put there is not deleted or written over: it is set aside under a name
    // of its own.
    if (what == QLatin1String("replace"))
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("history.sqlite.replaced-*")}).size(), 1);
    QCOMPARE(modeOf(path), 0600);

    // What is in memory is in the file again: a restart finds it.
    const QStringList before = summaries(h);
    History again;
    again.open(path, 10);
    QCOMPARE(summaries(again), before);
}

// A disk cannot turn read-only under files open for writing; readOnlyAtStart has that one.
void TstNotifydHistory::diskFillsUp() {
    QTemporaryDir dir;
    // Declared after dir and so destroyed before it, while the folder it is mounted on still
    // exists.
    SmallDisk disk;
    QString why;
    if (!disk.mount(dir.path(), 256, &why))
        QSKIP(qPrintable(why));
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    History h;
    // Short, so that several tries fit into the 5000 ms waited for below.
    h.setRetryInterval(50);
    h.open(path, 1000);
    h.add(note(QStringLiteral("written")));
    QVERIFY(h.saved());

    QVERIFY(disk.shrinkToUsed()); // nothing more goes
    // Said once, with the path and the cause, however many entries fail.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("history .*history.sqlite cannot be written \\(.*full.*\\); "
                                                           "what cannot be written is kept in memory")));
    // 40 entries of 2000 characters come to 80,000 characters of body text, more than could slip
    // into space left in pages already allocated.
    const QString body(2000, QLatin1Char('x'));
    for (int i = 0; i < 40; ++i) {
        Notification n = note(QStringLiteral("kept %1").arg(i));
        n.body = body;
        h.add(n);
    }
    QVERIFY(!h.saved());
    QVERIFY2(h.problem().contains(path), qPrintable(h.problem()));
    // The one written before the disk filled up and the 40 that wait: both kinds are counted and
    // listed together, newest first.
    QCOMPARE(h.count(), 41);
    QCOMPARE(summaries(h).value(0), QStringLiteral("kept 39"));
    QCOMPARE(summaries(h).last(), QStringLiteral("written"));
    // Taken out while it waits: never written.
    QVERIFY(h.remove(h.list().value(1).hid));
    // The entry at 1 was "kept 38", behind "kept 39". One that waits has an id too and can be
    // removed by it.
    QCOMPARE(h.count(), 40);

    // The disk works again: the next try writes every one that waited, in order.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("history .* is written again")));
    QVERIFY(disk.resize(4096));
    // The wait runs the event loop and nothing is added meanwhile, so h has to try again by
    // itself.
    QTRY_VERIFY_WITH_TIMEOUT(h.saved(), 5000);
    QCOMPARE(h.count(), 40);
    History again;
    // A second History reads the same path, so what it lists comes from the file and not from the
    // memory of h. The removed "kept 38" must be missing there too.
    again.open(path + QString(), 1000);
    QCOMPARE(again.count(), 40);
    QCOMPARE(summaries(again).value(0), QStringLiteral("kept 39"));
    QVERIFY(!summaries(again).contains(QStringLiteral("kept 38")));
}

void TstNotifydHistory::readOnlyAtStart() {
    QTemporaryDir dir;
    SmallDisk disk;
    QString why;
    if (!disk.mount(dir.path(), 256, &why))
        QSKIP(qPrintable(why));
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        // Closed again before the disk turns read-only, which would be refused while a file on it
        // is open for writing.
        History h;
        h.open(path, 10);
        h.add(note(QStringLiteral("a")));
        h.add(note(QStringLiteral("b")));
    }
    QVERIFY(disk.setReadOnly(true));
    // Said at the start, not at the first notification that closes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("history .*history.sqlite cannot be written")));
    History h;
    h.open(path, 10);
    // No write has been asked for yet: opening alone finds out that the file cannot be written,
    // while reading it still works.
    QVERIFY(!h.saved());
    QCOMPARE(summaries(h), (QStringList{"b", "a"}));
    // Clearing cannot take them out of the file, and says so.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("history .* cannot be cleared")));
    QString problem;
    // The return value is the number taken out, so 0 with a problem set. The two entries stay
    // listed as well: dropping them from memory alone would bring them back at the next start.
    QCOMPARE(h.clear(&problem), 0);
    QVERIFY2(problem.startsWith(QStringLiteral("2 entries are still in ") + path), qPrintable(problem));
    QCOMPARE(h.count(), 2);
    // What closes meanwhile waits, and is written once the disk takes it.
    h.setRetryInterval(50);
    h.add(note(QStringLiteral("c")));
    QCOMPARE(summaries(h), (QStringList{"c", "b", "a"}));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("history .* is written again")));
    QVERIFY(disk.setReadOnly(false));
    QTRY_VERIFY2_WITH_TIMEOUT(h.saved(), qPrintable(h.problem()), 5000);
    QCOMPARE(summaries(h), (QStringList{"c", "b", "a"}));
    // The journal is made once the disk can be written, after the file was opened, and has to be
    // as private as one made at the start.
    QCOMPARE(modeOf(path + QStringLiteral("-wal")), 0600);
}

void TstNotifydHistory::pagesNewestFirst() {
    QTemporaryDir dir;
    History h;
    h.open(dir.filePath(QStringLiteral("history.sqlite")), 100);
    for (int i = 0; i < 10; ++i)
        h.add(note(QString::number(i)));
    // Joins one page into a string, so an empty page compares equal to an empty string.
    const auto page = [&h](int offset, int limit) {
        QStringList out;
        for (const HistoryEntry& e : h.list(offset, limit))
            out << e.n.summary;
        return out.join(QLatin1Char(' '));
    };
    QCOMPARE(page(0, 3), QStringLiteral("9 8 7"));
    QCOMPARE(page(3, 3), QStringLiteral("6 5 4"));
    // Offset 8 of 10 leaves two entries, so a limit of 5 gives those two. An offset of 10 is past
    // the last and gives an empty page, not an error.
    QCOMPARE(page(8, 5), QStringLiteral("1 0"));
    QCOMPARE(page(10, 5), QString());
    // A negative limit means no limit, while 0 below means none at all.
    QCOMPARE(page(7, -1), QStringLiteral("2 1 0"));
    QCOMPARE(page(0, 0), QString());
}

// Written when it arrives, moved into history when it closes; a run that ended without
// closing some leaves them for the next, which keeps them.
void TstNotifydHistory::openOnesAreWrittenOnArrival() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        History h;
        h.open(path, 10);
        QSignalSpy changed(&h, &History::changed);
        // The id returned here names the open notification for update and closed. It is above 0
        // when something was written.
        const qint64 a = h.arrived(note(QStringLiteral("a")));
        const qint64 b = h.arrived(note(QStringLiteral("b")));
        const qint64 taken = h.arrived(note(QStringLiteral("taken back")));
        QVERIFY(a > 0 && b > 0 && taken > 0);
        // Open ones are counted apart: they are not in the history, and their arrival does not
        // signal a change of it.
        QCOMPARE(h.openCount(), 3);
        QCOMPARE(h.count(), 0);
        QCOMPARE(changed.size(), 0);
        h.update(b, note(QStringLiteral("b replaced")));
        // The second argument decides: true moves the notification into the history, false drops
        // it. With "a" moved and "taken back" dropped, "b replaced" is the one left open, and the
        // history changed once.
        h.closed(a, true);
        h.closed(taken, false);
        QCOMPARE(summaries(h), QStringList{"a"});
        QCOMPARE(h.openCount(), 1);
        QCOMPARE(changed.size(), 1);
        // Nothing is written where nothing is kept.
        History none;
        none.open(dir.filePath(QStringLiteral("none.sqlite")), 0);
        // An id of 0 tells the caller that nothing was stored.
        QCOMPARE(none.arrived(note(QStringLiteral("c"))), 0);
        QCOMPARE(none.openCount(), 0);
    }
    History next;
    // The first run ended with "b replaced" still open. Opening the file moves it into the
    // history, with the text of the update and not that of the arrival.
    next.open(path, 10);
    QCOMPARE(summaries(next), (QStringList{"b replaced", "a"}));
    QCOMPARE(next.openCount(), 0);
    const HistoryEntry left = next.list().value(0);
    QCOMPARE(left.n.body, QStringLiteral("body of b replaced"));
    // Nobody recorded when it closed, so the time it was received stands in.
    QCOMPARE(left.closed, left.n.received);
}

// A file written before open notifications were kept in it is used as it is.
void TstNotifydHistory::fileOfAnEarlierRun() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        // A named connection can be removed cleanly once no database or query object uses it, so
        // both live in this scope and removeDatabase comes after it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("earlier"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral(
            "CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, app TEXT, desktop_entry TEXT, "
            "category TEXT, summary TEXT, body TEXT, icon TEXT, urgency INTEGER, actions TEXT, has_default INTEGER, "
            "resident INTEGER, timeout INTEGER, hints TEXT, received INTEGER, closed INTEGER)")));
        // Leaves body, icon, has_default and other columns NULL, so the entry has to be readable
        // without them.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO history (app, summary, urgency, actions, hints, received, closed) "
                                      "VALUES ('Mail', 'earlier', 1, '[]', '{}', 1000, 2000)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("earlier"));
    History h;
    h.open(path, 10);
    QCOMPARE(summaries(h), QStringList{"earlier"});
    // Goes through arrived and closed instead of add, since that needs the place for open
    // notifications this file was made without.
    h.closed(h.arrived(note(QStringLiteral("later"))), true);
    QCOMPARE(summaries(h), (QStringList{"later", "earlier"}));
}

// Another program reading the file while the server writes it (a backup, sqlite3, a test)
// sees every write: nothing the server does may drop SQLite's locks on it, or the reader,
// taking itself for the last one, would delete the journal still being written.
void TstNotifydHistory::readByAnotherProgram() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    // A separate process on purpose: POSIX file locks belong to the process, so a second
    // connection inside the test would not show a lock that was lost. The rows come by id, oldest
    // first, the reverse of list().
    const auto read = [&](const QString& table) {
        QProcess reader;
        reader.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sqlite3, sys\n"
                                     "c = sqlite3.connect(sys.argv[1])\n"
                                     "print(','.join(r[0] for r in c.execute('SELECT summary FROM %1 ORDER BY id')))")
                          .arg(table),
                      path});
        // If python3 is missing or does not finish, the comparison fails with this text in place
        // of an empty result.
        return reader.waitForFinished(10000) ? QString::fromUtf8(reader.readAllStandardOutput()).trimmed()
                                             : QStringLiteral("(no answer)");
    };
    History h;
    h.open(path, 10);
    const qint64 first = h.arrived(note(QStringLiteral("first")));
    QCOMPARE(read(QStringLiteral("still_open")), QStringLiteral("first"));
    h.arrived(note(QStringLiteral("second")));
    // The first reader has come and gone by now. Had it deleted the journal when it closed,
    // "second" would be missing here.
    QCOMPARE(read(QStringLiteral("still_open")), QStringLiteral("first,second"));
    QVERIFY(h.closed(first, true));
    h.add(note(QStringLiteral("third")));
    // "second" is still open and so is not in this table, while "first" was moved there and
    // "third" added directly.
    QCOMPARE(read(QStringLiteral("history")), QStringLiteral("first,third"));
}

// Makes the application object before the tests run, which the QPixmap and QIcon used above need.
QTEST_MAIN(TstNotifydHistory)
#include "tst_notifyd_history.moc"
