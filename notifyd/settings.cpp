// SPDX-License-Identifier: MIT
#include "settings.h"

#include "file_read.h"
#include "icon_theme.h"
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

template <typename E>
struct Named {
    const char* name;
    E value;
};

constexpr Named<popup::PopupLocation> kLocations[] = {
    {"top-left", popup::PopupLocation::TopLeft},
    {"top-middle", popup::PopupLocation::TopMiddle},
    {"top-right", popup::PopupLocation::TopRight},
    {"bottom-left", popup::PopupLocation::BottomLeft},
    {"bottom-middle", popup::PopupLocation::BottomMiddle},
    {"bottom-right", popup::PopupLocation::BottomRight},
    {"left-middle", popup::PopupLocation::LeftMiddle},
    {"right-middle", popup::PopupLocation::RightMiddle},
    {"center", popup::PopupLocation::CenterScreen},
};

constexpr Named<popup::PopupStyle> kStyles[] = {
    {"office2003", popup::PopupStyle::Office2003},
    {"messenger", popup::PopupStyle::WindowsMessenger},
};

constexpr Named<popup::ColorScheme> kSchemes[] = {
    {"blue", popup::ColorScheme::Blue},     {"sand", popup::ColorScheme::Sand},
    {"grey", popup::ColorScheme::Grey},     {"red", popup::ColorScheme::Red},
    {"green", popup::ColorScheme::Green},   {"purple", popup::ColorScheme::Purple},
    {"yellow", popup::ColorScheme::Yellow}, {"rust", popup::ColorScheme::Rust},
};

constexpr Named<Markup> kMarkups[] = {
    {"full", Markup::Full},
    {"strip", Markup::Strip},
    {"none", Markup::None},
};

// The screen setting's words; any other value names a monitor.
constexpr Named<popup::ScreenChoice> kScreens[] = {
    {"keyboard", popup::ScreenChoice::ActiveWindow},
    {"mouse", popup::ScreenChoice::Pointer},
    {"primary", popup::ScreenChoice::Primary},
};

template <typename E, std::size_t N>
QString names(const Named<E> (&table)[N]) {
    QStringList out;
    for (const auto& row : table)
        out << QString::fromLatin1(row.name);
    return out.join(QStringLiteral(", "));
}

template <typename E, std::size_t N>
bool pick(const Named<E> (&table)[N], const QString& text, E& out) {
    for (const auto& row : table) {
        if (text.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0) {
            out = row.value;
            return true;
        }
    }
    return false;
}

bool number(const QString& text, int low, int high, int& out) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < low || v > high)
        return false;
    out = int(v);
    return true;
}

constexpr int kMaxTime = std::numeric_limits<int>::max();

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
QString nameOf(const Named<E> (&table)[N], E value) {
    for (const auto& row : table)
        if (row.value == value)
            return QString::fromLatin1(row.name);
    return {};
}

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

const std::vector<Setting>& settingsTable() {
    static const std::vector<Setting> table{
        choice("location", "Where popups appear", kLocations, &ServerSettings::location),
        choice("style", "How popups look", kStyles, &ServerSettings::style),
        choice("color-scheme", "Their colours", kSchemes, &ServerSettings::colorScheme),
        count("fade-speed", "How fast popups fade in and out: 1 slowest to 10 fastest (0: no fading)", 10,
              &ServerSettings::fadeSpeed),
        count("visible-limit", "How many popups may be on screen at once; more wait (0: no limit)",
              100, &ServerSettings::visibleLimit),
        count("queue-limit",
              "How many may wait; a full queue drops its oldest least urgent one (0: no limit)",
              100000, &ServerSettings::queueLimit),
        count("low-time", "Milliseconds a low-urgency popup stays when the client leaves it to us (0: until closed)",
              kMaxTime, &ServerSettings::lowTimeMs),
        count("normal-time", "The same for normal urgency", kMaxTime, &ServerSettings::normalTimeMs),
        count("critical-time", "The same for critical urgency", kMaxTime, &ServerSettings::criticalTimeMs),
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
        {"icon-theme", "name",
         QStringLiteral("The icon theme names of pictures are looked up in (default: the desktop's, else Adwaita, "
                        "else hicolor)"),
         [](ServerSettings& s, const QString& v) {
             const QString name = v.trimmed();
             if (!name.isEmpty() && !isPlainIconName(name))
                 return QStringLiteral("the name of an icon theme, without a slash");
             s.iconTheme = name;
             return QString();
         }},
    };
    return table;
}

QString badValue(const char* name, const QString& value, const QString& expected) {
    return QStringLiteral("%1: \"%2\" is not valid; expected %3")
        .arg(QString::fromLatin1(name), value, expected);
}

} // namespace

popup::PopupOptions ServerSettings::popupOptions() const {
    popup::PopupOptions o;
    o.location = location;
    o.style = style;
    o.colorScheme = colorScheme;
    o.fadeInSpeed = fadeSpeed;
    o.fadeOutSpeed = fadeSpeed;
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
