// SPDX-License-Identifier: MIT
// The files the server reads and writes besides history: only regular files of a bounded
// size are read, never blocking; do-not-disturb is kept for the user alone, and a state that
// cannot be kept says so.
#include "strict_test.h"
#include "file_modes.h"
#include "notifyd/do_not_disturb.h"
#include "notifyd/file_read.h"
#include "small_disk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace notifyd;

class TstNotifydFiles : public StrictTest {
    Q_OBJECT
private slots:
    void readsOnlyRegularFiles_data();
    void readsOnlyRegularFiles();
    void writesPrivately();
    void dndFromAFileThatIsNoFile_data();
    void dndFromAFileThatIsNoFile();
    void dndThatCannotBeKept();
    void dndOnAFullDisk();
};

void TstNotifydFiles::readsOnlyRegularFiles_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("expected"); // the bytes read, or the start of the problem

    QTest::newRow("a file") << QStringLiteral("file") << qint64(100) << QStringLiteral("=on=true\n");
    QTest::newRow("an empty file") << QStringLiteral("empty") << qint64(100) << QStringLiteral("=");
    QTest::newRow("just the limit") << QStringLiteral("file") << qint64(8) << QStringLiteral("=on=true\n");
    QTest::newRow("over the limit") << QStringLiteral("file") << qint64(7)
                                    << QStringLiteral("8 bytes is more than the 7 it may have");
    QTest::newRow("a FIFO, with no writer") << QStringLiteral("fifo") << qint64(100) << QStringLiteral("not a regular file");
    QTest::newRow("a link to /dev/zero") << QStringLiteral("zero") << qint64(100) << QStringLiteral("not a regular file");
    QTest::newRow("a folder") << QStringLiteral("folder") << qint64(100) << QStringLiteral("not a regular file");
    QTest::newRow("nothing") << QStringLiteral("missing") << qint64(100) << QStringLiteral("cannot be opened: No such file");
    // A file that says it is empty and is not: read to the limit and no further.
    QTest::newRow("a file of the kernel's") << QStringLiteral("/proc/self/status") << qint64(64)
                                            << QStringLiteral("more than the 64 bytes it may have");
}

void TstNotifydFiles::readsOnlyRegularFiles() {
    QFETCH(QString, what);
    QFETCH(qint64, limit);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("state"));
    if (what == QLatin1String("file") || what == QLatin1String("empty")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (what == QLatin1String("file"))
            f.write("on=true\n");
    } else if (what == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (what == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (what == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("state")));
    } else if (what.startsWith(QLatin1Char('/'))) {
        path = what;
    }
    QElapsedTimer t;
    t.start();
    QString problem;
    bool missing = false;
    const std::optional<QByteArray> read = readRegularFile(path, limit, &problem, &missing);
    QVERIFY(t.elapsed() < 1000);
    QCOMPARE(missing, what == QLatin1String("missing"));
    if (expected.startsWith(QLatin1Char('='))) {
        QVERIFY2(read, qPrintable(problem));
        QCOMPARE(*read, expected.mid(1).toUtf8());
    } else {
        QVERIFY(!read);
        QVERIFY2(problem.startsWith(expected), qPrintable(problem));
    }
}

void TstNotifydFiles::writesPrivately() {
    const Umask mask(022);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a/b/do-not-disturb"));
    QString problem;
    QVERIFY2(writePrivateFile(path, "on=true\n", &problem), qPrintable(problem));
    QCOMPARE(modeOf(dir.filePath(QStringLiteral("a"))), 0700);
    QCOMPARE(modeOf(dir.filePath(QStringLiteral("a/b"))), 0700);
    QCOMPARE(modeOf(path), 0600);
    // Written again over a file that others could read: the new one is 0600 too.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    QVERIFY(writePrivateFile(path, "on=false\n", &problem));
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(readRegularFile(path, 100, &problem).value_or(QByteArray()), QByteArray("on=false\n"));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("a/b"))).entryList(QDir::Files), QStringList{"do-not-disturb"});
    // A folder in the way: the cause, and the old file as it was.
    QVERIFY(!writePrivateFile(path + QStringLiteral("/under"), "x", &problem));
    QVERIFY2(problem.contains(QStringLiteral("cannot make the folder")), qPrintable(problem));
}

void TstNotifydFiles::dndFromAFileThatIsNoFile_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("a FIFO") << QStringLiteral("fifo");
    QTest::newRow("a link to /dev/zero") << QStringLiteral("zero");
}

// The state file replaced by one that would block or never end: the start goes on at once,
// with do-not-disturb off, and says why.
void TstNotifydFiles::dndFromAFileThatIsNoFile() {
    QFETCH(QString, what);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("do-not-disturb"));
    if (what == QLatin1String("fifo"))
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("do-not-disturb state .*do-not-disturb not a "
                                                                         "regular file; starting with it off")));
    QElapsedTimer t;
    t.start();
    DoNotDisturb dnd;
    dnd.load(path);
    QVERIFY(t.elapsed() < 1000);
    QVERIFY(!dnd.isOn());
}

void TstNotifydFiles::dndThatCannotBeKept() {
    const Umask mask(022);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state/do-not-disturb"));
    {
        QFile f(path);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("state")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("on=true\nuntil=\n");
    }
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    DoNotDisturb dnd;
    dnd.load(path);
    QVERIFY(dnd.isOn());
    QCOMPARE(modeOf(path), 0600); // tightened when read
    QString problem;
    QVERIFY(dnd.set(false, {}, &problem));
    QCOMPARE(problem, QString());
    QCOMPARE(modeOf(path), 0600);

    // Its folder turned into a file: the state holds for this run, and the caller hears why.
    DoNotDisturb blocked;
    const QString under = dir.filePath(QStringLiteral("state/do-not-disturb/inside"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("do-not-disturb state .*inside cannot be opened")));
    blocked.load(under);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot keep do-not-disturb in .*inside: ")));
    QVERIFY(blocked.set(true, {}, &problem));
    QVERIFY2(problem.startsWith(QStringLiteral("cannot keep do-not-disturb in ") + under), qPrintable(problem));
    QVERIFY(blocked.isOn());
    // Said once while it stays so.
    QVERIFY(blocked.set(false, {}, &problem));
    QVERIFY(!problem.isEmpty());
}

// Never a 0-byte file: the state before stays whole when the new one does not fit.
void TstNotifydFiles::dndOnAFullDisk() {
    QTemporaryDir dir;
    SmallDisk disk;
    QString why;
    if (!disk.mount(dir.path(), 64, &why))
        QSKIP(qPrintable(why));
    const QString path = dir.filePath(QStringLiteral("do-not-disturb"));
    DoNotDisturb dnd;
    dnd.load(path);
    QString problem;
    QVERIFY(dnd.set(true, {}, &problem));
    QCOMPARE(problem, QString());
    // Fill what is left.
    {
        QFile fill(dir.filePath(QStringLiteral("fill")));
        QVERIFY(fill.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (fill.write(block) == block.size() && fill.flush()) {
        }
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot keep do-not-disturb in .*: No space")));
    QVERIFY(dnd.set(false, {}, &problem));
    QVERIFY2(problem.contains(QStringLiteral("No space left on device")), qPrintable(problem));
    QCOMPARE(readRegularFile(path, 100, &why).value_or(QByteArray()), QByteArray("on=true\nuntil=\n"));
    QVERIFY(!QFile::exists(path + QStringLiteral(".new")));
    // Room again: kept, and said so.
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("fill"))));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("do-not-disturb is kept in .* again")));
    QVERIFY(dnd.set(false, {}, &problem));
    QCOMPARE(problem, QString());
}

QTEST_MAIN(TstNotifydFiles)
#include "tst_notifyd_files.moc"
