// SPDX-License-Identifier: MIT
// The programs rules run: what reaches them, and that none runs on unbounded: killed after
// their time, at most four at once, none left behind by the server, none left a zombie.
#include "strict_test.h"
#include "notifyd/rule_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace notifyd;
using namespace std::chrono_literals;

namespace {

Notification hostile() {
    Notification n;
    n.appName = QStringLiteral("mail; touch pwned-app");
    n.summary = QStringLiteral("$(touch pwned-summary) `touch pwned-tick` 'quoted' \"double\"");
    n.body = QStringLiteral("line one\nline two; rm -rf /nonexistent-%1");
    n.category = QStringLiteral("email.arrived");
    n.desktopEntry = QStringLiteral("org.example.Mail");
    n.urgency = popup::Urgency::Critical;
    return n;
}

// A process that has gone and been reaped has no /proc entry; a zombie still has one.
bool gone(qint64 pid) { return pid > 0 && !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }

} // namespace

class TstNotifydRunner : public StrictTest {
    Q_OBJECT
private slots:
    void textsArriveAsEnvironmentOnly();
    void killedAfterItsTime();
    void atMostFourAtOnce();
    void noneOutlivesTheServer();
    void aProgramThatIsNotThere();

private:
    // A program that writes its pid to `pidFile` and then waits.
    static QStringList waiter(const QString& pidFile) {
        return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("echo $$ > \"$0\"; exec sleep 60"),
                pidFile};
    }
    static qint64 pidIn(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    }
};

void TstNotifydRunner::textsArriveAsEnvironmentOnly() {
    QTemporaryDir dir;
    RuleRunner runner;
    // The user's settings may well name a shell; the texts still reach it as data only.
    const QString out = dir.filePath(QStringLiteral("env"));
    const QString script = QStringLiteral(
        "cd \"$1\" && printf '%s\\n' \"$QUORVEL_APP_NAME\" \"$QUORVEL_SUMMARY\" \"$QUORVEL_BODY\" \"$QUORVEL_URGENCY\" "
        "\"$QUORVEL_CATEGORY\" \"$QUORVEL_DESKTOP_ENTRY\" \"$QUORVEL_ID\" \"$#\" > env.tmp && mv env.tmp env");
    QVERIFY(runner.run(42, hostile(), {QStringLiteral("/bin/sh"), QStringLiteral("-c"), script,
                                       QStringLiteral("sh"), dir.path()}));
    QTRY_VERIFY(QFile::exists(out));
    QTRY_COMPARE(runner.running(), 0);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const Notification n = hostile();
    const QStringList expected{n.appName, n.summary, n.body, QStringLiteral("critical"), n.category,
                               n.desktopEntry, QStringLiteral("42"), QStringLiteral("1")};
    QCOMPARE(QString::fromUtf8(f.readAll()), expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("env")});
}

void TstNotifydRunner::killedAfterItsTime() {
    QTemporaryDir dir;
    RuleRunner runner(100ms);
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    QVERIFY(runner.run(1, {}, waiter(pidFile)));
    QTRY_VERIFY(pidIn(pidFile) > 0);
    QTRY_COMPARE(runner.running(), 0);
    QTRY_VERIFY(gone(pidIn(pidFile)));
}

void TstNotifydRunner::atMostFourAtOnce() {
    QTemporaryDir dir;
    RuleRunner runner;
    for (int i = 0; i < RuleRunner::kMaxRunning; ++i)
        QVERIFY(runner.run(uint(i), {}, waiter(dir.filePath(QString::number(i)))));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "4 rule programs are still running; /bin/sh is not started for notification 9")));
    QVERIFY(!runner.run(9, {}, waiter(dir.filePath(QStringLiteral("9")))));
    QCOMPARE(runner.running(), RuleRunner::kMaxRunning);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("9"))));
}

void TstNotifydRunner::noneOutlivesTheServer() {
    QTemporaryDir dir;
    QList<qint64> pids;
    {
        RuleRunner runner;
        for (int i = 0; i < 2; ++i)
            QVERIFY(runner.run(uint(i), {}, waiter(dir.filePath(QString::number(i)))));
        for (int i = 0; i < 2; ++i) {
            QTRY_VERIFY(pidIn(dir.filePath(QString::number(i))) > 0);
            pids << pidIn(dir.filePath(QString::number(i)));
        }
    }
    // Killed and reaped by the time the runner has gone.
    for (qint64 pid : pids)
        QVERIFY2(gone(pid), qPrintable(QString::number(pid)));
}

void TstNotifydRunner::aProgramThatIsNotThere() {
    RuleRunner runner;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("/nonexistent/program is not there")));
    QVERIFY(!runner.run(1, {}, {QStringLiteral("/nonexistent/program")}));
    QCOMPARE(runner.running(), 0);
}

QTEST_MAIN(TstNotifydRunner)
#include "tst_notifyd_runner.moc"
