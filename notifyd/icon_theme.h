// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace notifyd {

// An XSETTINGS blob is a handful of small settings; one larger than this is not a real one.
inline constexpr qsizetype kMaxXSettingsBytes = 256 * 1024;

// The string setting `name` of an _XSETTINGS_SETTINGS property as read from the X server;
// nullopt when the blob is malformed, cut short, or has no such string.
std::optional<QString> xsettingsString(const QByteArray& blob, const QByteArray& name);

// The XSETTINGS manager's blob for this display's screen (a connection of its own to the X
// server of $DISPLAY); nullopt without a manager, or when its property is missing, of the
// wrong shape or too large to be real.
std::optional<QByteArray> readXSettings();

// gtk-icon-theme-name from GTK's settings.ini under `configHome`: gtk-3.0's, then gtk-4.0's.
std::optional<QString> gtkIconThemeName(const QString& configHome);

// A plain icon theme (or icon) name: no '/', not starting with a dot, of bounded length.
bool isPlainIconName(const QString& name);

// The folders icon themes are looked up in, in order: $XDG_DATA_HOME/icons, ~/.icons,
// each of $XDG_DATA_DIRS/icons.
QStringList iconThemeFolders();

// The theme the server looks names up in: `setting` when the user chose one, else the
// desktop's (`xsettings`, the XSETTINGS blob when on X11, then GTK's settings.ini under
// `configHome`) when it is installed in one of `folders`, else Adwaita when installed, else
// hicolor.
QString chooseIconTheme(const QString& setting, const std::optional<QByteArray>& xsettings, const QString& configHome,
                        const QStringList& folders);

// Chooses the theme as above from this session and hands it to QIcon, with its folders and
// /usr/share/pixmaps as the last place a name is looked up. Returns the theme chosen. Run
// at the start and on every reload, so a reload also follows the desktop's new theme.
QString useIconTheme(const QString& setting);

// The desktop file with id `id` under the applications folder `applications`: id.desktop, or
// per the desktop entry id rules a file in a subfolder, each '-' of the id possibly a '/'
// (kde-foo: kde-foo.desktop, then kde/foo.desktop); nullopt for an id that is not a plain
// one (no '/', no "..", at most 200 characters) or when there is none.
std::optional<QString> desktopFileIn(const QString& applications, const QString& id);

// The Icon= of the desktop file whose id a client sent in its desktop-entry hint, looked up
// in $XDG_DATA_HOME/applications and each of $XDG_DATA_DIRS/applications; nullopt for an id
// that is not a plain desktop-file id, or when there is no such file or no icon in it.
std::optional<QString> desktopEntryIcon(const QString& id);

} // namespace notifyd
