// SPDX-License-Identifier: MIT
// The server's settings: the file, the command line over it, and what either refuses.
#include "strict_test.h"
#include "notifyd/service.h"
#include "notifyd/settings.h"
#include "recording_sink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace notifyd;

class TstNotifydSettings : public StrictTest {
    Q_OBJECT
private slots:
    // The user's own settings file stays out of it.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void read_data();
    void read();
    void linesAndSwitches_data();
    void linesAndSwitches();
    void reloadKeepsWhatIsInForce();
    void badFileAtStart_data();
    void badFileAtStart();
    void hostileFileAtReload_data();
    void hostileFileAtReload();
    void screenIdleAndMarkup_data();
    void screenIdleAndMarkup();
    void clickBindings_data();
    void clickBindings();
};

void TstNotifydSettings::read_data() {
    QTest::addColumn<QByteArray>("file"); // empty: no file
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected"); // the settings in brief, or a part of the message

    const QByteArray full = "location=top-left\nstyle=messenger\ncolor-scheme=green\nvisible-limit=3\n"
                            "queue-limit=9\nlow-time=100\nnormal-time=200\ncritical-time=300\n";
    QTest::newRow("defaults") << QByteArray() << QStringList{} << -1 << QStringLiteral("7 2 0 5 50 5000 8000 0 0");
    QTest::newRow("file") << full << QStringList{} << -1 << QStringLiteral("2 1 4 3 9 100 200 300 0");
    QTest::newRow("command line over the file")
        << full << QStringList{"--location", "center", "--visible-limit=1", "--critical-time", "0", "--replace"} << -1
        << QStringLiteral("1 1 4 1 9 100 200 0 1");
    QTest::newRow("names in any case") << QByteArray("color-scheme=Rust\n") << QStringList{"--style", "OFFICE2003"}
                                       << -1 << QStringLiteral("7 0 7 5 50 5000 8000 0 0");
    QTest::newRow("unknown keys in the file are left alone") << QByteArray("[other]\nx=1\nfoo=bar\n") << QStringList{}
                                                             << -1 << QStringLiteral("7 2 0 5 50 5000 8000 0 0");
    QTest::newRow("bad location in the file") << QByteArray("location=somewhere\n") << QStringList{} << 2
                                              << QStringLiteral("location: \"somewhere\" is not valid; expected one of top-left");
    QTest::newRow("negative time") << QByteArray() << QStringList{"--low-time", "-5"} << 2
                                   << QStringLiteral("--low-time: \"-5\" is not valid; expected a time");
    QTest::newRow("fade speed") << QByteArray("fade-speed=0\n") << QStringList{} << -1
                                << QStringLiteral("7 2 0 5 50 5000 8000 0 0");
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
    const Style normal = s.styleFor(popup::Urgency::Normal);
    const auto timeOf = [&](popup::Urgency u) { return *s.styleFor(u).defaultTimeMs; };
    const QString brief = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                              .arg(int(*normal.location)).arg(int(*normal.look)).arg(int(*normal.colorScheme))
                              .arg(s.visibleLimit).arg(s.queueLimit).arg(timeOf(popup::Urgency::Low))
                              .arg(timeOf(popup::Urgency::Normal)).arg(timeOf(popup::Urgency::Critical))
                              .arg(int(s.replace));
    QCOMPARE(brief, expected);
    // What reaches the popups.
    const popup::PopupOptions o = s.popupOptions();
    QCOMPARE(o.location, *normal.location);
    QCOMPARE(o.visibleLimit, s.visibleLimit);
    QCOMPARE(o.queueLimit, s.queueLimit);
    QCOMPARE(o.fadeInSpeed, *normal.fadeSpeed);
    QCOMPARE(o.fadeOutSpeed, *normal.fadeSpeed);
    QVERIFY(o.skipInvisibleFades);
    QCOMPARE(*normal.fadeSpeed, file.contains("fade-speed=0") ? 0 : 5);
}

void TstNotifydSettings::linesAndSwitches_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected"); // "history-limit dnd-fullscreen", or the error after the path

    QTest::newRow("defaults") << QByteArray("# nothing\n") << QStringLiteral("100 0");
    QTest::newRow("set") << QByteArray("history-limit=5\ndnd-fullscreen=on\n") << QStringLiteral("5 1");
    QTest::newRow("switch words") << QByteArray("dnd-fullscreen = Yes\n") << QStringLiteral("100 1");
    QTest::newRow("no history") << QByteArray("history-limit=0\ndnd-fullscreen=off\n") << QStringLiteral("0 0");
    QTest::newRow("bad switch on line 3")
        << QByteArray("; comment\nlocation=center\ndnd-fullscreen=maybe\n")
        << QStringLiteral(":3: dnd-fullscreen: \"maybe\" is not valid; expected on or off");
    QTest::newRow("bad limit, the last of two lines counts")
        << QByteArray("history-limit=4\n\nhistory-limit=-4\n") << QStringLiteral(":3: history-limit: \"-4\"");
    QTest::newRow("a line that is no setting") << QByteArray("location=center\nvisible limit 3\n")
                                                << QStringLiteral(":2: not a name=value line");
    QTest::newRow("a value with a comma") << QByteArray("location=top-left,center\n")
                                          << QStringLiteral(":1: location: \"top-left,center\"");
}

void TstNotifydSettings::linesAndSwitches() {
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notifyd.conf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    const SettingsResult r = readSettings({QStringLiteral("quorvel-notifyd"), QStringLiteral("--config"), path});
    if (expected.startsWith(QLatin1Char(':'))) {
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.message.startsWith(path + expected), qPrintable(r.message));
        return;
    }
    QCOMPARE(r.exitCode, -1);
    QCOMPARE(QStringLiteral("%1 %2").arg(r.settings.historyLimit).arg(int(r.settings.dndFullscreen)), expected);
    QCOMPARE(r.settings.configPath, path);
}

void TstNotifydSettings::reloadKeepsWhatIsInForce() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notifyd.conf"));
    auto write = [&](const QByteArray& text) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    write("visible-limit=3\n");
    const QStringList argv{QStringLiteral("quorvel-notifyd"), QStringLiteral("--config"), path,
                           QStringLiteral("--queue-limit"), QStringLiteral("7")};
    const SettingsResult first = readSettings(argv);
    QCOMPARE(first.exitCode, -1);
    RecordingSink popups;
    NotifyService service(popups, first.settings, argv, {dir.filePath("history.sqlite"), dir.filePath("dnd")});

    write("visible-limit=4\ncolor-scheme=purple\n");
    QCOMPARE(service.reload(), QString());
    QCOMPARE(popups.options.visibleLimit, 4);
    QCOMPARE(popups.options.colorScheme, popup::ColorScheme::Purple);
    QCOMPARE(popups.options.queueLimit, 7); // the command line still wins

    // A file with an error: the settings in force stay, and the line is named.
    popups.options = {};
    write("visible-limit=2\ncolor-scheme=plaid\n");
    const QString error = service.reload();
    QVERIFY2(error.startsWith(path + QStringLiteral(":2: color-scheme")), qPrintable(error));
    QCOMPARE(popups.options.visibleLimit, popup::PopupOptions{}.visibleLimit);
    QCOMPARE(service.presenter().settings().visibleLimit, 4);

    // A change of the file, saved as editors do (a new file renamed over the old), is read
    // by itself; history follows its limit.
    service.history().add(readNotification({}, {}, QStringLiteral("a"), {}, {}, {}, -1));
    service.history().add(readNotification({}, {}, QStringLiteral("b"), {}, {}, {}, -1));
    service.watchSettingsFile();
    {
        QFile f(path + QStringLiteral(".new"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("visible-limit=1\nhistory-limit=1\n");
    }
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(path + QStringLiteral(".new"), path));
    QTRY_COMPARE(popups.options.visibleLimit, 1);
    QCOMPARE(service.history().count(), 1);
    QCOMPARE(service.presenter().settings().visibleLimit, 1);
}

void TstNotifydSettings::screenIdleAndMarkup_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected"); // "screen name idle markup", or a part of the error

    QTest::newRow("defaults: the active window's monitor, no idle time, full markup")
        << QStringList{} << QStringLiteral("3  0 0");
    QTest::newRow("mouse") << QStringList{"--screen", "mouse"} << QStringLiteral("2  0 0");
    QTest::newRow("keyboard") << QStringList{"--screen=keyboard"} << QStringLiteral("3  0 0");
    QTest::newRow("primary, in any case") << QStringList{"--screen", "Primary"} << QStringLiteral("1  0 0");
    QTest::newRow("a monitor's name, as written") << QStringList{"--screen", "HDMI-1"} << QStringLiteral("4 HDMI-1 0 0");
    QTest::newRow("no monitor") << QStringList{"--screen", " "} << QStringLiteral("keyboard, mouse, primary or a monitor's name");
    QTest::newRow("idle time") << QStringList{"--idle-time", "120"} << QStringLiteral("3  120 0");
    QTest::newRow("idle time, at most a day") << QStringList{"--idle-time", "86401"}
                                              << QStringLiteral("a whole number from 0 to 86400");
    QTest::newRow("markup stripped") << QStringList{"--markup", "strip"} << QStringLiteral("3  0 1");
    QTest::newRow("no markup") << QStringList{"--markup", "none"} << QStringLiteral("3  0 2");
    QTest::newRow("markup of another kind") << QStringList{"--markup", "html"}
                                            << QStringLiteral("one of full, strip, none");
}

void TstNotifydSettings::screenIdleAndMarkup() {
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const SettingsResult r = readSettings(QStringList{QStringLiteral("quorvel-notifyd")} + args);
    if (r.exitCode >= 0) {
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.message.contains(expected), qPrintable(r.message));
        return;
    }
    // ScreenChoice: 1 primary, 2 pointer, 3 active window, 4 named.
    const popup::PopupOptions o = r.settings.popupOptions();
    QCOMPARE(QStringLiteral("%1 %2 %3 %4").arg(int(o.screen)).arg(o.screenName).arg(r.settings.idleTimeS)
                 .arg(int(r.settings.markup)),
             expected);
}

void TstNotifydSettings::clickBindings_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("file");
    // "left middle right touch" as ClickAction (0 none, 1 dismiss, 2 dismiss-all, 3 invoke the
    // default action, 4 invoke it or dismiss), or a part of the error.
    QTest::addColumn<QString>("expected");

    QTest::newRow("defaults: left invokes or dismisses, right dismisses, touch as left")
        << QStringList{} << QByteArray() << QStringLiteral("4 0 1 4");
    QTest::newRow("none") << QStringList{"--on-button-left", "none"} << QByteArray() << QStringLiteral("0 0 1 4");
    QTest::newRow("dismiss") << QStringList{"--on-button-middle=dismiss"} << QByteArray() << QStringLiteral("4 1 1 4");
    QTest::newRow("dismiss-all") << QStringList{"--on-button-right", "dismiss-all"} << QByteArray()
                                 << QStringLiteral("4 0 2 4");
    QTest::newRow("invoke-default-action, in any case") << QStringList{"--on-touch", "Invoke-Default-Action"}
                                                        << QByteArray() << QStringLiteral("4 0 1 3");
    QTest::newRow("invoke-default-action-or-dismiss")
        << QStringList{"--on-button-right", "invoke-default-action-or-dismiss"} << QByteArray()
        << QStringLiteral("4 0 4 4");
    QTest::newRow("from the file, the command line over it")
        << QStringList{"--on-button-middle", "none"}
        << QByteArray("on-button-left = none\non-button-middle=dismiss-all\non-button-right=\"none\"\non-touch=dismiss\n")
        << QStringLiteral("0 0 0 1");
    QTest::newRow("a word of another program's")
        << QStringList{"--on-button-left", "close"} << QByteArray()
        << QStringLiteral("on-button-left: \"close\" is not valid; expected one of none, dismiss, dismiss-all, "
                          "invoke-default-action, invoke-default-action-or-dismiss");
    QTest::newRow("empty") << QStringList{"--on-button-right="} << QByteArray() << QStringLiteral("on-button-right: \"\"");
    QTest::newRow("a bad line of the file names its line")
        << QStringList{} << QByteArray("on-button-left=dismiss\non-touch=tap\n")
        << QStringLiteral("notifyd.conf:2: on-touch: \"tap\" is not valid");
}

void TstNotifydSettings::clickBindings() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QStringList argv{QStringLiteral("quorvel-notifyd")};
    if (!file.isEmpty()) {
        QFile f(dir.filePath(QStringLiteral("notifyd.conf")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();
        argv << QStringLiteral("--config") << f.fileName();
    }
    const SettingsResult r = readSettings(argv + args);
    if (r.exitCode >= 0) {
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.message.contains(expected), qPrintable(r.message));
        return;
    }
    QVERIFY2(!expected.contains(QLatin1Char(':')), "read although it should not be");
    const ServerSettings& s = r.settings;
    QCOMPARE(QStringLiteral("%1 %2 %3 %4").arg(int(s.onButtonLeft)).arg(int(s.onButtonMiddle))
                 .arg(int(s.onButtonRight)).arg(int(s.onTouch)),
             expected);
}

namespace {

// Puts at `path` what a row names: "fifo", "zero" (a link to /dev/zero), "big" (more than a
// settings file may have), or the text itself.
bool makeFile(const QString& path, const QByteArray& what) {
    QFile::remove(path);
    if (what == "fifo")
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (what == "zero")
        return QFile::link(QStringLiteral("/dev/zero"), path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (what == "big")
        return f.write(QByteArray(2 * 1024 * 1024, '#')) > 0;
    return f.write(what) == what.size();
}

} // namespace

void TstNotifydSettings::badFileAtStart_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("brief"); // "location visible-limit" as started
    QTest::addColumn<QStringList>("said"); // after the path, one a skipped line

    QTest::newRow("a bad first line") << QByteArray("location=nowhere\nvisible-limit=3\n") << QStringLiteral("7 3")
                                      << QStringList{":1: location: \"nowhere\" is not valid"};
    QTest::newRow("random bytes around good lines")
        << QByteArray("\x8f\x01\xfe\xff\n visible-limit=2\n\x13\x37\nlocation=center\n") << QStringLiteral("1 2")
        << QStringList{":1: not a name=value line; left out", ":3: not a name=value line; left out"};
    QTest::newRow("a FIFO") << QByteArray("fifo") << QStringLiteral("7 5") << QStringList{": not a regular file"};
    QTest::newRow("a link to /dev/zero") << QByteArray("zero") << QStringLiteral("7 5")
                                         << QStringList{": not a regular file"};
    QTest::newRow("too large") << QByteArray("big") << QStringLiteral("7 5") << QStringList{": 2097152 bytes is more"};
}

// At the start a bad file leaves its bad lines (or all of it) at the defaults and the server
// serves; only the command line stops it.
void TstNotifydSettings::badFileAtStart() {
    QFETCH(QByteArray, file);
    QFETCH(QString, brief);
    QFETCH(QStringList, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notifyd.conf"));
    QVERIFY(makeFile(path, file));
    const QStringList argv{QStringLiteral("quorvel-notifyd"), QStringLiteral("--config"), path};
    QElapsedTimer t;
    t.start();
    const SettingsResult r = readSettings(argv, FileErrors::Skip);
    QVERIFY(t.elapsed() < 1000);
    QCOMPARE(r.exitCode, -1);
    QCOMPARE(QStringLiteral("%1 %2").arg(int(*r.settings.styleFor(popup::Urgency::Normal).location)).arg(r.settings.visibleLimit), brief);
    QCOMPARE(r.settings.configPath, path); // still watched: a fixed file is read
    QCOMPARE(r.skipped.size(), said.size());
    for (qsizetype i = 0; i < said.size(); ++i)
        QVERIFY2(r.skipped.at(i).startsWith(path + said.at(i)), qPrintable(r.skipped.at(i)));

    // As a reload reads it: none of it.
    QCOMPARE(readSettings(argv).exitCode, 2);
    // A bad command line still stops the start.
    const SettingsResult option = readSettings(argv + QStringList{QStringLiteral("--visible-limit"), QStringLiteral("x")},
                                               FileErrors::Skip);
    QCOMPARE(option.exitCode, 2);
}

void TstNotifydSettings::hostileFileAtReload_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("a FIFO") << QByteArray("fifo");
    QTest::newRow("a link to /dev/zero") << QByteArray("zero");
    QTest::newRow("too large") << QByteArray("big");
}

// The settings file replaced by something that never ends or never answers: the reload says
// so at once and the settings in force stay.
void TstNotifydSettings::hostileFileAtReload() {
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notifyd.conf"));
    QVERIFY(makeFile(path, "visible-limit=3\n"));
    const QStringList argv{QStringLiteral("quorvel-notifyd"), QStringLiteral("--config"), path};
    RecordingSink popups;
    NotifyService service(popups, readSettings(argv).settings, argv, {dir.filePath("history.sqlite"), dir.filePath("dnd")});
    service.watchSettingsFile();
    QVERIFY(makeFile(path, file));
    QElapsedTimer t;
    t.start();
    const QString error = service.reload();
    QVERIFY(t.elapsed() < 1000);
    QVERIFY2(error.startsWith(path + QStringLiteral(": ")), qPrintable(error));
    QCOMPARE(service.presenter().settings().visibleLimit, 3);
    // The watch sees the change too, and the event loop keeps turning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("notifyd.conf: .*; the settings in force stay")));
    QTest::qWait(400);
    QVERIFY(makeFile(path, "visible-limit=4\n"));
    QTRY_COMPARE(service.presenter().settings().visibleLimit, 4);
}

QTEST_MAIN(TstNotifydSettings)
#include "tst_notifyd_settings.moc"
