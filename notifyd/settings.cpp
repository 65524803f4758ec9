// SPDX-License-Identifier: MIT
#include "settings.h"

#include "file_read.h"
#include "named.h"
#include "rule_text.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>
#include <functional>
#include <limits>
#include <utility>

namespace notifyd {

namespace {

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

bool number(const QString& text, int low, int high, int& out) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < low || v > high)
        return false;
    out = int(v);
    return true;
}


constexpr Named<bool> kSwitches[] = {
    {"on", true}, {"off", false}, {"true", true}, {"false", false}, {"yes", true}, {"no", false},
    {"1", true}, {"0", false},
};

// One setting, the same in the file and on the command line (as --name).
struct Setting {
    const char* name;
    const char* valueName;
    QString help;
    // Takes the text; an empty return means it was accepted, otherwise what it should be.
    std::function<QString(ServerSettings&, const QString&)> apply;
};

template <typename E, std::size_t N>
Setting choice(const char* name, const char* help, const Named<E> (&table)[N], E ServerSettings::*field) {
    return {name, "name",
            QString::fromLatin1(help) + QStringLiteral(": ") + names(table) + QStringLiteral(" (default ") +
                nameOf(table, ServerSettings{}.*field) + QLatin1Char(')'),
            [&table, field](ServerSettings& s, const QString& v) {
                return pick(table, v, s.*field) ? QString() : QStringLiteral("one of ") + names(table);
            }};
}

Setting count(const char* name, const char* help, int high, int ServerSettings::*field) {
    return {name, "n", QStringLiteral("%1 (default %2)").arg(QLatin1String(help)).arg(ServerSettings{}.*field),
            [field, high](ServerSettings& s, const QString& v) {
                return number(v, 0, high, s.*field) ? QString()
                                                    : QStringLiteral("a whole number from 0 to %1").arg(high);
            }};
}

Setting onOff(const char* name, const char* help, bool ServerSettings::*field) {
    return {name, "on|off",
            QStringLiteral("%1 (default %2)")
                .arg(QLatin1String(help), ServerSettings{}.*field ? QLatin1String("on") : QLatin1String("off")),
            [field](ServerSettings& s, const QString& v) {
                return pick(kSwitches, v.trimmed(), s.*field) ? QString() : QStringLiteral("on or off");
            }};
}

constexpr Named<ServerSettings::Theme> kThemes[] = {
    {"auto", ServerSettings::Theme::Auto},
    {"light", ServerSettings::Theme::Light},
    {"dark", ServerSettings::Theme::Dark},
};

std::vector<Setting> otherSettings();

// An urgency's own time, as its group's default-timeout sets it.
Setting urgencyTime(const char* name, const char* help, popup::Urgency urgency) {
    return {name, "time", QString::fromLatin1(help), [urgency](ServerSettings& s, const QString& v) {
                return styleKey(QStringLiteral("default-timeout"))->apply(s.urgencyStyle[size_t(urgency)], v);
            }};
}

// A style key at the top of the file: the style every popup starts from.
Setting topStyle(const StyleKey& key) {
    return {key.name, key.valueName, QString::fromUtf8(key.help),
            [&key](ServerSettings& s, const QString& v) { return key.apply(s.style, v); }};
}

const std::vector<Setting>& settingsTable() {
    static const std::vector<Setting> table = [] {
        std::vector<Setting> rows;
        for (const StyleKey& key : styleKeys())
            rows.push_back(topStyle(key));
        for (Setting& s : otherSettings())
            rows.push_back(std::move(s));
        return rows;
    }();
    return table;
}

std::vector<Setting> otherSettings() {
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
        {"screen", "name",
         QStringLiteral("The monitor popups go on: keyboard (the active window's), mouse (the pointer's), "
                        "primary, or a monitor's name (default keyboard)"),
         [](ServerSettings& s, const QString& v) {
             const QString name = v.trimmed();
             if (name.isEmpty())
                 return QStringLiteral("keyboard, mouse, primary or a monitor's name");
             s.screenName.clear();
             if (!pick(kScreens, name, s.screen)) {
                 s.screen = popup::ScreenChoice::Named;
                 s.screenName = name;
             }
             return QString();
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
    };
    return table;
}

QString badValue(const char* name, const QString& value, const QString& expected) {
    return QStringLiteral("%1: \"%2\" is not valid; expected %3")
        .arg(QString::fromLatin1(name), value, expected);
}

} // namespace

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

Style ServerSettings::styleFor(popup::Urgency urgency, const Style& rule) const {
    const auto u = size_t(std::clamp(int(urgency), 0, 2));
    return rule.over(urgencyStyle[u]).over(style).over(defaultStyle(colorPreference(), urgency));
}

popup::PopupOptions ServerSettings::popupOptions(const Style& s) const {
    popup::PopupOptions o;
    o.location = s.location.value_or(o.location);
    o.style = s.look.value_or(o.style);
    o.colorScheme = s.colorScheme.value_or(o.colorScheme);
    o.fadeInSpeed = o.fadeOutSpeed = s.fadeSpeed.value_or(o.fadeInSpeed);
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

QString defaultConfigPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quorvel/notifyd.conf");
}

QString stateDirectory() {
    const QString set = qEnvironmentVariable("XDG_STATE_HOME");
    return (QDir::isAbsolutePath(set) ? set : QDir::homePath() + QStringLiteral("/.local/state")) +
           QStringLiteral("/quorvel");
}

namespace {

// A group of name=value lines: the file's top (and [General]), or a [NAME] group.
struct Group {
    QString header; // empty for the top
    int line = 0;
    QList<Rules::Line> lines;
    QList<int> badLines; // lines that are neither a comment nor name=value
};

// The file as lines: blank lines and comments (# or ;) skipped, the rest by group, each with
// its line number, since QSettings cannot say where a value came from.
QList<Group> readGroups(QIODevice& file) {
    QList<Group> groups{Group{}};
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        const QString text = QString::fromUtf8(file.readLine()).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')) || text.startsWith(QLatin1Char(';')))
            continue;
        if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
            const QString header = text.mid(1, text.size() - 2).simplified();
            groups.append(Group{header.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 ? QString() : header,
                                number, {}, {}});
            continue;
        }
        Group& group = groups.last();
        const qsizetype equals = text.indexOf(QLatin1Char('='));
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
    compact.remove(QLatin1Char(' '));
    return pick(groups, compact, u) ? std::optional<popup::Urgency>(u) : std::nullopt;
}

const Setting* settingNamed(const QString& name) {
    for (const Setting& s : settingsTable())
        if (name == QLatin1String(s.name))
            return &s;
    return nullptr;
}

} // namespace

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

bool applySettingsFile(const QString& path, ServerSettings& settings, QString* error, QStringList* notes,
                       QStringList* skipped) {
    QString problem;
    std::optional<QByteArray> text = readRegularFile(path, kMaxSmallFileBytes, &problem);
    if (!text) {
        *error = path + QStringLiteral(": ") + problem;
        return false;
    }
    QBuffer file(&*text);
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    const QList<Group> groups = readGroups(file);
    ServerSettings read = settings;
    read.rules = Rules();
    // One bad line: the whole file stops, or with `skipped` only that line does.
    const auto bad = [&](const QString& what) {
        if (!skipped) {
            *error = what;
            return false;
        }
        *skipped << what + QStringLiteral("; left out");
        return true;
    };
    for (const Group& group : groups) {
        if (group.header.isEmpty()) {
            for (int line : group.badLines)
                if (!bad(QStringLiteral("%1:%2: not a name=value line").arg(path).arg(line)))
                    return false;
            for (const Rules::Line& l : group.lines) {
                const Setting* s = settingNamed(l.key);
                if (!s) {
                    if (notes)
                        *notes << QStringLiteral("%1:%2: %3 is no setting; left alone").arg(path).arg(l.number).arg(l.key);
                    continue;
                }
                // A bad value leaves the setting as it was.
                ServerSettings tried = read;
                const QString expected = s->apply(tried, l.value);
                if (expected.isEmpty()) {
                    read = std::move(tried);
                } else if (!bad(QStringLiteral("%1:%2: %3").arg(path).arg(l.number).arg(badValue(s->name, l.value, expected)))) {
                    return false;
                }
            }
        } else if (const std::optional<popup::Urgency> u = urgencyGroup(group.header)) {
            // [urgency=NAME]: the style keys, for popups of that urgency.
            for (int line : group.badLines)
                if (!bad(QStringLiteral("%1:%2: not a name=value line").arg(path).arg(line)))
                    return false;
            for (const Rules::Line& l : group.lines) {
                const StyleKey* key = styleKey(l.key);
                if (!key) {
                    if (!bad(QStringLiteral("%1:%2: %3 is no style setting; an urgency group takes only those")
                                 .arg(path)
                                 .arg(l.number)
                                 .arg(l.key)))
                        return false;
                    continue;
                }
                Style tried = read.urgencyStyle[size_t(*u)];
                const QString expected = key->apply(tried, l.value);
                if (expected.isEmpty())
                    read.urgencyStyle[size_t(*u)] = tried;
                else if (!bad(QStringLiteral("%1:%2: %3").arg(path).arg(l.number).arg(badValue(key->name, l.value, expected))))
                    return false;
            }
        } else if (group.header == QLatin1String("rule") || group.header.startsWith(QLatin1String("rule "))) {
            const QString name = group.header.mid(4).trimmed();
            if (!group.badLines.isEmpty())
                read.rules.leaveOut(name, group.line, group.badLines.first(), QStringLiteral("not a name=value line"), path);
            else
                read.rules.read(name, group.line, group.lines, path);
        } else if (notes) {
            *notes << QStringLiteral("%1:%2: [%3] is no group of the server's; left alone").arg(path).arg(group.line).arg(group.header);
        }
    }
    settings = read;
    return true;
}

namespace {

// --check-config: the rules as understood on standard output, what was not understood in the
// message.
SettingsResult checkConfig(const QString& path, bool named) {
    SettingsResult result;
    result.exitCode = 0;
    if (!QFileInfo::exists(path)) {
        result.message = named ? path + QStringLiteral(": no such settings file")
                               : path + QStringLiteral(": no settings file; the defaults are in force");
        result.exitCode = named ? 1 : 0;
        return result;
    }
    QString error;
    QStringList notes, skipped;
    if (!applySettingsFile(path, result.settings, &error, &notes, &skipped)) {
        result.message = error;
        result.exitCode = 1;
        return result;
    }
    QStringList listing;
    for (const QVariantMap& rule : result.settings.rules.describe())
        listing << ruleText(rule);
    if (listing.isEmpty())
        listing << QStringLiteral("no rules");
    result.listing = listing.join(QLatin1Char('\n'));
    notes = skipped + result.settings.rules.problems() + notes;
    result.message = notes.join(QLatin1Char('\n'));
    result.exitCode = notes.isEmpty() ? 0 : 1;
    return result;
}

} // namespace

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
        QStringLiteral("Settings file to read (default: %1)").arg(defaultConfigPath()),
        QStringLiteral("file"));
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     QStringLiteral("Take the name over from the server that owns it"));
    const QCommandLineOption check(
        QStringLiteral("check-config"),
        QStringLiteral("Read the settings file (FILE, or the one --config names) and list its rules as understood, "
                       "then exit: 0 when every line was understood, 1 otherwise. Needs no display."));
    parser.addOption(config);
    parser.addOption(replace);
    parser.addOption(check);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("With --check-config: the file to check"),
                                 QStringLiteral("[FILE]"));
    std::vector<QCommandLineOption> options;
    for (const Setting& s : settingsTable()) {
        options.emplace_back(QString::fromLatin1(s.name), s.help, QString::fromLatin1(s.valueName));
        parser.addOption(options.back());
    }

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
    if (positional.size() > (parser.isSet(check) ? 1 : 0)) {
        result.message = QStringLiteral("unexpected argument: ") + positional.last();
        result.exitCode = 2;
        return result;
    }
    if (parser.isSet(check))
        return checkConfig(positional.isEmpty() ? (parser.isSet(config) ? parser.value(config) : defaultConfigPath())
                                                : positional.first(),
                           !positional.isEmpty() || parser.isSet(config));

    const QString path = parser.isSet(config) ? parser.value(config) : defaultConfigPath();
    if (parser.isSet(config) && !QFileInfo::exists(path)) {
        result.message = path + QStringLiteral(": no such settings file");
        result.exitCode = 2;
        return result;
    }
    if (QFileInfo::exists(path)) {
        result.settings.configPath = path;
        QString error;
        const bool skip = fileErrors == FileErrors::Skip;
        if (!applySettingsFile(path, result.settings, &error, nullptr, skip ? &result.skipped : nullptr)) {
            if (!skip) {
                result.message = error;
                result.exitCode = 2;
                return result;
            }
            result.skipped << error + QStringLiteral("; the defaults are in force");
        }
    }

    const auto& table = settingsTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!parser.isSet(options[i]))
            continue;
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
