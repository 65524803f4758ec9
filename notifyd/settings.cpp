// SPDX-License-Identifier: MIT
#include "settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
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

// The line of `path` that sets `key` (the last one, as QSettings reads it), or 0.
int lineOf(const QString& path, const QString& key) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    int line = 0, found = 0;
    bool general = true;
    while (!f.atEnd()) {
        ++line;
        const QString text = QString::fromUtf8(f.readLine()).trimmed();
        if (text.startsWith(QLatin1Char('[')))
            general = text.compare(QLatin1String("[General]"), Qt::CaseInsensitive) == 0;
        else if (general && text.section(QLatin1Char('='), 0, 0).trimmed() == key)
            found = line;
    }
    return found;
}

// The first line that is neither blank, a comment, a [section] nor a name=value line.
int malformedLine(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    int line = 0;
    while (!f.atEnd()) {
        ++line;
        const QString text = QString::fromUtf8(f.readLine()).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')) || text.startsWith(QLatin1Char(';')))
            continue;
        if (text.startsWith(QLatin1Char('[')) ? !text.endsWith(QLatin1Char(']')) : !text.contains(QLatin1Char('=')))
            return line;
    }
    return 0;
}

} // namespace

bool applySettingsFile(const QString& path, ServerSettings& settings, QString* error) {
    QSettings file(path, QSettings::IniFormat);
    const QFileInfo info(path);
    if (!info.isReadable()) {
        *error = path + QStringLiteral(": cannot be read");
        return false;
    }
    if (const int bad = malformedLine(path); bad > 0 || file.status() != QSettings::NoError) {
        *error = bad > 0 ? QStringLiteral("%1:%2: not a name=value line").arg(path).arg(bad)
                         : path + QStringLiteral(": cannot be read as name=value lines");
        return false;
    }
    ServerSettings read = settings;
    for (const Setting& s : settingsTable()) {
        const QString key = QString::fromLatin1(s.name);
        if (!file.contains(key))
            continue;
        const QVariant raw = file.value(key);
        // QSettings splits a value at commas; none of ours has one.
        const QString value = raw.metaType().id() == QMetaType::QStringList
                                  ? raw.toStringList().join(QLatin1Char(','))
                                  : raw.toString();
        const QString expected = s.apply(read, value);
        if (!expected.isEmpty()) {
            *error = QStringLiteral("%1:%2: %3").arg(path).arg(lineOf(path, key)).arg(badValue(s.name, value, expected));
            return false;
        }
    }
    settings = read;
    return true;
}

SettingsResult readSettings(const QStringList& arguments) {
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
    parser.addOption(config);
    parser.addOption(replace);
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
    if (!parser.positionalArguments().isEmpty()) {
        result.message = QStringLiteral("unexpected argument: ") + parser.positionalArguments().first();
        result.exitCode = 2;
        return result;
    }

    const QString path = parser.isSet(config) ? parser.value(config) : defaultConfigPath();
    if (parser.isSet(config) && !QFileInfo(path).isFile()) {
        result.message = path + QStringLiteral(": no such settings file");
        result.exitCode = 2;
        return result;
    }
    if (QFileInfo(path).isFile()) {
        result.settings.configPath = path;
        QString error;
        if (!applySettingsFile(path, result.settings, &error)) {
            result.message = error;
            result.exitCode = 2;
            return result;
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
