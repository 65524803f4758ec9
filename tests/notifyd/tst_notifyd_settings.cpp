// SPDX-License-Identifier: MIT
// The server's settings: the file, the command line over it, and what either refuses.
#include "strict_test.h"
#include "notifyd/settings.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace notifyd;

class TstNotifydSettings : public StrictTest {
    Q_OBJECT
private slots:
    // The user's own settings file stays out of it.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void read_data();
    void read();
};

void TstNotifydSettings::read_data() {
    QTest::addColumn<QByteArray>("file"); // empty: no file
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected"); // the settings in brief, or a part of the message

    const QByteArray full = "location=top-left\nstyle=messenger\ncolor-scheme=green\nvisible-limit=3\n"
                            "queue-limit=9\nlow-time=100\nnormal-time=200\ncritical-time=300\n";
    QTest::newRow("defaults") << QByteArray() << QStringList{} << -1 << QStringLiteral("7 0 0 5 50 5000 8000 0 0");
    QTest::newRow("file") << full << QStringList{} << -1 << QStringLiteral("2 1 4 3 9 100 200 300 0");
    QTest::newRow("command line over the file")
        << full << QStringList{"--location", "center", "--visible-limit=1", "--critical-time", "0", "--replace"} << -1
        << QStringLiteral("1 1 4 1 9 100 200 0 1");
    QTest::newRow("names in any case") << QByteArray("color-scheme=Rust\n") << QStringList{"--style", "OFFICE2003"}
                                       << -1 << QStringLiteral("7 0 7 5 50 5000 8000 0 0");
    QTest::newRow("unknown keys in the file are left alone") << QByteArray("[other]\nx=1\nfoo=bar\n") << QStringList{}
                                                             << -1 << QStringLiteral("7 0 0 5 50 5000 8000 0 0");
    QTest::newRow("bad location in the file") << QByteArray("location=somewhere\n") << QStringList{} << 2
                                              << QStringLiteral("location: \"somewhere\" is not valid; expected one of top-left");
    QTest::newRow("negative time") << QByteArray() << QStringList{"--low-time", "-5"} << 2
                                   << QStringLiteral("--low-time: \"-5\" is not valid; expected a whole number from 0");
    QTest::newRow("fade speed") << QByteArray("fade-speed=0\n") << QStringList{} << -1
                                << QStringLiteral("7 0 0 5 50 5000 8000 0 0");
    QTest::newRow("fade speed too fast") << QByteArray() << QStringList{"--fade-speed", "11"} << 2
                                         << QStringLiteral("--fade-speed: \"11\" is not valid");
    QTest::newRow("limit too large") << QByteArray() << QStringList{"--visible-limit", "1000"} << 2
                                     << QStringLiteral("a whole number from 0 to 100");
    QTest::newRow("unknown option") << QByteArray() << QStringList{"--colour"} << 2
                                    << QStringLiteral("Unknown option 'colour'");
    QTest::newRow("stray argument") << QByteArray() << QStringList{"now"} << 2 << QStringLiteral("unexpected argument: now");
    QTest::newRow("a named file that is not there") << QByteArray() << QStringList{"--config", "/nonexistent"} << 2
                                                    << QStringLiteral("/nonexistent: no such settings file");
    QTest::newRow("help") << QByteArray() << QStringList{"--help"} << 0 << QStringLiteral("--visible-limit <n>");
}

void TstNotifydSettings::read() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QStringList argv{QStringLiteral("quorvel-notifyd")};
    const QString path = dir.filePath(QStringLiteral("notifyd.conf"));
    if (!file.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    if (!file.isEmpty())
        argv << QStringLiteral("--config") << path;
    argv += args;

    const SettingsResult r = readSettings(argv);
    QCOMPARE(r.exitCode, exitCode);
    if (exitCode >= 0) {
        QVERIFY2(r.message.contains(expected), qPrintable(r.message));
        return;
    }
    const ServerSettings& s = r.settings;
    const QString brief = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                              .arg(int(s.location)).arg(int(s.style)).arg(int(s.colorScheme))
                              .arg(s.visibleLimit).arg(s.queueLimit).arg(s.lowTimeMs).arg(s.normalTimeMs)
                              .arg(s.criticalTimeMs).arg(int(s.replace));
    QCOMPARE(brief, expected);
    // What reaches the popups.
    const popup::PopupOptions o = s.popupOptions();
    QCOMPARE(o.location, s.location);
    QCOMPARE(o.visibleLimit, s.visibleLimit);
    QCOMPARE(o.queueLimit, s.queueLimit);
    QCOMPARE(o.fadeInSpeed, s.fadeSpeed);
    QCOMPARE(o.fadeOutSpeed, s.fadeSpeed);
    QCOMPARE(s.fadeSpeed, file.contains("fade-speed=0") ? 0 : 5);
}

QTEST_MAIN(TstNotifydSettings)
#include "tst_notifyd_settings.moc"
