// SPDX-License-Identifier: MIT
#pragma once

#include "rules.h"

#include "popup/popup_options.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace notifyd {

// What the server is told by its settings file and command line; the command line wins.
struct ServerSettings {
    popup::PopupLocation location = popup::PopupLocation::BottomRight;
    popup::PopupStyle style = popup::PopupStyle::Office2003;
    popup::ColorScheme colorScheme = popup::ColorScheme::Blue;
    int fadeSpeed = 5; // as the control's fade speeds: 0 appears and leaves at once
    int visibleLimit = 5;
    int queueLimit = 50;
    // Milliseconds in full view when the client leaves it to the server (expire_timeout -1),
    // per urgency; 0 stays until closed.
    int lowTimeMs = 5000;
    int normalTimeMs = 8000;
    int criticalTimeMs = 0;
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
    // The icon theme names are looked up in; empty: the desktop's.
    QString iconTheme;
    // The [rule NAME] groups of the settings file.
    Rules rules;
    bool replace = false;
    // The settings file read, watched for changes; empty when there is none.
    QString configPath;

    popup::PopupOptions popupOptions() const;
};

// The result of reading the settings: either settings, or what was wrong and the exit status
// (0 for --help and --version, which print their text instead).
struct SettingsResult {
    ServerSettings settings;
    QString message; // help, version or an error, printed by the caller
    QString listing; // what --check-config understood, for standard output
    int exitCode = -1; // -1: go on and serve
    // With FileErrors::Skip: the lines of the settings file left out (file:line: what is
    // wrong), or why the file could not be read at all; for the log.
    QStringList skipped;
};

// What a bad line of the settings file does: Stop keeps none of the file (a reload, where the
// settings in force stay); Skip leaves that line out and keeps the rest (the start, where
// the alternative is no server at all).
enum class FileErrors { Stop, Skip };

// The settings file the server reads when --config is not given.
QString defaultConfigPath();
// Where the server keeps what it learns while running (history, do-not-disturb):
// $XDG_STATE_HOME/quorvel, ~/.local/state/quorvel when that is unset.
QString stateDirectory();

// Reads `file` (if it exists) and then the command line `arguments` (argv, program first).
// A bad command line is always an error (exit status 2).
SettingsResult readSettings(const QStringList& arguments, FileErrors fileErrors = FileErrors::Stop);

// Applies one settings file; unknown keys are left alone (each noted in `notes` when given),
// bad values are errors that name the line. With `skipped`, each bad line is listed there
// and left out, and the rest applies. Rules that cannot be read are left out; their lines
// are in settings.rules.problems(). Only a regular file of at most kMaxSmallFileBytes is read.
bool applySettingsFile(const QString& path, ServerSettings& settings, QString* error, QStringList* notes = nullptr,
                       QStringList* skipped = nullptr);

// Sets one setting by name, as a line of the file does: empty when taken, otherwise what the
// value should be; nullopt for a name that is no setting.
std::optional<QString> applySetting(const QString& name, const QString& value, ServerSettings& settings);
// on, off, yes, no, true, false, 1, 0.
std::optional<bool> switchValue(const QString& text);

} // namespace notifyd
