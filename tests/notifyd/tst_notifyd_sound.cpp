// SPDX-License-Identifier: MIT
// Which sound a notification asks the player for: its hints, the settings' sound-name and
// sound-file at the top, for an urgency and in rules, sound = off, do-not-disturb and the
// lock, rules that suppress, and replacements with and without sound hints of their own.
#include "strict_test.h"
#include "recording_sink.h"

#include "notifyd/presenter.h"
#include "notifyd/settings.h"
#include "notifyd/sound.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace notifyd;

namespace {

// Writes the text to a real file and reads it back through applySettingsFile, so a case's settings
// pass through the settings parser as a user's would. The temporary folder goes away on return;
// the filled-in ServerSettings is all that is left of it.
ServerSettings settingsFrom(const QByteArray& text) {
    ServerSettings s;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notifyd.conf"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
    // Closing flushes QFile's buffer. The parser opens the file by its path, and before the close
    // it could find it empty.
    f.close();
    QString error;
    FileRead read;
    // A refused file or a bad line in it gives a warning, and the case still runs with whatever s
    // holds by then.
    if (!applySettingsFile(path, s, &error, &read) || read.hasBad())
        qWarning("settings not taken: %s", qPrintable(error));
    return s;
}

// App name and hints are what the cases vary; everything else is the same for each notification,
// so a difference in sound comes from those two, the settings or the mode.
Notification notification(const QString& app, QVariantMap hints) {
    return readNotification(app, {}, QStringLiteral("summary"), QStringLiteral("body"), {}, hints, -1);
}

// What the player was asked for, one "name:X" or "file:X" each.
QStringList asked(const QSignalSpy& spy) {
    QStringList out;
    for (const QList<QVariant>& call : spy) {
        // The signal carries the notification's id as argument 0 and the request as argument 1. A
        // request with a file is listed by the file even if it has a name too.
        const auto r = call.at(1).value<SoundRequest>();
        out << (r.file.isEmpty() ? QStringLiteral("name:") + r.name : QStringLiteral("file:") + r.file);
    }
    return out;
}

const QVariantMap kNoHints;

} // namespace

class TstNotifydSound : public StrictTest {
    Q_OBJECT
private slots:
    // Qt Test pairs the slots by name: requests_data() fills the table, then requests() runs once
    // for each row.
    void requests_data();
    void requests();
    void styleKeys_data();
    void styleKeys();
};

void TstNotifydSound::requests_data() {
    // The values of each row below are streamed in the order of these columns, and their types
    // must match exactly, which is why the rows spell out QByteArray() and QString() for empty
    // ones.
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("mode");     // "", "dnd", "locked", or "dnd later": turned on before the replacement
    QTest::addColumn<QString>("app");
    QTest::addColumn<QVariantMap>("hints");
    QTest::addColumn<QString>("then");     // "", "replace" (same id) or "stack" (a new one with the same tag)
    QTest::addColumn<QVariantMap>("thenHints");
    QTest::addColumn<QStringList>("expected");

    const QVariantMap name{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}};
    const QVariantMap other{{QStringLiteral("sound-name"), QStringLiteral("bell")}};
    const QVariantMap file{{QStringLiteral("sound-file"), QStringLiteral("/s/tone.wav")}};
    QVariantMap both = name;
    both.insert(file);
    QVariantMap suppressed = name;
    suppressed.insert(QStringLiteral("suppress-sound"), true);
    QVariantMap critical = name;
    // The notification specification sends urgency as a byte, with 2 for critical.
    // QVariant::fromValue keeps the uchar type, where a plain 2 would be stored as an int.
    critical.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(2)));
    const QVariantMap criticalOnly{{QStringLiteral("urgency"), QVariant::fromValue(uchar(2))}};
    // Two notifications with the same tag form one stack, so the second can take the first one's
    // place although its id differs.
    const QVariantMap tag{{QStringLiteral("x-dunst-stack-tag"), QStringLiteral("volume")}};
    const QString app = QStringLiteral("app");
    const QStringList nothing;
    const QStringList heardName{QStringLiteral("name:message-new-instant")};
    const QByteArray bell = "sound-name = bell\n";

    QTest::newRow("sound-name") << QByteArray() << QString() << app << name << QString() << kNoHints << heardName;
    QTest::newRow("sound-file") << QByteArray() << QString() << app << file << QString() << kNoHints
                                << QStringList{QStringLiteral("file:/s/tone.wav")};
    QTest::newRow("both: the file") << QByteArray() << QString() << app << both << QString() << kNoHints
                                    << QStringList{QStringLiteral("file:/s/tone.wav")};
    // The hints hold a sound name as well, so the silence can only come from suppress-sound.
    QTest::newRow("suppress-sound") << QByteArray() << QString() << app << suppressed << QString() << kNoHints << nothing;
    QTest::newRow("a name that leaves the theme")
        << QByteArray() << QString() << app << QVariantMap{{QStringLiteral("sound-name"), QStringLiteral("../../x")}} << QString()
        << kNoHints << nothing;
    QTest::newRow("nothing asked, nothing set") << QByteArray() << QString() << app << kNoHints << QString() << kNoHints << nothing;
    // The hints ask for nothing, so the settings' bell is used; the next row has both and the hint
    // wins.
    QTest::newRow("the settings' sound") << bell << QString() << app << kNoHints << QString() << kNoHints
                                         << QStringList{QStringLiteral("name:bell")};
    QTest::newRow("the hints' over the settings'") << bell << QString() << app << name << QString() << kNoHints << heardName;
    // The text becomes "sound = off", then "sound-name = bell", and the hint names a sound too:
    // off outranks both.
    QTest::newRow("sound = off") << QByteArray("sound = off\n" + bell) << QString() << app << name << QString() << kNoHints << nothing;
    QTest::newRow("critical's own sound")
        << QByteArray("[urgency=critical]\nsound-file = /s/alarm.oga\n") << QString() << app << criticalOnly << QString()
        << kNoHints << QStringList{QStringLiteral("file:/s/alarm.oga")};
    // The same settings as the row above, without the urgency hint: a notification that states no
    // urgency must not get the critical section's sound.
    QTest::newRow("critical's own sound, a normal one")
        << QByteArray("[urgency=critical]\nsound-file = /s/alarm.oga\n") << QString() << app << kNoHints << QString() << kNoHints
        << nothing;
    // The rule's none is tried against a notification that brings a sound hint of its own, once
    // from the program it names and once from another.
    const QByteArray quiet = "[rule quiet]\napp-name = quiet\nsound-name = none\n";
    QTest::newRow("a rule mutes its program") << quiet << QString() << QStringLiteral("quiet") << name << QString() << kNoHints
                                              << nothing;
    QTest::newRow("a rule mutes its program alone") << quiet << QString() << app << name << QString() << kNoHints << heardName;
    // The rule's bell replaces the top's none for its program, so a none further up is not final.
    QTest::newRow("a rule's sound where the top mutes")
        << QByteArray("sound-name = none\n[rule chat]\napp-name = chat\nsound-name = bell\n") << QString()
        << QStringLiteral("chat") << kNoHints << QString() << kNoHints << QStringList{QStringLiteral("name:bell")};
    // A sound set at the top gives way to a hint, as in the row with bell above, but none at the
    // top silences the hint as well.
    QTest::newRow("the top mutes") << QByteArray("sound-name = none\n") << QString() << app << name << QString() << kNoHints
                                   << nothing;
    QTest::newRow("a rule suppresses") << QByteArray("[rule gone]\napp-name = app\nsuppress = on\n") << QString() << app
                                       << name << QString() << kNoHints << nothing;
    QTest::newRow("do-not-disturb") << QByteArray() << QStringLiteral("dnd") << app << name << QString() << kNoHints << nothing;
    QTest::newRow("do-not-disturb, critical") << QByteArray() << QStringLiteral("dnd") << app << critical << QString() << kNoHints
                                              << heardName;
    // The hints carry no urgency here. The sound is heard only if the rule's urgency is applied
    // before do-not-disturb is checked.
    QTest::newRow("a rule makes it critical under do-not-disturb")
        << QByteArray("[rule up]\napp-name = app\nurgency = critical\n") << QStringLiteral("dnd") << app << name << QString() << kNoHints
        << heardName;
    QTest::newRow("locked") << QByteArray() << QStringLiteral("locked") << app << name << QString() << kNoHints << nothing;
    QTest::newRow("locked, critical: waits, and sounds now") << QByteArray() << QStringLiteral("locked") << app << critical << QString()
                                                             << kNoHints << heardName;
    // The replacement asks for nothing, so the list keeps the single entry made by the first
    // notification.
    QTest::newRow("replaced without sound hints") << QByteArray() << QString() << app << name << QStringLiteral("replace") << kNoHints
                                                  << heardName;
    QTest::newRow("replaced with its own") << QByteArray() << QString() << app << name << QStringLiteral("replace") << other
                                           << heardName + QStringList{QStringLiteral("name:bell")};
    // Neither notification has a sound hint, so both would fall back on bell. One entry is
    // expected: the fallback is for a new notification, not for an update of one.
    QTest::newRow("replaced: the settings' sound once") << bell << QString() << app << kNoHints << QStringLiteral("replace") << kNoHints
                                                        << QStringList{QStringLiteral("name:bell")};
    QTest::newRow("replaced, suppress-sound") << QByteArray() << QString() << app << name << QStringLiteral("replace") << suppressed
                                              << heardName;
    // The replacement has its own sound and would ring, as two rows above it does, but
    // do-not-disturb is switched on between the two calls.
    QTest::newRow("replaced under do-not-disturb") << QByteArray() << QStringLiteral("dnd later") << app << name << QStringLiteral("replace") << other
                                                   << heardName;
    // The tag and a sound name together, for a second notification that joins the stack and asks
    // for a sound itself.
    QVariantMap tagged = tag;
    tagged.insert(name);
    QTest::newRow("stack tag: the settings' sound once") << bell << QString() << app << tag << QStringLiteral("stack") << tag
                                                         << QStringList{QStringLiteral("name:bell")};
    QTest::newRow("stack tag with its own") << bell << QString() << app << tag << QStringLiteral("stack") << tagged
                                            << QStringList{QStringLiteral("name:bell"), QStringLiteral("name:message-new-instant")};
}

void TstNotifydSound::requests() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, mode);
    QFETCH(QString, app);
    QFETCH(QVariantMap, hints);
    QFETCH(QString, then);
    QFETCH(QVariantMap, thenHints);
    QFETCH(QStringList, expected);

    // The presenter is given this sink by reference, so it is declared first and destroyed last.
    RecordingSink popups;
    Presenter presenter(popups, nullptr, settingsFrom(settings));
    // The spy must be connected before the first add(), or that notification's request would be
    // missed.
    QSignalSpy spy(&presenter, &Presenter::soundRequested);
    // Compared in full, so "dnd later" leaves do-not-disturb off for the first notification; it is
    // turned on after add() below.
    presenter.setDoNotDisturb(mode == QLatin1String("dnd"));
    presenter.setLocked(mode == QLatin1String("locked"));
    presenter.add(1, notification(app, hints));
    if (mode == QLatin1String("dnd later"))
        presenter.setDoNotDisturb(true);
    if (then == QLatin1String("replace"))
        presenter.replace(1, notification(app, thenHints));
    else if (then == QLatin1String("stack"))
        presenter.add(2, notification(app, thenHints));
    // Compares the whole list, so a missing request, an extra one or a wrong order fails the row.
    QCOMPARE(asked(spy), expected);
    // Each sound for the notification it belongs to.
    if (then == QLatin1String("stack") && spy.size() == 2)
        QCOMPARE(spy.at(1).at(0).toUInt(), 2u);
    else if (!spy.isEmpty())
        QCOMPARE(spy.at(0).at(0).toUInt(), 1u);
}

void TstNotifydSound::styleKeys_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("shown"); // as --check-config lists it
    QTest::newRow("a name") << QStringLiteral("sound-name") << QStringLiteral("message-new-instant") << true << QStringLiteral("message-new-instant");
    // Refused values have an empty last column, since a style that took nothing has nothing to
    // show.
    QTest::newRow("a name with a slash") << QStringLiteral("sound-name") << QStringLiteral("../x") << false << QString();
    QTest::newRow("a file") << QStringLiteral("sound-file") << QStringLiteral("/usr/share/sounds/x.oga") << true << QStringLiteral("/usr/share/sounds/x.oga");
    QTest::newRow("a relative file") << QStringLiteral("sound-file") << QStringLiteral("x.oga") << false << QString();
    QTest::newRow("none by name") << QStringLiteral("sound-name") << QStringLiteral("none") << true << QStringLiteral("none");
    QTest::newRow("none by file") << QStringLiteral("sound-file") << QStringLiteral("none") << true << QStringLiteral("none");
}

void TstNotifydSound::styleKeys() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, taken);
    QFETCH(QString, shown);
    // The QVERIFY ends the case if the key is not found, before the pointer is used.
    const StyleKey* k = styleKey(key);
    QVERIFY(k);
    Style s;
    // apply() returns an error text, so an empty one means the value was taken. A refused value
    // must also leave the style's sound unset, which the next line checks.
    QCOMPARE(k->apply(s, value).isEmpty(), taken);
    QCOMPARE(s.sound.has_value(), taken);
    QCOMPARE(k->show(s), shown);
    // One sound a style: the other key of the two shows nothing unless it is none.
    const StyleKey* otherKey = styleKey(key == QLatin1String("sound-name") ? QStringLiteral("sound-file")
                                                                           : QStringLiteral("sound-name"));
    // With sound-name = message-new-instant, sound-file shows an empty string. With sound-name =
    // none both keys show none, because none mutes whichever key it came by.
    QCOMPARE(otherKey->show(s), shown == QLatin1String("none") ? shown : QString());
}

// The class has Q_OBJECT in a .cpp file, so its moc output has to be included below for the test
// to link.
QTEST_MAIN(TstNotifydSound)
#include "tst_notifyd_sound.moc"
