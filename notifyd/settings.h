// SPDX-License-Identifier: MIT
#pragma once

#include "rules.h"
#include "style.h"

#include "popup/popup_options.h"

#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <optional>

namespace notifyd {

// What the server is told by its settings file and command line; the command line wins.
struct ServerSettings {
    // How popups look: the top of the settings file, and its [urgency=NAME] groups by
    // popup::Urgency; what they leave unset is the default for the colour scheme.
    Style style;
    std::array<Style, 3> urgencyStyle;
    // light or dark, or as the desktop prefers (the settings portal), light where none says.
    enum class Theme { Auto, Light, Dark } theme = Theme::Auto;
    // What the desktop prefers now, for Theme::Auto; told by the portal while the server runs.
    ColorPreference desktopPreference = ColorPreference::Light;
    int visibleLimit = 5;
    int queueLimit = 50;
    // Closed notifications kept, newest first; 0 keeps none.
    int historyLimit = 100;
    // Do-not-disturb while the active window is full-screen.
    bool dndFullscreen = false;
    // The monitor a popup goes on, chosen when it appears: the active window's by default.
    popup::ScreenChoice screen = popup::ScreenChoice::ActiveWindow;
    QString screenName; // with ScreenChoice::Named
    // Seconds without input after which countdowns wait for the user; 0: never.
    int idleTimeS = 0;
    Markup markup = Markup::Full;
    // What a click on a popup's body does, by button; a tap on a touch screen as on-touch.
    ClickAction onButtonLeft = ClickAction::InvokeDefaultOrDismiss;
    ClickAction onButtonMiddle = ClickAction::None;
    ClickAction onButtonRight = ClickAction::Dismiss;
    ClickAction onTouch = ClickAction::InvokeDefaultOrDismiss;
    // Sounds played at all: the clients' and the styles'.
    bool sound = true;
    // The icon theme names are looked up in; empty: the desktop's.
    QString iconTheme;
    // The notification centre's panel: the screen edge it stands at, and its width.
    enum class CenterPosition { Right, Left } centerPosition = CenterPosition::Right;
    int centerWidth = 400;
    // The [rule NAME] groups of the settings file.
    Rules rules;
    bool replace = false;
    // The settings file read, watched for changes; empty when there is none.
    QString configPath;
    // --config named it, so no other file is looked for.
    bool configNamed = false;

    // The colour scheme in force.
    ColorPreference colorPreference() const;
    // The style of a popup of `urgency` that the rules give `rule`: every layer laid over
    // the ones below it.
    Style styleFor(popup::Urgency urgency, const Style& rule = {}) const;
    // The control's options for a popup of that style.
    popup::PopupOptions popupOptions(const Style& style) const;
    // For popups the rules say nothing of, at normal urgency.
    popup::PopupOptions popupOptions() const { return popupOptions(styleFor(popup::Urgency::Normal)); }
};

// The result of reading the settings: either settings, or what was wrong and the exit status
// (0 for --help and --version, which print their text instead).
struct SettingsResult {
    ServerSettings settings;
    QString message; // help, version or an error, printed by the caller
    QString listing; // what --check-config understood, for standard output
    int exitCode = -1; // -1: go on and serve
    // Every line of the settings file not understood (file:line: what, and what became of
    // it), or why the file could not be read at all; for the log. With FileErrors::Stop and a
    // bad line, also the last word that none of the file was taken.
    QStringList report;
};

// What a bad line of the settings file does: Stop keeps none of the file (a reload, where the
// settings in force stay); Skip leaves that line out and keeps the rest (the start, where
// the alternative is no server at all). Unknown names and groups are left alone either way.
enum class FileErrors { Stop, Skip };

// What a reload made of the settings file: whether it was taken, and the lines not understood
// (SettingsResult::report).
struct Reloaded {
    bool taken = false;
    QStringList report;
};

// A line of the settings file that was not understood.
struct FileNote {
    QString text; // file:line: what is wrong
    // A bad value or a line that is no name=value, rather than a name or group unknown here
    // or a rule left out.
    bool bad = false;
};

// What reading one settings file found besides the settings.
struct FileRead {
    QList<FileNote> notes; // in the file's order
    std::map<QString, int> setAt; // the line each setting was last taken from
    bool hasBad() const;
};

// The settings files looked for, in order: $XDG_CONFIG_HOME/quorvel/notifyd.conf (the
// user's), then quorvel/notifyd.conf in each folder of $XDG_CONFIG_DIRS (/etc/xdg when unset).
QStringList configSearchPath();
// The settings file the server reads when --config is not given: the first of
// configSearchPath() that exists, else the user's, so that one made later is read.
QString defaultConfigPath();
// Where the server keeps what it learns while running (history, do-not-disturb):
// $XDG_STATE_HOME/quorvel, ~/.local/state/quorvel when that is unset.
QString stateDirectory();

// Reads `file` (if it exists) and then the command line `arguments` (argv, program first).
// A bad command line is always an error (exit status 2).
SettingsResult readSettings(const QStringList& arguments, FileErrors fileErrors = FileErrors::Stop);

// Applies one settings file: each good line is taken, a bad one left out, and every line not
// understood is noted in `read` (when given); rules that cannot be read are left out, their
// lines noted too (and in settings.rules.problems()). False, with `error`, when the file
// cannot be read at all: only a regular file of at most kMaxSmallFileBytes is.
bool applySettingsFile(const QString& path, ServerSettings& settings, QString* error, FileRead* read = nullptr);

// The settings in force, one line each ("name = value", then where it was set: file:line or
// "default"), as --check-config lists them; `read` says which came from the file.
QStringList settingsListing(const ServerSettings& settings, const FileRead& read, const QString& path);
// Every name the settings file takes at its top.
QStringList settingNames();

// Sets one setting by name, as a line of the file does: empty when taken, otherwise what the
// value should be; nullopt for a name that is no setting.
std::optional<QString> applySetting(const QString& name, const QString& value, ServerSettings& settings);
// on, off, yes, no, true, false, 1, 0.
std::optional<bool> switchValue(const QString& text);

} // namespace notifyd
