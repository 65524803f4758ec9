// SPDX-License-Identifier: MIT
// How notifications look: the style keys as a mako or dunst user writes them, the layers they
// are laid in (the default for the desktop's colours, the top of the file, the urgency
// groups, the rules), and the desktop's light or dark preference from the settings portal.
#include "strict_test.h"
#include "notifyd/color_scheme.h"
#include "notifyd/presenter.h"
#include "notifyd/settings.h"
#include "recording_sink.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace notifyd;

namespace {

// The settings a file of `text` gives, with its skipped lines.
ServerSettings readFile(const QByteArray& text, QStringList* skipped = nullptr) {
    // The directory and the file in it are deleted when this function returns, so the settings
    // have to be read in full before then.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notifyd.conf"));
    QFile f(path);
    // A plain return, since QVERIFY needs a function that returns void. The caller then gets
    // default settings, and its own comparisons fail.
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(text);
    // Closing flushes the buffered text. readSettings opens the path by itself and could otherwise
    // find an empty file.
    f.close();
    // The list stands for a command line, program name first. With Skip, a bad line goes into the
    // report while the good lines around it still count, as makoLines relies on.
    const SettingsResult r =
        readSettings({QStringLiteral("quorvel-notifyd"), QStringLiteral("--config"), path}, FileErrors::Skip);
    if (skipped) {
        *skipped = r.report;
        // The path differs on each run. Without it a report line starts at its line number, such
        // as ":17: width: ...", and can be compared with fixed text.
        for (QString& s : *skipped)
            s.remove(path);
    }
    return r.settings;
}

// A minimal notification. An expireTimeout of -1 asks for the server's own time, so the display
// time that layers checks comes from the settings and not from the sender.
Notification sent(popup::Urgency urgency, const QString& app = QStringLiteral("mail")) {
    Notification n;
    n.appName = app;
    n.summary = QStringLiteral("Hello");
    n.urgency = urgency;
    n.expireTimeout = -1;
    return n;
}

} // namespace

// Checks the settings from the text of a file through to what a popup is given. Qt Test calls a
// slot named like a test plus _data first, then runs the test once per row; QFETCH reads a column
// of the current row and QTEST compares a value with one. Tests that need a whole file go through
// readFile, while the single-value parsers are called directly.
class TstNotifydStyle : public StrictTest {
    Q_OBJECT
private slots:
    // Runs before the other slots. In test mode QStandardPaths points to separate test
    // directories, which keeps the configuration of whoever runs the tests out of the results.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void durations_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ms"); // -1: refused
        QTest::newRow("bare milliseconds") << QStringLiteral("1500") << qint64(1500);
        QTest::newRow("ms") << QStringLiteral("500ms") << qint64(500);
        QTest::newRow("seconds") << QStringLiteral("8s") << qint64(8000);
        // Spaces are allowed around the value and also between number and unit: 2 * 60 * 1000 =
        // 120000.
        QTest::newRow("minutes, spaced") << QStringLiteral(" 2 m ") << qint64(120000);
        QTest::newRow("hours, upper case") << QStringLiteral("1H") << qint64(3600000);
        QTest::newRow("zero") << QStringLiteral("0") << qint64(0);
        QTest::newRow("negative") << QStringLiteral("-5s") << qint64(-1);
        QTest::newRow("fraction") << QStringLiteral("1.5s") << qint64(-1);
        QTest::newRow("unknown unit") << QStringLiteral("3w") << qint64(-1);
        QTest::newRow("empty") << QString() << qint64(-1);
        // In milliseconds this would be about 3.6e19, beyond the 9.2e18 that a qint64 holds, so it
        // has to be refused and not wrap around.
        QTest::newRow("too many digits") << QStringLiteral("9999999999999h") << qint64(-1);
        // Units may be chained from larger to smaller: 3600000 + 1800000 = 5400000. The same two
        // parts the other way round are refused in the last row.
        QTest::newRow("as quorvel-notifyctl dnd until takes them") << QStringLiteral("1h30m") << qint64(5400000);
        QTest::newRow("days") << QStringLiteral("1d") << qint64(86400000);
        QTest::newRow("units out of order") << QStringLiteral("30m1h") << qint64(-1);
    }
    void durations() {
        QFETCH(QString, text);
        QFETCH(qint64, ms);
        // A refused text becomes -1 here, which can't be mistaken for a result because no accepted
        // duration in the table is negative. Zero stays distinct from refused.
        QCOMPARE(parseDuration(text).value_or(-1), ms);
        // Where a bare number means nothing (a do-not-disturb end), only units are taken.
        if (!text.trimmed().isEmpty() && text.trimmed().at(text.trimmed().size() - 1).isDigit())
            QVERIFY(!parseDuration(text, 0));
    }

    void colours_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour"); // invalid: refused
        // A single digit is doubled, so 2 becomes 0x22 and not 0x02 or 0x20.
        QTest::newRow("#RGB") << QStringLiteral("#222") << QColor(0x22, 0x22, 0x22);
        QTest::newRow("#RRGGBB") << QStringLiteral("#285577") << QColor(0x28, 0x55, 0x77);
        // QColor's own reading of eight digits puts alpha first and would take 0x28 as the alpha
        // here. The order in these files is red, green, blue, alpha.
        QTest::newRow("#RRGGBBAA, alpha last") << QStringLiteral("#28557780") << QColor(0x28, 0x55, 0x77, 0x80);
        QTest::newRow("no hash") << QStringLiteral("285577") << QColor();
        // QColor itself knows this name, so handing the text straight to it would wrongly accept
        // the row.
        QTest::newRow("a name") << QStringLiteral("red") << QColor();
        QTest::newRow("five digits") << QStringLiteral("#12345") << QColor();
    }
    void colours() {
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        const std::optional<QColor> c = parseColor(text);
        // A refused text turns into a default QColor, which is invalid and equals the invalid
        // colour in the refused rows.
        QCOMPARE(c.value_or(QColor()), colour);
        if (c)
            QCOMPARE(c->alpha(), colour.alpha());
    }

    void fonts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("family"); // empty: refused
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        // The size is the last word, style words stand just before it, and what is left is the
        // family, even when that is several words.
        QTest::newRow("family and size") << QStringLiteral("Sans 11") << QStringLiteral("Sans") << 11.0 << false << false;
        QTest::newRow("two-word family") << QStringLiteral("DejaVu Sans 10") << QStringLiteral("DejaVu Sans") << 10.0
                                         << false << false;
        QTest::newRow("bold") << QStringLiteral("Sans Bold 11") << QStringLiteral("Sans") << 11.0 << true << false;
        QTest::newRow("bold italic") << QStringLiteral("Monospace Bold Italic 9.5") << QStringLiteral("Monospace")
                                     << 9.5 << true << true;
        // Without a size the whole value is refused, not given a default size. The other columns
        // of such a row are fillers that the test doesn't reach.
        QTest::newRow("no size") << QStringLiteral("Sans") << QString() << 0.0 << false << false;
        QTest::newRow("absurd size") << QStringLiteral("Sans 400") << QString() << 0.0 << false << false;
    }
    void fonts() {
        QFETCH(QString, text);
        QFETCH(QString, family);
        const std::optional<QFont> f = parseFont(text);
        QCOMPARE(f.has_value(), !family.isEmpty());
        // A refused row is finished here; reading through the empty optional below would be
        // undefined behaviour.
        if (!f)
            return;
        // value(0) gives an empty string for an empty list, so a font without families fails the
        // comparison instead of stopping on an index check.
        QCOMPARE(f->families().value(0), family);
        QTEST(f->pointSizeF(), "points");
        QTEST(f->weight() >= QFont::Bold, "bold");
        QTEST(f->italic(), "italic");
    }

    // A mako user's first lines reach the card, and what is wrong names its line.
    void makoLines() {
        QStringList skipped;
        const ServerSettings s = readFile("font=Sans 11\nwidth=350\nbackground-color=#222\nmax-icon-size=48\n"
                                          "padding=10\nborder-radius=8\nborder-color=#4C7899\nborder-size=2\n"
                                          "text-color=#eeeeeeff\nprogress-color=#5588aa\ngap=5\nheight=200\n"
                                          "icon-location=right\ndefault-timeout=4s\nmax-visible=3\n"
                                          "margin=20\nwidth=wide\n",
                                          &skipped);
        const Style st = s.styleFor(popup::Urgency::Normal);
        const popup::PopupTheme& t = st.theme;
        QCOMPARE(t.bodyFont->families().value(0), QStringLiteral("Sans"));
        QCOMPARE(t.bodyFont->pointSizeF(), 11.0);
        // The file names one font, and not a bold one. The summary gets its weight when the font
        // key is applied, while the body keeps the font as written.
        QVERIFY(t.summaryFont->bold());
        QCOMPARE(*t.width, 350);
        QCOMPARE(*t.background, QColor(0x22, 0x22, 0x22));
        QCOMPARE(*t.iconSize, 48);
        QCOMPARE(*t.padding, QMargins(10, 10, 10, 10));
        QCOMPARE(*t.cornerRadius, 8);
        QCOMPARE(*t.border, QColor(0x4C, 0x78, 0x99));
        QCOMPARE(*t.borderWidth, 2);
        // The trailing ff is full opacity, which is also what QColor assumes when it is given
        // three channels.
        QCOMPARE(*t.text, QColor(0xEE, 0xEE, 0xEE));
        // Some keys go by another name in the theme: progress-color sets accent, gap sets spacing,
        // height sets maxHeight and max-icon-size sets iconSize.
        QCOMPARE(*t.accent, QColor(0x55, 0x88, 0xAA));
        QCOMPARE(*t.spacing, 5);
        QCOMPARE(*t.maxHeight, 200);
        QCOMPARE(*t.iconPosition, popup::IconPosition::Right);
        QCOMPARE(*st.defaultTimeMs, 4000);
        // max-visible and margin concern the popups as a group, so they are read from the server
        // settings and not from the style of one urgency.
        QCOMPARE(s.visibleLimit, 3);
        QCOMPARE(s.popupOptions().margin, 20);
        // Comparing the whole list also proves that the other 16 lines were accepted without a
        // report.
        QCOMPARE(skipped, QStringList{QStringLiteral(":17: width: \"wide\" is not valid; expected pixels from 150 "
                                                     "to 4096; left out")});
    }

    // padding in mako's forms, clockwise from the top as CSS writes them.
    void padding_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QMargins>("sides"); // left, top, right, bottom; null: refused
        QTest::addColumn<QString>("shown");
        QTest::newRow("one for all") << "10" << QMargins(10, 10, 10, 10) << "10";
        QTest::newRow("vertical,horizontal") << "4,20" << QMargins(20, 4, 20, 4) << "4,20";
        // QMargins takes left, top, right, bottom while the text starts at the top. So 1 is the
        // top, 2 both left and right, and 3 the bottom, giving (2, 1, 2, 3).
        QTest::newRow("top,horizontal,bottom") << "1,2,3" << QMargins(2, 1, 2, 3) << "1,2,3";
        QTest::newRow("top,right,bottom,left") << "1,2,3,4" << QMargins(4, 1, 2, 3) << "1,2,3,4";
        // Values are shown in the shortest form that gives the same sides: top equals bottom and
        // right equals left, so two numbers are enough.
        QTest::newRow("four that are two") << "5,9,5,9" << QMargins(9, 5, 9, 5) << "5,9";
        QTest::newRow("spaces around each") << " 6 , 7 " << QMargins(7, 6, 7, 6) << "6,7";
        // 48 is the upper bound for a side and 0 is allowed; the next row goes one over and is
        // refused as a whole, although its first side is valid.
        QTest::newRow("the largest") << "48,0" << QMargins(0, 48, 0, 48) << "48,0";
        QTest::newRow("one too large") << "1,49" << QMargins() << "";
        QTest::newRow("negative") << "-1" << QMargins() << "";
        QTest::newRow("five") << "1,2,3,4,5" << QMargins() << "";
        // A missing number between commas is an error, not a zero.
        QTest::newRow("an empty side") << "1,,3" << QMargins() << "";
        QTest::newRow("spaces, not commas") << "1 2 3 4" << QMargins() << "";
    }
    void padding() {
        QFETCH(QString, value);
        QFETCH(QMargins, sides);
        const StyleKey* key = styleKey(QStringLiteral("padding"));
        QVERIFY(key);
        Style st;
        // apply writes into the style and returns a message, which is empty on success.
        const QString problem = key->apply(st, value);
        // QMargins counts as null when all four sides are 0. An accepted padding of 0 would
        // therefore look like a refused row and can't be tested in this table.
        QCOMPARE(problem.isEmpty(), !sides.isNull());
        // After a refusal the field must still be unset, so that a lower layer's padding would
        // show through. An unset field reads as null margins here, and show gives an empty string
        // for it.
        QCOMPARE(st.theme.padding.value_or(QMargins()), sides);
        QTEST(key->show(st), "shown");
    }

    // Each side reaches the card: the texts start and end inside it.
    void paddingReachesTheCard() {
        // Clockwise from the top: top 2, right 30, bottom 5, left 7. Four different numbers make
        // any swapped pair of sides visible in the QMargins(7, 2, 30, 5) below.
        const ServerSettings s = readFile("padding=2,30,5,7\nborder-size=1\nwidth=400\nicon-location=none\n");
        // The padding is read after themeInForce has combined the style's theme with its other
        // inputs, here left empty, so a side lost in that step would be noticed.
        const popup::PopupTheme t = popup::themeInForce(s.styleFor(popup::Urgency::Normal).theme, {}, {},
                                                        popup::Urgency::Normal, {}, {});
        QCOMPARE(*t.padding, QMargins(7, 2, 30, 5));
    }

    // defaults < the top of the file < [urgency=NAME] < the rules, each where it says
    // something.
    void layers_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("urgency");
        QTest::addColumn<QString>("app");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<int>("timeMs");
        QTest::addColumn<int>("look");
        // The defaults of the light card. Its border is black at alpha 36 of 255, so comparing it
        // also checks that alpha comes through.
        const QColor lightBack(0xF6, 0xF7, 0xF9), lightBorder(0, 0, 0, 36), red(0xE0, 0x1B, 0x24);
        // Enum values travel through the table as int, which spares registering the enums with
        // Qt's meta-type system; layers casts them back.
        const int normal = int(popup::Urgency::Normal), critical = int(popup::Urgency::Critical),
                  low = int(popup::Urgency::Low);
        const int card = int(popup::PopupStyle::Card);
        const QString mail = QStringLiteral("mail");
        QTest::newRow("defaults") << QByteArray() << normal << mail << lightBack << lightBorder << 8000 << card;
        QTest::newRow("critical stands out by default")
            << QByteArray() << critical << mail << lightBack << red << 0 << card;
        QTest::newRow("low goes sooner") << QByteArray() << low << mail << lightBack << lightBorder << 5000 << card;
        QTest::newRow("the top of the file") << QByteArray("background-color=#101010\n") << normal << mail
                                             << QColor(0x10, 0x10, 0x10) << lightBorder << 8000 << card;
        // The group replaces the background from the top of the file and the critical default time
        // of 0. It says nothing about the border, so that stays the default red.
        QTest::newRow("an urgency group over the top")
            << QByteArray("background-color=#101010\n[urgency=critical]\nbackground-color=#800000\n"
                          "default-timeout=30s\n")
            << critical << mail << QColor(0x80, 0, 0) << red << 30000 << card;
        QTest::newRow("mako's urgency=high is critical")
            << QByteArray("[urgency=high]\nborder-color=#00ff00\n") << critical << mail << lightBack
            << QColor(0, 0xFF, 0) << 0 << card;
        QTest::newRow("the group leaves other urgencies alone")
            << QByteArray("[urgency=critical]\nbackground-color=#800000\n") << normal << mail << lightBack
            << lightBorder << 8000 << card;
        // Three layers meet here: the rule's background beats the one from the urgency group, the
        // look comes from the rule as well, and border and time, named by neither, fall back to
        // the defaults.
        QTest::newRow("a rule over its urgency")
            << QByteArray("[urgency=normal]\nbackground-color=#101010\n[rule chat]\napp-name=chat\n"
                          "background-color=#003300\nstyle=messenger\n")
            << normal << QStringLiteral("chat") << QColor(0, 0x33, 0) << lightBorder << 8000
            << int(popup::PopupStyle::WindowsMessenger);
        QTest::newRow("a rule that does not match") << QByteArray("[rule chat]\napp-name=chat\nbackground-color=#003300\n")
                                                    << normal << mail << lightBack << lightBorder << 8000 << card;
        QTest::newRow("the old time keys, with units")
            << QByteArray("normal-time=3s\n") << normal << mail << lightBack << lightBorder << 3000 << card;
        // The setting swaps the defaults beneath the file's keys, so background and border change
        // together although neither is named.
        QTest::newRow("dark by the setting") << QByteArray("theme=dark\n") << normal << mail
                                             << QColor(0x24, 0x27, 0x2E) << QColor(0xFF, 0xFF, 0xFF, 28) << 8000
                                             << card;
    }
    void layers() {
        QFETCH(QByteArray, file);
        QFETCH(int, urgency);
        QFETCH(QString, app);
        const ServerSettings s = readFile(file);
        const Notification n = sent(popup::Urgency(urgency), app);
        // The rules are matched once and the outcome is used twice, for the message and for the
        // look, so both are judged by the same match.
        const RuleOutcome rule = s.rules.match(n);
        const popup::PopupMessage m = popupMessage(1, n, s, rule);
        QTEST(*m.theme.background, "background");
        QTEST(*m.theme.border, "border");
        QTEST(m.displayMs, "timeMs");
        // The look isn't taken from the message. It comes from the popup options for the style
        // that results when the rule's keys are laid over those of the urgency.
        QTEST(int(s.popupOptions(s.styleFor(n.urgency, rule.style)).style), "look");
    }

    // An urgency group takes the style keys only; others are reported with their line.
    void urgencyGroupRefusesOthers() {
        QStringList skipped;
        // The refused key stands between the header and a valid key, so this also shows that the
        // group goes on after a bad line.
        const ServerSettings s = readFile("[urgency=low]\nvisible-limit=2\nwidth=400\n", &skipped);
        QCOMPARE(*s.styleFor(popup::Urgency::Low).theme.width, 400);
        // 5 is the default: the refused line must not leak out of the group into the server-wide
        // limit.
        QCOMPARE(s.visibleLimit, 5);
        QCOMPARE(skipped.size(), 1);
        QVERIFY2(skipped.first().startsWith(QStringLiteral(":2: visible-limit is no style setting")),
                 qPrintable(skipped.first()));
    }

    // --check-config says what each urgency group sets.
    void checkConfigListsTheUrgencyGroups() {
        // The file is written by hand because readFile returns just the settings, and this test
        // needs the exit code and the listing.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notifyd.conf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The group is written as high but listed as critical: the listing uses one name whichever
        // spelling the file has.
        f.write("[urgency=high]\nborder-color=#ff000080\ndefault-timeout=90s\n");
        f.close();
        const SettingsResult r = readSettings({QStringLiteral("quorvel-notifyd"), QStringLiteral("--check-config"), path});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.listing.contains(QStringLiteral("[urgency=critical] default-timeout = 90s")), qPrintable(r.listing));
        // The colour is written back with alpha last, in the form the file takes, so a listed
        // value can be pasted into a file.
        QVERIFY2(r.listing.contains(QStringLiteral("[urgency=critical] border-color = #ff000080")), qPrintable(r.listing));
        QVERIFY(!r.listing.contains(QStringLiteral("[urgency=low]")));
    }

    void portalValues_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("preference"); // -1: not understood
        // Puts a value in a D-Bus variant, as the portal's replies do. Applied twice it gives the
        // nested form, which must be unwrapped down to the number.
        const auto wrapped = [](const QVariant& v) { return QVariant::fromValue(QDBusVariant(v)); };
        QTest::newRow("dark") << QVariant(uint(1)) << int(ColorPreference::Dark);
        QTest::newRow("light") << QVariant(uint(2)) << int(ColorPreference::Light);
        QTest::newRow("no preference is light") << QVariant(uint(0)) << int(ColorPreference::Light);
        QTest::newRow("ReadOne's variant") << wrapped(uint(1)) << int(ColorPreference::Dark);
        QTest::newRow("Read's variant in a variant") << wrapped(wrapped(uint(1))) << int(ColorPreference::Dark);
        // The portal sends a number. A string isn't interpreted, even when it spells a scheme.
        QTest::newRow("a string") << QVariant(QStringLiteral("dark")) << -1;
    }
    void portalValues() {
        QFETCH(QVariant, value);
        QFETCH(int, preference);
        const std::optional<ColorPreference> p = DesktopColorScheme::fromPortal(value);
        // -1 marks an empty result, which differs from "no preference": that one is understood and
        // means light.
        QCOMPARE(p ? int(*p) : -1, preference);
    }

    // When the desktop goes dark, popups on screen take the dark card in place; a setting of
    // light keeps them light.
    void shownPopupsFollowTheDesktop_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("restyled");
        // An empty file behaves like theme=auto, so the default is to follow the desktop.
        QTest::newRow("theme=auto") << QByteArray() << true;
        QTest::newRow("theme=light") << QByteArray("theme=light\n") << false;
    }
    void shownPopupsFollowTheDesktop() {
        QFETCH(QByteArray, file);
        QFETCH(bool, restyled);
        // Declared before the presenter so that it is destroyed after it; the presenter works on
        // it by reference.
        RecordingSink sink;
        ServerSettings s = readFile(file);
        Presenter presenter(sink, nullptr, s);
        presenter.add(7, sent(popup::Urgency::Normal));
        QCOMPARE(sink.shown.size(), std::size_t(1));
        // 7 is the notification's id. The popup has a key of its own, and looking it up again
        // under the same key later shows that the popup was restyled and not replaced.
        const popup::PopupKey key = sink.shown.begin()->first;
        QCOMPARE(*sink.shown[key].theme.background, QColor(0xF6, 0xF7, 0xF9));
        // Stands in for the portal's change signal: the preference is a field of the settings, and
        // the presenter learns of it through setSettings.
        s.desktopPreference = ColorPreference::Dark;
        presenter.setSettings(s);
        QCOMPARE(*sink.shown[key].theme.background,
                 restyled ? QColor(0x24, 0x27, 0x2E) : QColor(0xF6, 0xF7, 0xF9));
        QVERIFY(sink.updated.empty()); // its countdown went on
    }
};

QTEST_MAIN(TstNotifydStyle)
#include "tst_notifyd_style.moc"
