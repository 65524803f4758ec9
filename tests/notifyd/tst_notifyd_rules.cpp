// SPDX-License-Identifier: MIT
// Rules per application: what a [rule NAME] group matches, what it sets, what cannot be read,
// and --check-config's verdict on a file.
#include "strict_test.h"
#include "notifyd/rule_text.h"
#include "notifyd/settings.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace notifyd;

namespace {

// The settings a file of these lines makes; `result` keeps the whole answer.
SettingsResult readFile(const QTemporaryDir& dir, const QByteArray& text, const QStringList& extra = {}) {
    // The name is fixed, so a later call replaces the file of the one before, and
    // rulesThatCannotBeRead can build the path it expects at the start of a problem.
    const QString path = dir.filePath(QStringLiteral("notifyd.conf"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
    // QFile buffers what it writes; closing it here puts the text on disk before readSettings
    // opens the same path.
    f.close();
    // The list has the shape of a command line: the program's name first, then the option and its
    // path. The tests that use this expect an exitCode of -1 whenever the server could go on and
    // start, even with a rule left out.
    return readSettings(QStringList{QStringLiteral("quorvel-notifyd"), QStringLiteral("--config"), path} + extra);
}

// Arguments not given stay empty and the urgency stays Normal. Rows rely on both: "category=?*"
// must fail for want of a category, and "match-urgency=normal" must hold without the row setting
// it.
Notification notification(const QString& app, const QString& summary, const QString& body = {},
                          const QString& category = {}, const QString& desktopEntry = {},
                          popup::Urgency urgency = popup::Urgency::Normal) {
    Notification n;
    n.appName = app;
    n.summary = summary;
    n.body = body;
    n.category = category;
    n.desktopEntry = desktopEntry;
    n.urgency = urgency;
    return n;
}

// What an outcome sets, in brief: "time=100 suppress" and so on; "-" for nothing.
QString brief(const RuleOutcome& o) {
    // The parts come in the fixed order of the checks below, not in the order of the file's lines,
    // so expected strings have to be written in this order.
    QStringList out;
    // suppress and keepInHistory are plain switches and show only when they differ from the
    // default. A rule that sets suppress back to off therefore leaves no trace here.
    if (o.suppress)
        out << QStringLiteral("suppress");
    if (!o.keepInHistory)
        out << QStringLiteral("no-history");
    if (o.urgency)
        out << QStringLiteral("urgency=%1").arg(int(*o.urgency));
    // The test is whether a value is present, not whether it is nonzero: a rule with time=0 gives
    // "time=0", while a rule without a time gives nothing. Fade speed 0 is told from an unset one
    // in the same way.
    if (o.timeMs)
        out << QStringLiteral("time=%1").arg(*o.timeMs);
    if (o.style.location)
        out << QStringLiteral("location=%1").arg(int(*o.style.location));
    if (o.style.look)
        out << QStringLiteral("style=%1").arg(int(*o.style.look));
    if (o.style.colorScheme)
        out << QStringLiteral("color=%1").arg(int(*o.style.colorScheme));
    if (o.style.fadeSpeed)
        out << QStringLiteral("fade=%1").arg(*o.style.fadeSpeed);
    if (o.markup)
        out << QStringLiteral("markup=%1").arg(int(*o.markup));
    // The bar between the words shows where each argument ends, which a space could not do for an
    // argument such as "volume changed".
    if (!o.run.isEmpty())
        out << QStringLiteral("run=[%1]").arg(o.run.join(QLatin1Char('|')));
    return out.isEmpty() ? QStringLiteral("-") : out.join(QLatin1Char(' '));
}

} // namespace

// Each test is a pair: the _data slot fills a table and the slot of the same name runs once per
// row, taking the columns by name with QFETCH. The first three pairs read their files through
// readFile in m_dir; checkConfig writes its own file, because it also needs a case where none
// exists.
class TstNotifydRules : public StrictTest {
    Q_OBJECT
private slots:
    // Test mode points QStandardPaths at separate test locations, so the settings of the user who
    // runs the tests are not picked up from the usual places.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void matching_data();
    void matching();
    void whatARuleSets_data();
    void whatARuleSets();
    void rulesThatCannotBeRead_data();
    void rulesThatCannotBeRead();
    void checkConfig_data();
    void checkConfig();

private:
    // Lives as long as the test object and is removed with it; the rows share it one after
    // another, each overwriting the same file.
    QTemporaryDir m_dir;
};

void TstNotifydRules::matching_data() {
    QTest::addColumn<QByteArray>("criteria"); // the lines of one rule that sets time=1
    QTest::addColumn<Notification>("n");
    QTest::addColumn<bool>("matches");

    // The criteria may hold several lines joined by \n, or none; matching() puts the rule's header
    // before them and time=1 after them.
    const auto row = [](const char* name, const char* criteria, const Notification& n, bool matches) {
        QTest::newRow(name) << QByteArray(criteria) << n << matches;
    };
    // The subject of most rows: it has no body, category or desktop entry, and its urgency is
    // Normal.
    const Notification volume = notification(QStringLiteral("pamixer"), QStringLiteral("Volume 40%"));
    row("no criteria: every notification", "", volume, true);
    row("app-name exactly", "app-name=pamixer", volume, true);
    // The counterpart of the row above: "pamix" is only the beginning of "pamixer", and a plain
    // text has to cover the whole value.
    row("app-name is the whole text", "app-name=pamix", volume, false);
    row("a glob's star", "app-name=pa*", volume, true);
    row("a glob's question mark", "app-name=pamixe?", volume, true);
    row("a glob's class", "app-name=[op]amixer", volume, true);
    row("globs mind case", "app-name=Pamixer", volume, false);
    // In file name globbing a star stops at a slash. Here the star has to cover " 3 MB/s", slash
    // included, since a summary is not a path.
    row("a star goes past a slash", "summary=Download*",
        notification(QStringLiteral("net"), QStringLiteral("Download 3 MB/s")), true);
    row("a slash stands for itself", "summary=Download 3 MB/s",
        notification(QStringLiteral("net"), QStringLiteral("Download 3 MB/s")), true);
    // The pattern finds "40%" in the middle of "Volume 40%", unlike a glob, which must cover
    // everything. In the next row ^ ties the same pattern to the start, where the text has a "V",
    // so it fails.
    row("a regular expression is found anywhere", "summary=~\\d+%", volume, true);
    row("a regular expression may be anchored", "summary=~^\\d+%", volume, false);
    row("a regular expression may ignore case", "summary=~(?i)^volume", volume, true);
    row("body", "body=*failed*",
        notification(QStringLiteral("ci"), QStringLiteral("Build"), QStringLiteral("3 tests failed")), true);
    row("category", "category=network.*",
        notification(QStringLiteral("nm"), QStringLiteral("Wi-Fi"), {}, QStringLiteral("network.connected")), true);
    // "?*" asks for at least one character, so it tells a notification with a category from one
    // without.
    row("no category is an empty one", "category=?*", volume, false);
    row("desktop-entry", "desktop-entry=org.gnome.Evolution",
        notification(QStringLiteral("Evolution"), QStringLiteral("Mail"), {}, {}, QStringLiteral("org.gnome.Evolution")),
        true);
    row("match-urgency", "match-urgency=critical",
        notification(QStringLiteral("a"), QStringLiteral("b"), {}, {}, {}, popup::Urgency::Critical), true);
    row("match-urgency, another", "match-urgency=low", volume, false);
    // The app name fits and the summary does not, so this row would fail if one fitting criterion
    // were enough.
    row("every criterion must hold", "app-name=pamixer\nsummary=Brightness*", volume, false);
    row("every criterion holds", "app-name=pamixer\nsummary=Volume*\nmatch-urgency=normal", volume, true);
}

void TstNotifydRules::matching() {
    QFETCH(QByteArray, criteria);
    QFETCH(Notification, n);
    QFETCH(bool, matches);
    // time=1 serves as a marker: the outcome has a time only if the rule matched. The blank line
    // that empty criteria leave in the file must do no harm.
    const SettingsResult r = readFile(m_dir, "[rule one]\n" + criteria + "\ntime=1\n");
    QCOMPARE(r.exitCode, -1);
    // Checked before the match, because a rule that was left out matches nothing either, and a row
    // expecting false would then pass for the wrong reason.
    QVERIFY2(r.settings.rules.problems().isEmpty(), qPrintable(r.settings.rules.problems().join('\n')));
    QCOMPARE(r.settings.rules.match(n).timeMs.has_value(), matches);
}

void TstNotifydRules::whatARuleSets_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("outcome"); // for a notification of app "pamixer", summary "Volume 40%"

    QTest::newRow("nothing matches") << QByteArray("[rule x]\napp-name=other\nsuppress=on\n") << QStringLiteral("-");
    // The numbers are enum values cast to int, so reordering one of those enums changes this
    // expectation. The row also shows that "Critical" is read despite its capital and that "yes"
    // counts as on.
    QTest::newRow("each setting")
        << QByteArray("[rule all]\nurgency=Critical\ntime=1500\nlocation=top-left\nstyle=messenger\n"
                      "color-scheme=rust\nfade-speed=0\nmarkup=strip\nsuppress=yes\nhistory=off\n")
        << QStringLiteral("suppress no-history urgency=2 time=1500 location=2 style=1 color=7 fade=0 markup=1");
    QTest::newRow("time 0 stays until closed") << QByteArray("[rule x]\ntime=0\n") << QStringLiteral("time=0");
    // The quotes are gone and "volume changed" is one argument. $QUORVEL_SUMMARY is still the
    // literal word at this point; matching a rule puts no text of the notification into the
    // command.
    QTest::newRow("run: words, quotes kept together")
        << QByteArray("[rule x]\nrun = /usr/bin/logger -t \"volume changed\" $QUORVEL_SUMMARY\n")
        << QStringLiteral("run=[/usr/bin/logger|-t|volume changed|$QUORVEL_SUMMARY]");
    // Rules a and b both match: b's time of 200 replaces a's 100, while a's style stays because b
    // sets none. Rule c does not match, so its 300 never counts.
    QTest::newRow("later rules over earlier ones, field by field")
        << QByteArray("[rule a]\napp-name=pa*\ntime=100\nstyle=messenger\n"
                      "[rule b]\nsummary=Volume*\ntime=200\n"
                      "[rule c]\napp-name=nobody\ntime=300\n")
        << QStringLiteral("time=200 style=1");
    QTest::newRow("a later rule can turn a setting back")
        << QByteArray("[rule a]\nsuppress=on\n[rule b]\napp-name=pamixer\nsuppress=off\n") << QStringLiteral("-");
    QTest::newRow("the last line of a key counts") << QByteArray("[rule a]\ntime=1\ntime=2\n") << QStringLiteral("time=2");
    // Only the line under [rule a] reaches the outcome. The 9 belongs to [other], and location and
    // style stand outside the rule, so they must not show up as something the rule sets.
    QTest::newRow("rules between settings and other groups")
        << QByteArray("location=center\n[rule a]\ntime=5\n[other]\ntime=9\n[General]\nstyle=messenger\n")
        << QStringLiteral("time=5");
}

void TstNotifydRules::whatARuleSets() {
    QFETCH(QByteArray, file);
    QFETCH(QString, outcome);
    const SettingsResult r = readFile(m_dir, file);
    QCOMPARE(r.exitCode, -1);
    // As in matching(), a rule that could not be read must not pass for one that sets nothing,
    // which "-" alone would not tell apart.
    QVERIFY2(r.settings.rules.problems().isEmpty(), qPrintable(r.settings.rules.problems().join('\n')));
    QCOMPARE(brief(r.settings.rules.match(notification(QStringLiteral("pamixer"), QStringLiteral("Volume 40%")))),
             outcome);
}

void TstNotifydRules::rulesThatCannotBeRead_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("problem"); // after the path
    QTest::addColumn<QStringList>("loaded");

    const QByteArray good = "[rule good]\napp-name=mail\ntime=5\n";
    QTest::newRow("an urgency that is none")
        << QByteArray("[rule loud]\nurgency=loud\n") + good
        << QStringLiteral(":2: rule \"loud\": urgency: \"loud\" is not valid; expected low, normal or critical; "
                          "the rule is left out")
        << QStringList{"good"};
    // The offset counts from after the tilde: "(unclosed" has nine characters, so 9 is the end of
    // the pattern, where the parenthesis is still open.
    QTest::newRow("a regular expression that does not compile")
        << good + "[rule broken]\nsummary=~(unclosed\n"
        << QStringLiteral(":5: rule \"broken\": \"~(unclosed\" is not a valid regular expression: "
                          "missing closing parenthesis at 9")
        << QStringList{"good"};
    QTest::newRow("a key no rule knows") << good + "[rule typo]\napp=mail\n"
                                         << QStringLiteral(":5: rule \"typo\": app: not something a rule matches or sets")
                                         << QStringList{"good"};
    // The lines around the bad one are fine, yet the whole rule is dropped. Keeping the rest could
    // leave a rule that matches more than its writer meant.
    QTest::newRow("a line that is no name=value")
        << good + "[rule odd]\napp-name=x\njust words\ntime=4\n"
        << QStringLiteral(":6: rule \"odd\": not a name=value line") << QStringList{"good"};
    QTest::newRow("a rule without a name") << QByteArray("[rule]\ntime=1\n") + good
                                           << QStringLiteral(":1: rule \"\": a rule needs a name") << QStringList{"good"};
    // One millisecond above the upper limit of 86400000. The expected text stops before the limit
    // is named, as only the beginning of the problem is compared.
    QTest::newRow("a time that is too long")
        << QByteArray("[rule t]\ntime=86400001\n") + good
        << QStringLiteral(":2: rule \"t\": time: \"86400001\" is not valid; expected milliseconds from 0 (until closed)")
        << QStringList{"good"};
    QTest::newRow("a location of the server's kind")
        << QByteArray("[rule l]\nlocation=middle\n") + good
        << QStringLiteral(":2: rule \"l\": location: \"middle\" is not valid; expected one of top-left")
        << QStringList{"good"};
    QTest::newRow("run with nothing to run") << QByteArray("[rule r]\nrun= \n") + good
                                             << QStringLiteral(":2: rule \"r\": run: a program is needed")
                                             << QStringList{"good"};
    QTest::newRow("a switch that is neither")
        << QByteArray("[rule s]\nsuppress=maybe\n") + good
        << QStringLiteral(":2: rule \"s\": suppress: \"maybe\" is not valid; expected on or off") << QStringList{"good"};
}

void TstNotifydRules::rulesThatCannotBeRead() {
    QFETCH(QByteArray, file);
    QFETCH(QString, problem);
    QFETCH(QStringList, loaded);
    const SettingsResult r = readFile(m_dir, file);
    // The server starts with the rest.
    QCOMPARE(r.exitCode, -1);
    const QStringList problems = r.settings.rules.problems();
    // A failed QCOMPARE returns from the test, so first() below is not called on an empty list.
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.first().startsWith(m_dir.filePath(QStringLiteral("notifyd.conf")) + problem),
             qPrintable(problems.first()));
    QStringList names;
    // rules() holds just the rules in force, whereas describe() further down also lists the one
    // left out; the two together show that it is dropped without being hidden.
    for (const Rule& rule : r.settings.rules.rules())
        names << rule.name;
    QCOMPARE(names, loaded);
    // The one left out is listed as such, in the file's order.
    QStringList listed;
    for (const QVariantMap& m : r.settings.rules.describe())
        listed << ruleText(m);
    // Each row's file has two rules, the good one and the bad one.
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed.filter(QStringLiteral("left out: line ")).size(), 1);
}

void TstNotifydRules::checkConfig_data() {
    QTest::addColumn<QByteArray>("file"); // empty: no file at all
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("message"); // a part of it

    QTest::newRow("every line understood")
        << QByteArray("# volume scripts\nlocation=top-right\n\n[rule volume]\napp-name=pamixer\n"
                      "summary = ~^Volume\nmatch-urgency=low\ntime=1500\nstyle=Messenger\nsuppress=yes\n"
                      "[rule log]\nrun=logger -t \"a tag\"\n")
        << 0
        << QStringLiteral("volume (line 4): app-name=pamixer, summary=~^Volume, match-urgency=low -> time=1500, style=messenger, "
                          "suppress=on\nlog (line 11): every notification -> run=logger -t \"a tag\"")
        << QString();
    QTest::newRow("a rule left out") << QByteArray("[rule a]\ntime=x\n[rule b]\ntime=1\n") << 1
                                     << QStringLiteral("a (line 1): left out: line 2: time: \"x\" is not valid; expected "
                                                       "milliseconds from 0 (until closed) to 86400000, or a time as 500ms, 8s or 2m\n"
                                                       "b (line 3): every notification -> time=1")
                                     << QStringLiteral(":2: rule \"a\": time: \"x\" is not valid");
    QTest::newRow("a setting no one knows") << QByteArray("colour=red\n[rule b]\ntime=1\n") << 1
                                            << QStringLiteral("b (line 2): every notification -> time=1")
                                            << QStringLiteral(":1: colour is no setting; left alone");
    // "rules" is not "rule", so the group makes no rule and its time=1 sets nothing.
    QTest::newRow("a group no one knows") << QByteArray("[rules b]\ntime=1\n") << 1 << QStringLiteral("no rules")
                                          << QStringLiteral(":1: [rules b] is no group of the server's; left alone");
    // Every bad line is named, not only the first, and the rules after them still list.
    QTest::newRow("a setting with a bad value") << QByteArray("fade-speed=fast\n[rule b]\ntime=1\n") << 1
                                                << QStringLiteral("b (line 2): every notification -> time=1")
                                                << QStringLiteral(":1: fade-speed: \"fast\" is not valid");
    // The byte 0xfe cannot occur in UTF-8, so this also covers a line that is not text at all.
    QTest::newRow("a second bad line") << QByteArray("fade-speed=fast\n\x01\xfe junk\n") << 1 << QStringLiteral("no rules")
                                       << QStringLiteral(":2: not a name=value line; left out");
    // The listing is expected empty here. With no blank line to find, indexOf gives -1 and mid
    // starts at 1, which still yields an empty string.
    QTest::newRow("no file") << QByteArray() << 1 << QString() << QStringLiteral(": no such settings file");
}

void TstNotifydRules::checkConfig() {
    QFETCH(QByteArray, file);
    QFETCH(int, exitCode);
    QFETCH(QString, listing);
    QFETCH(QString, message);
    // A new directory for each row; in a shared one, the file of an earlier row would still be
    // there for the row that needs it missing.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("checked.conf"));
    if (!file.isEmpty()) {
        // Declared inside the block so that its destructor closes the file, and so writes it out,
        // before readSettings reads it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    // The file as an argument of its own, as a user types it.
    const SettingsResult r = readSettings({QStringLiteral("quorvel-notifyd"), QStringLiteral("--check-config"), path});
    QCOMPARE(r.exitCode, exitCode);
    // The rules follow the settings after a blank line.
    QCOMPARE(r.listing.mid(r.listing.indexOf(QStringLiteral("\n\n")) + 2), listing);
    // An empty message needs a comparison of its own: every string contains the empty one, so
    // contains() would accept any complaint about a file that should have none.
    if (message.isEmpty())
        QCOMPARE(r.message, QString());
    else
        QVERIFY2(r.message.contains(message), qPrintable(r.message));
}

// Supplies main(), which runs the slots above. The .moc include after it is needed because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TstNotifydRules)
#include "tst_notifyd_rules.moc"
