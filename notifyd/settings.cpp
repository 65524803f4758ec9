// SPDX-License-Identifier: MIT
#include "settings.h"

#include "file_read.h"
#include "named.h"
#include "icon_theme.h"
#include "rule_text.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <utility>

namespace notifyd {

namespace {

// Builds one ServerSettings from the built-in defaults, the settings file and the command line, in
// that order, so an option beats the file. A single table of settings, each able to apply and show
// its value, drives the options, the help, the file's top lines and the listing. The file is split
// into groups first and then applied to a copy, which replaces the caller's settings at the end.
// Problems become notes with a line number, and readSettings() decides whether bad lines are
// skipped or the whole file is refused. Styles stay in separate layers until styleFor() merges
// them for one urgency.
constexpr Named<Markup> kMarkups[] = {
    {"full", Markup::Full},
    {"strip", Markup::Strip},
    {"none", Markup::None},
};

constexpr Named<ClickAction> kClickActions[] = {
    {"none", ClickAction::None},
    {"dismiss", ClickAction::Dismiss},
    {"dismiss-all", ClickAction::DismissAll},
    {"invoke-default-action", ClickAction::InvokeDefault},
    {"invoke-default-action-or-dismiss", ClickAction::InvokeDefaultOrDismiss},
};

// The screen setting's words; any other value names a monitor.
constexpr Named<popup::ScreenChoice> kScreens[] = {
    {"keyboard", popup::ScreenChoice::ActiveWindow},
    {"mouse", popup::ScreenChoice::Pointer},
    {"primary", popup::ScreenChoice::Primary},
};

// Takes a whole number from `low` to `high`, both included, and leaves `out` alone on failure, so
// callers can pass the setting itself. Parsing in 64 bits lets the range test catch what an int
// cannot hold: 3000000000 parses and is then refused. Empty text and "12px" already fail the
// parse.
bool number(const QString& text, int low, int high, int& out) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < low || v > high)
        return false;
    out = int(v);
    return true;
}


// Both the on/off settings and switchValue() take these words. A listing writes on or off,
// whichever word the file used.
constexpr Named<bool> kSwitches[] = {
    {"on", true}, {"off", false}, {"true", true}, {"false", false}, {"yes", true}, {"no", false},
    {"1", true}, {"0", false},
};

// One setting, the same in the file and on the command line (as --name).
struct Setting {
    // Kept as a pointer, not copied, so the text must live as long as the settings table, which is
    // until the process ends.
    const char* name;
    // Stands for the value in the help text. It must not be empty: QCommandLineOption takes no
    // value for an option without one.
    const char* valueName;
    QString help;
    // Takes the text; an empty return means it was accepted, otherwise what it should be.
    std::function<QString(ServerSettings&, const QString&)> apply;
    // The value in force, as a line of the file would give it.
    std::function<QString(const ServerSettings&)> show;
};

// Makes a setting that stores one word of `table` in the member `field`. The functions keep a
// reference to the table, so it needs static storage, as the constexpr tables here have. The
// default named in the help is read from a fresh ServerSettings and so follows the member's
// initialiser.
template <typename E, std::size_t N>
Setting choice(const char* name, const char* help, const Named<E> (&table)[N], E ServerSettings::*field) {
    return {name, "name",
            QString::fromLatin1(help) + QStringLiteral(": ") + names(table) + QStringLiteral(" (default ") +
                nameOf(table, ServerSettings{}.*field) + QLatin1Char(')'),
            [&table, field](ServerSettings& s, const QString& v) {
                return pick(table, v, s.*field) ? QString() : QStringLiteral("one of ") + names(table);
            },
            [&table, field](const ServerSettings& s) { return nameOf(table, s.*field); }};
}

// Makes a whole-number setting from 0 to `high`. A refused value changes nothing, and the text
// returned names the range: visible-limit = 101 gives "a whole number from 0 to 100".
Setting count(const char* name, const char* help, int high, int ServerSettings::*field) {
    return {name, "n", QStringLiteral("%1 (default %2)").arg(QLatin1String(help)).arg(ServerSettings{}.*field),
            [field, high](ServerSettings& s, const QString& v) {
                return number(v, 0, high, s.*field) ? QString()
                                                    : QStringLiteral("a whole number from 0 to %1").arg(high);
            },
            [field](const ServerSettings& s) { return QString::number(s.*field); }};
}

Setting onOff(const char* name, const char* help, bool ServerSettings::*field) {
    return {name, "on|off",
            QStringLiteral("%1 (default %2)")
                .arg(QLatin1String(help), ServerSettings{}.*field ? QLatin1String("on") : QLatin1String("off")),
            [field](ServerSettings& s, const QString& v) {
                return pick(kSwitches, v.trimmed(), s.*field) ? QString() : QStringLiteral("on or off");
            },
            [field](const ServerSettings& s) { return s.*field ? QStringLiteral("on") : QStringLiteral("off"); }};
}

constexpr Named<ServerSettings::CenterPosition> kCenterPositions[] = {
    {"right", ServerSettings::CenterPosition::Right},
    {"left", ServerSettings::CenterPosition::Left},
};

// Narrower than a card leaves no room for its text; wider than this is no panel.
constexpr int kCenterWidthMin = 240, kCenterWidthMax = 1600;

constexpr Named<ServerSettings::Theme> kThemes[] = {
    {"auto", ServerSettings::Theme::Auto},
    {"light", ServerSettings::Theme::Light},
    {"dark", ServerSettings::Theme::Dark},
};

// Declared ahead, as settingsTable() needs it and the long list is defined further down.
std::vector<Setting> otherSettings();

// An urgency's own time, as its group's default-timeout sets it.
Setting urgencyTime(const char* name, const char* help, popup::Urgency urgency) {
    // Writes the same entry of urgencyStyle as default-timeout in that urgency's group, so the one
    // applied last counts: a later group in the file beats low-time at the top, and --low-time on
    // the command line beats both.
    return {name, "time", QString::fromLatin1(help),
            [urgency](ServerSettings& s, const QString& v) {
                // default-timeout has to remain a style key, since the pointer is used as it
                // comes.
                return styleKey(QStringLiteral("default-timeout"))->apply(s.urgencyStyle[size_t(urgency)], v);
            },
            [urgency](const ServerSettings& s) { return durationText(*s.styleFor(urgency).defaultTimeMs); }};
}

// A style key at the top of the file: the style every popup starts from.
Setting topStyle(const StyleKey& key) {
    // The functions hold the key by reference, so the rows of styleKeys() must stay in place as
    // long as the table does. A value set here goes to the shared layer alone; a popup sees it
    // where neither a rule nor its urgency's group sets the same key.
    return {key.name, key.valueName, QString::fromUtf8(key.help),
            [&key](ServerSettings& s, const QString& v) { return key.apply(s.style, v); },
            // As a popup of normal urgency takes it, the theme's default included.
            [&key](const ServerSettings& s) { return key.show(s.styleFor(popup::Urgency::Normal)); }};
}

// Built on first use and constant from then on, so pointers to its rows stay valid. Names must be
// unique, because settingNamed() stops at the first match. The order of the rows is the order of
// the listing and the order in which command-line options are applied.
const std::vector<Setting>& settingsTable() {
    static const std::vector<Setting> table = [] {
        std::vector<Setting> rows;
        for (const StyleKey& key : styleKeys())
            rows.push_back(topStyle(key));
        // The returned vector lives until the loop ends, so its rows can be moved out instead of
        // copied.
        for (Setting& s : otherSettings())
            rows.push_back(std::move(s));
        return rows;
    }();
    return table;
}

std::vector<Setting> otherSettings() {
    // visible-limit and max-visible write the same member. In the file the later line counts; on
    // the command line max-visible does when both are given, since options are applied in the
    // order of this table.
    std::vector<Setting> table{
        choice("theme", "The colours of the default card: auto (as the desktop prefers), light or dark",
               kThemes, &ServerSettings::theme),
        count("visible-limit", "How many popups may be on screen at once; more wait (0: no limit)",
              100, &ServerSettings::visibleLimit),
        count("max-visible", "The same as visible-limit", 100, &ServerSettings::visibleLimit),
        count("queue-limit",
              "How many may wait; a full queue drops its oldest least urgent one (0: no limit)",
              100000, &ServerSettings::queueLimit),
        urgencyTime("low-time", "How long a low-urgency popup stays when the client leaves it to us: "
                                "8s, 2m or milliseconds (0: until closed; default 5s)",
                    popup::Urgency::Low),
        urgencyTime("normal-time", "The same for normal urgency (default 8s)", popup::Urgency::Normal),
        urgencyTime("critical-time", "The same for critical urgency (default 0: until closed)",
                    popup::Urgency::Critical),
        count("history-limit", "How many closed notifications history keeps (0: no history)", 100000,
              &ServerSettings::historyLimit),
        onOff("dnd-fullscreen", "Do not disturb while a full-screen window is active", &ServerSettings::dndFullscreen),
        onOff("sound", "Play the sounds clients ask for and those sound-name and sound-file give",
              &ServerSettings::sound),
        {"screen", "name",
         QStringLiteral("The monitor popups go on: keyboard (the active window's), mouse (the pointer's), "
                        "primary, or a monitor's name (default keyboard)"),
         [](ServerSettings& s, const QString& v) {
             const QString name = v.trimmed();
             if (name.isEmpty())
                 return QStringLiteral("keyboard, mouse, primary or a monitor's name");
             // Cleared first, so that no monitor's name is left from an earlier line: "DP-1"
             // followed by "mouse" ends as Pointer with an empty name.
             s.screenName.clear();
             if (!pick(kScreens, name, s.screen)) {
                 s.screen = popup::ScreenChoice::Named;
                 s.screenName = name;
             }
             return QString();
         },
         [](const ServerSettings& s) {
             // kScreens has no row for Named, so that choice is shown by the monitor's name
             // itself.
             return s.screen == popup::ScreenChoice::Named ? s.screenName : nameOf(kScreens, s.screen);
         }},
        count("idle-time",
              "Seconds without keyboard or pointer input after which popups stay until the user is back (0: off)",
              24 * 60 * 60, &ServerSettings::idleTimeS),
        choice("markup",
               "Message bodies: full (simple markup and links), strip (shown without tags), none (shown as sent)",
               kMarkups, &ServerSettings::markup),
        choice("on-button-left", "What a left click on a popup does", kClickActions, &ServerSettings::onButtonLeft),
        choice("on-button-middle", "What a middle click does", kClickActions, &ServerSettings::onButtonMiddle),
        choice("on-button-right", "What a right click does", kClickActions, &ServerSettings::onButtonRight),
        choice("on-touch", "What a tap on a touch screen does", kClickActions, &ServerSettings::onTouch),
        choice("center-position", "The screen edge the notification centre stands at", kCenterPositions,
               &ServerSettings::centerPosition),
        {"center-width", "px",
         QStringLiteral("The notification centre's width in pixels, %1 to %2 (default %3)")
             .arg(kCenterWidthMin)
             .arg(kCenterWidthMax)
             .arg(ServerSettings{}.centerWidth),
         [](ServerSettings& s, const QString& v) {
             // Not made with count(), whose range starts at 0: here 239 is refused and 240 taken.
             return number(v, kCenterWidthMin, kCenterWidthMax, s.centerWidth)
                        ? QString()
                        : QStringLiteral("a whole number from %1 to %2").arg(kCenterWidthMin).arg(kCenterWidthMax);
         },
         [](const ServerSettings& s) { return QString::number(s.centerWidth); }},
        {"icon-theme", "name",
         QStringLiteral("The icon theme names of pictures are looked up in (default: the desktop's, else Adwaita, "
                        "else hicolor)"),
         [](ServerSettings& s, const QString& v) {
             const QString name = v.trimmed();
             // An empty name is accepted too: it stands for no choice of theme and undoes one made
             // by an earlier line or by the file.
             if (!name.isEmpty() && !isPlainIconName(name))
                 return QStringLiteral("the name of an icon theme, without a slash");
             s.iconTheme = name;
             return QString();
         },
         [](const ServerSettings& s) { return s.iconTheme; }},
    };
    return table;
}

QString badValue(const char* name, const QString& value, const QString& expected) {
    // One arg() call with all three texts, so that a "%3" inside the user's value stays as typed
    // instead of being filled in. The file and the command line share the wording, the latter with
    // two dashes before it: --sound: "maybe" is not valid; expected on or off.
    return QStringLiteral("%1: \"%2\" is not valid; expected %3")
        .arg(QString::fromLatin1(name), value, expected);
}

} // namespace

// An explicit light or dark wins over the desktop; auto leaves the switch and takes what the
// desktop last said. There is no default branch, so a compiler can warn when a new theme is not
// handled.
ColorPreference ServerSettings::colorPreference() const {
    switch (theme) {
    case Theme::Light:
        return ColorPreference::Light;
    case Theme::Dark:
        return ColorPreference::Dark;
    case Theme::Auto:
        break;
    }
    return desktopPreference;
}

// Merges four layers, strongest first: the rule, the urgency's own group, the top of the file, and
// the built-in style for this colour and urgency. With default-timeout=10s at the top and
// low-time=3s, a low popup stays 3 seconds, and a normal one 10 unless its own group or a rule
// says otherwise.
Style ServerSettings::styleFor(popup::Urgency urgency, const Style& rule) const {
    // Keeps the index within 0 to 2 whatever number the urgency holds: 5 uses the critical entry.
    const auto u = size_t(std::clamp(int(urgency), 0, 2));
    return rule.over(urgencyStyle[u]).over(style).over(defaultStyle(colorPreference(), urgency));
}

// Starts from the defaults of PopupOptions and overrides what the style sets, so an unset field
// keeps the default. `s` should already be merged by styleFor(), as no other layer is looked up
// here. The limits and the screen come from the settings, not from the style.
popup::PopupOptions ServerSettings::popupOptions(const Style& s) const {
    popup::PopupOptions o;
    o.location = s.location.value_or(o.location);
    o.style = s.look.value_or(o.style);
    o.colorScheme = s.colorScheme.value_or(o.colorScheme);
    // One speed serves both directions; when the style has none, both take the fade-in default.
    o.fadeInSpeed = o.fadeOutSpeed = s.fadeSpeed.value_or(o.fadeInSpeed);
    o.margin = s.margin.value_or(o.margin);
    o.visibleLimit = visibleLimit;
    o.queueLimit = queueLimit;
    o.screen = screen;
    o.screenName = screenName;
    // Without a compositor an opacity step shows nothing and costs us and the X server a repaint.
    o.skipInvisibleFades = true;
    // Each notification names its own picture; without one, none is drawn.
    o.picture = popup::PopupPicture::None;
    return o;
}

// Lists the user's own file first, then the system folders in their given order, each path once.
// With XDG_CONFIG_DIRS=/a:b:/a/ the system part is just /a/quorvel/notifyd.conf: b is relative,
// and /a/ cleans to the /a already listed. The user's path goes in unconditionally, so the list is
// never empty, which defaultConfigPath() needs.
QStringList configSearchPath() {
    const QString name = QStringLiteral("/quorvel/notifyd.conf");
    QStringList paths{QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + name};
    // As the base directory rules have it: unset or empty means /etc/xdg, and a relative
    // folder is no folder to read.
    QStringList dirs = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The fallback is for a list without entries. With XDG_CONFIG_DIRS=conf the one relative entry
    // is skipped below and /etc/xdg is not searched.
    if (dirs.isEmpty())
        dirs << QStringLiteral("/etc/xdg");
    for (const QString& dir : std::as_const(dirs)) {
        if (!QDir::isAbsolutePath(dir))
            continue;
        const QString path = QDir::cleanPath(dir) + name;
        if (!paths.contains(path))
            paths << path;
    }
    return paths;
}

// When no file exists yet the user's own path is returned, so that readSettings() still has a path
// to keep as configPath.
QString defaultConfigPath() {
    const QStringList paths = configSearchPath();
    for (const QString& path : paths)
        if (QFileInfo::exists(path))
            return path;
    return paths.first();
}

// Notes that are not marked bad, such as one on an unknown group, do not count, so a file with
// only those is still taken where bad lines would refuse it.
bool FileRead::hasBad() const {
    return std::any_of(notes.begin(), notes.end(), [](const FileNote& n) { return n.bad; });
}

QStringList settingNames() {
    QStringList out;
    for (const Setting& s : settingsTable())
        out << QString::fromLatin1(s.name);
    return out;
}

// Gives one line per setting with its source, as in "sound = on
// (/etc/xdg/quorvel/notifyd.conf:12)". The line number comes from setAt, which holds accepted
// lines from the top of the file; a setting without an entry there is marked default.
QStringList settingsListing(const ServerSettings& settings, const FileRead& read, const QString& path) {
    QStringList out;
    for (const Setting& s : settingsTable()) {
        const auto at = read.setAt.find(QString::fromLatin1(s.name));
        out << QStringLiteral("%1 = %2  (%3)")
                   .arg(QLatin1String(s.name), s.show ? s.show(settings) : QStringLiteral("(not shown)"),
                        at == read.setAt.end() ? QStringLiteral("default")
                                               : QStringLiteral("%1:%2").arg(path).arg(at->second));
    }
    return out;
}

QString stateDirectory() {
    const QString set = qEnvironmentVariable("XDG_STATE_HOME");
    // isAbsolutePath() is false for empty text as well, so this one test sends an unset, empty or
    // relative XDG_STATE_HOME to ~/.local/state.
    return (QDir::isAbsolutePath(set) ? set : QDir::homePath() + QStringLiteral("/.local/state")) +
           QStringLiteral("/quorvel");
}

namespace {

// A group of name=value lines: the file's top (and [General]), or a [NAME] group.
struct Group {
    QString header; // empty for the top
    // Where the header stands, for messages about the group as a whole; 0 for the group that a
    // file begins with.
    int line = 0;
    QList<Rules::Line> lines;
    QList<int> badLines; // lines that are neither a comment nor name=value
};

// The file as lines: blank lines and comments (# or ;) skipped, the rest by group, each with
// its line number, since QSettings cannot say where a value came from.
QList<Group> readGroups(QIODevice& file) {
    // The first group is there before any line is read, so groups.last() is valid for lines that
    // come before the first header.
    QList<Group> groups{Group{}};
    int number = 0;
    while (!file.atEnd()) {
        // Counted before blank lines and comments are skipped, so the number matches what an
        // editor shows, starting at 1.
        ++number;
        const QString text = QString::fromUtf8(file.readLine()).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')) || text.startsWith(QLatin1Char(';')))
            continue;
        if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
            // Trims the header and folds inner blanks, so "[ rule   chat ]" and "[rule chat]" give
            // the same text.
            const QString header = text.mid(1, text.size() - 2).simplified();
            // [General] gets the empty header of the top. The list may thus hold several groups of
            // that kind; they are not joined but applied one after the other in file order.
            groups.append(Group{header.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 ? QString() : header,
                                number, {}, {}});
            continue;
        }
        Group& group = groups.last();
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        // -1 means no equals sign and 0 an empty key, as in "=5"; both are malformed. The first
        // sign splits the line, so a value may contain more of them: "a=b=c" is key a with value
        // b=c.
        if (equals <= 0) {
            group.badLines.append(number);
            continue;
        }
        const QString key = text.left(equals).trimmed();
        QString value = text.mid(equals + 1).trimmed();
        // A whole value in quotes, as QSettings writes one; run splits its own words.
        if (key != QLatin1String("run") && value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // A repeated key is kept each time, in order, and whoever applies the lines decides which
        // one counts.
        group.lines.append({number, key, value});
    }
    return groups;
}

// [urgency=low], [urgency=normal], [urgency=critical], and mako's [urgency=high].
std::optional<popup::Urgency> urgencyGroup(const QString& header) {
    static const Named<popup::Urgency> groups[] = {
        {"urgency=low", popup::Urgency::Low},
        {"urgency=normal", popup::Urgency::Normal},
        {"urgency=critical", popup::Urgency::Critical},
        {"urgency=high", popup::Urgency::Critical},
    };
    popup::Urgency u{};
    QString compact = header;
    // Without blanks, "[urgency = low]" is the same group as "[urgency=low]".
    compact.remove(QLatin1Char(' '));
    return pick(groups, compact, u) ? std::optional<popup::Urgency>(u) : std::nullopt;
}

// The match is exact, case included, so "Sound" is not found. The pointer leads into the static
// table and stays valid; null means there is no such setting.
const Setting* settingNamed(const QString& name) {
    for (const Setting& s : settingsTable())
        if (name == QLatin1String(s.name))
            return &s;
    return nullptr;
}

} // namespace

// Has three outcomes: nullopt when no setting has that name, an empty string when the value was
// taken, and otherwise a text saying what was expected. A non-empty result is therefore the
// failure.
std::optional<QString> applySetting(const QString& name, const QString& value, ServerSettings& settings) {
    const Setting* s = settingNamed(name);
    if (!s)
        return std::nullopt;
    return s->apply(settings, value);
}

std::optional<bool> switchValue(const QString& text) {
    bool on = false;
    return pick(kSwitches, text.trimmed(), on) ? std::optional<bool>(on) : std::nullopt;
}

// Lays a file over `settings`. It returns false, with `error` filled and `settings` untouched,
// only when the file cannot be read. Bad lines still give true and are told through `found`, so a
// caller that refuses them must pass a copy and ask hasBad(), as readSettings() does. `found` may
// be null, `error` may not.
bool applySettingsFile(const QString& path, ServerSettings& settings, QString* error, FileRead* found) {
    QString problem;
    std::optional<QByteArray> text = readRegularFile(path, kMaxSmallFileBytes, &problem);
    if (!text) {
        *error = path + QStringLiteral(": ") + problem;
        return false;
    }
    // QBuffer works on this array without owning it, so `text` has to outlive the reading.
    QBuffer file(&*text);
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    const QList<Group> groups = readGroups(file);
    FileRead mine;
    FileRead& out = found ? *found : mine;
    // The notes reach a terminal or the journal: a control character from the file (an
    // escape sequence) is shown as U+FFFD there, not acted on.
    const auto note = [&out](QString text, bool bad) {
        for (QChar& c : text)
            if (c.category() == QChar::Other_Control)
                c = QChar::ReplacementCharacter;
        out.notes << FileNote{std::move(text), bad};
    };
    ServerSettings read = settings;
    // The rules are the file's alone: any the caller's settings already held are dropped, not
    // added to.
    read.rules = Rules();
    const auto at = [&path](int line) { return QStringLiteral("%1:%2: ").arg(path).arg(line); };
    for (const Group& group : groups) {
        if (group.header.isEmpty()) {
            // The top's lines by number, the malformed among the rest.
            std::vector<std::pair<int, FileNote>> notes;
            for (int line : group.badLines)
                notes.push_back({line, {at(line) + QStringLiteral("not a name=value line"), true}});
            for (const Rules::Line& l : group.lines) {
                const Setting* s = settingNamed(l.key);
                if (!s) {
                    notes.push_back({l.number, {at(l.number) + QStringLiteral("%1 is no setting; left alone").arg(l.key)}});
                    continue;
                }
                // A bad value leaves the setting as it was.
                ServerSettings tried = read;
                const QString expected = s->apply(tried, l.value);
                if (expected.isEmpty()) {
                    read = std::move(tried);
                    out.setAt[l.key] = l.number;
                } else {
                    notes.push_back({l.number, {at(l.number) + badValue(s->name, l.value, expected), true}});
                }
            }
            std::stable_sort(notes.begin(), notes.end(),
                             [](const auto& x, const auto& y) { return x.first < y.first; });
            for (auto& [line, n] : notes)
                note(std::move(n.text), n.bad);
        } else if (const std::optional<popup::Urgency> u = urgencyGroup(group.header)) {
            // [urgency=NAME]: the style keys, for popups of that urgency.
            for (int line : group.badLines)
                note(at(line) + QStringLiteral("not a name=value line"), true);
            for (const Rules::Line& l : group.lines) {
                const StyleKey* key = styleKey(l.key);
                // Stricter than the top of the file, where an unknown name is left alone: here it
                // is a bad line, and one is enough for a reload to refuse the file. A setting such
                // as sound is unknown here too, since it is no style key.
                if (!key) {
                    note(at(l.number) + QStringLiteral("%1 is no style setting; an urgency group takes only those")
                                            .arg(l.key),
                         true);
                    continue;
                }
                Style tried = read.urgencyStyle[size_t(*u)];
                const QString expected = key->apply(tried, l.value);
                if (expected.isEmpty())
                    read.urgencyStyle[size_t(*u)] = tried;
                else
                    note(at(l.number) + badValue(key->name, l.value, expected), true);
            }
        } else if (group.header == QLatin1String("rule") || group.header.startsWith(QLatin1String("rule "))) {
            const QString name = group.header.mid(4).trimmed();
            // problems() covers all the rules read so far. The count taken before this group marks
            // where its own begin, so each problem is noted once.
            const qsizetype before = read.rules.problems().size();
            // One malformed line drops the whole rule, since without that line the rule could
            // match or do something other than what was written.
            if (!group.badLines.isEmpty())
                read.rules.leaveOut(name, group.line, group.badLines.first(), QStringLiteral("not a name=value line"), path);
            else
                read.rules.read(name, group.line, group.lines, path);
            // Not marked bad: a rule that cannot be read is left out by itself and does not make
            // the whole file refused.
            for (const QString& p : read.rules.problems().mid(before))
                note(p, false);
        } else {
            note(at(group.line) + QStringLiteral("[%1] is no group of the server's; left alone").arg(group.header), false);
        }
    }
    // The only write to the caller's settings, made after every group has been gone through, so no
    // half-read state is seen.
    settings = read;
    return true;
}

namespace {

// A bad line as the start takes it.
QStringList startReport(const FileRead& read) {
    QStringList out;
    // "left out" fits only where the rest of the file is taken; the branch of readSettings() that
    // refuses a file uses the plain texts instead.
    for (const FileNote& n : read.notes)
        out << (n.bad ? n.text + QStringLiteral("; left out") : n.text);
    return out;
}

// --check-config: the settings and rules as understood on standard output, what was not
// understood in the message.
SettingsResult checkConfig(const QString& path, bool named) {
    SettingsResult result;
    result.exitCode = 0;
    // A missing file is an error only if the user named it. Without a name the defaults are a
    // valid outcome, so the status stays 0 and the message says so.
    if (!QFileInfo::exists(path)) {
        result.message = named ? path + QStringLiteral(": no such settings file")
                               : path + QStringLiteral(": no settings file; the defaults are in force");
        result.exitCode = named ? 1 : 0;
        return result;
    }
    QString error;
    FileRead read;
    if (!applySettingsFile(path, result.settings, &error, &read)) {
        result.message = error;
        result.exitCode = 1;
        return result;
    }
    QStringList listing = settingsListing(result.settings, read, path);
    // Each urgency group as understood: what it sets over the top of the file.
    static constexpr const char* kUrgencyNames[] = {"low", "normal", "critical"};
    // show() on a group's own style gives empty text for a key the group does not set, so only its
    // overrides are listed. kUrgencyNames is indexed by the same number and must follow the order
    // and length of urgencyStyle.
    for (std::size_t u = 0; u < result.settings.urgencyStyle.size(); ++u)
        for (const StyleKey& key : styleKeys())
            if (const QString v = key.show(result.settings.urgencyStyle[u]); !v.isEmpty())
                listing << QStringLiteral("[urgency=%1] %2 = %3")
                               .arg(QLatin1String(kUrgencyNames[u]), QLatin1String(key.name), v);
    listing << QString();
    for (const QVariantMap& rule : result.settings.rules.describe())
        listing << ruleText(rule);
    if (result.settings.rules.describe().isEmpty())
        listing << QStringLiteral("no rules");
    result.listing = listing.join(QLatin1Char('\n'));
    result.report = startReport(read);
    result.message = result.report.join(QLatin1Char('\n'));
    // Any note gives 1, not only a bad one: an unknown name that a normal start passes over still
    // fails the check.
    result.exitCode = result.report.isEmpty() ? 0 : 1;
    return result;
}

} // namespace

// Reads everything afresh, at the start and again on each reload. An exitCode of 0 or more tells
// the caller to stop there and not use the settings: 0 after help or version, 2 for a wrong
// command line or a refused file, and 0 or 1 from --check-config. When the settings are ready the
// code is left as it was made, and `report` may still carry lines worth logging.
SettingsResult readSettings(const QStringList& arguments, FileErrors fileErrors) {
    SettingsResult result;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Desktop notification server: shows the notifications programs send to\n"
        "org.freedesktop.Notifications on the session bus as Quorvel popups.\n"
        "Every option can also be set in the settings file, as name=value lines."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption config(
        QStringLiteral("config"),
        QStringLiteral("Settings file to read (default: the first of %1 that exists)")
            .arg(configSearchPath().join(QStringLiteral(", "))),
        QStringLiteral("file"));
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     QStringLiteral("Take the name over from the server that owns it"));
    const QCommandLineOption check(
        QStringLiteral("check-config"),
        QStringLiteral("Read the settings file (FILE, or the one --config names) and list its settings and rules "
                       "as understood, then exit: 0 when every line was understood, 1 otherwise. Needs no display."));
    parser.addOption(config);
    parser.addOption(replace);
    parser.addOption(check);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("With --check-config: the file to check"),
                                 QStringLiteral("[FILE]"));
    // Filled in the order of settingsTable(), so that options[i] belongs to row i when the values
    // are applied at the end.
    std::vector<QCommandLineOption> options;
    for (const Setting& s : settingsTable()) {
        options.emplace_back(QString::fromLatin1(s.name), s.help, QString::fromLatin1(s.valueName));
        parser.addOption(options.back());
    }

    // parse() and not process(): the latter prints and ends the process by itself, which a reload
    // in a running server must not do.
    if (!parser.parse(arguments)) {
        result.message = parser.errorText();
        result.exitCode = 2;
        return result;
    }
    if (parser.isSet(help)) {
        result.message = parser.helpText();
        result.exitCode = 0;
        return result;
    }
    if (parser.isSet(version)) {
        result.message = QCoreApplication::applicationName() + QLatin1Char(' ') +
                         QCoreApplication::applicationVersion();
        result.exitCode = 0;
        return result;
    }
    const QStringList positional = parser.positionalArguments();
    // One FILE is allowed with --check-config and none without it. The last argument is the one
    // named in the message.
    if (positional.size() > (parser.isSet(check) ? 1 : 0)) {
        result.message = QStringLiteral("unexpected argument: ") + positional.last();
        result.exitCode = 2;
        return result;
    }
    // FILE wins over --config, and either one counts as named by the user, so its absence is an
    // error. This returns before the setting options are applied: the check shows the file over
    // the defaults, whatever else the command line sets.
    if (parser.isSet(check))
        return checkConfig(positional.isEmpty() ? (parser.isSet(config) ? parser.value(config) : defaultConfigPath())
                                                : positional.first(),
                           !positional.isEmpty() || parser.isSet(config));

    const QString path = parser.isSet(config) ? parser.value(config) : defaultConfigPath();
    result.settings.configNamed = parser.isSet(config);
    // Only a file named with --config has to exist. A missing default file is no error, and the
    // settings then come from the defaults and the command line.
    if (parser.isSet(config) && !QFileInfo::exists(path)) {
        result.message = path + QStringLiteral(": no such settings file");
        result.exitCode = 2;
        return result;
    }
    if (QFileInfo::exists(path)) {
        result.settings.configPath = path;
        QString error;
        FileRead read;
        // Copied after configNamed and configPath are set, so both survive either way: `taken`
        // replaces the settings when the file is accepted and is dropped when it is not.
        ServerSettings taken = result.settings;
        if (!applySettingsFile(path, taken, &error, &read)) {
            // Stop refuses the read for an unreadable file or a single bad line, so that the
            // caller can keep what it has. Otherwise the start goes on, with the defaults for a
            // file that cannot be read, or with the good lines of one that can.
            if (fileErrors == FileErrors::Stop) {
                result.message = error;
                result.report << error + QStringLiteral("; the settings in force stay");
                result.exitCode = 2;
                return result;
            }
            result.report << error + QStringLiteral("; the defaults are in force");
        } else if (fileErrors == FileErrors::Stop && read.hasBad()) {
            for (const FileNote& n : read.notes)
                result.report << n.text;
            result.report << path + QStringLiteral(": none of the file is taken for the errors above; the settings "
                                                   "in force stay");
            result.message = result.report.join(QLatin1Char('\n'));
            result.exitCode = 2;
            return result;
        } else {
            result.report = startReport(read);
            result.settings = std::move(taken);
        }
    }

    // Options come after the file and so override it: sound=off in the file with --sound on gives
    // on. A reload passes the same arguments again, so editing the file does not change a setting
    // that was given as an option.
    const auto& table = settingsTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!parser.isSet(options[i]))
            continue;
        // An option given more than once counts with its last value.
        const QString value = parser.value(options[i]);
        const QString expected = table[i].apply(result.settings, value);
        if (!expected.isEmpty()) {
            result.message = QStringLiteral("--") + badValue(table[i].name, value, expected);
            result.exitCode = 2;
            return result;
        }
    }
    result.settings.replace = parser.isSet(replace);
    if (result.settings.configPath.isEmpty())
        result.settings.configPath = path; // watched, so a file made later is read
    return result;
}

} // namespace notifyd
