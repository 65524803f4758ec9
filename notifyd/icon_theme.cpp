// SPDX-License-Identifier: MIT
#include "icon_theme.h"
#include "file_read.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmapCache>
#include <QRegularExpression>

#if QUORVEL_WITH_X11
#include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <cstring>

namespace notifyd {

namespace {

// A four-byte boundary after n bytes, as XSETTINGS pads names and strings.
qint64 padded(qint64 n) {
    // Adding 3 and clearing the two low bits rounds up: 5 gives 8, while 8 stays 8. The mask is 64
    // bits wide, so a length near the top of 32 bits is rounded without being cut.
    return (n + 3) & ~qint64(3);
}

// An unset variable reads as an empty string, which is not an absolute path, so unset, empty and
// relative values all end at the fallback.
QString absoluteOr(const char* variable, const QString& fallback) {
    const QString set = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(set) ? set : fallback;
}

QString dataHome() {
    return absoluteOr("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
}

// Relative entries are ignored, as the base directory rules ask.
QStringList dataDirs() {
    QStringList dirs;
    for (const QString& d : qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d))
            dirs << d;
    // This also applies when the variable was set but held nothing except relative entries.
    if (dirs.isEmpty())
        dirs << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    return dirs;
}

// The value of `key` in the group `group` of an ini-style file (a desktop file, GTK's
// settings.ini); a whole value in quotes loses them.
std::optional<QString> iniValue(const QString& path, const QString& group, const QString& key) {
    QString problem;
    std::optional<QByteArray> text = readRegularFile(path, kMaxSmallFileBytes, &problem);
    if (!text)
        return std::nullopt;
    QBuffer file(&*text);
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // The whole trimmed line must equal the header, so a group whose name merely starts
            // the same is not entered. Any other header ends the group.
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Needs at least one character before the '='. The key is compared whole, so a translated
        // "Icon[de]=" does not answer for "Icon", and neither does a line commented out with '#'.
        if (!inGroup || equals <= 0 || line.left(equals).trimmed() != key)
            continue;
        QString value = line.mid(equals + 1).trimmed();
        // A value that is one lone quote both starts and ends with it; the size test leaves that
        // value as it is.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

// The name becomes part of a path below, so one that isPlainIconName refuses, such as a name
// holding '/', counts as not installed before the disk is asked.
bool installed(const QString& theme, const QStringList& folders) {
    if (!isPlainIconName(theme))
        return false;
    for (const QString& folder : folders)
        if (QFileInfo(folder + QLatin1Char('/') + theme + QStringLiteral("/index.theme")).isFile())
            return true;
    return false;
}

} // namespace

std::optional<QByteArray> readXSettings() {
#if QUORVEL_WITH_X11
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    // xcb_connect hands back a connection object even when it fails, and that must be released
    // too, so the guard stands before the error check and covers every return after it.
    struct Closed {
        xcb_connection_t* c;
        ~Closed() { xcb_disconnect(c); }
    } closed{c};
    if (!c || xcb_connection_has_error(c))
        return std::nullopt;
    const auto atom = [c](const QByteArray& name) {
        // The 0 asks the server to make the atom if it does not exist yet, so XCB_ATOM_NONE here
        // means the request itself failed. Each call waits for its reply.
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    const xcb_atom_t selection = atom("_XSETTINGS_S" + QByteArray::number(screen));
    const xcb_atom_t settings = atom("_XSETTINGS_SETTINGS");
    if (selection == XCB_ATOM_NONE || settings == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const xcb_window_t window = owner ? owner->owner : xcb_window_t(XCB_NONE);
    std::free(owner);
    if (window == XCB_NONE)
        return std::nullopt;
    // The manager's window may be gone by now: that is an error reply, not a crash.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, settings, settings, 0, uint32_t(kMaxXSettingsBytes / 4)), nullptr);
    std::optional<QByteArray> blob;
    // The request counts its length in four-byte units, hence the division by 4 above. Bytes left
    // over mean the property is larger than the limit, and it is then dropped whole, since a cut
    // blob could not be walked to its end. The bytes are copied because the reply is freed next.
    if (reply && reply->format == 8 && reply->type == settings && reply->bytes_after == 0)
        blob = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                          xcb_get_property_value_length(reply));
    std::free(reply);
    return blob;
#else
    return std::nullopt;
#endif
}

// Walks the records in order, as none can be reached without the lengths of those before it. A
// blob that breaks off or holds an unknown type gives nothing, even when the wanted name had
// already been found.
std::optional<QString> xsettingsString(const QByteArray& blob, const QByteArray& name) {
    const qint64 size = blob.size();
    if (size < 12 || size > kMaxXSettingsBytes)
        return std::nullopt;
    const auto* p = reinterpret_cast<const uchar*>(blob.constData());
    bool big = false;
    switch (p[0]) {
    case 0: // LSBFirst
    case 'l':
        break;
    case 1: // MSBFirst
    case 'B':
        big = true;
        break;
    default:
        return std::nullopt;
    }
    // Bytes 01 02 read as 258 with the high byte first and as 513 otherwise. Neither reader checks
    // bounds: the caller must have compared `size - at` with what it reads.
    const auto card16 = [&](qint64 at) {
        return big ? quint32(p[at]) << 8 | p[at + 1] : quint32(p[at + 1]) << 8 | p[at];
    };
    const auto card32 = [&](qint64 at) {
        return big ? card16(at) << 16 | card16(at + 2) : card16(at + 2) << 16 | card16(at);
    };
    const quint32 count = card32(8);
    qint64 at = 12;
    std::optional<QString> found;
    // Every record takes at least 8 bytes, so a false count runs out of blob, not of time.
    for (quint32 i = 0; i < count; ++i) {
        if (size - at < 4)
            return std::nullopt;
        const uchar type = p[at];
        const qint64 nameLength = card16(at + 2);
        at += 4;
        // A 17-byte name such as Net/IconThemeName takes 20 padded bytes plus 4 for the serial, so
        // 24 must remain. Lengths are held in 64 bits, so a huge one fails this test and does not
        // wrap round.
        if (size - at < padded(nameLength) + 4)
            return std::nullopt;
        const bool wanted = nameLength == name.size() && std::memcmp(p + at, name.constData(), size_t(nameLength)) == 0;
        at += padded(nameLength) + 4; // the name and last-change-serial
        switch (type) {
        case 0: // integer
            if (size - at < 4)
                return std::nullopt;
            at += 4;
            break;
        case 1: { // string
            if (size - at < 4)
                return std::nullopt;
            const qint64 length = card32(at);
            at += 4;
            if (size - at < padded(length))
                return std::nullopt;
            // The first string record of that name wins. A record with the name but another type
            // is stepped over like the rest.
            if (wanted && !found)
                found = QString::fromUtf8(blob.constData() + at, length);
            at += padded(length);
            break;
        }
        case 2: // colour: four CARD16
            if (size - at < 8)
                return std::nullopt;
            at += 8;
            break;
        // The size of an unknown type is not known, so the next record cannot be found.
        default:
            return std::nullopt;
        }
    }
    return found;
}

std::optional<QString> gtkIconThemeName(const QString& configHome) {
    for (const char* version : {"gtk-3.0", "gtk-4.0"}) {
        const auto name = iniValue(configHome + QLatin1Char('/') + QLatin1String(version) + QStringLiteral("/settings.ini"),
                                   QStringLiteral("Settings"), QStringLiteral("gtk-icon-theme-name"));
        // A file that is missing, lacks the key or leaves it empty passes the question on to the
        // next version.
        if (name && !name->isEmpty())
            return name;
    }
    return std::nullopt;
}

// One to 128 characters, the first a letter, digit or underscore. That rules out '/' and names
// such as ".." that begin with a dot.
bool isPlainIconName(const QString& name) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9 ._+-]{0,127}$"));
    return allowed.match(name).hasMatch();
}

QStringList iconThemeFolders() {
    QStringList folders{dataHome() + QStringLiteral("/icons"), QDir::homePath() + QStringLiteral("/.icons")};
    for (const QString& d : dataDirs())
        folders << d + QStringLiteral("/icons");
    // The first of two equal folders stays, so the user's own folders keep their place ahead of
    // the system ones.
    folders.removeDuplicates();
    return folders;
}

// The explicit setting is returned without a look at the disk. Names found on the desktop count
// only when a folder holds their index.theme, so a theme since uninstalled falls through to the
// next source. hicolor is the last resort and is not checked either.
QString chooseIconTheme(const QString& setting, const std::optional<QByteArray>& xsettings, const QString& configHome,
                        const QStringList& folders) {
    if (!setting.isEmpty())
        return setting;
    if (xsettings) {
        if (const auto name = xsettingsString(*xsettings, "Net/IconThemeName"); name && installed(*name, folders))
            return *name;
    }
    if (const auto name = gtkIconThemeName(configHome); name && installed(*name, folders))
        return *name;
    if (installed(QStringLiteral("Adwaita"), folders))
        return QStringLiteral("Adwaita");
    return QStringLiteral("hicolor");
}

QString useIconTheme(const QString& setting) {
    const QStringList folders = iconThemeFolders();
    std::optional<QByteArray> xsettings;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        xsettings = readXSettings();
    const QString theme =
        chooseIconTheme(setting, xsettings, absoluteOr("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config")),
                        folders);
    QStringList pixmaps;
    for (const QString& d : dataDirs())
        pixmaps << d + QStringLiteral("/pixmaps");
    pixmaps << QStringLiteral("/usr/share/pixmaps");
    pixmaps.removeDuplicates();
    // Has to be worked out before the setters below, which overwrite the very values it compares
    // with.
    const bool changed = theme != QIcon::themeName() || folders != QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths(folders);
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    QIcon::setFallbackSearchPaths(pixmaps);
    QIcon::setThemeName(theme);
    // A theme icon keeps its cache key across themes, so pictures drawn from the old theme
    // would be found again under it.
    if (changed)
        QPixmapCache::clear();
    return theme;
}

std::optional<QString> desktopFileIn(const QString& applications, const QString& id) {
    QString file = id;
    if (file.endsWith(QLatin1String(".desktop")))
        file.chop(8);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]{0,199}$"));
    if (!plain.match(file).hasMatch() || file.contains(QLatin1String("..")))
        return std::nullopt;
    // An id's '-' may stand for a '/' of a subfolder (kde/foo.desktop is kde-foo). Only
    // folders that exist are entered, so the search stays as small as the tree it walks; a
    // flat file comes before one in a subfolder, and a shorter folder name before a longer.
    const auto find = [](const auto& self, const QString& folder, const QString& rest, int depth) -> std::optional<QString> {
        // For "a-b-c" the order is a-b-c.desktop, a/b-c.desktop, a/b/c.desktop, then
        // a-b/c.desktop, each folder being entered only if it exists. The lambda receives itself
        // as `self` in order to recurse.
        const QString flat = folder + QLatin1Char('/') + rest + QStringLiteral(".desktop");
        if (QFileInfo(flat).isFile())
            return flat;
        if (depth == 0)
            return std::nullopt;
        // Both sides of the dash must be non-empty. A dash in last place ends the loop, and no
        // later one could follow it.
        for (qsizetype dash = rest.indexOf(QLatin1Char('-')); dash > 0 && dash < rest.size() - 1;
             dash = rest.indexOf(QLatin1Char('-'), dash + 1)) {
            const QString sub = folder + QLatin1Char('/') + rest.left(dash);
            const QChar next = rest.at(dash + 1);
            // What follows the dash becomes the start of a file or folder name, so it keeps to the
            // rule of the pattern above: no leading '-' or '.'.
            if (next == QLatin1Char('-') || next == QLatin1Char('.') || !QFileInfo(sub).isDir())
                continue;
            if (auto found = self(self, sub, rest.mid(dash + 1), depth - 1))
                return found;
        }
        return std::nullopt;
    };
    // At most eight subfolders deep; at depth 0 only the flat name is still tried.
    return find(find, applications, file, 8);
}

std::optional<QString> desktopEntryIcon(const QString& id) {
    for (const QString& d : QStringList{dataHome()} + dataDirs()) {
        const auto path = desktopFileIn(d + QStringLiteral("/applications"), id);
        if (!path)
            continue;
        // The first file found is the entry, with or without an icon.
        const auto icon = iniValue(*path, QStringLiteral("Desktop Entry"), QStringLiteral("Icon"));
        // An overlong value is treated like a missing one. Otherwise the text goes back as the
        // entry gives it, with no check that such an icon exists.
        if (!icon || icon->isEmpty() || icon->size() > 4096)
            return std::nullopt;
        return icon;
    }
    return std::nullopt;
}

} // namespace notifyd
