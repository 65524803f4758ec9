// SPDX-License-Identifier: MIT
// What an end-to-end test leaves behind when it ends badly: nothing. A real end-to-end test
// (tst_e2e) is started with a stand-in for the program that never shows a window and leaves
// a child of its own running, as a program stuck at start does; once its X server, window
// manager, bus and program run, it is killed as ctest kills a test at its timeout, or it
// crashes, or it fails and ends. Every process it started carries a mark in its environment,
// and none may be left.
#include "strict_test.h"
#include "process_end.h"
#include "wait_for.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <signal.h>

class TestCleanup : public StrictTest {
    Q_OBJECT
private slots:
    void nothingLeftBehind_data();
    void nothingLeftBehind();

private:
    // The live processes whose environment carries `mark`, as "pid name" lines.
    static QStringList marked(const QByteArray& mark);
};

QStringList TestCleanup::marked(const QByteArray& mark) {
    QStringList out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        entry.toLongLong(&number);
        QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
        if (!number || !environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(mark))
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(entry));
        if (!comm.open(QIODevice::ReadOnly))
            continue; // gone since its environment was read
        out << entry + QLatin1Char(' ') + QString::fromLocal8Bit(comm.readAll().trimmed());
    }
    return out;
}

void TestCleanup::nothingLeftBehind_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("killed, as ctest does at a test's timeout") << int(SIGKILL);
    QTest::newRow("crashed") << int(SIGSEGV);
    QTest::newRow("failed and ended") << 0;
}

void TestCleanup::nothingLeftBehind() {
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stuck = dir.filePath(QStringLiteral("stuck-program"));
    QFile script(stuck);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nsleep 600 &\nexec sleep 600\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);

    const QByteArray mark = "QUORVEL_CLEANUP_MARK=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(mark.left(mark.indexOf('='))), QString::fromLatin1(mark.mid(mark.indexOf('=') + 1)));
    env.insert(QStringLiteral("QUORVEL_DEMO"), stuck);
    OwnedProcess test;
    test.setProcessEnvironment(env);
    test.start(QStringLiteral(QUORVEL_E2E_TEST_PATH), {QStringLiteral("activeAtStart")});
    QVERIFY(test.waitForStarted(10000));
    // Xvfb, openbox, the bus, the stand-in and its two sleeps.
    QStringList running;
    QVERIFY2(pollUntil([&] { return (running = marked(mark)).size() >= 6; }, 20000, 50),
             qPrintable(running.join(QStringLiteral(", "))));
    if (signal != 0) {
        ::kill(pid_t(test.processId()), signal);
        QVERIFY(test.waitForFinished(10000));
    } else {
        // It waits for the window, fails and ends on its own.
        QVERIFY(test.waitForFinished(60000));
        QVERIFY(test.exitCode() != 0);
    }
    QVERIFY2(pollUntil([&] { return (running = marked(mark)).isEmpty(); }, 5000, 50),
             qPrintable(QStringLiteral("left running: ") + running.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(TestCleanup)
#include "tst_cleanup_e2e.moc"
