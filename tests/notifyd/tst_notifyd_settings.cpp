// SPDX-License-Identifier: MIT
// The server's settings: the file, the command line over it, and what either refuses.
#include "strict_test.h"
#include "notifyd/service.h"
#include "notifyd/settings.h"
#include "recording_sink.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace notifyd;

// Feeds the settings reader with files and command lines and compares the outcome with short
// expected strings. Most tests write a file into a temporary folder of their own, pass its path to
// readSettings in an argument list, and look at the result: an exit code of -1 means the settings
// can be used, while 0 or more means the program would end with that code and the message. The
// reload tests put a NotifyService over a recording sink and change the file beneath it, to see
// what is taken and what stays in force. The tests share only the process environment, where
// initTestCase has to turn on the test mode of QStandardPaths before a command line without a file
// is read.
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
    void centerPlace_data();
    void centerPlace();
    void clickBindings_data();
    void clickBindings();
    void everyLineNotUnderstood_data();
    void everyLineNotUnderstood();
    void checkConfigListsWhatIsInForce();
    void searchPath_data();
    void searchPath();
    void exampleFile_data();
    void exampleFile();
    void exampleFileNamesEverySetting();
};

// The expected string of a row that is read has nine numbers: location, look, colour scheme,
// visible limit, queue limit, the low, normal and critical times, and replace. So "7 2 0 5 50 5000
// 8000 0 0" is location 7 (bottom-right), look 2, scheme 0, limits 5 and 50, times 5000, 8000 and
// 0, and no replace. A row with an exit code of 0 or more gives a part of the message instead.
void TstNotifydSettings::read_data() {
    QTest::addColumn<QByteArray>("file"); // empty: no file
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected"); // the settings in brief, or a part of the message

    // Each of these eight values differs from its default, so a value that was not taken from the
    // file shows up in the comparison.
    const QByteArray full = "location=top-left\nstyle=messenger\ncolor-scheme=green\nvisible-limit=3\n"
                            "queue-limit=9\nlow-time=100\nnormal-time=200\ncritical-time=300\n";
    QTest::newRow("defaults") << QByteArray() << QStringList{} << -1 << QStringLiteral("7 2 0 5 50 5000 8000 0 0");
    QTest::newRow("file") << full << QStringList{} << -1 << QStringLiteral("2 1 4 3 9 100 200 300 0");
    // Over the file's "2 1 4 3 9 100 200 300 0" the switches change the location to 1, the visible
    // limit to 1, the critical time to 0 and replace to 1; the other five numbers stay the file's.
    // The row also mixes the two spellings, "--name value" and "--name=value".
    QTest::newRow("command line over the file")
        << full << QStringList{"--location", "center", "--visible-limit=1", "--critical-time", "0", "--replace"} << -1
        << QStringLiteral("1 1 4 1 9 100 200 0 1");
    // One name comes from the file and one from the command line, so both ways in have to ignore
    // the case of a value: Rust gives scheme 7 and OFFICE2003 gives look 0.
    QTest::newRow("names in any case") << QByteArray("color-scheme=Rust\n") << QStringList{"--style", "OFFICE2003"}
                                       << -1 << QStringLiteral("7 0 7 5 50 5000 8000 0 0");
    // A name the server does not know is no error even in this strict reading: the exit code stays
    // -1 and the defaults hold.
    QTest::newRow("unknown keys in the file are left alone") << QByteArray("[other]\nx=1\nfoo=bar\n") << QStringList{}
                                                             << -1 << QStringLiteral("7 2 0 5 50 5000 8000 0 0");
    QTest::newRow("bad location in the file") << QByteArray("location=somewhere\n") << QStringList{} << 2
                                              << QStringLiteral("location: \"somewhere\" is not valid; expected one of top-left");
    // The message names the setting as it was given: with its dashes when it came from the command
    // line, without them when it came from the file.
    QTest::newRow("negative time") << QByteArray() << QStringList{"--low-time", "-5"} << 2
                                   << QStringLiteral("--low-time: \"-5\" is not valid; expected a time");
    // The nine numbers do not include the fade speed. read() checks it apart, by looking for the
    // text "fade-speed=0" in the file, and expects 10 otherwise, so a row with another speed needs
    // that check changed as well.
    QTest::newRow("fade speed") << QByteArray("fade-speed=0\n") << QStringList{} << -1
                                << QStringLiteral("7 2 0 5 50 5000 8000 0 0");
    QTest::newRow("fade speed too fast") << QByteArray() << QStringList{"--fade-speed", "11"} << 2
                                         << QStringLiteral("--fade-speed: \"11\" is not valid");
    QTest::newRow("limit too large") << QByteArray() << QStringList{"--visible-limit", "1000"} << 2
                                     << QStringLiteral("a whole number from 0 to 100");
    QTest::newRow("unknown option") << QByteArray() << QStringList{"--colour"} << 2
                                    << QStringLiteral("Unknown option 'colour'");
    QTest::newRow("stray argument") << QByteArray() << QStringList{"now"} << 2 << QStringLiteral("unexpected argument: now");
    // A file named with --config has to exist. Without --config a missing file is no error, as the
    // "defaults" row shows.
    QTest::newRow("a named file that is not there") << QByteArray() << QStringList{"--config", "/nonexistent"} << 2
                                                    << QStringLiteral("/nonexistent: no such settings file");
    // Help ends the program too, but with code 0, and its text comes back in the message like an
    // error's.
    QTest::newRow("help") << QByteArray() << QStringList{"--help"} << 0 << QStringLiteral("--visible-limit <n>");
}

// Puts the row's file and switches into one argument list, reads it once, and compares either the
// message or the nine numbers. After that it checks that the same values arrive in the options
// meant for the popups.
void TstNotifydSettings::read() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QStringList argv{QStringLiteral("quorvel-notifyd")};
    const QString path = dir.filePath(QStringLiteral("notifyd.conf"));
    // The file object lives only in this block: leaving it closes the file and flushes its bytes,
    // which has to happen before readSettings opens the path.
    if (!file.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    // Without a file the argument is left out altogether, and the reader looks in its default
    // places. An empty file given with --config would be another case.
    if (!file.isEmpty())
        argv << QStringLiteral("--config") << path;
    argv += args;

    const SettingsResult r = readSettings(argv);
    QCOMPARE(r.exitCode, exitCode);
    // A result that ends the program is judged by its message alone; the settings in it are not
    // looked at.
    if (exitCode >= 0) {
        QVERIFY2(r.message.contains(expected), qPrintable(r.message));
        return;
    }
    const ServerSettings& s = r.settings;
    // A style's fields are dereferenced here without a check, so the test relies on styleFor
    // returning a style whose location, look, colour scheme, fade speed and time are filled in,
    // whatever the row left unset.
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
    // The popups get the style of normal urgency as their general options, and the one fade speed
    // serves for both fading in and fading out.
    QCOMPARE(o.location, *normal.location);
    QCOMPARE(o.visibleLimit, s.visibleLimit);
    QCOMPARE(o.queueLimit, s.queueLimit);
    QCOMPARE(o.fadeInSpeed, *normal.fadeSpeed);
    QCOMPARE(o.fadeOutSpeed, *normal.fadeSpeed);
    QVERIFY(o.skipInvisibleFades);
    // Ties the speed to the row's file: 0 where the file says so, and the default of 10 in the
    // other rows that get this far.
    QCOMPARE(*normal.fadeSpeed, file.contains("fade-speed=0") ? 0 : 10);
}

// An expected string that starts with a colon marks a row to be refused; the test puts the path
// before it, giving "path:line: what is wrong".
void TstNotifydSettings::linesAndSwitches_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected"); // "history-limit dnd-fullscreen", or the error after the path

    QTest::newRow("defaults") << QByteArray("# nothing\n") << QStringLiteral("100 0");
    QTest::newRow("set") << QByteArray("history-limit=5\ndnd-fullscreen=on\n") << QStringLiteral("5 1");
    // Spaces around the equals sign are dropped, and a switch takes yes as well as on, in any
    // case.
    QTest::newRow("switch words") << QByteArray("dnd-fullscreen = Yes\n") << QStringLiteral("100 1");
    QTest::newRow("no history") << QByteArray("history-limit=0\ndnd-fullscreen=off\n") << QStringLiteral("0 0");
    QTest::newRow("bad switch on line 3")
        << QByteArray("; comment\nlocation=center\ndnd-fullscreen=maybe\n")
        << QStringLiteral(":3: dnd-fullscreen: \"maybe\" is not valid; expected on or off");
    QTest::newRow("bad limit, the last of two lines counts")
        << QByteArray("history-limit=4\n\nhistory-limit=-4\n") << QStringLiteral(":3: history-limit: \"-4\"");
    QTest::newRow("a line that is no setting") << QByteArray("location=center\nvisible limit 3\n")
                                                << QStringLiteral(":2: not a name=value line");
    // A comma does not split the value into a list, as it would in QSettings' own format; the
    // message quotes the text whole.
    QTest::newRow("a value with a comma") << QByteArray("location=top-left,center\n")
                                          << QStringLiteral(":1: location: \"top-left,center\"");
}

// Writes the row's file, reads it strictly and compares either the start of the message or the two
// settings.
void TstNotifydSettings::linesAndSwitches() {
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notifyd.conf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    // The file object lives until the test ends, so it has to be closed by hand; otherwise the
    // text could still be in its buffer when readSettings opens the path.
    f.close();
    const SettingsResult r = readSettings({QStringLiteral("quorvel-notifyd"), QStringLiteral("--config"), path});
    if (expected.startsWith(QLatin1Char(':'))) {
        QCOMPARE(r.exitCode, 2);
        // The message has to begin with the path and the line, not merely contain them.
        QVERIFY2(r.message.startsWith(path + expected), qPrintable(r.message));
        return;
    }
    QCOMPARE(r.exitCode, -1);
    QCOMPARE(QStringLiteral("%1 %2").arg(r.settings.historyLimit).arg(int(r.settings.dndFullscreen)), expected);
    QCOMPARE(r.settings.configPath, path);
}

// Takes one service through a good reload, a refused one, a missing file and a change that the
// watch finds by itself. The steps build on each other: the limit of 4 from the first reload is
// what the later ones must leave in force.
void TstNotifydSettings::reloadKeepsWhatIsInForce() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notifyd.conf"));
    auto write = [&](const QByteArray& text) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    write("visible-limit=3\n");
    // The same arguments go to the first reading and to the service, which reads them again at
    // each reload. That is how the queue limit of 7 survives a file that does not mention it.
    const QStringList argv{QStringLiteral("quorvel-notifyd"), QStringLiteral("--config"), path,
                           QStringLiteral("--queue-limit"), QStringLiteral("7")};
    const SettingsResult first = readSettings(argv);
    QCOMPARE(first.exitCode, -1);
    // The sink is declared before the service that refers to it, so it is destroyed after it.
    RecordingSink popups;
    NotifyService service(popups, first.settings, argv, {dir.filePath("history.sqlite"), dir.filePath("dnd")});

    // Both values are new, and the recorded options have to show them without a restart.
    write("visible-limit=4\ncolor-scheme=purple\n");
    QVERIFY(service.reload().taken);
    QCOMPARE(popups.options.visibleLimit, 4);
    QCOMPARE(popups.options.colorScheme, popup::ColorScheme::Purple);
    QCOMPARE(popups.options.queueLimit, 7); // the command line still wins

    // A file with an error: the settings in force stay, and every bad line is named in the
    // answer and in the log.
    popups.options = {};
    // The first line is good, but its limit of 2 must not be taken either: a reload takes the file
    // whole or not at all. The third line alone would not refuse the file, yet it is named along
    // with the two bad ones.
    write("visible-limit=2\ncolor-scheme=plaid\nfonts=Sans 11\nfade-speed=fast\n");
    // The lines come in the file's order, with the sentence about the whole file last.
    const QStringList said{path + QStringLiteral(":2: color-scheme: \"plaid\" is not valid; expected one of blue, sand, "
                                                 "grey, red, green, purple, yellow, rust"),
                           path + QStringLiteral(":3: fonts is no setting; left alone"),
                           path + QStringLiteral(":4: fade-speed: \"fast\" is not valid; expected a whole number from 0 "
                                                 "to 10"),
                           path + QStringLiteral(": none of the file is taken for the errors above; the settings in "
                                                 "force stay")};
    // The messages have to be announced before the reload that logs them, and an announced message
    // that never comes fails the test. This checks the log as well as it silences it.
    for (const QString& line : said)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("quorvel-notifyd: ") + line));
    const Reloaded refused = service.reload();
    QVERIFY(!refused.taken);
    QCOMPARE(refused.report, said);

    // The file --config names, gone: the settings in force stay, and the log says why.
    QVERIFY(QFile::remove(path));
    // A missing file gives one line only, with the reason and the outcome together.
    const QString gone = path + QStringLiteral(": no such settings file; the settings in force stay");
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("quorvel-notifyd: ") + gone));
    QCOMPARE(service.reload().report, QStringList{gone});
    QCOMPARE(service.presenter().settings().visibleLimit, 4);
    // The watch has not been started yet, so writing the file here changes nothing; it only gives
    // the watch a file to begin with.
    write("visible-limit=4\n");
    // The recorded options were cleared before the refused reloads and still hold their initial
    // values, so neither reload passed anything on to the popups. The presenter meanwhile keeps
    // the limit of 4.
    QCOMPARE(popups.options.visibleLimit, popup::PopupOptions{}.visibleLimit);
    QCOMPARE(service.presenter().settings().visibleLimit, 4);

    // A change of the file, saved as editors do (a new file renamed over the old), is read
    // by itself; history follows its limit.
    service.history().add(readNotification({}, {}, QStringLiteral("a"), {}, {}, {}, -1));
    service.history().add(readNotification({}, {}, QStringLiteral("b"), {}, {}, {}, -1));
    // Started only now, so that the earlier steps are answered by their own calls to reload and
    // not by the watch.
    service.watchSettingsFile();
    {
        // The new text is written in full under another name and closed at the end of the block,
        // so the settings path never holds half a file.
        QFile f(path + QStringLiteral(".new"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("visible-limit=1\nhistory-limit=1\n");
    }
    // QFile::rename does not replace an existing file, so the old one has to go first. For a
    // moment the path names nothing, but the event loop does not turn until the QTRY_COMPARE
    // below, when the new file is in place.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(path + QStringLiteral(".new"), path));
    QTRY_COMPARE(popups.options.visibleLimit, 1);
    // Two notifications were added under the default limit of 100; the new limit of 1 has to drop
    // one of them at the reload, not at the next addition.
    QCOMPARE(service.history().count(), 1);
    QCOMPARE(service.presenter().settings().visibleLimit, 1);
}

// An unset monitor name leaves two spaces in a row in the expected string: "3  120 0" is screen
// choice 3, no name, 120 seconds and full markup.
void TstNotifydSettings::screenIdleAndMarkup_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected"); // "screen name idle markup", or a part of the error

    QTest::newRow("defaults: the active window's monitor, no idle time, full markup")
        << QStringList{} << QStringLiteral("3  0 0");
    QTest::newRow("mouse") << QStringList{"--screen", "mouse"} << QStringLiteral("2  0 0");
    QTest::newRow("keyboard") << QStringList{"--screen=keyboard"} << QStringLiteral("3  0 0");
    QTest::newRow("primary, in any case") << QStringList{"--screen", "Primary"} << QStringLiteral("1  0 0");
    // A value that is none of the known words is taken as a monitor's name and keeps its case,
    // while the words themselves are matched in any case.
    QTest::newRow("a monitor's name, as written") << QStringList{"--screen", "HDMI-1"} << QStringLiteral("4 HDMI-1 0 0");
    // A value of blanks alone is neither a known word nor a name, so it is refused.
    QTest::newRow("no monitor") << QStringList{"--screen", " "} << QStringLiteral("keyboard, mouse, primary or a monitor's name");
    QTest::newRow("idle time") << QStringList{"--idle-time", "120"} << QStringLiteral("3  120 0");
    // A day is 24 * 60 * 60 = 86400 seconds; this is the first value beyond it.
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
    // The branch follows the result, not the row, and still catches a mix-up: an error where
    // numbers were expected does not contain them, and numbers never equal a piece of an error.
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

// The rows for the width stand at its edges: 240 is taken, while 239 and 1601 are the first values
// refused on either side.
void TstNotifydSettings::centerPlace_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected"); // "position width" (0 right, 1 left), or a part of the error

    QTest::newRow("defaults: at the right, 400 px") << QStringList{} << QByteArray() << QStringLiteral("0 400");
    QTest::newRow("left, from the file") << QStringList{} << QByteArray("center-position=Left\ncenter-width=520\n")
                                         << QStringLiteral("1 520");
    // The switch takes the position back to 0 although the file says left, and the width is the
    // smallest one allowed.
    QTest::newRow("the command line over the file")
        << QStringList{"--center-position", "right", "--center-width=240"} << QByteArray("center-position=left\n")
        << QStringLiteral("0 240");
    QTest::newRow("an edge it cannot stand at") << QStringList{"--center-position", "top"} << QByteArray()
                                                << QStringLiteral("one of right, left");
    QTest::newRow("narrower than a card") << QStringList{"--center-width", "239"} << QByteArray()
                                          << QStringLiteral("a whole number from 240 to 1600");
    QTest::newRow("wider than a panel") << QStringList{"--center-width", "1601"} << QByteArray()
                                        << QStringLiteral("a whole number from 240 to 1600");
    // Text that is no number gets the same message as a number out of range.
    QTest::newRow("no number") << QStringList{"--center-width", "wide"} << QByteArray()
                               << QStringLiteral("a whole number from 240 to 1600");
}

// The file is written and named even when the row leaves it empty, so the row for the defaults
// also shows that an empty settings file is accepted.
void TstNotifydSettings::centerPlace() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notifyd.conf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    const SettingsResult r =
        readSettings(QStringList{QStringLiteral("quorvel-notifyd"), QStringLiteral("--config"), path} + args);
    if (r.exitCode >= 0) {
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.message.contains(expected), qPrintable(r.message));
        return;
    }
    QCOMPARE(QStringLiteral("%1 %2").arg(int(r.settings.centerPosition)).arg(r.settings.centerWidth), expected);
}

void TstNotifydSettings::clickBindings_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("file");
    // "left middle right touch" as ClickAction (0 none, 1 dismiss, 2 dismiss-all, 3 invoke the
    // default action, 4 invoke it or dismiss), or a part of the error.
    QTest::addColumn<QString>("expected");

    QTest::newRow("defaults: left invokes or dismisses, right dismisses, touch as left")
        << QStringList{} << QByteArray() << QStringLiteral("4 0 1 4");
    // The touch binding stays at 4 when the left button is set to none: it has the same default as
    // the left button but does not follow it.
    QTest::newRow("none") << QStringList{"--on-button-left", "none"} << QByteArray() << QStringLiteral("0 0 1 4");
    QTest::newRow("dismiss") << QStringList{"--on-button-middle=dismiss"} << QByteArray() << QStringLiteral("4 1 1 4");
    QTest::newRow("dismiss-all") << QStringList{"--on-button-right", "dismiss-all"} << QByteArray()
                                 << QStringLiteral("4 0 2 4");
    QTest::newRow("invoke-default-action, in any case") << QStringList{"--on-touch", "Invoke-Default-Action"}
                                                        << QByteArray() << QStringLiteral("4 0 1 3");
    QTest::newRow("invoke-default-action-or-dismiss")
        << QStringList{"--on-button-right", "invoke-default-action-or-dismiss"} << QByteArray()
        << QStringLiteral("4 0 4 4");
    // Shows three spellings in the file: spaces around the equals sign, none, and a value in
    // quotes, which are taken off. The middle button is dismiss-all in the file and none on the
    // command line, hence its 0.
    QTest::newRow("from the file, the command line over it")
        << QStringList{"--on-button-middle", "none"}
        << QByteArray("on-button-left = none\non-button-middle=dismiss-all\non-button-right=\"none\"\non-touch=dismiss\n")
        << QStringLiteral("0 0 0 1");
    QTest::newRow("a word of another program's")
        << QStringList{"--on-button-left", "close"} << QByteArray()
        << QStringLiteral("on-button-left: \"close\" is not valid; expected one of none, dismiss, dismiss-all, "
                          "invoke-default-action, invoke-default-action-or-dismiss");
    // An empty value is an error and does not mean "back to the default".
    QTest::newRow("empty") << QStringList{"--on-button-right="} << QByteArray() << QStringLiteral("on-button-right: \"\"");
    // The folder is a new one at each run, so the row starts at the file's name; the test looks
    // for it anywhere in the message.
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
    // The row's switches come after --config in the list; they hold over the file's lines all the
    // same.
    const SettingsResult r = readSettings(argv + args);
    if (r.exitCode >= 0) {
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.message.contains(expected), qPrintable(r.message));
        return;
    }
    // The error rows have a colon in what they expect and the others have none. An error row that
    // was read after all therefore fails with plain words instead of a puzzling comparison of
    // numbers.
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
    // Whatever was at the path goes first. mkfifo and link fail on a name that exists, and opening
    // in place would wait for a reader on a FIFO or write through the link into /dev/zero.
    // Removing a link leaves its target alone.
    QFile::remove(path);
    if (what == "fifo")
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (what == "zero")
        return QFile::link(QStringLiteral("/dev/zero"), path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // That is 2097152 bytes, the number the "too large" row expects in the message. They are all
    // comment signs, so nothing but the size can be the reason for refusing the file.
    if (what == "big")
        return f.write(QByteArray(2 * 1024 * 1024, '#')) > 0;
    return f.write(what) == what.size();
}

} // namespace

void TstNotifydSettings::badFileAtStart_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("brief"); // "location visible-limit" as started
    QTest::addColumn<QStringList>("said"); // after the path, one a skipped line

    // The bad line leaves the location at its default of 7, and the good line after it is still
    // taken.
    QTest::newRow("a bad first line") << QByteArray("location=nowhere\nvisible-limit=3\n") << QStringLiteral("7 3")
                                      << QStringList{":1: location: \"nowhere\" is not valid"};
    QTest::newRow("random bytes around good lines")
        << QByteArray("\x8f\x01\xfe\xff\n visible-limit=2\n\x13\x37\nlocation=center\n") << QStringLiteral("1 2")
        << QStringList{":1: not a name=value line; left out", ":3: not a name=value line; left out"};
    // Here nothing of the file can be used: location and limit are the defaults, and the one
    // message has no line number.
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
    // The time is part of the test: a reader that waited for a writer on the FIFO, or read on
    // through /dev/zero, would not be back within the second.
    QElapsedTimer t;
    t.start();
    // FileErrors::Skip is the reading for the start: errors in the file go into the report and the
    // exit code stays -1. Without it, the same file gives code 2 further down.
    const SettingsResult r = readSettings(argv, FileErrors::Skip);
    QVERIFY(t.elapsed() < 1000);
    QCOMPARE(r.exitCode, -1);
    QCOMPARE(QStringLiteral("%1 %2").arg(int(*r.settings.styleFor(popup::Urgency::Normal).location)).arg(r.settings.visibleLimit), brief);
    QCOMPARE(r.settings.configPath, path); // still watched: a fixed file is read
    // The sizes are compared first, and a difference ends the test there, so the loop below does
    // not ask for a line the report does not have.
    QCOMPARE(r.report.size(), said.size());
    for (qsizetype i = 0; i < said.size(); ++i)
        QVERIFY2(r.report.at(i).startsWith(path + said.at(i)), qPrintable(r.report.at(i)));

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
    // The service has to begin with a good file, so that there is a limit of 3 in force to be
    // kept.
    QVERIFY(makeFile(path, "visible-limit=3\n"));
    const QStringList argv{QStringLiteral("quorvel-notifyd"), QStringLiteral("--config"), path};
    RecordingSink popups;
    NotifyService service(popups, readSettings(argv).settings, argv, {dir.filePath("history.sqlite"), dir.filePath("dnd")});
    // The watch is on before the file is replaced, so the one change is met twice: by the direct
    // call to reload and later by the watch.
    service.watchSettingsFile();
    QVERIFY(makeFile(path, file));
    QElapsedTimer t;
    t.start();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("notifyd.conf: .*; the settings in force stay")));
    // Called before the event loop has turned since the change, so this is the answer to the
    // direct call and not the watch's.
    const Reloaded refused = service.reload();
    QVERIFY(t.elapsed() < 1000);
    QVERIFY(!refused.taken);
    QCOMPARE(refused.report.size(), 1);
    QVERIFY2(refused.report.first().startsWith(path + QStringLiteral(": ")), qPrintable(refused.report.first()));
    QCOMPARE(service.presenter().settings().visibleLimit, 3);
    // The watch sees the change too, and the event loop keeps turning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("notifyd.conf: .*; the settings in force stay")));
    // Turns the event loop long enough for the watch to notice the replaced file and try it. Each
    // ignoreMessage covers one message, hence the second one above for this attempt.
    QTest::qWait(400);
    // makeFile removes the FIFO or the link before it writes. The watch has to pick up the regular
    // file that takes its place, even after a refused reload.
    QVERIFY(makeFile(path, "visible-limit=4\n"));
    QTRY_COMPARE(service.presenter().settings().visibleLimit, 4);
}

void TstNotifydSettings::everyLineNotUnderstood_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("said"); // each after "path:", in the file's order
    QTest::addColumn<QString>("brief");    // "location visible-limit color-scheme" as started

    QTest::newRow("a first file written for another server")
        << QByteArray("font=Sans 11\nwidth=350\nbackground-color=#222\nfont-size=11\nmax_icon_size=48\n")
        << QStringList{"4: font-size is no setting; left alone", "5: max_icon_size is no setting; left alone"}
        << QStringLiteral("7 5 0");
    QTest::newRow("each kind, good lines between")
        << QByteArray("location=center\nvisible-limit=lots\nvisible limit 3\ncolour=red\ncolor-scheme=green\n"
                      "[urgency=lowest]\nbackground-color=#000\n[rule r]\nurgency=loud\n")
        << QStringList{"2: visible-limit: \"lots\" is not valid; expected a whole number from 0 to 100; left out",
                       "3: not a name=value line; left out", "4: colour is no setting; left alone",
                       "6: [urgency=lowest] is no group of the server's; left alone",
                       "9: rule \"r\": urgency: \"loud\" is not valid; expected low, normal or critical; the rule is "
                       "left out"}
        << QStringLiteral("1 5 4");
    // The names of settings are matched in their exact case, unlike the words given as their
    // values.
    QTest::newRow("names are the server's own, in its case") << QByteArray("Location=center\n")
                                                            << QStringList{"1: Location is no setting; left alone"}
                                                            << QStringLiteral("7 5 0");
    // Control characters are replaced by U+FFFD, both in a name and in a quoted value; the
    // printable rest of the sequence stays readable.
    QTest::newRow("an escape sequence is shown, not sent to the terminal")
        << QByteArray("\x1b]0;owned\x07=1\nlocation=\x1b[2J\n")
        << QStringList{"1: \xef\xbf\xbd]0;owned\xef\xbf\xbd is no setting; left alone",
                       "2: location: \"\xef\xbf\xbd[2J\" is not valid; expected one of top-left, top-middle, top-right, "
                       "bottom-left, bottom-middle, bottom-right, left-middle, right-middle, center; left out"}
        << QStringLiteral("7 5 0");
    // A [General] heading is accepted, and the lines under it count as plain settings.
    QTest::newRow("all understood") << QByteArray("[General]\nlocation=center\n") << QStringList{}
                                    << QStringLiteral("1 5 0");
}

// What the server does not understand it says, line by line, at the start and in
// --check-config, and takes the rest.
void TstNotifydSettings::everyLineNotUnderstood() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, said);
    QFETCH(QString, brief);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notifyd.conf"));
    QVERIFY(makeFile(path, file));
    QStringList expected;
    for (const QString& s : said)
        expected << path + QLatin1Char(':') + s;

    // First the start: every line is in the report and the code is still -1. The lists are
    // compared whole, so an extra message fails as well as a missing one.
    const SettingsResult start =
        readSettings({QStringLiteral("quorvel-notifyd"), QStringLiteral("--config"), path}, FileErrors::Skip);
    QCOMPARE(start.exitCode, -1);
    QCOMPARE(start.report, expected);
    const ServerSettings& s = start.settings;
    const Style normal = s.styleFor(popup::Urgency::Normal);
    QCOMPARE(QStringLiteral("%1 %2 %3").arg(int(*normal.location)).arg(s.visibleLimit).arg(int(*normal.colorScheme)),
             brief);

    // --check-config takes the path itself, in place of --config. It ends with 0 when there is
    // nothing to say and with 1 otherwise, even for the values that give 2 in a strict reading;
    // its message is the same report, one line each.
    const SettingsResult check = readSettings({QStringLiteral("quorvel-notifyd"), QStringLiteral("--check-config"), path});
    QCOMPARE(check.exitCode, said.isEmpty() ? 0 : 1);
    QCOMPARE(check.message, expected.join(QLatin1Char('\n')));
}

void TstNotifydSettings::checkConfigListsWhatIsInForce() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notifyd.conf"));
    QVERIFY(makeFile(path, "# mine\nscreen=HDMI-1\nfade-speed=2\nfade-speed=3\ndnd-fullscreen=yes\ncolor-scheme=Purple\n"
                           "visible-limit=x\n[rule quiet]\napp-name=a\nsuppress=on\n"));
    const SettingsResult r = readSettings({QStringLiteral("quorvel-notifyd"), QStringLiteral("--check-config"), path});
    QCOMPARE(r.exitCode, 1);
    const QStringList lines = r.listing.split(QLatin1Char('\n'));
    // Each setting once, in the table's order; the value in force and where it came from.
    QCOMPARE(lines.mid(0, settingNames().size()).filter(QStringLiteral(" = ")).size(), settingNames().size());
    QVERIFY(lines.contains(QStringLiteral("location = bottom-right  (default)")));
    // Values are listed in the server's own spelling, not the file's: Purple becomes purple here,
    // and yes becomes on further down.
    QVERIFY(lines.contains(QStringLiteral("color-scheme = purple  (%1:6)").arg(path)));
    QVERIFY(lines.contains(QStringLiteral("fade-speed = 3  (%1:4)").arg(path))); // the last line counts
    QVERIFY(lines.contains(QStringLiteral("visible-limit = 5  (default)"))); // its line was bad
    QVERIFY(lines.contains(QStringLiteral("dnd-fullscreen = on  (%1:5)").arg(path)));
    QVERIFY(lines.contains(QStringLiteral("screen = HDMI-1  (%1:2)").arg(path)));
    // The rules come after the settings and an empty line. A rule carries the line number of its
    // heading, and its conditions stand before the arrow with what it sets after it.
    QCOMPARE(lines.mid(settingNames().size()), (QStringList{QString(), "quiet (line 8): app-name=a -> suppress=on"}));
}

void TstNotifydSettings::searchPath_data() {
    QTest::addColumn<QString>("dirs"); // XDG_CONFIG_DIRS, with a and b for two folders of the test's
    QTest::addColumn<QStringList>("files"); // where a file is: home (the user's), a, b
    QTest::addColumn<QString>("read");      // the one read, or home for none

    QTest::newRow("the user's alone") << QStringLiteral("a:b") << QStringList{"home"} << QStringLiteral("home");
    QTest::newRow("the user's over the system's") << QStringLiteral("a:b") << QStringList{"home", "a", "b"}
                                                  << QStringLiteral("home");
    QTest::newRow("then the first folder") << QStringLiteral("a:b") << QStringList{"a", "b"} << QStringLiteral("a");
    QTest::newRow("in the order given") << QStringLiteral("b:a") << QStringList{"a", "b"} << QStringLiteral("b");
    QTest::newRow("a folder without one is passed over") << QStringLiteral("a:b") << QStringList{"b"}
                                                         << QStringLiteral("b");
    // The file in rel does exist, and the test makes its parent the current folder, so a reader
    // that accepted relative entries would find it.
    QTest::newRow("a relative folder is no folder") << QStringLiteral("rel:b") << QStringList{"rel", "b"}
                                                    << QStringLiteral("b");
    QTest::newRow("none: the user's, watched for one made later") << QStringLiteral("a:b") << QStringList{}
                                                                  << QStringLiteral("home");
}

// One settings file is read: the first found of the user's and then those of XDG_CONFIG_DIRS.
void TstNotifydSettings::searchPath() {
    QFETCH(QString, dirs);
    QFETCH(QStringList, files);
    QFETCH(QString, read);
    QTemporaryDir dir;
    // The three are saved before anything is changed, as the whole process shares them.
    const QByteArray home = qgetenv("HOME"), configDirs = qgetenv("XDG_CONFIG_DIRS"), cwd = QDir::currentPath().toUtf8();
    // Runs when the test returns early from a failed check as well. It was declared after the
    // temporary folder, so it goes first: the process has left that folder before it is removed.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_DIRS", configDirs);
        QDir::setCurrent(QString::fromUtf8(cwd));
    });
    // Has to come before the table of folders below, where QStandardPaths works out the user's
    // folder from HOME.
    qputenv("HOME", dir.filePath(QStringLiteral("home")).toUtf8());
    QVERIFY(QDir::setCurrent(dir.path()));
    // Each file says which it is by its visible-limit.
    const QMap<QString, QString> where{
        {QStringLiteral("home"), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)},
        {QStringLiteral("a"), dir.filePath(QStringLiteral("a"))},
        {QStringLiteral("b"), dir.filePath(QStringLiteral("b"))},
        {QStringLiteral("rel"), dir.filePath(QStringLiteral("rel"))}};
    // None of these is the default limit of 5, so a 5 in the result means that no file was read.
    const QMap<QString, int> limit{{"home", 1}, {"a", 2}, {"b", 3}, {"rel", 4}};
    // Makes sure that HOME took effect, before any file is written to what would otherwise be the
    // user's own folder.
    QVERIFY(where.value(QStringLiteral("home")).startsWith(dir.path()));
    QStringList set;
    // Letters become the full paths of the test's folders; only rel stays as it is, since being
    // relative is its point.
    for (const QString& d : dirs.split(QLatin1Char(':')))
        set << (d == QLatin1String("rel") ? d : where.value(d));
    qputenv("XDG_CONFIG_DIRS", set.join(QLatin1Char(':')).toUtf8());
    for (const QString& f : files) {
        QVERIFY(QDir().mkpath(where.value(f) + QStringLiteral("/quorvel")));
        QVERIFY(makeFile(where.value(f) + QStringLiteral("/quorvel/notifyd.conf"),
                         QByteArrayLiteral("visible-limit=") + QByteArray::number(limit.value(f))));
    }
    const QString expected = where.value(read) + QStringLiteral("/quorvel/notifyd.conf");
    // The path is checked by itself and then through readSettings, which has to choose the same
    // one without being given --config. With no file at all the path is still the user's, and the
    // limit is the default.
    QCOMPARE(defaultConfigPath(), expected);
    const SettingsResult r = readSettings({QStringLiteral("quorvel-notifyd")});
    QCOMPARE(r.exitCode, -1);
    QCOMPARE(r.settings.configPath, expected);
    QCOMPARE(r.settings.visibleLimit, files.isEmpty() ? 5 : limit.value(read));

    // Unset, the system's folder is /etc/xdg.
    qunsetenv("XDG_CONFIG_DIRS");
    // The user's file is the first entry of the search path, so the system's folder is at index 1.
    QCOMPARE(configSearchPath().value(1), QStringLiteral("/etc/xdg/quorvel/notifyd.conf"));
}

void TstNotifydSettings::exampleFile_data() {
    QTest::addColumn<bool>("rules"); // the example rules taken out of their comments
    QTest::newRow("as installed") << false;
    QTest::newRow("with its example rules") << true;
}

// The example file as installed is read without a word, sets every setting to its default,
// and its example rules read too: it cannot go stale.
void TstNotifydSettings::exampleFile() {
    QFETCH(bool, rules);
    QFile example(QStringLiteral(QUORVEL_EXAMPLE_CONFIG));
    QVERIFY(example.open(QIODevice::ReadOnly));
    QByteArray text = example.readAll();
    // A sign directly before a character marks an example line, and one followed by a space marks
    // prose. Only the first sort loses its sign: "#urgency=low" would become "urgency=low", while
    // "# a remark" stays a comment.
    if (rules)
        text = QString::fromUtf8(text).replace(QRegularExpression(QStringLiteral("^#(?=\\S)"),
                                                                  QRegularExpression::MultilineOption), QString()).toUtf8();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notifyd.conf"));
    QVERIFY(makeFile(path, text));
    const SettingsResult r = readSettings({QStringLiteral("quorvel-notifyd"), QStringLiteral("--check-config"), path});
    // Compared before the exit code, so that a failure prints the lines that were not understood
    // and not just a number.
    QCOMPARE(r.message, QString());
    QCOMPARE(r.exitCode, 0);
    // Every value as the defaults have it, each from a line of the file.
    const QStringList defaults = settingsListing(ServerSettings{}, {}, path);
    // The listing starts with the settings in the same order as the defaults; cutting it to their
    // number leaves out the rules at the end.
    const QStringList listed = r.listing.split(QLatin1Char('\n')).mid(0, defaults.size());
    for (qsizetype i = 0; i < defaults.size(); ++i) {
        // Takes off where the value came from: "location = bottom-right  (default)" becomes
        // "location = bottom-right".
        const QString value = defaults.at(i).section(QStringLiteral("  ("), 0, 0);
        // A value the theme gives (the card's colours and font) is shown commented out:
        // written in, it would hold in the other theme too.
        if (QString::fromUtf8(text).contains(QRegularExpression(
                QStringLiteral("^# ?%1=").arg(value.section(QLatin1Char(' '), 0, 0)), QRegularExpression::MultilineOption)))
            continue;
        // The value has to equal the default and also come from a line of the file. A setting that
        // the file leaves out would be listed with the right value but as "(default)", and fails
        // here.
        QVERIFY2(listed.at(i).startsWith(value + QStringLiteral("  (") + path + QLatin1Char(':')),
                 qPrintable(listed.at(i) + QStringLiteral(" where the default is ") + value));
    }
    // As installed, the rules are all in comments and the listing says that there are none; with
    // their signs taken off, at least one has to be read.
    QCOMPARE(r.listing.contains(QStringLiteral("no rules")), !rules);
}

// A setting added to the table and not to the example file fails here, not in a user's hands.
void TstNotifydSettings::exampleFileNamesEverySetting() {
    QFile example(QStringLiteral(QUORVEL_EXAMPLE_CONFIG));
    QVERIFY(example.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(example.readAll());
    // Accepts the name at the start of a line, bare or behind "#" or "# ", because some settings
    // are shown commented out. A name mentioned within a sentence does not count.
    for (const QString& name : settingNames())
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("^(# ?)?%1=").arg(name), QRegularExpression::MultilineOption)),
                 qPrintable(name + QStringLiteral(" is not in ") + example.fileName()));
}

// Supplies main() with the application object whose event loop the watch and the QTRY checks need.
// The moc output is included after it because the class with Q_OBJECT is declared in this source
// and not in a header.
QTEST_MAIN(TstNotifydSettings)
#include "tst_notifyd_settings.moc"
