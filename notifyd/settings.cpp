// SPDX-License-Identifier: MIT
#include "settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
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

bool applySettingsFile(QSettings& file, ServerSettings& settings, QString* error) {
    if (file.status() != QSettings::NoError) {
        *error = file.fileName() + QStringLiteral(": cannot be read");
        return false;
    }
    for (const Setting& s : settingsTable()) {
        const QString key = QString::fromLatin1(s.name);
        if (!file.contains(key))
            continue;
        const QString value = file.value(key).toString();
        const QString expected = s.apply(settings, value);
        if (!expected.isEmpty()) {
            *error = file.fileName() + QStringLiteral(": ") + badValue(s.name, value, expected);
            return false;
        }
    }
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
        QSettings file(path, QSettings::IniFormat);
        QString error;
        if (!applySettingsFile(file, result.settings, &error)) {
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
    return result;
}

} // namespace notifyd
