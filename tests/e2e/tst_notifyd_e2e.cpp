// SPDX-License-Identifier: MIT
// The installed kind of notification server on a real X server with a window manager and a
// session bus of its own, driven by real clients (notify-send, gdbus) and watched from
// outside: its popups as the window manager lists them, its signals as gdbus monitor hears them.
#include "strict_test.h"
#include "frame_watch.h"
#include "private_bus.h"
#include "process_end.h"
#include "xsession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDirIterator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <csignal>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// Runs the notification server as a separate process and judges it from outside. Before each test
// row, init() builds a NotifyDesktop: an X session, a private bus, the server and a gdbus monitor,
// in that order; cleanup() takes it down. Tests send through notify-send, gdbus or raw bus calls,
// then compare window lists, pixels read by FrameWatch, the signals gathered in `heard`, the
// control program's output or the history file. Since these arrive at their own pace, checks poll
// with XSession::waitFor(). Settings and state live under the desktop's own `home`; restartWith()
// rewrites the settings and starts the server again on the same bus and screen.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// image-data as a client puts it on the bus.
struct Pixels {
    // The rowstride is counted in bytes. With 4 channels of 8 bits, a 4 x 4 picture needs a
    // rowstride of 16 and 64 bytes of data; badInputKeepsServing_data() breaks one of these at a
    // time, with a rowstride of 8 or with 63 bytes.
    int width = 0, height = 0, rowstride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8, channels = 4;
    QByteArray data;
};

// The order here is the wire format: three integers, a boolean, two integers and a byte array
// inside one structure. A receiver reads by position, so moving a member changes what it means on
// the other side.
QDBusArgument& operator<<(QDBusArgument& a, const Pixels& p) {
    a.beginStructure();
    a << p.width << p.height << p.rowstride << p.hasAlpha << p.bitsPerSample << p.channels << p.data;
    a.endStructure();
    return a;
}
// Registering the type with Qt's D-Bus layer needs both directions, although these tests only send
// pictures. It has to read in the very order in which operator<< writes.
const QDBusArgument& operator>>(const QDBusArgument& a, Pixels& p) {
    a.beginStructure();
    a >> p.width >> p.height >> p.rowstride >> p.hasAlpha >> p.bitsPerSample >> p.channels >> p.data;
    a.endStructure();
    return a;
}

// Private dirty pages are those this process alone has written, so memory shared with other
// programs, such as library code, does not blur the figure. The result is -1 when the file cannot
// be opened, for instance because the process has gone, or when it has no such line.
qint64 privateDirtyKb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The multiline option lets ^ match at the start of each line and not just at the start of the
    // text. A line "Private_Dirty:      5120 kB" gives 5120.
    static const QRegularExpression line(QStringLiteral("^Private_Dirty:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    const auto m = line.match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// A server that has let its notifications go keeps at most 2 MiB of private memory more.
void verifyMemoryGivenBack(qint64 beforeKb, qint64 afterKb) {
#ifdef QUORVEL_SANITIZED
    // AddressSanitizer holds freed memory back on purpose; the normal build checks this.
    Q_UNUSED(beforeKb);
    Q_UNUSED(afterKb);
#else
    // 2048 kB is the 2 MiB allowed: from 5000 kB before, 7048 kB after passes and 7049 kB fails. A
    // failing QVERIFY2 returns from this helper alone, so both callers make it their last step.
    QVERIFY2(afterKb - beforeKb <= 2048, qPrintable(QStringLiteral("%1 kB more").arg(afterKb - beforeKb)));
#endif
}

// The lines of dark ink (the Blue scheme's text) inside `area`, top to bottom: how much ink
// each has and how wide it reaches.
struct Ink {
    // Summed over all rows of the line, so it grows with the weight of the strokes; this is what
    // tells bold from plain.
    int dark = 0;
    // The reach of the widest single row, from its first dark pixel to its last, both counted. It
    // is not the span of the whole line taken together.
    int width = 0;
};
// Reads the area once and walks it row by row. Neighbouring rows with ink make one line and a
// single blank row ends it: ink in rows 3 to 9 and 11 to 15 gives two entries. An accent or dot
// with a blank row under it would count as a line of its own, so callers choose texts and areas
// with care.
QList<Ink> inkLines(const FrameWatch& watch, const QRect& area) {
    const std::vector<quint32> pixels = watch.rootPixels(area);
    QList<Ink> lines;
    bool inLine = false;
    for (int y = 0; y < area.height(); ++y) {
        // These starting values lie outside the row on either side, so the first dark pixel sets
        // both ends. They are used only when the row had ink.
        int dark = 0, left = area.width(), right = -1;
        for (int x = 0; x < area.width(); ++x) {
            const quint32 p = pixels[size_t(y) * size_t(area.width()) + size_t(x)];
            // The limits take in the dark blue text and its blended edges and leave out a light
            // background. Blue may go higher than red and green because the text colour itself
            // leans to blue.
            if (((p >> 16) & 0xFF) < 0x70 && ((p >> 8) & 0xFF) < 0x70 && (p & 0xFF) < 0x90) {
                ++dark;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (dark == 0) {
            inLine = false;
            continue;
        }
        // The first inked row after a blank one opens a new entry; the rows below it add to the
        // same entry through lines.last().
        if (!inLine)
            lines.append(Ink{});
        inLine = true;
        lines.last().dark += dark;
        lines.last().width = std::max(lines.last().width, right - left + 1);
    }
    return lines;
}

// Goes into failure messages, as in "dark 120 wide 80; dark 90 wide 75". No lines give an empty
// string.
QString describe(const QList<Ink>& lines) {
    QStringList out;
    for (const Ink& l : lines)
        out << QStringLiteral("dark %1 wide %2").arg(l.dark).arg(l.width);
    return out.join(QStringLiteral("; "));
}

// What a server left in its history file, read as another program would once it has gone.
struct Stored {
    // The starting values stand for "not read". If the file does not open or a query fails, the
    // text stays empty and `open` stays -1, so a comparison with "ok" or 0 fails instead of
    // passing by accident.
    QString integrity;
    QStringList summaries; // oldest first
    int open = -1;         // written on arrival and never closed
};

// Opens the file over a named connection of its own and copies out what the tests compare. The
// inner block matters: the database handle and the query must be destroyed before
// removeDatabase(), as Qt warns about a connection still in use otherwise.
Stored readStored(const QString& path) {
    Stored out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("stored"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            // SQLite answers this check with the single row "ok" for a sound file and with
            // descriptions of the damage for others. next() has to be called before value(), since
            // a fresh query stands before its first row.
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
                out.integrity = q.value(0).toString();
            if (q.exec(QStringLiteral("SELECT summary FROM history ORDER BY id")))
                while (q.next())
                    out.summaries << q.value(0).toString();
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM still_open")) && q.next())
                out.open = q.value(0).toInt();
            db.close();
        }
    }
    // Frees the name for the next call. killedDuringAFlood() reads the file twice in one test,
    // before and after the restart.
    QSqlDatabase::removeDatabase(QStringLiteral("stored"));
    return out;
}

// Every file under `folder` with its bytes.
std::map<QString, QByteArray> filesUnder(const QString& folder) {
    // Keyed by the full path, because fileName() gives back the name the QFile was made with. Two
    // results can therefore be compared only when they were taken of the same folder, as
    // losingServerChangesNothing() does.
    std::map<QString, QByteArray> out;
    // Hidden files and subfolders are included, so a stray dot file left by a program shows up as
    // a difference too.
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile f(it.next());
        // A file that cannot be read still gets an entry, so its coming or going changes the map.
        out[f.fileName()] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
    return out;
}

// An XSETTINGS manager as a desktop runs one: it owns _XSETTINGS_S0 and keeps its settings in
// the _XSETTINGS_SETTINGS property of the window that owns it, while its connection lasts.
class XSettingsManager {
public:
    // Closing the connection makes the X server destroy the window, and with it the selection
    // ownership and the property. This is how the manager disappears from the desktop; no explicit
    // release is needed.
    ~XSettingsManager() {
        if (m_c)
            xcb_disconnect(m_c);
    }

    // Writes the settings first and claims the selection last, so a client that notices the new
    // owner finds the property already filled. Returns true only when the X server confirms the
    // ownership. The object must outlive every program that should see its settings.
    bool start(const QByteArray& display, const QByteArray& iconTheme) {
        int screen = 0;
        m_c = xcb_connect(display.constData(), &screen);
        // xcb_connect() gives a connection object even when it fails, so the error is asked for
        // separately. The object has to be disconnected in that case too, which the destructor
        // does.
        if (xcb_connection_has_error(m_c))
            return false;
        const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const xcb_window_t window = xcb_generate_id(m_c);
        // A window that only carries the property: one pixel, outside the screen and not mapped
        // here. The X protocol demands depth 0 and border width 0 of an input-only window, which
        // is what these arguments give.
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, root->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray blob = settings(iconTheme);
        const xcb_atom_t property = atom("_XSETTINGS_SETTINGS");
        // Format 8 sends the settings as plain bytes, so the X server does no byte swapping on
        // them; the byte order is part of the data itself. The property's type is the atom of the
        // same name.
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, property, property, 8, uint32_t(blob.size()),
                            blob.constData());
        // The selection's name ends in the screen number, so screen 0 gives _XSETTINGS_S0.
        const xcb_atom_t selection = atom("_XSETTINGS_S" + QByteArray::number(screen));
        xcb_set_selection_owner(m_c, window, selection, XCB_CURRENT_TIME);
        // Claiming a selection has no reply, so success is checked by asking who owns it. The
        // round trip also makes sure that the window, the property and the claim have all been
        // handled before start() returns.
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, selection), nullptr);
        const bool owned = owner && owner->owner == window;
        std::free(owner);
        return owned;
    }

private:
    // The 0 asks the X server to create the atom if no one has used the name yet, which is to be
    // expected on a fresh display. A failed request gives XCB_ATOM_NONE.
    xcb_atom_t atom(const QByteArray& name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    // Little-endian: a colour and an integer first, as real managers send, then the theme.
    static QByteArray settings(const QByteArray& iconTheme) {
        // Builds the whole property: a head of byte order, serial and number of settings, then
        // each setting as type, name, its own serial and value. Parts are kept on 4-byte
        // boundaries, because readers step from one to the next by that rule.
        QByteArray b;
        // Low byte first whatever machine this runs on, matching the byte order given in the head.
        // 400 goes out as 90 01 in hexadecimal, and as 90 01 00 00 through card32().
        const auto card16 = [&](quint16 v) { b += char(v & 0xFF); b += char(v >> 8); };
        const auto card32 = [&](quint32 v) { card16(quint16(v)); card16(quint16(v >> 16)); };
        // Fills up to the next multiple of four. "Gtk/Color" has 9 bytes and gets 3 zeros; the
        // outer % 4 turns the 4 that a text of 8 bytes would get into none.
        const auto padded = [&](const QByteArray& t) { b += t; b += QByteArray((4 - t.size() % 4) % 4, '\0'); };
        // The length written is the name's own, without the padding; the reader works out the
        // padding from it. The last field is the setting's own serial.
        const auto header = [&](char type, const QByteArray& name) {
            b += type;
            b += '\0';
            card16(quint16(name.size()));
            padded(name);
            card32(0);
        };
        b += QByteArray(4, '\0');
        card32(1);
        // The number of settings that follow. It must match the number of header() calls below, or
        // a reader stops early or runs past the end.
        card32(3);
        header(2, "Gtk/Color");
        // A colour takes four 16-bit values, written here as two 32-bit ones. All bits are set, so
        // the order of the halves makes no difference.
        card32(0xFFFFFFFF);
        card32(0xFFFFFFFF);
        header(0, "Net/DoubleClickTime");
        card32(400);
        header(1, "Net/IconThemeName");
        // A text value has its unpadded length in front, like a name but in 32 bits: "FromX" is
        // written as 5, then five letters and three zeros.
        card32(quint32(iconTheme.size()));
        padded(iconTheme);
        return b;
    }

    // Null until start() runs, so a manager declared but not started, as in the rows of
    // desktopsIconTheme() without one, ends without touching X.
    xcb_connection_t* m_c = nullptr;
};

// A theme of one icon, dialog-information, a square of one colour at 16, 24, 32 and 48 px.
bool writeTheme(const QString& icons, const QString& name, QRgb colour) {
    // Makes the folder tree of an icon theme, such as FromX/16x16/status/dialog-information.png,
    // and its index.theme. The size groups are gathered apart and written after the [Icon Theme]
    // group, since that group has to be complete before the next one starts. Returns false at the
    // first folder or file that fails.
    QByteArray index = "[Icon Theme]\nName=" + name.toUtf8() + "\nDirectories=";
    QByteArray groups;
    for (int size : {16, 24, 32, 48}) {
        const QByteArray dir = QByteArray::number(size) + "x" + QByteArray::number(size) + "/status";
        index += dir + ",";
        groups += "\n[" + dir + "]\nSize=" + QByteArray::number(size) + "\nType=Fixed\n";
        QImage image(size, size, QImage::Format_RGB32);
        // One flat colour lets a test recognise the theme on the screen by counting pixels of
        // exactly that value.
        image.fill(colour);
        const QString folder = icons + QLatin1Char('/') + name + QLatin1Char('/') + QString::fromLatin1(dir);
        if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/dialog-information.png")))
            return false;
    }
    QFile f(icons + QLatin1Char('/') + name + QStringLiteral("/index.theme"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(index + "\n" + groups);
    return true;
}

} // namespace

// This specialises a template of Qt's, so it stands at global scope, after the unnamed namespace
// has closed. QVariant::fromValue() and the D-Bus registration work with Pixels through it.
Q_DECLARE_METATYPE(Pixels)

// A desktop: X, a window manager, a bus, our server, and a listener for its signals.
class NotifyDesktop {
public:
    // Members are destroyed in reverse order, so the X session and the bus, declared first,
    // outlive the programs that are connected to them.
    XSession x;
    PrivateBus bus;
    OwnedProcess server;
    OwnedProcess monitor;
    // Everything the monitor has printed since it started. It is only added to, and signalsHeard()
    // reads it from the beginning each time, so no check can use up a signal another one needs.
    QByteArray heard;
    // The server's settings and what it keeps (history, do-not-disturb), apart from the
    // user's and from every other test's.
    QTemporaryDir home;
    // Variables of this session the programs are started without, and ones set for them.
    QStringList unset;
    // Like `unset`, this takes effect with the next program started; one already running keeps its
    // environment. Tests therefore fill both before they call restartWith(). A name in both ends
    // up set.
    QMap<QString, QString> set;

    // Stops at the first step that fails and leaves that step's message in `error`. It returns
    // only once the server owns its name and the monitor listens, so a test's first notification
    // cannot be missed by either.
    bool start(const QStringList& serverArgs, QString* error) {
        if (!x.start(error) || !bus.start(error))
            return false;
        return startServer(server, serverArgs, error) && listen(error);
    }

    // Ends both programs before any member goes, so neither sees its folder, its bus or its
    // display vanish while it still runs.
    ~NotifyDesktop() {
        endProcess(monitor);
        endProcess(server);
    }

    // Built anew at each call, so later changes to `unset` and `set` count. The removals come
    // after the session's own variables and before the ones to set, which gives `set` the last
    // word.
    QProcessEnvironment env() const {
        QProcessEnvironment e = x.env();
        bus.addTo(e);
        e.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        for (const QString& name : unset)
            e.remove(name);
        for (auto it = set.cbegin(); it != set.cend(); ++it)
            e.insert(it.key(), it.value());
        return e;
    }
    // This path and the next must agree with XDG_CONFIG_HOME and XDG_STATE_HOME in env(). They
    // differ from what the server uses if a test puts either variable into `set` or `serverOnly`.
    QString configFile() const { return home.filePath(QStringLiteral("config/quorvel/notifyd.conf")); }
    QString historyFile() const { return home.filePath(QStringLiteral("state/quorvel/history.sqlite")); }

    // quorvel-notifyctl as a user runs it: its output, and its exit status in `code`.
    QString ctl(const QStringList& args, int* code = nullptr, QString* err = nullptr) const {
        // Waits up to 15 seconds for the command. A crash is reported as -1, apart from the
        // statuses the tests look for: 0 for done, 1 for refused, 3 for no server. Errors come
        // back through `err` and are not mixed into the returned text.
        OwnedProcess p;
        p.setProcessEnvironment(env());
        p.start(QStringLiteral(QUORVEL_NOTIFYCTL_PATH), args);
        p.waitForFinished(15000);
        if (code)
            *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        if (err)
            *err = QString::fromLocal8Bit(p.readAllStandardError());
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    // Anything that is not JSON, such as the empty output when no server answers, gives an empty
    // object, whose values read as 0 and false. Waiting for a nonzero count therefore also waits
    // until the server answers.
    QJsonObject counts() const {
        return QJsonDocument::fromJson(ctl({QStringLiteral("--json"), QStringLiteral("count")}).toUtf8()).object();
    }

    // Given to the server alone, besides env(): what a desktop session gives it.
    QProcessEnvironment serverOnly;

    // Starts a server in the process given and returns once that process owns the name. The
    // process is a parameter so that a test can run a second server beside the desktop's own.
    // `serverOnly` is put in after env() and wins over it.
    bool startServer(QProcess& p, const QStringList& args, QString* error) {
        QProcessEnvironment e = env();
        for (const QString& name : serverOnly.keys())
            e.insert(name, serverOnly.value(name));
        p.setProcessEnvironment(e);
        // Keeps the server's messages apart from its output and unread in the process, since
        // several tests search them after it has ended.
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(QStringLiteral(QUORVEL_NOTIFYD_PATH), args);
        if (!p.waitForStarted(10000)) {
            *error = QStringLiteral("the server did not start");
            return false;
        }
        // Compares the owner with this very process, because with --replace the older server still
        // holds the name for a while. The second condition ends the wait as soon as the process
        // dies, so its own message is reported instead of a timeout.
        if (!XSession::waitFor([&] { return owner() == p.processId() || p.state() != QProcess::Running; }, 15000)) {
            *error = QStringLiteral("the server did not take the name");
            return false;
        }
        if (p.state() != QProcess::Running) {
            *error = QStringLiteral("the server ended: ") + QString::fromLocal8Bit(p.readAllStandardError());
            return false;
        }
        return true;
    }

    bool listen(QString* error) {
        // Waits for gdbus to say that it is listening. A signal sent before that would be lost,
        // and every later check of close reasons would wait for it in vain.
        monitor.setProcessEnvironment(env());
        monitor.start(QStringLiteral("gdbus"), {QStringLiteral("monitor"), QStringLiteral("--session"),
                                                QStringLiteral("--dest"), kService});
        if (!monitor.waitForStarted(10000) ||
            !XSession::waitFor([this] {
                // QProcess takes in output only while events run or in a wait like this one; the
                // test has no event loop of its own here.
                monitor.waitForReadyRead(50);
                heard += monitor.readAllStandardOutput();
                return heard.contains("Monitoring signals");
            }, 10000)) {
            *error = QStringLiteral("gdbus monitor did not start");
            return false;
        }
        return true;
    }

    // The process that owns the name, 0 when none.
    qint64 owner() const {
        // Asks the bus itself, through a separate program. A reply such as "(uint32 4242,)" gives
        // 4242; with no owner gdbus prints only an error, which is not in the text returned, and
        // the result is 0.
        const QString reply = run(QStringLiteral("gdbus"),
                                  {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("-d"),
                                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("-o"),
                                   QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("-m"),
                                   QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"), kService});
        static const QRegularExpression number(QStringLiteral("uint32 (\\d+)"));
        const auto m = number.match(reply);
        return m.hasMatch() ? m.captured(1).toLongLong() : 0;
    }

    // Runs a program in this desktop's environment to its end and returns its standard output.
    // What it writes to standard error is dropped, so a failed call shows up as empty text or,
    // when asked for, in `exitCode`.
    QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) const {
        OwnedProcess p;
        p.setProcessEnvironment(env());
        p.start(program, args);
        p.waitForFinished(15000);
        if (exitCode)
            *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }

    // The -p option makes notify-send print the id. A result of 0 means that no number was
    // printed. run() waits for the program to end, so -A and --wait do not belong here: with them
    // notify-send stays until its notification closes, and tests start it as a process of their
    // own instead.
    uint notifySend(const QStringList& args) const {
        return run(QStringLiteral("notify-send"), QStringList{QStringLiteral("-p")} + args).trimmed().toUInt();
    }

    // The "--" keeps an argument that begins with a minus sign from being read as an option. A
    // method without results gives "()", and a failed one gives empty text, which is why tests
    // compare with "()".
    QString gdbusCall(const QString& method, const QStringList& args) const {
        return run(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                                                        QStringLiteral("-d"), kService, QStringLiteral("-o"), kPath,
                                                        QStringLiteral("-m"), kService + QLatin1Char('.') + method,
                                                        QStringLiteral("--")} + args);
    }

    // The popup titled `summary`, once it is shown.
    QString popup(const QString& summary, qint64 pid = 0) const {
        // Looks for the title between its quotes, as the property is printed, so "First" does not
        // match a popup titled "First again". `pid` is for a server other than the desktop's own.
        // The result is empty when no such popup comes in time; if several have the title, the
        // last listed is taken.
        QString found;
        XSession::waitFor([&] {
            for (const QString& w : x.popupWindows(pid ? pid : server.processId()))
                if (x.property(w, "_NET_WM_NAME").contains(QStringLiteral("= \"%1\"").arg(summary)))
                    found = w;
            return !found.isEmpty();
        });
        return found;
    }

    // Looks only among the windows of `server`, so it says nothing about a second server's popups.
    bool gone(const QString& window) const {
        return XSession::waitFor([&] { return !x.popupWindows(server.processId()).contains(window); });
    }

    // The signals gdbus monitor has printed so far, as "NotificationClosed 5 3" and
    // "ActionInvoked 5 yes".
    QStringList signalsHeard() {
        // Takes in new output, then parses the whole text again. Each call therefore gives the
        // complete list in the order in which the signals came, and comparing or counting entries
        // is safe to repeat.
        monitor.waitForReadyRead(20);
        heard += monitor.readAllStandardOutput();
        // Both signals start with the id. The second value is a number for NotificationClosed, the
        // reason, or a quoted text for ActionInvoked, the action's key. "NotificationClosed
        // (uint32 5, uint32 3)" after the interface name becomes "NotificationClosed 5 3".
        static const QRegularExpression line(QStringLiteral(
            "org\\.freedesktop\\.Notifications\\.(\\w+) \\(uint32 (\\d+), (?:uint32 (\\d+)|'([^']*)')\\)"));
        QStringList out;
        for (auto it = line.globalMatch(QString::fromUtf8(heard)); it.hasNext();) {
            const auto m = it.next();
            out << QStringLiteral("%1 %2 %3").arg(m.captured(1), m.captured(2),
                                                 m.captured(3).isEmpty() ? m.captured(4) : m.captured(3));
        }
        return out;
    }
    // Searches everything heard since the start, so a signal that came before the call counts as
    // well.
    bool hears(const QString& signal) {
        return XSession::waitFor([&] { return signalsHeard().contains(signal); });
    }
    // The space after the id keeps id 1 from matching the signal of id 12. Gives the reason as
    // text, or an empty string when the notification was not closed in time.
    QString closedOf(uint id) {
        QString reason;
        XSession::waitFor([&] {
            for (const QString& s : signalsHeard())
                if (s.startsWith(QStringLiteral("NotificationClosed %1 ").arg(id)))
                    reason = s.section(QLatin1Char(' '), 2);
            return !reason.isEmpty();
        });
        return reason;
    }
};

class TestNotifydOnScreen : public StrictTest {
    Q_OBJECT
private slots:
    // Has to happen before the first Pixels goes onto the bus: until then Qt has no D-Bus
    // signature for it. Once for the whole program is enough.
    void initTestCase() { qDBusRegisterMetaType<Pixels>(); }
    void init() {
        // This class's init() hides the base class's, which Qt Test would have called otherwise,
        // so it is called by name.
        StrictTest::init();
        m_desk = std::make_unique<NotifyDesktop>();
        QString error;
        // The long display time keeps popups sent without -t up while a test looks at them.
        // restartWith() replaces these arguments, so a test that still needs the time passes it
        // again.
        QVERIFY2(m_desk->start({QStringLiteral("--normal-time"), QStringLiteral("20000")}, &error), qPrintable(error));
    }
    // Ends this row's programs now, so the next row starts with a new bus, new ids from the server
    // and an empty home.
    void cleanup() { m_desk.reset(); }

    void summaryAndBody();
    // Qt Test fills the table from the function ending in _data and then runs the test once a row,
    // with init() and cleanup() around each row.
    void stackClosesUp_data();
    void stackClosesUp();
    void replacedSmallerLeavesNoHole();
    void replaceKeepsTheWindow();
    void actionButtonReachesTheClient();
    void closeReasons_data();
    void closeReasons();
    void clicksOnThePopup_data();
    void clicksOnThePopup();
    void badInputKeepsServing_data();
    void badInputKeepsServing();
    void clientThatVanishes();
    void nameOwnedAndReplaced();
    void load();
    void controlCommand();
    void centerHoldsPopups();
    void lockHoldsEverything();
    void historySurvivesRestart();
    void doNotDisturbFlood();
    void rulesSuppressRestyleAndRun();
    void volumeScriptLeavesOnePopup();
    void idleUserMissesNothing();
    void waylandWithoutIdleProtocol();
    void markupFromNotifySend();
    void fadesOnlyWhereTheyShow();
    void endingKeepsWhatIsOpen_data();
    void endingKeepsWhatIsOpen();
    void killedDuringAFlood();
    void losingServerChangesNothing();
    void busGoingAwayEndsTheServer();
    void closedAtOnceWithoutCompositor_data();
    void closedAtOnceWithoutCompositor();
    void largePictureShowsOnceRead();
    void widePictureKeepsItsProportions_data();
    void widePictureKeepsItsProportions();
    void themeFollowsTheDesktop();
    void replacedWhilePicturesAreRead();
    void cardsInTheThemesColours();
    void makoStyleLinesReachTheScreen();
    void themeIconOnAnyDesktop_data();
    void themeIconOnAnyDesktop();
    void desktopsIconTheme_data();
    void desktopsIconTheme();

private:
    // The popups' look, from a "style" column: the server again in that style unless it is
    // the default.
    void startInStyle() {
        // Reads the row's "style", so it can be called only from a test whose table has that
        // column. The office2003 row goes on with the server that init() started, without a
        // settings file; other rows restart it with a style line.
        QFETCH(QString, style);
        if (style != QLatin1String("office2003"))
            restartWith("style=" + style.toLatin1() + '\n', {QStringLiteral("--normal-time"), QStringLiteral("20000")});
    }
    // Shared by the tests that must hold for both looks. Its names double as the values written
    // into the settings file.
    static void addStyleColumn() {
        QTest::addColumn<QString>("style");
        QTest::newRow("office2003") << QStringLiteral("office2003");
        QTest::newRow("card") << QStringLiteral("card");
    }

    // The server again, with a settings file of these lines and these arguments.
    void restartWith(const QByteArray& settings, const QStringList& args = {}) {
        // The old server is ended before the file is written, and the new one reads it at its
        // start. Screen, bus and monitor stay, so `heard` keeps the signals of the earlier server
        // too. A QVERIFY that fails in here leaves only this function; a caller that must not go
        // on asks QTest::currentTestFailed() afterwards.
        NotifyDesktop& d = *m_desk;
        endProcess(d.server);
        // The folder does not exist in a fresh home until a test makes it.
        QDir().mkpath(QFileInfo(d.configFile()).absolutePath());
        QFile conf(d.configFile());
        QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write(settings);
        // Closed before the start, so all lines have reached the file when the server reads it.
        conf.close();
        QString error;
        QVERIFY2(d.startServer(d.server, args, &error), qPrintable(error));
    }

    // Held by pointer so that a test can throw the desktop away and build one with other
    // arguments, as load() and themeFollowsTheDesktop() do.
    std::unique_ptr<NotifyDesktop> m_desk;
};

void TestNotifydOnScreen::summaryAndBody() {
    // The folder goes when the test returns, so the icon stays readable for the server as long as
    // its popup is looked at.
    QTemporaryDir dir;
    QImage icon(48, 48, QImage::Format_ARGB32);
    icon.fill(Qt::darkGreen);
    QVERIFY(icon.save(dir.filePath(QStringLiteral("icon.png"))));
    const uint id = m_desk->notifySend({QStringLiteral("-u"), QStringLiteral("critical"), QStringLiteral("-t"),
                                        QStringLiteral("0"), QStringLiteral("-a"), QStringLiteral("Builder"),
                                        QStringLiteral("-i"), dir.filePath(QStringLiteral("icon.png")),
                                        QStringLiteral("-h"), QStringLiteral("int:value:40"), QStringLiteral("-e"),
                                        QStringLiteral("Build finished"), QStringLiteral("All 23 tests passed")});
    QVERIFY(id != 0);
    const QString w = m_desk->popup(QStringLiteral("Build finished"));
    QVERIFY2(!w.isEmpty(), "no popup titled with the summary");
    // The window type is what tells the window manager to treat this as a notification and not as
    // an ordinary window of a program.
    const QString type = m_desk->x.property(w, "_NET_WM_WINDOW_TYPE");
    QVERIFY2(type.contains(QLatin1String("_NET_WM_WINDOW_TYPE_NOTIFICATION")), qPrintable(type));
    // A bare notify-send, as a user types it.
    QVERIFY(m_desk->notifySend({QStringLiteral("Second"), QStringLiteral("body")}) > id);
    QVERIFY(!m_desk->popup(QStringLiteral("Second")).isEmpty());
}

void TestNotifydOnScreen::replaceKeepsTheWindow() {
    const uint id = m_desk->notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("Copying"),
                                        QStringLiteral("1 of 3")});
    const QString before = m_desk->popup(QStringLiteral("Copying"));
    QVERIFY(!before.isEmpty());
    // notify-send prints the id the server answered with. A replacement has to answer with the id
    // it was given, not with a fresh one.
    QCOMPARE(m_desk->notifySend({QStringLiteral("-r"), QString::number(id), QStringLiteral("-t"), QStringLiteral("0"),
                                 QStringLiteral("Copied"), QStringLiteral("3 of 3")}),
             id);
    QCOMPARE(m_desk->popup(QStringLiteral("Copied")), before);
    // Comparing the whole list shows two things at once: the window is the same one, and no second
    // popup was left beside it.
    QCOMPARE(m_desk->x.popupWindows(m_desk->server.processId()), QStringList{before});
    // A replacement is not a closing: a client that got a signal here would take its own
    // notification for finished.
    QVERIFY(!m_desk->signalsHeard().join(QLatin1Char('|')).contains(QLatin1String("NotificationClosed")));
    // A closed id gives a new notification.
    m_desk->gdbusCall(QStringLiteral("CloseNotification"), {QString::number(id)});
    QCOMPARE(m_desk->closedOf(id), QStringLiteral("3"));
    QVERIFY(m_desk->notifySend({QStringLiteral("-r"), QString::number(id), QStringLiteral("Again")}) > id);
}

// Three popups from notify-send, the middle one closed by quorvel-notifyctl: the newest
// moves into its place; the oldest closed by CloseNotification: the newest stands where the
// oldest stood. The places are read by another X client.
void TestNotifydOnScreen::stackClosesUp_data() { addStyleColumn(); }

void TestNotifydOnScreen::stackClosesUp() {
    // Runs in both looks. The newest popup stands farthest from the corner, so closing one below
    // it has to bring it down.
    startInStyle();
    NotifyDesktop& d = *m_desk;
    QList<uint> ids;
    QStringList windows;
    // Each popup is waited for before the next is sent, which fixes their order in the stack and
    // keeps `ids` and `windows` in step.
    for (const QString& summary : {QStringLiteral("Stack one"), QStringLiteral("Stack two"), QStringLiteral("Stack three")}) {
        ids << d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), summary, QStringLiteral("body")});
        windows << d.popup(summary);
        QVERIFY2(!windows.last().isEmpty(), qPrintable(summary));
    }
    // Standing where `place` stood, on the same bottom edge (popups grow from the corner).
    const auto settled = [&](const QString& w, const QRect& place) {
        // The target keeps the popup's own size and x and takes only the bottom edge of the place.
        // A card 80 px high moving to a place that ends at y 1000 must have its top at 921, since
        // QRect counts the bottom row as inside.
        QRect at = d.x.clientRect(w);
        at.moveBottom(place.bottom());
        return XSession::waitFor([&] { return d.x.clientRect(w) == at; }, 5000);
    };
    QList<QRect> before;
    for (const QString& w : windows)
        before << d.x.clientRect(w);
    QVERIFY2(!before[0].intersects(before[1]) && !before[1].intersects(before[2]),
             qPrintable(QStringLiteral("%1 %2 %3").arg(before[0].y()).arg(before[1].y()).arg(before[2].y())));
    // One straight column: each at the same x and of one width (a card's theme's, 360 px).
    QFETCH(QString, style);
    // In the card look the width is checked against the theme's 360 px. In the other look only
    // equality with the first popup counts.
    for (const QRect& r : before)
        QVERIFY2(r.x() == before[0].x() && r.width() == (style == QLatin1String("card") ? 360 : before[0].width()),
                 qPrintable(QStringLiteral("x %1 width %2").arg(r.x()).arg(r.width())));

    int code = -1;
    d.ctl({QStringLiteral("close"), QString::number(ids[1])}, &code);
    QCOMPARE(code, 0);
    QVERIFY(d.gone(windows[1]));
    QVERIFY2(settled(windows[2], before[1]),
             qPrintable(QStringLiteral("the newest ends at y %1, the closed one ended at %2")
                            .arg(d.x.clientRect(windows[2]).bottom()).arg(before[1].bottom())));
    // The popup below the closed one must stay where it was. It is compared after the newest has
    // settled, when the stack has finished moving.
    QCOMPARE(d.x.clientRect(windows[0]), before[0]);

    d.gdbusCall(QStringLiteral("CloseNotification"), {QString::number(ids[0])});
    QVERIFY(d.gone(windows[0]));
    QVERIFY2(settled(windows[2], before[0]),
             qPrintable(QStringLiteral("the newest ends at y %1, the oldest ended at %2")
                            .arg(d.x.clientRect(windows[2]).bottom()).arg(before[0].bottom())));
    d.gdbusCall(QStringLiteral("CloseNotification"), {QString::number(ids[2])});
    QVERIFY(d.gone(windows[2]));
}

// A notification replaced by a shorter one shrinks in place; the popup above it follows it
// down, the cards' 8 px apart as before.
void TestNotifydOnScreen::replacedSmallerLeavesNoHole() {
    NotifyDesktop& d = *m_desk;
    const uint tall = d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("Tall one"),
                                    QStringLiteral("line 1\nline 2\nline 3\nline 4\nline 5")});
    const QString low = d.popup(QStringLiteral("Tall one"));
    const uint above = d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("Above it"),
                                     QStringLiteral("body")});
    const QString high = d.popup(QStringLiteral("Above it"));
    QVERIFY(!low.isEmpty() && !high.isEmpty());
    const QRect before = d.x.clientRect(low);
    // bottom() is the last row inside the popup, so a gap of 8 px makes a difference of 9: with
    // the upper one ending at 899, rows 900 to 907 are free and the lower one starts at 908.
    QCOMPARE(d.x.clientRect(high).bottom() + 9, before.top());

    QCOMPARE(d.notifySend({QStringLiteral("-r"), QString::number(tall), QStringLiteral("-t"), QStringLiteral("0"),
                           QStringLiteral("Tall one"), QStringLiteral("short now")}),
             tall);
    // The call returns before the new size is on screen, so the shrinking is waited for first.
    // Reading the bottom edge earlier would only compare the old place with itself.
    QVERIFY2(XSession::waitFor([&] { return d.x.clientRect(low).height() < before.height(); }, 5000),
             "the replaced popup did not shrink");
    // The edge nearest the corner stays and the popup loses height at its top; this is why the one
    // above has to follow.
    QCOMPARE(d.x.clientRect(low).bottom(), before.bottom());
    QVERIFY2(XSession::waitFor([&] { return d.x.clientRect(high).bottom() + 9 == d.x.clientRect(low).top(); }, 5000),
             qPrintable(QStringLiteral("a hole from %1 to %2")
                            .arg(d.x.clientRect(high).bottom()).arg(d.x.clientRect(low).top())));
    for (uint id : {tall, above})
        d.gdbusCall(QStringLiteral("CloseNotification"), {QString::number(id)});
    QVERIFY(d.gone(low) && d.gone(high));
}

void TestNotifydOnScreen::actionButtonReachesTheClient() {
    // The search below clicks the body too, which would close the popup.
    restartWith("on-button-left=none\n");
    // With -A notify-send keeps running until the notification is answered or closed, and then
    // prints the key of the action. Its ending is the sign that a click has hit the button.
    OwnedProcess client;
    client.setProcessEnvironment(m_desk->env());
    client.start(QStringLiteral("notify-send"), {QStringLiteral("-A"), QStringLiteral("yes=Yes"), QStringLiteral("-t"),
                                                 QStringLiteral("0"), QStringLiteral("Question"),
                                                 QStringLiteral("Proceed?")});
    const QString w = m_desk->popup(QStringLiteral("Question"));
    QVERIFY(!w.isEmpty());
    const QRect r = m_desk->x.clientRect(w);
    // The buttons sit in the lowest part of the popup; press along it until one answers.
    bool answered = false;
    // Tries points 16 px apart in rows 6 px apart, from the bottom up to the middle. On a popup
    // from x 900 to 1259 a row has 22 points, from 912 to 1248. After each click the client gets
    // 30 ms to end, which stops both loops.
    for (int y = r.bottom() - 6; y > r.top() + r.height() / 2 && !answered; y -= 6) {
        for (int x = r.left() + 12; x < r.right() - 8 && !answered; x += 16) {
            m_desk->x.pointAt({x, y}, true);
            answered = client.waitForFinished(30);
        }
    }
    // The answer to the last click may take longer than the 30 ms it was given, so one long wait
    // follows.
    QVERIFY2(answered || client.waitForFinished(5000), "no click reached an action button");
    // The key comes back, not the label "Yes" that stands on the button.
    QCOMPARE(QString::fromLocal8Bit(client.readAllStandardOutput()).trimmed(), QStringLiteral("yes"));
    QVERIFY(m_desk->gone(w));
}

void TestNotifydOnScreen::closeReasons_data() {
    // The reasons are the protocol's own numbers: 1 for expired, 2 for dismissed by the user, 3
    // for closed by a call.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("expired") << QStringLiteral("expire") << QStringLiteral("1");
    QTest::newRow("close button") << QStringLiteral("button") << QStringLiteral("2");
    QTest::newRow("CloseNotification") << QStringLiteral("call") << QStringLiteral("3");
}

void TestNotifydOnScreen::closeReasons() {
    QFETCH(QString, how);
    QFETCH(QString, reason);
    // Only the "expire" row gets a time. The others use 0, which means no expiry, so nothing but
    // the cause under test can close them.
    const uint id = m_desk->notifySend({QStringLiteral("-t"), how == QLatin1String("expire") ? QStringLiteral("700")
                                                                                             : QStringLiteral("0"),
                                        QStringLiteral("Going"), QStringLiteral("soon")});
    const QString w = m_desk->popup(QStringLiteral("Going"));
    QVERIFY(!w.isEmpty());
    // The "expire" row takes neither of the two branches; it simply waits for the popup to go.
    if (how == QLatin1String("button"))
        QVERIFY(m_desk->x.closePopup(w, m_desk->server.processId()));
    if (how == QLatin1String("call"))
        QCOMPARE(m_desk->gdbusCall(QStringLiteral("CloseNotification"), {QString::number(id)}).trimmed(),
                 QStringLiteral("()"));
    QVERIFY(m_desk->gone(w));
    QCOMPARE(m_desk->closedOf(id), reason);
    // Once only, and an unknown id is no error.
    QCOMPARE(m_desk->gdbusCall(QStringLiteral("CloseNotification"), {QString::number(id)}).trimmed(),
             QStringLiteral("()"));
    // Counts the signals after the second call for the same id: that call is answered like the
    // first but must not report the closing again.
    QCOMPARE(m_desk->signalsHeard().filter(QStringLiteral("NotificationClosed %1 ").arg(id)).size(), 1);
}

void TestNotifydOnScreen::clicksOnThePopup_data() {
    // A row is a settings file, a mouse button, whether the notification has a default action, and
    // the signals that must follow. An empty settings entry means the server from init() is used
    // as it is.
    QTest::addColumn<QByteArray>("settings"); // the settings file's lines
    QTest::addColumn<int>("button");          // xdotool's: 1 left, 2 middle, 3 right
    QTest::addColumn<bool>("withDefault");
    QTest::addColumn<QString>("expected");    // what the client hears, or "" for nothing

    QTest::newRow("right closes") << QByteArray() << 3 << false << "closed 2";
    QTest::newRow("right closes one with a default action") << QByteArray() << 3 << true << "closed 2";
    // Two signals in this order: the action first, then the closing as dismissed by the user.
    QTest::newRow("left invokes the default action") << QByteArray() << 1 << true << "default, closed 2";
    QTest::newRow("left closes one without") << QByteArray() << 1 << false << "closed 2";
    QTest::newRow("middle does nothing") << QByteArray() << 2 << true << "";
    QTest::newRow("card, right closes") << QByteArray("style=card\n") << 3 << false << "closed 2";
    QTest::newRow("card, left invokes") << QByteArray("style=card\n") << 1 << true << "default, closed 2";
    QTest::newRow("middle bound to dismiss") << QByteArray("on-button-middle=dismiss\n") << 2 << false << "closed 2";
    QTest::newRow("right bound to nothing by a rule")
        << QByteArray("[rule keep]\napp-name=clicked\non-button-right=none\n") << 3 << false << "";
}

// A click on the popup's body, beside its texts, with each button, as a user's hand makes it.
void TestNotifydOnScreen::clicksOnThePopup() {
    QFETCH(QByteArray, settings);
    QFETCH(int, button);
    QFETCH(bool, withDefault);
    QFETCH(QString, expected);
    NotifyDesktop& d = *m_desk;
    if (!settings.isEmpty())
        restartWith(settings);
    // Started as a process of its own because with an action it stays until the notification ends,
    // and its output is checked at the end.
    OwnedProcess client;
    client.setProcessEnvironment(d.env());
    // notify-send keeps the id it would print (-p) until it ends, with an action to wait for;
    // this notification is the desktop's only one.
    QStringList args{QStringLiteral("-a"), QStringLiteral("clicked"), QStringLiteral("-t"), QStringLiteral("0")};
    if (withDefault)
        args << QStringLiteral("-A") << QStringLiteral("default=Open");
    client.start(QStringLiteral("notify-send"), args << QStringLiteral("Backup") << QStringLiteral("done"));
    const QString w = d.popup(QStringLiteral("Backup"));
    QVERIFY(!w.isEmpty());
    const QRect r = d.x.clientRect(w);
    // Right of the short texts, half way down: the body, under the grab bar and its buttons.
    const QPoint at(r.right() - 20, r.top() + r.height() / 2 + 6);
    // --sync makes xdotool wait until the pointer has arrived, so the click lands on the popup and
    // not where the pointer was before.
    d.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                                      QString::number(at.y()), QStringLiteral("click"), QString::number(button)});
    // Turns the signals into the form of the table: "ActionInvoked 5 default" becomes "default"
    // and "NotificationClosed 5 2" becomes "closed 2". The ids can be left out because there is
    // just one notification.
    const auto heard = [&] {
        QStringList out;
        for (const QString& s : d.signalsHeard()) {
            const QStringList words = s.split(QLatin1Char(' '));
            if (words.value(0) == QLatin1String("NotificationClosed"))
                out << QStringLiteral("closed ") + words.value(2);
            else
                out << words.value(2);
        }
        return out.join(QStringLiteral(", "));
    };
    // That nothing happens cannot be waited for, so the test gives a reaction 800 ms to show
    // itself and then checks that there was none and that the popup is still up.
    if (expected.isEmpty()) {
        QTest::qWait(800);
        QCOMPARE(heard(), QString());
        QVERIFY(d.x.popupWindows(d.server.processId()).contains(w));
        return;
    }
    QVERIFY2(XSession::waitFor([&] { return heard() == expected; }), qPrintable(heard()));
    QVERIFY(d.gone(w));
    // notify-send ends on its own once the notification has closed. It prints the key only when
    // the action was invoked; a dismissed one leaves its output empty.
    if (withDefault) { // the client was told which action
        QVERIFY(client.waitForFinished(10000));
        QCOMPARE(QString::fromLocal8Bit(client.readAllStandardOutput()).trimmed(),
                 expected.startsWith(QLatin1String("default")) ? QStringLiteral("default") : QString());
    }
}

void TestNotifydOnScreen::badInputKeepsServing_data() {
    QTest::addColumn<QVariantMap>("hints");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("timeout");

    // Static because the rows hold only paths: this function has returned by the time the test
    // runs, and the files must still be there.
    static QTemporaryDir dir;
    // Opening a FIFO for reading blocks until someone writes to it, and here no one does. A server
    // that opened it as an ordinary file would hang.
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    {
        // Setting the size writes no data, so the 2 GiB file takes hardly any room on a file
        // system with sparse files. The cast comes before the shift, as 2 << 30 does not fit a
        // 32-bit int.
        QFile f(huge);
        if (f.open(QIODevice::WriteOnly))
            f.resize(qint64(2) << 30);
        QFile t(dir.filePath(QStringLiteral("text.png")));
        if (t.open(QIODevice::WriteOnly))
            t.write("words\n");
    }
    // Alpha, 8 bits and 4 channels are fixed; a row varies the size, the rowstride and the number
    // of bytes sent.
    auto pixels = [](int w, int h, int stride, int bytes) {
        return QVariant::fromValue(Pixels{w, h, stride, true, 8, 4, QByteArray(bytes, '\x40')});
    };
    const QStringList none;
    const QString s = QStringLiteral("Bad");
    QTest::newRow("every hint the wrong type")
        << QVariantMap{{"urgency", QStringLiteral("x")}, {"value", 1.5}, {"resident", QStringLiteral("y")},
                       {"transient", QStringList()}, {"x", QStringLiteral("1")}, {"y", true}, {"category", 3},
                       {"desktop-entry", 4}, {"image-data", 5}, {"image-path", 6}, {"icon_data", 7}}
        << none << s << -1;
    // The rowstride is right for this width, but the whole would be 40,000,000,000 bytes, more
    // than 32 bits can count, while 16 are sent. A size check that overflows would let it through.
    QTest::newRow("image-data 100,000 x 100,000") << QVariantMap{{"image-data", pixels(100000, 100000, 400000, 16)}}
                                                  << none << s << -1;
    // Four pixels of 4 bytes need 16 a row; 8 is claimed. The byte count is that of a correct
    // picture, so the rowstride alone is wrong.
    QTest::newRow("image-data rowstride short") << QVariantMap{{"image-data", pixels(4, 4, 8, 64)}} << none << s << -1;
    // Here the rowstride is right and 4 rows of 16 need 64 bytes; the last one is missing.
    QTest::newRow("image-data bytes short") << QVariantMap{{"image-data", pixels(4, 4, 16, 63)}} << none << s << -1;
    QTest::newRow("image-path a folder") << QVariantMap{{"image-path", dir.path()}} << none << s << -1;
    QTest::newRow("image-path a FIFO") << QVariantMap{{"image-path", fifo}} << none << s << -1;
    QTest::newRow("image-path 2 GB") << QVariantMap{{"image-path", huge}} << none << s << -1;
    QTest::newRow("image-path not an image") << QVariantMap{{"image-path", dir.filePath(QStringLiteral("text.png"))}}
                                             << none << s << -1;
    QTest::newRow("a 1 MB summary") << QVariantMap{} << none << QString(1 << 20, QLatin1Char('S')) << -1;
    // Actions travel as one flat list in which key and label alternate, so 10,000 actions are
    // 20,000 strings.
    QStringList many;
    for (int i = 0; i < 10000; ++i)
        many << QString::number(i) << QStringLiteral("Do %1").arg(i);
    QTest::newRow("10,000 actions") << QVariantMap{} << many << s << -1;
    // Three strings: one whole pair and a key without its label.
    QTest::newRow("odd actions") << QVariantMap{} << QStringList{QStringLiteral("a"), QStringLiteral("A"),
                                                                 QStringLiteral("b")}
                                 << s << -1;
    // The two ends of the range catch arithmetic on the timeout that would overflow. The rows
    // before it use -1, which leaves the time to the server.
    QTest::newRow("most negative timeout") << QVariantMap{} << none << s << std::numeric_limits<int>::min();
    QTest::newRow("largest timeout") << QVariantMap{} << none << s << std::numeric_limits<int>::max();
}

void TestNotifydOnScreen::badInputKeepsServing() {
    QFETCH(QVariantMap, hints);
    QFETCH(QStringList, actions);
    QFETCH(QString, summary);
    QFETCH(int, timeout);

    // A connection of its own to the test's bus, since the ordinary session bus of this process is
    // another one. Raw calls are needed here because notify-send would not send hints of the wrong
    // type.
    QDBusConnection bus = QDBusConnection::connectToBus(m_desk->bus.address(), QStringLiteral("bad"));
    QVERIFY(bus.isConnected());
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // The order is that of Notify's arguments: program, id to replace, icon, summary, body,
    // actions, hints, timeout. The id is written 0u because an int would change the call's
    // signature.
    m << QStringLiteral("bad client") << 0u << QString() << summary << QStringLiteral("body") << actions << hints
      << timeout;
    const QDBusMessage reply = bus.call(m, QDBus::Block, 10000);
    // Qt keeps connections by name. Without this the next row would be handed the connection to
    // this row's bus, which is gone by then.
    QDBusConnection::disconnectFromBus(QStringLiteral("bad"));
    // An error from the server and a call not answered within 10 seconds both come back as another
    // message type and fail here.
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    const uint id = reply.arguments().at(0).toUInt();
    // The title is then looked for with its closing quote right after the first 250 characters, so
    // the 1 MB summary has to appear in the title cut to just that length.
    QVERIFY(id != 0);
    // Shown with what could be read, and closed like any other.
    QVERIFY(!m_desk->popup(summary.left(250)).isEmpty());
    m_desk->gdbusCall(QStringLiteral("CloseNotification"), {QString::number(id)});
    QCOMPARE(m_desk->closedOf(id), QStringLiteral("3"));
    // The server must go on after the bad call: a later notification gets a higher id from the
    // same counter.
    QVERIFY(m_desk->notifySend({QStringLiteral("Still here")}) > id);
}

void TestNotifydOnScreen::clientThatVanishes() {
    // Sends with an action and no expiry, then leaves the bus while its popup is still up. The
    // server has to cope with a sender that can no longer be told anything.
    QDBusConnection bus = QDBusConnection::connectToBus(m_desk->bus.address(), QStringLiteral("leaving"));
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    m << QStringLiteral("leaving") << 0u << QString() << QStringLiteral("Orphan") << QString()
      << QStringList{QStringLiteral("go"), QStringLiteral("Go")} << QVariantMap{} << 0;
    const uint id = bus.call(m, QDBus::Block, 10000).arguments().value(0).toUInt();
    QDBusConnection::disconnectFromBus(QStringLiteral("leaving"));
    QVERIFY(id != 0);
    const QString w = m_desk->popup(QStringLiteral("Orphan"));
    QVERIFY(!w.isEmpty());
    QVERIFY(m_desk->x.closePopup(w, m_desk->server.processId()));
    // The closing is still announced on the bus, where the monitor hears it although the sender
    // has gone.
    QCOMPARE(m_desk->closedOf(id), QStringLiteral("2"));
    QCOMPARE(m_desk->server.state(), QProcess::Running);
}

void TestNotifydOnScreen::nameOwnedAndReplaced() {
    // Without --replace a second server must give way: it ends with 1 and names the process that
    // holds the name.
    OwnedProcess second;
    second.setProcessEnvironment(m_desk->env());
    second.start(QStringLiteral(QUORVEL_NOTIFYD_PATH), {});
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(second.readAllStandardError());
    QVERIFY2(said.contains(QStringLiteral("owned by process %1 (quorvel-notifyd").arg(m_desk->server.processId())),
             qPrintable(said));

    OwnedProcess third;
    QString error;
    // startServer() returns only once the new process owns the name, so the old one has given it
    // up by then and only its ending is left to wait for.
    QVERIFY2(m_desk->startServer(third, {QStringLiteral("--replace")}, &error), qPrintable(error));
    QVERIFY(m_desk->server.waitForFinished(10000));
    QCOMPARE(m_desk->server.exitCode(), 0);
    m_desk->notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("To the new one")});
    // popup() looks at the windows of `server` unless told otherwise, and that process has just
    // ended; the new one's id is passed.
    QVERIFY(!m_desk->popup(QStringLiteral("To the new one"), third.processId()).isEmpty());
    third.terminate();
    third.waitForFinished(5000);
}

// 10,000 notifications as fast as one client can send them.
void TestNotifydOnScreen::load() {
    constexpr int kCount = 10000;
    constexpr int kLimit = 5;
    // The old desktop is taken down before the new one is made, so two sets of programs do not run
    // side by side and disturb the timing.
    m_desk.reset();
    m_desk = std::make_unique<NotifyDesktop>();
    QString error;
    QVERIFY2(m_desk->start({QStringLiteral("--visible-limit"), QString::number(kLimit), QStringLiteral("--normal-time"),
                            QStringLiteral("300")},
                           &error),
             qPrintable(error));
    QDBusConnection bus = QDBusConnection::connectToBus(m_desk->bus.address(), QStringLiteral("load"));
    QVERIFY(bus.isConnected());
    // How often each id was reported closed. allClosed() fills it anew at each call, and the steps
    // below read it after such a call.
    std::map<uint, int> closes;
    auto notify = [&](int i) {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
        m << QStringLiteral("load") << 0u << QString() << QStringLiteral("Load %1").arg(i) << QStringLiteral("body")
          << QStringList() << QVariantMap() << -1;
        return bus.call(m, QDBus::Block, 10000);
    };
    // Closing an id that has already gone is no error, so it does not matter if one expires
    // between the check and this call.
    auto closeAll = [&](const std::vector<uint>& ids) {
        for (uint id : ids) {
            QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("CloseNotification"));
            m << id;
            bus.call(m, QDBus::Block, 10000);
        }
    };
    // Counts from the whole list of signals, so the map is cleared first; otherwise each poll
    // would add the same signals again and the check for exactly one would fail.
    auto allClosed = [&](const std::vector<uint>& ids) {
        const QStringList heard = m_desk->signalsHeard();
        closes.clear();
        for (const QString& s : heard)
            if (s.startsWith(QLatin1String("NotificationClosed ")))
                ++closes[s.section(QLatin1Char(' '), 1, 1).toUInt()];
        return std::all_of(ids.begin(), ids.end(), [&](uint id) { return closes.contains(id); });
    };

    // Warm up, so what the first popups load once is in memory before we measure.
    std::vector<uint> warm;
    for (int i = 0; i < 20; ++i)
        warm.push_back(notify(i).arguments().value(0).toUInt());
    closeAll(warm);
    QVERIFY(XSession::waitFor([&] { return allClosed(warm); }, 30000));
    // Measured only with every window gone, so the figure before and the one after describe the
    // same idle state.
    QVERIFY(XSession::waitFor([&] { return m_desk->x.popupWindows(m_desk->server.processId()).isEmpty(); }));
    const qint64 before = privateDirtyKb(m_desk->server.processId());

    std::vector<uint> ids;
    std::vector<qint64> replyUs;
    int mostOnScreen = 0;
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < kCount; ++i) {
        QElapsedTimer t;
        t.start();
        // Each call waits for its reply, so the time taken is that of one notification under load
        // and the client sends as fast as it is answered.
        const QDBusMessage reply = notify(i);
        replyUs.push_back(t.nsecsElapsed() / 1000);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        ids.push_back(reply.arguments().at(0).toUInt());
        // Looks at the screen after 1000, 2000 and so on up to 10,000 notifications. xdotool
        // prints one window a line, so counting the lines that are not empty counts the windows.
        if (i % 1000 == 999) {
            const int onScreen = int(m_desk->run(QStringLiteral("xdotool"),
                                                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--pid"),
                                                  QString::number(m_desk->server.processId())})
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
            mostOnScreen = std::max(mostOnScreen, onScreen);
        }
    }
    const qint64 sendMs = all.elapsed();
    // Those still shown or waiting are closed by the client.
    allClosed(ids);
    // What has neither expired nor been closed by now; allClosed() has just brought `closes` up to
    // date for this.
    std::vector<uint> open;
    for (uint id : ids)
        if (!closes.contains(id))
            open.push_back(id);
    closeAll(open);
    QVERIFY2(XSession::waitFor([&] { return allClosed(ids); }, 60000), "not every notification was closed");
    QVERIFY(XSession::waitFor([&] { return m_desk->x.popupWindows(m_desk->server.processId()).isEmpty(); }));

    // Sorted, the middle entry, index 5000, is the median, and index 9900 has 99 of 100 replies
    // before it.
    std::sort(replyUs.begin(), replyUs.end());
    const qint64 after = privateDirtyKb(m_desk->server.processId());
    qInfo("%d notifications in %lld ms; reply median %lld us, 99th %lld us, slowest %lld us; at most %d popups "
          "seen on screen; private memory %lld kB before, %lld kB after",
          kCount, sendMs, replyUs[replyUs.size() / 2], replyUs[replyUs.size() * 99 / 100], replyUs.back(),
          mostOnScreen, before, after);
    // A set drops duplicates, so equal sizes mean that no id was given out twice.
    QCOMPARE(std::set<uint>(ids.begin(), ids.end()).size(), ids.size());
    for (uint id : ids)
        QVERIFY2(closes[id] == 1, qPrintable(QStringLiteral("id %1 closed %2 times").arg(id).arg(closes[id])));
    // The popups, and the card that says how many more wait.
    QVERIFY(mostOnScreen <= kLimit + 1);
    verifyMemoryGivenBack(before, after);
}

// Every verb of quorvel-notifyctl against the server, with notify-send as the client and a
// status bar's subscription listening throughout.
void TestNotifydOnScreen::controlCommand() {
    NotifyDesktop& d = *m_desk;
    OwnedProcess bar;
    bar.setProcessEnvironment(d.env());
    bar.start(QStringLiteral(QUORVEL_NOTIFYCTL_PATH), {QStringLiteral("subscribe"), QStringLiteral("--json")});
    QByteArray barOut;
    // Gathers all output so far and splits it into lines. Splitting empty text still gives one
    // empty entry, so first() and last() are valid before anything has come.
    auto barLines = [&] {
        bar.waitForReadyRead(20);
        barOut += bar.readAllStandardOutput();
        return barOut.trimmed().split('\n');
    };
    // The subscription sends a first line by itself. Waiting for it makes sure that the bar is
    // listening before anything changes.
    QVERIFY(XSession::waitFor([&] { return !barLines().first().isEmpty(); }, 10000));
    int code = -1;
    QString err;

    // action ID KEY reaches the client as its button would; a bare action is the newest
    // notification's default action.
    auto ask = [&](QProcess& client, const QStringList& actions, const QString& summary) {
        // Starts a notify-send that waits for an answer and returns the window of its popup. The
        // client is the caller's, because it has to live until answer() reads it.
        QStringList args;
        for (const QString& a : actions)
            args << QStringLiteral("-A") << a;
        client.setProcessEnvironment(d.env());
        client.start(QStringLiteral("notify-send"), args + QStringList{QStringLiteral("-t"), QStringLiteral("0"), summary});
        return d.popup(summary);
    };
    auto answer = [](QProcess& client) {
        // The text for a client still running differs from empty output, which is what one prints
        // when its notification closed without an action.
        return client.waitForFinished(10000) ? QString::fromLocal8Bit(client.readAllStandardOutput()).trimmed()
                                             : QStringLiteral("(no answer)");
    };
    OwnedProcess asking, opening;
    const QString questionWindow = ask(asking, {QStringLiteral("yes=Yes")}, QStringLiteral("Question"));
    QVERIFY(!questionWindow.isEmpty());
    const uint first = d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("First"),
                                     QStringLiteral("one")});
    const uint question = first - 1; // ids count up, one a call, and no other client sends
    const QString firstWindow = d.popup(QStringLiteral("First"));
    QVERIFY(!firstWindow.isEmpty());
    QCOMPARE(d.counts().value("shown").toInt(), 2);
    // list: both on screen, with the ids their clients were given.
    QCOMPARE(d.ctl({QStringLiteral("list")}, &code),
             QStringLiteral("%1\tshown\tnormal\tnotify-send\tQuestion\n%2\tshown\tnormal\tnotify-send\tFirst\n")
                 .arg(question)
                 .arg(first));
    QCOMPARE(code, 0);
    // A key the notification does not have is refused with status 1 and leaves the notification
    // open, as the next action on it shows.
    d.ctl({QStringLiteral("action"), QString::number(question), QStringLiteral("no")}, &code);
    QCOMPARE(code, 1);
    d.ctl({QStringLiteral("action")}, &code); // First has no default action
    QCOMPARE(code, 1);
    d.ctl({QStringLiteral("action"), QString::number(question), QStringLiteral("yes")}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(answer(asking), QStringLiteral("yes"));
    // Invoking an action closes the notification with reason 2, just as a click on its button
    // would.
    QCOMPARE(d.closedOf(question), QStringLiteral("2"));
    QVERIFY(d.gone(questionWindow));
    const QString openWindow = ask(opening, {QStringLiteral("default=Open")}, QStringLiteral("Open me"));
    QVERIFY(!openWindow.isEmpty());
    d.ctl({QStringLiteral("action")}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(answer(opening), QStringLiteral("default"));
    QVERIFY(d.gone(openWindow));

    // close: the newest, as the user's dismissal.
    d.ctl({QStringLiteral("close")}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(d.closedOf(first), QStringLiteral("2"));
    QVERIFY(d.gone(firstWindow));
    // With nothing open the command fails with 1 and says why. `list` below does the same with
    // empty output, so a script can tell the two cases by status alone.
    d.ctl({QStringLiteral("close")}, &code, &err);
    QCOMPARE(code, 1);
    QVERIFY2(err.contains(QLatin1String("no notification is open")), qPrintable(err));
    QCOMPARE(d.ctl({QStringLiteral("list")}, &code), QString());
    QCOMPARE(code, 1);

    // history, newest first; history-pop shows it again as a new notification.
    QJsonArray history = QJsonDocument::fromJson(d.ctl({QStringLiteral("--json"), QStringLiteral("history")}).toUtf8()).array();
    // The order is that of closing, not of sending: Question was closed first, then Open me, then
    // First, although First was sent before Open me.
    QCOMPARE(history.size(), 3);
    QCOMPARE(history.at(0).toObject().value("summary").toString(), QStringLiteral("First"));
    QCOMPARE(history.at(1).toObject().value("summary").toString(), QStringLiteral("Open me"));
    QCOMPARE(history.at(2).toObject().value("summary").toString(), QStringLiteral("Question"));
    QCOMPARE(history.at(0).toObject().value("app").toString(), QStringLiteral("notify-send"));
    // Entries are removed by the id given in the history's own listing, so it is taken from there
    // and not from the notification.
    const qint64 questionEntry = history.at(2).toObject().value("id").toInteger();
    QCOMPARE(d.ctl({QStringLiteral("history")}).count(QLatin1Char('\n')), 3);
    d.ctl({QStringLiteral("history-pop")}, &code);
    QCOMPARE(code, 0);
    const QString again = d.popup(QStringLiteral("First"));
    QVERIFY(!again.isEmpty());
    // Showing an entry again takes it out of the history; it returns once the popup is closed,
    // which the wait for 3 below checks.
    QCOMPARE(d.counts().value("history").toInt(), 2);

    d.ctl({QStringLiteral("close-all")}, &code);
    QCOMPARE(code, 0);
    QVERIFY(d.gone(again));
    d.ctl({QStringLiteral("close-all")}, &code);
    QCOMPARE(code, 1);
    QVERIFY(XSession::waitFor([&] { return d.counts().value("history").toInt() == 3; }));
    d.ctl({QStringLiteral("history-rm"), QString::number(questionEntry)}, &code);
    QCOMPARE(code, 0);
    // Removing the same entry twice fails the second time, so a caller can tell that it did
    // nothing.
    d.ctl({QStringLiteral("history-rm"), QString::number(questionEntry)}, &code);
    QCOMPARE(code, 1);
    d.ctl({QStringLiteral("history-clear")}, &code);
    QCOMPARE(code, 0);
    d.ctl({QStringLiteral("history-pop")}, &code, &err);
    QCOMPARE(code, 1);
    QVERIFY2(err.contains(QLatin1String("history is empty")), qPrintable(err));

    // dnd: a normal notification is held (notify-send --wait returns), a critical one shows.
    d.ctl({QStringLiteral("dnd"), QStringLiteral("on")}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(d.ctl({QStringLiteral("dnd"), QStringLiteral("status")}), QStringLiteral("on\n"));
    OwnedProcess waiting;
    waiting.setProcessEnvironment(d.env());
    waiting.start(QStringLiteral("notify-send"), {QStringLiteral("-p"), QStringLiteral("--wait"), QStringLiteral("Quiet"),
                                                  QStringLiteral("not now")});
    // --wait ends when the notification is reported closed. A server that held one without a
    // signal would leave such a client waiting.
    QVERIFY2(waiting.waitForFinished(10000), "notify-send --wait did not return for a held notification");
    // The first line of the output is the id printed because of -p.
    const uint quiet = QString::fromLocal8Bit(waiting.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).toUInt();
    // Reason 4 is what this server gives for a notification it did not let the user see.
    QCOMPARE(d.closedOf(quiet), QStringLiteral("4"));
    const uint urgent = d.notifySend({QStringLiteral("-u"), QStringLiteral("critical"), QStringLiteral("Urgent"),
                                      QStringLiteral("now")});
    QVERIFY(!d.popup(QStringLiteral("Urgent")).isEmpty());
    // The critical one alone is on screen; the held one went straight to the history, where the
    // count of 1 below finds it.
    QCOMPARE(d.x.popupWindows(d.server.processId()).size(), 1);
    const QJsonObject during = d.counts();
    QCOMPARE(during.value("dnd").toBool(), true);
    QCOMPARE(during.value("history").toInt(), 1);
    QCOMPARE(during.value("shown").toInt(), 1);
    d.ctl({QStringLiteral("dnd"), QStringLiteral("until"), QStringLiteral("1h")}, &code);
    QCOMPARE(code, 0);
    QVERIFY(d.ctl({QStringLiteral("dnd"), QStringLiteral("status")}).startsWith(QLatin1String("on until ")));
    // Toggling ends a timed do-not-disturb as well as an open-ended one.
    d.ctl({QStringLiteral("dnd"), QStringLiteral("toggle")}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(d.ctl({QStringLiteral("dnd"), QStringLiteral("status")}), QStringLiteral("off\n"));
    // Turning it off shows none of the held ones.
    QCOMPARE(d.x.popupWindows(d.server.processId()).size(), 1);
    d.gdbusCall(QStringLiteral("CloseNotification"), {QString::number(urgent)});
    QCOMPARE(d.closedOf(urgent), QStringLiteral("3"));

    // reload: a settings file with an error says which line; rules: none yet.
    QDir().mkpath(QFileInfo(d.configFile()).absolutePath());
    QFile conf(d.configFile());
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("visible-limit=2\nlocation=nowhere\n");
    conf.close();
    d.ctl({QStringLiteral("reload")}, &code, &err);
    QCOMPARE(code, 1);
    QVERIFY2(err.contains(d.configFile() + QStringLiteral(":2: location")), qPrintable(err));
    QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write("visible-limit=2\nlocation=top-left\n");
    conf.close();
    d.ctl({QStringLiteral("reload")}, &code);
    QCOMPARE(code, 0);
    const uint moved = d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("Top left")});
    const QString topLeft = d.popup(QStringLiteral("Top left"));
    QVERIFY(!topLeft.isEmpty());
    // On a screen 1024 px high, a top edge above 200 can only be the new corner; popups started
    // from the bottom before.
    QVERIFY2(d.x.clientRect(topLeft).top() < 200, "the reloaded location is not used");
    d.gdbusCall(QStringLiteral("CloseNotification"), {QString::number(moved)});
    QCOMPARE(d.ctl({QStringLiteral("rules")}, &code), QString());
    QCOMPARE(code, 0);

    // The status bar heard every change, one JSON object a line.
    const QList<QByteArray> lines = barLines();
    // Fewer lines would mean that some of the changes above were not announced. Each line must
    // also be a whole JSON object with the counts in it.
    QVERIFY2(lines.size() >= 8, barOut.constData());
    for (const QByteArray& line : lines)
        QVERIFY2(QJsonDocument::fromJson(line).object().contains(QLatin1String("waiting")), line.constData());
    QCOMPARE(QJsonDocument::fromJson(lines.last()).object().value("dnd").toBool(), false);

    // With the server gone: status 3, and the message says so.
    endProcess(d.server);
    // Status 3 is kept apart from 1, so a script can tell a missing server from a request that was
    // refused.
    d.ctl({QStringLiteral("count")}, &code, &err);
    QCOMPARE(code, 3);
    QVERIFY2(err.contains(QLatin1String("no notification server is running")), qPrintable(err));
    endProcess(bar);
}

// i3lock holds the screen: nothing is mapped over it, neither the popup shown before (hidden
// until the unlock) nor a critical notification, which shows once the screen is unlocked.
// The notification centre opened and closed by quorvel-notifyctl: no popup on screen while it
// is open, new ones held; once closed, those with time left are back and the one whose time
// ran out has closed as expired. A status bar's subscription hears every change.
void TestNotifydOnScreen::centerHoldsPopups() {
    NotifyDesktop& d = *m_desk;
    OwnedProcess bar;
    bar.setProcessEnvironment(d.env());
    bar.start(QStringLiteral(QUORVEL_NOTIFYCTL_PATH), {QStringLiteral("subscribe"), QStringLiteral("--json")});
    QByteArray barOut;
    // Reads the state from the newest line. Before the first line there is no value at all, and an
    // undefined JSON value is not equal to false, so the first wait really waits for the bar's
    // opening line.
    const auto barCenter = [&] {
        bar.waitForReadyRead(20);
        barOut += bar.readAllStandardOutput();
        const QByteArray last = barOut.trimmed().split('\n').last();
        return QJsonDocument::fromJson(last).object().value("center");
    };
    QVERIFY(XSession::waitFor([&] { return barCenter() == QJsonValue(false); }, 10000));
    const qint64 pid = d.server.processId();
    // Three times to live: two of a minute, which outlast the test's steps, and one of 1.5
    // seconds, which runs out while the centre is open.
    const uint before = d.notifySend({QStringLiteral("-t"), QStringLiteral("60000"), QStringLiteral("Before")});
    const uint dismissed = d.notifySend({QStringLiteral("-t"), QStringLiteral("60000"), QStringLiteral("Dismissed")});
    const uint brief = d.notifySend({QStringLiteral("-t"), QStringLiteral("1500"), QStringLiteral("Brief")});
    QVERIFY(!d.popup(QStringLiteral("Before")).isEmpty());
    QVERIFY(!d.popup(QStringLiteral("Brief")).isEmpty());

    int code = -1;
    d.ctl({QStringLiteral("center"), QStringLiteral("open")}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(d.counts().value("center"), QJsonValue(true));
    QVERIFY(XSession::waitFor([&] { return barCenter() == QJsonValue(true); }));
    QVERIFY(XSession::waitFor([&] { return d.x.popupWindows(pid).isEmpty(); }));
    const uint during = d.notifySend({QStringLiteral("-t"), QStringLiteral("60000"), QStringLiteral("During")});
    // The server goes on accepting and numbering notifications while it shows none.
    QVERIFY(during > brief);
    // Past Brief's time, and long enough for a popup to have shown.
    QTest::qWait(2500);
    QCOMPARE(d.x.popupWindows(pid), QStringList());
    // Hidden popups do not count as shown, although their notifications are still open. Brief's
    // time is over by now, and yet it has not been reported closed.
    QCOMPARE(d.counts().value("shown").toInt(), 0);
    QVERIFY(!d.signalsHeard().join(QLatin1Char(' ')).contains(QStringLiteral("NotificationClosed %1 ").arg(brief)));
    // Dismissed while hidden behind the centre: its client hears it at once.
    d.ctl({QStringLiteral("close"), QString::number(dismissed)}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(d.closedOf(dismissed), QStringLiteral("2"));

    d.ctl({QStringLiteral("center")}, &code); // toggles it closed
    QCOMPARE(code, 0);
    QVERIFY(XSession::waitFor([&] { return barCenter() == QJsonValue(false); }));
    // Brief is reported expired only now, when the centre has closed and it could have been seen
    // again.
    QCOMPARE(d.closedOf(brief), QStringLiteral("1"));
    QVERIFY(!d.popup(QStringLiteral("Before")).isEmpty());
    QVERIFY(!d.popup(QStringLiteral("During")).isEmpty());
    // Just Before and During are left: Dismissed was closed by hand and Brief has run out.
    QVERIFY(XSession::waitFor([&] { return d.x.popupWindows(pid).size() == 2; }));
    QCOMPARE(d.counts().value("center"), QJsonValue(false));
    QVERIFY(!d.signalsHeard().join(QLatin1Char(' ')).contains(QStringLiteral("NotificationClosed %1 ").arg(before)));
    const QJsonArray history =
        QJsonDocument::fromJson(d.ctl({QStringLiteral("--json"), QStringLiteral("history")}).toUtf8()).array();
    QCOMPARE(history.size(), 2);
    // Newest closing first: Brief was sent after Dismissed and also closed after it, when the
    // centre went away.
    QCOMPARE(history.at(0).toObject().value("summary").toString(), QStringLiteral("Brief"));
    QCOMPARE(history.at(1).toObject().value("summary").toString(), QStringLiteral("Dismissed"));
}

void TestNotifydOnScreen::lockHoldsEverything() {
    NotifyDesktop& d = *m_desk;
    const qint64 pid = d.server.processId();
    const uint before = d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("Before the lock")});
    QVERIFY(!d.popup(QStringLiteral("Before the lock")).isEmpty());

    OwnedProcess locker;
    locker.setProcessEnvironment(d.env());
    // -n keeps i3lock in the foreground, so this process is the locker itself and ending it
    // unlocks the screen.
    locker.start(QStringLiteral("i3lock"), {QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("000000")});
    QVERIFY(locker.waitForStarted(10000));
    // The server learns of the lock at its own pace. A notification sent before it has would be
    // shown and spoil the checks below.
    QVERIFY2(XSession::waitFor([&] { return d.counts().value("locked").toBool(); }), "the server did not see the lock");

    const uint normal = d.notifySend({QStringLiteral("Normal while locked"), QStringLiteral("x")});
    const uint critical = d.notifySend({QStringLiteral("-u"), QStringLiteral("critical"), QStringLiteral("-t"),
                                        QStringLiteral("0"), QStringLiteral("Critical while locked"), QStringLiteral("x")});
    // A normal notification is not kept for later: it is closed at once with 4 and goes to the
    // history, while the critical one counts as waiting.
    QCOMPARE(d.closedOf(normal), QStringLiteral("4"));
    const QJsonObject locked = d.counts();
    QCOMPARE(locked.value("waiting").toInt(), 1);
    QCOMPARE(locked.value("history").toInt(), 1);
    // Nothing of ours is mapped while it holds the screen: the popup shown before is hidden.
    QVERIFY2(XSession::waitFor([&] { return d.x.popupWindows(pid).isEmpty(); }), "a popup is mapped over the lock");
    // xwininfo lists the root's children from the top of the stack down, so the first line after
    // "children:" is the window lying over all others. It has to be the locker.
    const QString stack = d.x.run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    const QString top = stack.section(QStringLiteral("children:\n"), 1).section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(top.contains(QLatin1String("\"i3lock\"")), qPrintable(stack));
    QVERIFY(!d.signalsHeard().join(QLatin1Char('|')).contains(QStringLiteral("NotificationClosed %1 ").arg(critical)));

    // A window the window manager maps meanwhile raises nothing of ours over the locker.
    OwnedProcess other;
    other.setProcessEnvironment(d.env());
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("+10+10"), QStringLiteral("hello")});
    // The check below means something only once the other window is really mapped, as that is the
    // moment when the window manager restacks.
    QVERIFY(XSession::waitFor([&] {
        return d.x.run(QStringLiteral("xwininfo"), {QStringLiteral("-name"), QStringLiteral("xmessage")})
            .contains(QLatin1String("IsViewable"));
    }));
    QVERIFY(d.x.popupWindows(pid).isEmpty());
    endProcess(other);

    // Ending the locker is the unlocking. What was hidden comes back and what waited is shown; the
    // normal notification must not appear, since it was closed long before.
    endProcess(locker);
    QVERIFY(!d.popup(QStringLiteral("Critical while locked")).isEmpty());
    QVERIFY(!d.popup(QStringLiteral("Before the lock")).isEmpty());
    QCOMPARE(d.counts().value("locked").toBool(), false);
    for (const QString& w : d.x.popupWindows(pid))
        QVERIFY(!d.x.property(w, "_NET_WM_NAME").contains(QLatin1String("Normal while locked")));
    d.gdbusCall(QStringLiteral("CloseNotification"), {QString::number(critical)});
    QCOMPARE(d.closedOf(critical), QStringLiteral("3"));
    d.gdbusCall(QStringLiteral("CloseNotification"), {QString::number(before)});
    QCOMPARE(d.closedOf(before), QStringLiteral("3"));
}

void TestNotifydOnScreen::historySurvivesRestart() {
    NotifyDesktop& d = *m_desk;
    d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("Kept"), QStringLiteral("over a restart")});
    QVERIFY(!d.popup(QStringLiteral("Kept")).isEmpty());
    int code = -1;
    d.ctl({QStringLiteral("close")}, &code);
    QCOMPARE(code, 0);
    // Waits until the entry is counted, so that the snapshot taken for the comparison is complete.
    QVERIFY(XSession::waitFor([&] { return d.counts().value("history").toInt() == 1; }));
    d.ctl({QStringLiteral("dnd"), QStringLiteral("on")}, &code);
    QCOMPARE(code, 0);
    const QJsonArray before = QJsonDocument::fromJson(d.ctl({QStringLiteral("--json"), QStringLiteral("history")}).toUtf8()).array();

    endProcess(d.server);
    QString error;
    QVERIFY2(d.startServer(d.server, {}, &error), qPrintable(error));
    QVERIFY(XSession::waitFor([&] { return d.ctl({QStringLiteral("count")}).contains(QLatin1String("history 1")); }));
    // The whole listing is compared as JSON, so every field of the entry, its id included, has to
    // come through the restart unchanged.
    QCOMPARE(QJsonDocument::fromJson(d.ctl({QStringLiteral("--json"), QStringLiteral("history")}).toUtf8()).array(), before);
    QCOMPARE(d.ctl({QStringLiteral("dnd"), QStringLiteral("status")}), QStringLiteral("on\n"));
    // The capability tells clients that the server keeps notifications, and it must be offered by
    // the restarted server as well.
    const QString caps = d.gdbusCall(QStringLiteral("GetCapabilities"), {});
    QVERIFY2(caps.contains(QLatin1String("'persistence'")), qPrintable(caps));
    // Asked back by the user, it shows in spite of do-not-disturb.
    d.ctl({QStringLiteral("history-pop"), QString::number(before.at(0).toObject().value("id").toInteger())}, &code);
    QCOMPARE(code, 0);
    QVERIFY(!d.popup(QStringLiteral("Kept")).isEmpty());
}

// 10,000 notifications while do-not-disturb is on: none shown, each closed once with 4,
// history at its limit, memory bounded.
void TestNotifydOnScreen::doNotDisturbFlood() {
    constexpr int kCount = 10000;
    NotifyDesktop& d = *m_desk;
    int code = -1;
    d.ctl({QStringLiteral("dnd"), QStringLiteral("on")}, &code);
    QCOMPARE(code, 0);
    QDBusConnection bus = QDBusConnection::connectToBus(d.bus.address(), QStringLiteral("flood"));
    QVERIFY(bus.isConnected());
    auto notify = [&](int i) {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
        m << QStringLiteral("flood") << 0u << QString() << QStringLiteral("Flood %1").arg(i)
          << QStringLiteral("body %1").arg(i) << QStringList() << QVariantMap() << -1;
        return bus.call(m, QDBus::Block, 10000).arguments().value(0).toUInt();
    };
    std::map<uint, QStringList> reasons;
    // Collects every reason heard for each id. Waiting for the last id is enough, because signals
    // from one sender arrive in the order in which they were sent; the loop at the end still
    // checks each id.
    auto closedAll = [&](uint last) {
        reasons.clear();
        for (const QString& s : d.signalsHeard())
            if (s.startsWith(QLatin1String("NotificationClosed ")))
                reasons[s.section(QLatin1Char(' '), 1, 1).toUInt()] << s.section(QLatin1Char(' '), 2);
        return reasons.contains(last);
    };
    // Warm up: history full and its pages in memory before we measure.
    uint last = 0;
    // 300 is well over the 100 entries the history keeps, so from here on each new entry pushes an
    // old one out and the size stays level.
    for (int i = 0; i < 300; ++i)
        last = notify(i);
    QVERIFY(XSession::waitFor([&] { return closedAll(last); }, 30000));
    const qint64 before = privateDirtyKb(d.server.processId());

    std::vector<uint> ids;
    QElapsedTimer all;
    all.start();
    int mostOnScreen = 0;
    for (int i = 0; i < kCount; ++i) {
        ids.push_back(notify(i));
        QVERIFY(ids.back() != 0);
        // Looks at the screen five times, after each 2000 notifications.
        if (i % 2000 == 1999)
            mostOnScreen = std::max(mostOnScreen, int(d.x.popupWindows(d.server.processId()).size()));
    }
    const qint64 sendMs = all.elapsed();
    QVERIFY2(XSession::waitFor([&] { return closedAll(ids.back()); }, 60000), "not every notification was closed");
    const qint64 after = privateDirtyKb(d.server.processId());
    const QJsonObject counts = d.counts();
    qInfo("%d notifications held in %lld ms; private memory %lld kB before, %lld kB after; history %d",
          kCount, sendMs, before, after, counts.value("history").toInt());
    QCOMPARE(mostOnScreen, 0);
    // An id that was not reported gets an empty list from the map and fails here, just like one
    // reported twice.
    for (uint id : ids)
        QVERIFY2(reasons[id] == QStringList{QStringLiteral("4")},
                 qPrintable(QStringLiteral("id %1: %2").arg(id).arg(reasons[id].join(QLatin1Char(',')))));
    QCOMPARE(counts.value("history").toInt(), 100);
    QCOMPARE(counts.value("shown").toInt(), 0);
    const QJsonArray history = QJsonDocument::fromJson(d.ctl({QStringLiteral("--json"), QStringLiteral("history")}).toUtf8()).array();
    QCOMPARE(history.size(), 100);
    // The newest entry is the last one sent, Flood 9999, so the limit drops entries from the old
    // end.
    QCOMPARE(history.at(0).toObject().value("summary").toString(), QStringLiteral("Flood %1").arg(kCount - 1));
    QDBusConnection::disconnectFromBus(QStringLiteral("flood"));
    verifyMemoryGivenBack(before, after);
}

// Rules from the settings file: one program's notifications suppressed (closed as held ones
// are, kept in history), another's moved and restyled, a third's running a program that the
// server never leaves behind; --check-config reads the same file with no display and no bus.
void TestNotifydOnScreen::rulesSuppressRestyleAndRun() {
    NotifyDesktop& d = *m_desk;
    const QString pidFile = d.home.filePath(QStringLiteral("run.pid"));
    // The third rule's shell gets the path of the file as $0 and writes its own process id there.
    // exec then replaces the shell with sleep under the same id, so the number in the file is that
    // of the program to be watched.
    const QByteArray settings = "location=bottom-right\n"
                                "[rule spam]\napp-name=Spammer\nsuppress=on\n"
                                "[rule moved]\napp-name=Mover\nlocation=top-left\nstyle=messenger\n"
                                "[rule hook]\napp-name=Hooked\nrun=/bin/sh -c \"echo $$ > $0; exec sleep 60\" " +
                                pidFile.toUtf8() + "\n";
    restartWith(settings);

    OwnedProcess check;
    // An environment with nothing but PATH has neither a display nor a bus address, so a check
    // that needed either would fail.
    QProcessEnvironment bare;
    bare.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    check.setProcessEnvironment(bare);
    check.start(QStringLiteral(QUORVEL_NOTIFYD_PATH), {QStringLiteral("--check-config"), d.configFile()});
    QVERIFY(check.waitForFinished(10000));
    QCOMPARE(check.exitCode(), 0);
    const QString output = QString::fromLocal8Bit(check.readAllStandardOutput());
    QVERIFY2(output.startsWith(QLatin1String("location = bottom-right  (") + d.configFile() + QLatin1String(":1)\n")),
             qPrintable(output));
    // The rules follow the first blank line; adding 2 steps over both line breaks. The running
    // server's `rules` must print this same text.
    const QString listing = output.mid(output.indexOf(QLatin1String("\n\n")) + 2);
    QVERIFY2(listing.startsWith(QLatin1String("spam (line 2): app-name=Spammer -> suppress=on\n"
                                              "moved (line 5): app-name=Mover -> location=top-left, style=messenger\n")),
             qPrintable(listing));
    QCOMPARE(d.ctl({QStringLiteral("rules")}), listing);

    const uint spam = d.notifySend({QStringLiteral("-a"), QStringLiteral("Spammer"), QStringLiteral("Buy now")});
    QCOMPARE(d.closedOf(spam), QStringLiteral("4"));
    const uint moved = d.notifySend({QStringLiteral("-a"), QStringLiteral("Mover"), QStringLiteral("-t"),
                                     QStringLiteral("0"), QStringLiteral("Moved")});
    const uint plain = d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("Plain")});
    const QString movedWindow = d.popup(QStringLiteral("Moved"));
    const QString plainWindow = d.popup(QStringLiteral("Plain"));
    QVERIFY(!movedWindow.isEmpty() && !plainWindow.isEmpty());
    const QRect m = d.x.clientRect(movedWindow), p = d.x.clientRect(plainWindow);
    QVERIFY2(m.left() < 100 && m.top() < 100, qPrintable(QStringLiteral("moved at %1,%2").arg(m.left()).arg(m.top())));
    // The screen measures 1280 x 1024, so beyond 640 and 512 is its lower right quarter. The other
    // popup lies within 100 px of the opposite corner, which shows that the rule moved only its
    // own.
    QVERIFY2(p.left() > 640 && p.top() > 512, qPrintable(QStringLiteral("plain at %1,%2").arg(p.left()).arg(p.top())));
    // The messenger style's taller grab bar makes a taller popup for the same texts.
    QVERIFY2(m.height() > p.height(), qPrintable(QStringLiteral("%1 against %2").arg(m.height()).arg(p.height())));
    QVERIFY(d.x.popupWindows(d.server.processId()).size() == 2);
    // Only the suppressed notification has been closed so far, and the history keeps it although
    // it was not shown.
    QCOMPARE(d.counts().value("history").toInt(), 1);
    d.gdbusCall(QStringLiteral("CloseNotification"), {QString::number(moved)});
    d.gdbusCall(QStringLiteral("CloseNotification"), {QString::number(plain)});

    // The rule's program runs, and dies with the server however the server ends.
    d.notifySend({QStringLiteral("-a"), QStringLiteral("Hooked"), QStringLiteral("Hook")});
    qint64 pid = 0;
    // The file may exist for a moment before the number is in it. Empty text converts to 0, so the
    // wait goes on until a real id is there.
    QVERIFY(XSession::waitFor([&] {
        QFile f(pidFile);
        pid = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
        return pid > 0;
    }));
    QVERIFY(QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
    // kill() sends SIGKILL, which leaves the server no chance to end the program itself. The
    // program must go all the same.
    d.server.kill();
    QVERIFY(d.server.waitForFinished(5000));
    QVERIFY2(XSession::waitFor([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }),
             "the rule's program outlived the server");
}

// A volume script sends ten notifications with the same stack tag: one popup, the same X
// window throughout, each earlier id closed once with 4, the last one still open.
void TestNotifydOnScreen::volumeScriptLeavesOnePopup() {
    NotifyDesktop& d = *m_desk;
    QList<uint> ids;
    QString window;
    for (int i = 1; i <= 10; ++i) {
        // Each step is a new notification tied to the others only by its hint, not by -r. Ten
        // steps carry the values 10 to 100.
        ids << d.notifySend({QStringLiteral("-a"), QStringLiteral("volume"), QStringLiteral("-h"),
                             QStringLiteral("string:x-canonical-private-synchronous:volume"), QStringLiteral("-h"),
                             QStringLiteral("int:value:%1").arg(i * 10), QStringLiteral("-t"), QStringLiteral("0"),
                             QStringLiteral("Volume %1%").arg(i * 10)});
        const QString shown = d.popup(QStringLiteral("Volume %1%").arg(i * 10));
        QVERIFY2(!shown.isEmpty(), qPrintable(QStringLiteral("no popup for step %1").arg(i)));
        // The first step's window is remembered, and every later one must be shown in it.
        if (window.isEmpty())
            window = shown;
        QCOMPARE(shown, window);
        QCOMPARE(d.x.popupWindows(d.server.processId()), QStringList{window});
    }
    // Unlike a replacement with -r, each step gets an id of its own, so ten sends give ten
    // different ids.
    QCOMPARE(std::set<uint>(ids.begin(), ids.end()).size(), std::size_t(10));
    // Index 8 is the ninth notification, the last that has to be closed. Once its signal is here
    // the earlier ones have come too, and the list can be checked without further waiting.
    QVERIFY(d.hears(QStringLiteral("NotificationClosed %1 4").arg(ids.at(8))));
    const QStringList heard = d.signalsHeard();
    for (int i = 0; i < 9; ++i)
        QCOMPARE(heard.filter(QRegularExpression(QStringLiteral("^NotificationClosed %1 ").arg(ids.at(i)))),
                 QStringList{QStringLiteral("NotificationClosed %1 4").arg(ids.at(i))});
    // The tenth is the one on screen, so nothing may have been reported for it.
    QVERIFY(heard.filter(QRegularExpression(QStringLiteral("^NotificationClosed %1 ").arg(ids.last()))).isEmpty());
    QCOMPARE(d.counts().value("shown").toInt(), 1);
    // Another program's tag of the same name is its own.
    d.notifySend({QStringLiteral("-a"), QStringLiteral("other"), QStringLiteral("-h"),
                  QStringLiteral("string:x-dunst-stack-tag:volume"), QStringLiteral("-t"), QStringLiteral("0"),
                  QStringLiteral("Other")});
    QVERIFY(!d.popup(QStringLiteral("Other")).isEmpty());
    // Tags are kept apart by program, so this popup stands beside the volume popup instead of
    // taking its place.
    QCOMPARE(d.x.popupWindows(d.server.processId()).size(), 2);
}

// With idle-time=1: a notification that comes while no one touches keyboard or pointer stays
// past its time, and goes its time after the pointer moves.
void TestNotifydOnScreen::idleUserMissesNothing() {
    NotifyDesktop& d = *m_desk;
    endProcess(d.server);
    // The server is started by hand here, as the tests follow its idle log lines, which need this
    // extra variable in its environment.
    d.server.setProcessEnvironment([&] {
        QProcessEnvironment e = d.env();
        e.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quorvel.notifyd.idle.debug=true"));
        return e;
    }());
    QString said;
    // Keeps all messages read so far in `said`, so text that came together with an earlier line is
    // still found by a later call.
    auto hear = [&](const QString& what) {
        return XSession::waitFor([&] {
            d.server.waitForReadyRead(20);
            said += QString::fromLocal8Bit(d.server.readAllStandardError());
            return said.contains(what);
        });
    };
    d.server.start(QStringLiteral(QUORVEL_NOTIFYD_PATH), {QStringLiteral("--idle-time"), QStringLiteral("1"),
                                                          QStringLiteral("--fade-speed"), QStringLiteral("0")});
    // startServer() is not used, so the two waits it would make, for the process and for the name,
    // are made here.
    QVERIFY(d.server.waitForStarted(10000));
    QVERIFY(XSession::waitFor([&] { return d.owner() == d.server.processId(); }));
    // Nobody has touched this X server: away after a second.
    QVERIFY2(hear(QStringLiteral("quorvel.notifyd.idle: away")), qPrintable(said));
    const uint id = d.notifySend({QStringLiteral("-t"), QStringLiteral("300"), QStringLiteral("While away")});
    const QString w = d.popup(QStringLiteral("While away"));
    QVERIFY(!w.isEmpty());
    // Watched for five times its time: it stays.
    QElapsedTimer watched;
    watched.start();
    // Looks every 100 ms for a closing signal, up to 1500 ms, so a failure shows up as soon as it
    // happens.
    while (watched.elapsed() < 1500) {
        QVERIFY2(!d.signalsHeard().join(QLatin1Char('|')).contains(QStringLiteral("NotificationClosed %1 ").arg(id)),
                 "a notification expired while the user was away");
        QTest::qWait(100);
    }
    QVERIFY(d.x.popupWindows(d.server.processId()).contains(w));
    // Without the second argument the pointer only moves, which is input enough to end the idle
    // state and cannot hit the popup.
    d.x.pointAt({5, 5});
    QVERIFY2(hear(QStringLiteral("quorvel.notifyd.idle: back")), qPrintable(said));
    // Its time starts to count again with the user's return, and then it expires like any other,
    // with reason 1.
    QCOMPARE(d.closedOf(id), QStringLiteral("1"));
    QVERIFY(d.gone(w));
}

// In a Wayland session whose compositor has no idle protocol (weston), the setting does
// nothing, and the log says so once, also after a reload.
void TestNotifydOnScreen::waylandWithoutIdleProtocol() {
    NotifyDesktop& d = *m_desk;
    // Lives to the end of the test; the server connected to it is ended further up, before it
    // goes.
    HeadlessWayland weston;
    QString error;
    QVERIFY2(weston.start(&error), qPrintable(error));
    endProcess(d.server);
    QProcessEnvironment e = d.env();
    // Added on top of the desktop's environment, so the server still has its X display and bus and
    // finds a Wayland session besides.
    weston.addTo(e);
    d.server.setProcessEnvironment(e);
    d.server.start(QStringLiteral(QUORVEL_NOTIFYD_PATH), {QStringLiteral("--idle-time"), QStringLiteral("1")});
    QVERIFY(d.server.waitForStarted(10000));
    QVERIFY(XSession::waitFor([&] { return d.owner() == d.server.processId(); }));
    int code = -1;
    d.ctl({QStringLiteral("reload")}, &code);
    QCOMPARE(code, 0);
    const uint id = d.notifySend({QStringLiteral("-t"), QStringLiteral("300"), QStringLiteral("Shown")});
    // The user is idle here, as no one touches the display, and yet the notification expires after
    // its 300 ms: the setting has no effect.
    QCOMPARE(d.closedOf(id), QStringLiteral("1"));
    // Ended before its messages are read, so the log is complete and the count of 1 covers both
    // the start and the reload.
    endProcess(d.server);
    const QString said = QString::fromLocal8Bit(d.server.readAllStandardError());
    QCOMPARE(said.count(QLatin1String("idle-time does nothing here")), 1);
    QVERIFY2(said.contains(QLatin1String(
                 "idle-time does nothing here: the compositor offers no idle protocol (org_kde_kwin_idle)")),
             qPrintable(said));
}

// notify-send's markup reaches the popup as markup: the bold line of the body is drawn heavier
// than the same words under it, not as tags; with markup=strip both lines are alike.
void TestNotifydOnScreen::markupFromNotifySend() {
    NotifyDesktop& d = *m_desk;
    FrameWatch watch;
    QString error;
    QVERIFY2(watch.start(d.x.display().toLatin1(), &error, false), qPrintable(error));
    const QString body = QStringLiteral("<b>Bold words here</b><br>Bold words here");
    // Finds the popup and waits until its text is drawn as three lines. It returns the last
    // reading even when that never happens, so the caller's message can show what was there
    // instead.
    auto bodyLines = [&](const QString& summary) {
        const QString w = d.popup(summary);
        QList<Ink> lines;
        if (w.isEmpty())
            return lines;
        // Inside the card's border and clear of its rounded corners: the summary, then the
        // body's two lines.
        const QRect text = d.x.clientRect(w).adjusted(12, 4, -12, -4);
        XSession::waitFor([&] {
            lines = inkLines(watch, text);
            return lines.size() == 3;
        }, 5000);
        return lines;
    };

    d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("Markup"), body});
    QList<Ink> lines = bodyLines(QStringLiteral("Markup"));
    QVERIFY2(lines.size() == 3, qPrintable(describe(lines)));
    const Ink& bold = lines[1];
    const Ink& plain = lines[2];
    // More than a quarter more ink: with 400 dark pixels in the plain line the bold one needs over
    // 500. Both lines have the same words, so only the weight can make the difference.
    QVERIFY2(bold.dark > plain.dark * 5 / 4, qPrintable(describe(lines)));
    // Wider for bold, far from the width the tags would add.
    QVERIFY2(bold.width > plain.width && bold.width < plain.width * 13 / 10, qPrintable(describe(lines)));
    d.ctl({QStringLiteral("close-all")});

    restartWith("markup=strip\n");
    // A server that strips markup must not offer links to its clients either.
    QVERIFY(!d.gdbusCall(QStringLiteral("GetCapabilities"), {}).contains(QLatin1String("body-hyperlinks")));
    d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("Stripped"), body});
    lines = bodyLines(QStringLiteral("Stripped"));
    QVERIFY2(lines.size() == 3, qPrintable(describe(lines)));
    // Both lines are now plain text of the same words: the ink may differ by less than a tenth,
    // under 40 in 400, and the width not at all.
    QVERIFY2(std::abs(lines[1].dark - lines[2].dark) * 10 < lines[2].dark && lines[1].width == lines[2].width,
             qPrintable(describe(lines)));
    watch.stop();
}

// Without a compositing manager an opacity step changes nothing on screen: the server's
// popups then write none and are opaque from their map, yet live as long (fade in + display
// + fade out) and expire with 1. Under xcompmgr they fade. The server follows the compositor
// as it comes and goes, from the next popup on. Watched from a separate X client.
void TestNotifydOnScreen::fadesOnlyWhereTheyShow() {
    FrameWatch watch;
    QString error;
    QVERIFY2(watch.start(m_desk->x.display().toLatin1(), &error), qPrintable(error));
    OwnedProcess compositor;
    compositor.setProcessEnvironment(m_desk->x.env());
    // The default fade-speed 10: 300 ms in and out around the second asked for.
    constexpr qint64 kLifeMs = 300 + 1000 + 300;
    // What one popup looked like from outside: how often its opacity was written, the opacity it
    // had when it was mapped, and its life from map to unmap. -1 stands for not measured.
    struct Seen {
        int opacityWrites = 0;
        quint32 opacityAtMap = 0;
        qint64 lifeMs = -1;
    };
    int n = 0;
    // Sends one popup and follows it to its end. QVERIFY needs a function without a result, hence
    // the pointer to fill; a failure leaves only the lambda, so each call is followed by a look at
    // currentTestFailed().
    const auto popup = [&](Seen* seen) {
        const qint64 since = watch.nowNs();
        const QString summary = QStringLiteral("Fading %1").arg(++n);
        const uint id = m_desk->notifySend({QStringLiteral("-t"), QStringLiteral("1000"), summary, QStringLiteral("body")});
        QVERIFY(id != 0);
        std::pair<quint32, qint64> map;
        // The time was taken before sending, so the first window mapped after it is this popup's.
        // A window id of 0 means none has been seen yet.
        QVERIFY(XSession::waitFor([&] { return (map = watch.firstMapAfter(since)).first != 0; }, 10000, 5));
        WatchedWindow w;
        QVERIFY(XSession::waitFor([&] { return !(w = watch.window(map.first)).unmapNs.empty(); }, 20000, 10));
        seen->opacityWrites = int(w.opacity.size());
        seen->opacityAtMap = w.opacityAtMap;
        seen->lifeMs = (w.unmapNs.front() - w.mappedNs) / 1000000;
        QCOMPARE(m_desk->closedOf(id), QStringLiteral("1"));
    };

    Seen plain, composited, plainAgain;
    popup(&plain);
    if (QTest::currentTestFailed())
        return;
    compositor.start(QStringLiteral("xcompmgr"), {});
    QVERIFY2(compositor.waitForStarted(10000), "xcompmgr did not start");
    // The server settles for each popup whether to fade, so the next is sent only after the
    // compositor has taken the screen, and likewise after it has let go.
    QVERIFY2(XSession::waitFor([&] { return watch.compositing(); }, 15000, 10), "xcompmgr did not take the screen");
    popup(&composited);
    if (QTest::currentTestFailed())
        return;
    endProcess(compositor);
    QVERIFY(XSession::waitFor([&] { return !watch.compositing(); }, 15000, 10));
    popup(&plainAgain);
    if (QTest::currentTestFailed())
        return;

    for (const Seen* s : {&plain, &plainAgain}) {
        // Neither before nor after the compositor ran may the server write an opacity. All bits
        // set means fully opaque.
        QCOMPARE(s->opacityWrites, 0);
        QCOMPARE(s->opacityAtMap, 0xFFFFFFFFu);
    }
    // Every frame of a 600 ms fade in and out, give or take a busy machine's.
    QVERIFY2(composited.opacityWrites > 20, qPrintable(QString::number(composited.opacityWrites)));
    QVERIFY(composited.opacityAtMap < 0xFFFFFFFFu);
    // The life is the same with and without fading: 1600 ms in all, accepted from 1550 up to but
    // not including 3100.
    for (const Seen* s : {&plain, &composited, &plainAgain})
        QVERIFY2(s->lifeMs >= kLifeMs - 50 && s->lifeMs < kLifeMs + 1500, qPrintable(QString::number(s->lifeMs)));
}


void TestNotifydOnScreen::endingKeepsWhatIsOpen_data() {
    // A row is the way to end the server, the text its message must contain and the exit status it
    // must give.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("SIGTERM") << QStringLiteral("TERM") << QStringLiteral("ending, SIGTERM received") << 0;
    QTest::newRow("SIGINT") << QStringLiteral("INT") << QStringLiteral("ending, SIGINT received") << 0;
    QTest::newRow("SIGHUP") << QStringLiteral("HUP") << QStringLiteral("ending, SIGHUP received") << 0;
    QTest::newRow("--replace") << QStringLiteral("replace")
                               << QStringLiteral("ending, asked to end over the bus (a server started with --replace)")
                               << 0;
    // Qt itself ends a program whose X connection broke, with status 1.
    QTest::newRow("the X server goes away") << QStringLiteral("display")
                                            << QStringLiteral("ending, the display connection broke") << 1;
}

// Shown, waiting for room, and one a client waits on: when the server ends, each is reported
// closed (4) once while the server still owns the name, and each is in history.
void TestNotifydOnScreen::endingKeepsWhatIsOpen() {
    QFETCH(QString, how);
    QFETCH(QString, said);
    QFETCH(int, exitCode);
    NotifyDesktop& d = *m_desk;
    // With room for two popups, the five notifications sent below split into two shown and three
    // waiting, so both kinds are open when the end comes.
    restartWith({}, {QStringLiteral("--visible-limit"), QStringLiteral("2")});
    std::set<uint> ids;
    for (const char* summary : {"open 1", "open 2", "open 3", "open 4"})
        ids.insert(d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QString::fromLatin1(summary)}));
    QProcess waiter, next;
    // These are plain processes, and a failing QVERIFY returns from the middle of the test. The
    // guard ends them on every way out.
    const auto ended = qScopeGuard([&] {
        endProcess(waiter);
        endProcess(next);
    });
    waiter.setProcessEnvironment(d.env());
    waiter.start(QStringLiteral("notify-send"), {QStringLiteral("--wait"), QStringLiteral("-t"), QStringLiteral("0"),
                                                 QStringLiteral("waited on")});
    // All five must have arrived before the server is told to end, or the number in its message
    // would depend on timing.
    QVERIFY(XSession::waitFor([&] {
        const QJsonObject c = d.counts();
        return c.value("shown").toInt() == 2 && c.value("waiting").toInt() == 3;
    }));
    QVERIFY(!ids.contains(0u) && ids.size() == 4);

    // startServer() returns when the new server owns the name, so by then the old one has been
    // asked to end and has handed over.
    if (how == QLatin1String("replace")) {
        QString error;
        QVERIFY2(d.startServer(next, {QStringLiteral("--replace")}, &error), qPrintable(error));
    } else if (how == QLatin1String("display")) {
        d.x.endServer();
    } else {
        // The row names the signal by its short name; anything else than TERM and INT is HUP here.
        const int number = how == QLatin1String("TERM") ? SIGTERM : how == QLatin1String("INT") ? SIGINT : SIGHUP;
        QCOMPARE(::kill(pid_t(d.server.processId()), number), 0);
    }
    QVERIFY(d.server.waitForFinished(10000));
    const QString err = QString::fromLocal8Bit(d.server.readAllStandardError());
    QVERIFY2(d.server.exitStatus() == QProcess::NormalExit, qPrintable(err));
    QCOMPARE(d.server.exitCode(), exitCode);
    // The message must give the cause and count all five, the waiting ones included.
    QVERIFY2(err.contains(said + QStringLiteral("; 5 open notification(s) closed and kept in history")),
             qPrintable(err));

    // The client waiting on its notification hears it end.
    QVERIFY(waiter.waitForFinished(10000));
    QCOMPARE(waiter.exitCode(), 0);
    std::map<uint, QStringList> closes;
    // Five different ids: the four sent above and the one notify-send waits on, whose id is not
    // known here. This is why the second loop goes over all entries and not just over `ids`.
    QVERIFY(XSession::waitFor([&] {
        closes.clear();
        for (const QString& signal : d.signalsHeard())
            if (signal.startsWith(QLatin1String("NotificationClosed ")))
                closes[signal.section(QLatin1Char(' '), 1, 1).toUInt()] << signal.section(QLatin1Char(' '), 2);
        return closes.size() == 5;
    }));
    for (uint id : ids)
        QCOMPARE(closes[id], QStringList{QStringLiteral("4")});
    for (const auto& [id, reasons] : closes)
        QCOMPARE(reasons, QStringList{QStringLiteral("4")});

    QStringList kept;
    // After a hand-over a server is running and is asked for the history. In the other rows none
    // is, so the file is read directly, which also shows whether it was left in order.
    if (how == QLatin1String("replace")) {
        // The new server has them in its history.
        for (const QJsonValue& e :
             QJsonDocument::fromJson(d.ctl({QStringLiteral("--json"), QStringLiteral("history")}).toUtf8()).array())
            kept << e.toObject().value("summary").toString();
    } else {
        const Stored stored = readStored(d.historyFile());
        QCOMPARE(stored.integrity, QStringLiteral("ok"));
        // Nothing may still be marked as open after an orderly end; the next start would otherwise
        // have to clear it up.
        QCOMPARE(stored.open, 0);
        kept = stored.summaries;
    }
    // Only the set of entries matters here, not the order in which the server closed them.
    kept.sort();
    QCOMPARE(kept, (QStringList{"open 1", "open 2", "open 3", "open 4", "waited on"}));
}

// kill -9 in the middle of a flood: the file is sound, and every notification the server
// answered is in history after the next start.
void TestNotifydOnScreen::killedDuringAFlood() {
    NotifyDesktop& d = *m_desk;
    // The limit is above the 3000 calls made at most, so an entry missing later was lost and not
    // merely dropped for room.
    restartWith({}, {QStringLiteral("--history-limit"), QStringLiteral("5000")});
    QDBusConnection bus = QDBusConnection::connectToBus(d.bus.address(), QStringLiteral("flood"));
    // Each summary is kept with its call, so it can be told later which notifications the server
    // had answered.
    std::vector<std::pair<QString, QDBusPendingCall>> calls;
    QStringList answered;
    // Builds the list anew from the calls that are finished without an error. Only these are
    // promised to be in the history; one sent but not answered may be missing.
    const auto collect = [&] {
        answered.clear();
        for (const auto& [summary, call] : calls)
            if (call.isFinished() && !call.isError())
                answered << summary;
    };
    // Sent as fast as the bus takes them; the kill comes once 200 have been answered.
    QElapsedTimer t;
    t.start();
    while (answered.size() < 200 && t.elapsed() < 20000) {
        // Stops sending at 3000 and from then on only collects, so a slow server is not buried
        // under calls without end.
        if (calls.size() < 3000) {
            QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
            const QString summary = QStringLiteral("flood %1").arg(calls.size());
            m << QStringLiteral("flood") << 0u << QString() << summary << QString() << QStringList{} << QVariantMap{}
              << 0;
            // Does not wait for the reply, so many notifications are on their way at the same
            // moment, and the kill falls in the middle of the work.
            calls.emplace_back(summary, bus.asyncCall(m));
        }
        // Replies are taken in only while events run. Doing so at every 20th call keeps the
        // sending fast.
        if (calls.size() % 20 == 0 || calls.size() >= 3000) {
            QCoreApplication::processEvents();
            collect();
        }
    }
    QCOMPARE(::kill(pid_t(d.server.processId()), SIGKILL), 0);
    QVERIFY(d.server.waitForFinished(10000));
    // Replies already on their way when the server died still come in and count as answered; the
    // remaining calls end with an error.
    for (auto& [summary, call] : calls)
        call.waitForFinished();
    collect();
    QDBusConnection::disconnectFromBus(QStringLiteral("flood"));
    QVERIFY2(answered.size() >= 200, qPrintable(QString::number(answered.size())));

    const Stored stored = readStored(d.historyFile());
    QCOMPARE(stored.integrity, QStringLiteral("ok"));
    // The killed server could close nothing, so its notifications are still marked as open in the
    // file. The next start has to move them into the history, and the last check finds none left.
    QVERIFY(stored.open > 0);
    QString error;
    QVERIFY2(d.startServer(d.server, {QStringLiteral("--history-limit"), QStringLiteral("5000")}, &error),
             qPrintable(error));
    QSet<QString> kept;
    for (const QJsonValue& e :
         QJsonDocument::fromJson(d.ctl({QStringLiteral("--json"), QStringLiteral("history")}).toUtf8()).array())
        kept.insert(e.toObject().value("summary").toString());
    for (const QString& summary : answered)
        QVERIFY2(kept.contains(summary), qPrintable(summary + QStringLiteral(" was lost")));
    QCOMPARE(readStored(d.historyFile()).open, 0);
}

// A second server that does not get the name leaves history and do-not-disturb as they are,
// whatever its own limit, and makes no state where there was none.
void TestNotifydOnScreen::losingServerChangesNothing() {
    NotifyDesktop& d = *m_desk;
    d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("Kept")});
    d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("Still open")});
    QVERIFY(!d.popup(QStringLiteral("Kept")).isEmpty());
    int code = -1;
    // A fresh server counts its ids from 1, so this is the notification titled Kept. The second
    // stays open, which gives the losing server open state to damage as well.
    d.ctl({QStringLiteral("close"), QStringLiteral("1")}, &code);
    QCOMPARE(code, 0);
    d.ctl({QStringLiteral("dnd"), QStringLiteral("on")}, &code);
    QCOMPARE(code, 0);
    QVERIFY(XSession::waitFor([&] { return d.counts().value("history").toInt() == 1; }));
    const QString state = d.home.filePath(QStringLiteral("state"));
    // Every file with its bytes, so even a rewrite that changes a single byte is noticed.
    const auto before = filesUnder(state);
    QVERIFY(before.size() >= 2);

    QTemporaryDir empty;
    // Four runs: two limits, each with the state folder in use and with one that does not exist. A
    // server that applied its own limit before it had the name would cut the history to nothing
    // with a limit of 0.
    for (const QString& limit : {QStringLiteral("0"), QStringLiteral("3")}) {
        for (const QString& home : {state, empty.filePath(QStringLiteral("state"))}) {
            QProcess second;
            QProcessEnvironment env = d.env();
            env.insert(QStringLiteral("XDG_STATE_HOME"), home);
            second.setProcessEnvironment(env);
            second.start(QStringLiteral(QUORVEL_NOTIFYD_PATH), {QStringLiteral("--history-limit"), limit});
            QVERIFY(second.waitForFinished(15000));
            QCOMPARE(second.exitCode(), 1);
        }
    }
    QVERIFY(filesUnder(state) == before);
    // Not even the empty folder may be made by a server that did not get the name.
    QVERIFY(!QFileInfo::exists(empty.filePath(QStringLiteral("state"))));
    QCOMPARE(d.counts().value("history").toInt(), 1);
    QCOMPARE(d.ctl({QStringLiteral("dnd"), QStringLiteral("status")}), QStringLiteral("on\n"));
}

// The session bus goes away: the server keeps what is open and ends.
void TestNotifydOnScreen::busGoingAwayEndsTheServer() {
    NotifyDesktop& d = *m_desk;
    d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("On screen")});
    QVERIFY(!d.popup(QStringLiteral("On screen")).isEmpty());
    // The monitor loses its bus together with the server, so closing signals cannot be checked
    // here. The server's last message and the file it leaves are what remains to look at.
    QCOMPARE(::kill(pid_t(d.bus.pid()), SIGTERM), 0);
    QVERIFY(d.server.waitForFinished(10000));
    QCOMPARE(d.server.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(d.server.readAllStandardError());
    QVERIFY2(err.contains(QLatin1String("ending, the session bus went away; 1 open notification(s) closed")),
             qPrintable(err));
    const Stored stored = readStored(d.historyFile());
    QCOMPARE(stored.integrity, QStringLiteral("ok"));
    QCOMPARE(stored.summaries, QStringList{QStringLiteral("On screen")});
    QCOMPARE(stored.open, 0);
}

void TestNotifydOnScreen::closedAtOnceWithoutCompositor_data() {
    // Every row names a way to close the popup; the first two are passed to the control program as
    // they stand.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("quorvel-notifyctl close") << QStringLiteral("close") << QStringLiteral("2");
    QTest::newRow("quorvel-notifyctl close-all") << QStringLiteral("close-all") << QStringLiteral("2");
    QTest::newRow("CloseNotification") << QStringLiteral("call") << QStringLiteral("3");
    QTest::newRow("a click on the close button") << QStringLiteral("click") << QStringLiteral("2");
}

// With no compositing manager a fade-out cannot be seen: however it is closed, the popup is
// unmapped within a frame of the command's end, not after its fade (300 ms at the default fade-speed).
void TestNotifydOnScreen::closedAtOnceWithoutCompositor() {
    QFETCH(QString, how);
    QFETCH(QString, reason);
    NotifyDesktop& d = *m_desk;
    FrameWatch watch;
    QString error;
    QVERIFY2(watch.start(d.x.display().toLatin1(), &error, false), qPrintable(error));
    QVERIFY(!watch.compositing());
    // Taken before sending, so that firstMapAfter() finds this popup's window and its unmapping
    // can be timed by its id.
    const qint64 since = watch.nowNs();
    const uint id = d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("Closing"),
                                  QStringLiteral("at once")});
    QVERIFY(id != 0);
    std::pair<quint32, qint64> map;
    QVERIFY(XSession::waitFor([&] { return (map = watch.firstMapAfter(since)).first != 0; }, 10000, 5));
    const QString w = d.popup(QStringLiteral("Closing"));
    QVERIFY(!w.isEmpty());
    const QRect r = d.x.clientRect(w);
    QVERIFY(!r.isEmpty());
    QTest::qWait(700); // past its fade-in, whatever it was

    int code = -1;
    if (how == QLatin1String("call"))
        QCOMPARE(d.gdbusCall(QStringLiteral("CloseNotification"), {QString::number(id)}).trimmed(), QStringLiteral("()"));
    else if (how == QLatin1String("click"))
        d.x.pointAt({r.right() - 9, r.top() + 8}, true);
    else
        d.ctl({how}, &code);
    // Read once the command has returned, which is the moment from which a user would begin to
    // wait.
    const qint64 doneNs = watch.nowNs();
    if (how == QLatin1String("close") || how == QLatin1String("close-all"))
        QCOMPARE(code, 0);
    WatchedWindow seen;
    QVERIFY(XSession::waitFor([&] { return !(seen = watch.window(map.first)).unmapNs.empty(); }, 5000, 1));
    constexpr qint64 kFrameNs = 1000000000 / 60;
    // Negative when the popup had gone before the command returned, which is even better and
    // passes. The limit is one sixtieth of a second, 16,666,666 ns.
    const qint64 afterNs = seen.unmapNs.front() - doneNs;
    QVERIFY2(afterNs < kFrameNs, qPrintable(QStringLiteral("unmapped %1 ms after").arg(double(afterNs) / 1e6)));
    QCOMPARE(d.closedOf(id), reason);
}

namespace {

// A red PNG of 4096 x 4096 pixels, small on disk; empty when it cannot be written.
QString bigPicture(const QTemporaryDir& dir) {
    // One flat colour compresses to a small file, but at 4 bytes a pixel the picture takes 64 MiB
    // once decoded, so reading it takes noticeable time.
    const QString path = dir.filePath(QStringLiteral("big.png"));
    QImage big(4096, 4096, QImage::Format_RGB32);
    big.fill(0xFFFF0000);
    return big.save(path) ? path : QString();
}

} // namespace

// A picture of 4096 x 4096 pixels: the popup comes at once, and the picture in it once read.
void TestNotifydOnScreen::largePictureShowsOnceRead() {
    NotifyDesktop& d = *m_desk;
    QTemporaryDir dir;
    const QString path = bigPicture(dir);
    QVERIFY(!path.isEmpty());
    FrameWatch watch;
    QString error;
    QVERIFY2(watch.start(d.x.display().toLatin1(), &error), qPrintable(error));
    const uint id = d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("-h"),
                                  QStringLiteral("string:image-path:") + path, QStringLiteral("Pictured"),
                                  QStringLiteral("big")});
    QVERIFY(id != 0);
    const QString w = d.popup(QStringLiteral("Pictured"));
    QVERIFY(!w.isEmpty());
    // Reads the popup's area from the screen and counts pure red. The window's name is text
    // beginning with 0x, which toUInt() with base 0 understands. The geometry is asked for each
    // time, as the popup may still be moving.
    const auto redPixels = [&] {
        const QRect r = watch.rootGeometry(w.toUInt(nullptr, 0));
        int red = 0;
        for (quint32 p : watch.rootPixels(r))
            red += (p & 0xFFFFFF) == 0xFF0000;
        return red;
    };
    // A square of red at the size shown: more than a trace, never more than the 64 x 64 the
    // server keeps of any picture.
    QVERIFY2(XSession::waitFor([&] { return redPixels() > 16 * 16; }, 15000, 20),
             qPrintable(QString::number(redPixels())));
    // 64 x 64 is 4096 pixels. More would mean that a larger copy of the picture is being kept or
    // drawn.
    QVERIFY2(redPixels() <= 64 * 64, qPrintable(QString::number(redPixels())));
    QCOMPARE(d.gdbusCall(QStringLiteral("CloseNotification"), {QString::number(id)}).trimmed(), QStringLiteral("()"));
    QCOMPARE(d.closedOf(id), QStringLiteral("3"));
}

// A picture three times as wide as high is drawn so on the screen, not squashed into the
// square its popup leaves for it.
void TestNotifydOnScreen::widePictureKeepsItsProportions_data() { addStyleColumn(); }

void TestNotifydOnScreen::widePictureKeepsItsProportions() {
    startInStyle();
    NotifyDesktop& d = *m_desk;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.png"));
    // 240 x 80 is three to one. Filled with pure red, its outline on the screen can be measured
    // from the red pixels alone.
    QImage wide(240, 80, QImage::Format_RGB32);
    wide.fill(0xFFFF0000);
    QVERIFY(wide.save(path));
    FrameWatch watch;
    QString error;
    QVERIFY2(watch.start(d.x.display().toLatin1(), &error), qPrintable(error));
    const uint id = d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("-h"),
                                  QStringLiteral("string:image-path:") + path, QStringLiteral("Wide"),
                                  QStringLiteral("three to one")});
    QVERIFY(id != 0);
    const QString w = d.popup(QStringLiteral("Wide"));
    QVERIFY(!w.isEmpty());
    const QRect area = watch.rootGeometry(w.toUInt(nullptr, 0));
    // Joins all red pixels into one rectangle. The pixels come row by row, so in an area 360 wide
    // index 725 is x 5 in row 2.
    const auto redBounds = [&] {
        const std::vector<quint32> pixels = watch.rootPixels(area);
        QRect red;
        for (size_t i = 0; i < pixels.size(); ++i)
            if ((pixels[i] & 0xFFFFFF) == 0xFF0000)
                red |= QRect(int(i % size_t(area.width())), int(i / size_t(area.width())), 1, 1);
        return red;
    };
    QRect red;
    // Waits until the red is at least 16 px wide, since the picture is drawn only once it has been
    // read.
    QVERIFY2(XSession::waitFor([&] { return (red = redBounds()).width() >= 16; }, 15000, 20),
             qPrintable(QStringLiteral("red %1x%2").arg(red.width()).arg(red.height())));
    // Rounded to whole pixels: 32 x 11 in a 32 px box, 48 x 16 on a card.
    const double ratio = double(red.width()) / red.height();
    // 32 x 11 gives 2.9 and 48 x 16 gives 3; a picture squashed into a square would give 1.
    QVERIFY2(ratio > 2.5 && ratio < 3.5, qPrintable(QStringLiteral("red %1x%2").arg(red.width()).arg(red.height())));
    QVERIFY2(red.width() <= 64, qPrintable(QString::number(red.width())));
    QCOMPARE(d.gdbusCall(QStringLiteral("CloseNotification"), {QString::number(id)}).trimmed(), QStringLiteral("()"));
    QCOMPARE(d.closedOf(id), QStringLiteral("3"));
}

// Handing over to another server while pictures are still being read: the first ends as
// it always does, with nothing left running into what it has taken down.
void TestNotifydOnScreen::replacedWhilePicturesAreRead() {
    NotifyDesktop& d = *m_desk;
    QTemporaryDir dir;
    const QString path = bigPicture(dir);
    QVERIFY(!path.isEmpty());
    // A quarter of a second each, two at a time: still being read when the next one takes over.
    for (int i = 0; i < 12; ++i)
        QVERIFY(d.notifySend({QStringLiteral("-h"), QStringLiteral("string:image-path:") + path,
                              QStringLiteral("Picture %1").arg(i)}) != 0);
    QProcess next;
    QString error;
    QVERIFY2(d.startServer(next, {QStringLiteral("--replace")}, &error), qPrintable(error));
    // The status is checked as well as the code, because a crash on a picture still being read
    // would end the process other than normally.
    QVERIFY(d.server.waitForFinished(10000));
    QCOMPARE(d.server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(d.server.exitCode(), 0);
    endProcess(next);
}

// The dark theme's cards, as the settings choose it: the theme's background, and a critical
// card's 2 px red border where a normal card has a faint one.
void TestNotifydOnScreen::cardsInTheThemesColours() {
    NotifyDesktop& d = *m_desk;
    // The colours as they are read from the screen, without alpha: the dark theme's window colour
    // and its critical border.
    constexpr quint32 kWindow = 0x24272E, kCritical = 0xFF6B6B;
    restartWith("theme=dark\n", {QStringLiteral("--normal-time"), QStringLiteral("20000")});
    if (QTest::currentTestFailed())
        return;
    FrameWatch watch;
    QString error;
    QVERIFY2(watch.start(d.x.display().toLatin1(), &error, false), qPrintable(error));
    // Six digits with leading zeros, so colours in messages line up with those in the settings.
    const auto hex = [](quint32 rgb) { return QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0')); };
    for (const bool critical : {false, true}) {
        const QString summary = critical ? QStringLiteral("Critical card") : QStringLiteral("Normal card");
        const uint id = d.notifySend({QStringLiteral("-u"), critical ? QStringLiteral("critical") : QStringLiteral("normal"),
                                      QStringLiteral("-t"), QStringLiteral("0"), summary, QStringLiteral("body")});
        QVERIFY(id != 0);
        const QString w = d.popup(summary);
        QVERIFY2(!w.isEmpty(), qPrintable(summary));
        const QRect r = d.x.clientRect(w);
        // Half way down, the left edge is straight, clear of the rounded corners, so the first
        // pixels there are the border and nothing else.
        const int y = r.center().y();
        // In the padding left of the picture: the window colour alone.
        QVERIFY2(XSession::waitFor([&] { return watch.rootPixel({r.left() + 6, y}) == kWindow; }, 5000),
                 qPrintable(summary + QLatin1Char(' ') + hex(watch.rootPixel({r.left() + 6, y}))));
        // The three outermost pixels. A critical card must show red, red, window colour, which
        // makes its border exactly 2 px wide; a normal one has reached the window colour at the
        // second pixel.
        const quint32 edge[] = {watch.rootPixel({r.left(), y}), watch.rootPixel({r.left() + 1, y}),
                                watch.rootPixel({r.left() + 2, y})};
        const QString seen = QStringLiteral("%1 %2 %3").arg(hex(edge[0]), hex(edge[1]), hex(edge[2]));
        if (critical)
            QVERIFY2(edge[0] == kCritical && edge[1] == kCritical && edge[2] == kWindow, qPrintable(seen));
        else
            QVERIFY2(edge[0] != kCritical && edge[1] == kWindow, qPrintable(seen));
        d.gdbusCall(QStringLiteral("CloseNotification"), {QString::number(id)});
        // Waited for, so that the next card stands alone and its pixels are not read from a popup
        // still going away.
        QVERIFY(d.gone(w));
    }
}

// With theme=auto (the default) the cards take the colours the desktop prefers, as the
// settings portal says them, and a card on screen changes when the preference does.
void TestNotifydOnScreen::themeFollowsTheDesktop() {
    m_desk.reset();
    m_desk = std::make_unique<NotifyDesktop>();
    NotifyDesktop& d = *m_desk;
    QString error;
    // The desktop is put together by hand here, because the settings portal has to be on the bus
    // before the server starts and asks it for the preference.
    QVERIFY2(d.x.start(&error) && d.bus.start(&error), qPrintable(error));
    OwnedProcess portal;
    portal.setProcessEnvironment(d.env());
    portal.start(QStringLiteral(QUORVEL_PORTAL_STANDIN_PATH), {QStringLiteral("1")});
    QVERIFY(portal.waitForReadyRead(10000));
    // The line says that the portal can be asked. Starting the server earlier would leave it
    // without an answer and with its own default.
    QCOMPARE(portal.readLine().trimmed(), QByteArray("ready"));
    QVERIFY2(d.startServer(d.server, {}, &error) && d.listen(&error), qPrintable(error));

    FrameWatch watch;
    QVERIFY2(watch.start(d.x.display().toLatin1(), &error, false), qPrintable(error));
    d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("Evening")});
    const QString w = d.popup(QStringLiteral("Evening"));
    QVERIFY(!w.isEmpty());
    // A pixel of the card's background, right of the summary.
    const auto background = [&] {
        const QRect r = d.x.clientRect(w);
        const std::vector<quint32> p = watch.rootPixels(QRect(r.right() - 30, r.center().y(), 1, 1));
        // No pixels give an invalid colour, which darkness() turns into -1. That is neither in the
        // dark range from 0 to 79 nor above 200, so a failed reading cannot pass for either.
        return p.empty() ? QColor() : QColor::fromRgb(p[0]);
    };
    const auto darkness = [](const QColor& c) { return c.isValid() ? c.lightness() : -1; };
    QVERIFY2(XSession::waitFor([&] { return darkness(background()) >= 0 && darkness(background()) < 80; }, 5000),
             qPrintable(QStringLiteral("the card is %1 on a dark desktop").arg(background().name())));

    // Tells the running portal to change the preference from dark to light. The card already on
    // screen has to follow without being sent again.
    portal.write("2\n");
    QVERIFY(portal.waitForBytesWritten(5000));
    QVERIFY2(XSession::waitFor([&] { return darkness(background()) > 200; }, 5000),
             qPrintable(QStringLiteral("the card is still %1 on a light desktop").arg(background().name())));
    QCOMPARE(d.popup(QStringLiteral("Evening")), w); // in place, the same window
    // The portal ends by itself when its input is closed.
    portal.closeWriteChannel();
    QVERIFY(portal.waitForFinished(5000));
}

void TestNotifydOnScreen::themeIconOnAnyDesktop_data() {
    // Three ways for a client to name the same icon; each must lead to the same picture.
    QTest::addColumn<QStringList>("args");

    QTest::newRow("notify-send -i") << QStringList{"-i", "dialog-information"};
    QTest::newRow("image-path naming an icon") << QStringList{"-h", "string:image-path:dialog-information"};
    QTest::newRow("the desktop entry's icon") << QStringList{"-h", "string:desktop-entry:org.example.Informer"};
}

// With no desktop named (openbox, no XDG_CURRENT_DESKTOP, no XSETTINGS manager), a name is
// still looked up in an installed theme and its picture drawn. The same popup with a name no
// theme has shows no picture; the pictured one has colours that one lacks, in the picture's
// place at its left.
void TestNotifydOnScreen::themeIconOnAnyDesktop() {
    QFETCH(QStringList, args);
    if (!QFileInfo::exists(QStringLiteral("/usr/share/icons/Adwaita/index.theme")))
        QSKIP("adwaita-icon-theme is not installed (tools/setup-deps.sh)");
    NotifyDesktop& d = *m_desk;
    // Taken away before restartWith(), since a running server keeps the environment it was started
    // with.
    d.unset << QStringLiteral("XDG_CURRENT_DESKTOP") << QStringLiteral("XDG_SESSION_DESKTOP")
            << QStringLiteral("DESKTOP_SESSION");
    d.set.insert(QStringLiteral("XDG_DATA_HOME"), d.home.filePath(QStringLiteral("data")));
    const QString applications = d.home.filePath(QStringLiteral("data/applications"));
    QVERIFY(QDir().mkpath(applications));
    // The third row sends only the name of this entry; the server has to find the file under
    // XDG_DATA_HOME and take the icon's name from it.
    QFile entry(applications + QStringLiteral("/org.example.Informer.desktop"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Informer\nExec=true\nIcon=dialog-information\n");
    entry.close();
    // Grey: no colour of the popup's own is mistaken for the picture's.
    restartWith("color-scheme=grey\n");

    FrameWatch watch;
    QString error;
    QVERIFY2(watch.start(d.x.display().toLatin1(), &error), qPrintable(error));
    // Sends a popup with the picture arguments given and hands back its id and window. Summary and
    // body are the same each time, so two popups differ in their picture alone.
    const auto show = [&](const QStringList& picture, QString* window) {
        const uint id = d.notifySend(QStringList{QStringLiteral("-t"), QStringLiteral("0")} + picture +
                                     QStringList{QStringLiteral("Informed"), QStringLiteral("with a picture")});
        *window = d.popup(QStringLiteral("Informed"));
        return id;
    };
    // The width comes along because the pixels are one long row without it; the callers need it to
    // work out positions.
    const auto pixels = [&](const QString& window) {
        return std::pair(watch.rootPixels(watch.rootGeometry(window.toUInt(nullptr, 0))),
                         watch.rootGeometry(window.toUInt(nullptr, 0)).width());
    };
    const auto close = [&](uint id) {
        return d.gdbusCall(QStringLiteral("CloseNotification"), {QString::number(id)}).trimmed() == QLatin1String("()") &&
               d.closedOf(id) == QLatin1String("3");
    };

    QString plain;
    // The reference popup: an icon name that no theme has. All colours it shows belong to the
    // popup itself and not to a picture.
    const uint plainId = show({QStringLiteral("-i"), QStringLiteral("no-such-icon-anywhere")}, &plain);
    QVERIFY(plainId != 0 && !plain.isEmpty());
    // Its colours once its text is drawn.
    std::set<quint32> plainColours;
    // Colours are taken until more than 50 dark pixels are there, which is when the text has been
    // drawn. Taken earlier, the text's colours would later count as new.
    QVERIFY(XSession::waitFor([&] {
        const auto [shown, width] = pixels(plain);
        plainColours = std::set<quint32>(shown.begin(), shown.end());
        return std::count_if(shown.begin(), shown.end(), [](quint32 p) { return (p & 0xFF) < 80; }) > 50;
    }, 15000, 20));
    QVERIFY(close(plainId));
    // Both popups have the same title, so the first must be gone before the second is sent;
    // popup() could otherwise return the old window.
    QVERIFY(d.gone(plain));

    QString pictured;
    const uint id = show(args, &pictured);
    QVERIFY(id != 0 && !pictured.isEmpty());
    QRect found;
    int count = 0;
    // Counts the pixels whose colour the reference popup did not have and joins them into a
    // rectangle, in the popup's own coordinates.
    const auto newColours = [&] {
        const auto [shown, width] = pixels(pictured);
        found = QRect();
        count = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            if (!plainColours.count(shown[i])) {
                ++count;
                found |= QRect(int(i % size_t(width)), int(i / size_t(width)), 1, 1);
            }
        }
        return count;
    };
    const auto where = [&] {
        return QStringLiteral("%1 pixels of new colours in %2,%3 %4x%5")
            .arg(count).arg(found.x()).arg(found.y()).arg(found.width()).arg(found.height());
    };
    QVERIFY2(XSession::waitFor([&] { return newColours() > 100; }, 15000, 20), qPrintable(where()));
    // Within the picture's square at the left, never over the text.
    QVERIFY2(found.right() < 64 && found.width() <= 48 && found.height() <= 48, qPrintable(where()));
    QVERIFY(close(id));
}

void TestNotifydOnScreen::desktopsIconTheme_data() {
    // A row says whether an XSETTINGS manager runs, what the settings file adds, and which theme's
    // colour must appear. GTK's file is there in every row, so the first and third also show what
    // wins over it.
    QTest::addColumn<bool>("xsettings");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QRgb>("colour");

    QTest::newRow("the XSETTINGS manager's, over GTK's") << true << QByteArray() << QRgb(0xFFFF00FF);
    QTest::newRow("GTK's settings.ini, without a manager") << false << QByteArray() << QRgb(0xFF00FF00);
    QTest::newRow("icon-theme, over both") << true << QByteArray("icon-theme=Chosen\n") << QRgb(0xFF0000FF);
}

// The theme comes from the desktop as a GTK program would see it: the XSETTINGS manager on
// the display, else GTK's settings file; the setting wins over both, and a reload chooses
// again.
void TestNotifydOnScreen::desktopsIconTheme() {
    QFETCH(bool, xsettings);
    QFETCH(QByteArray, settings);
    QFETCH(QRgb, colour);
    NotifyDesktop& d = *m_desk;
    const QString icons = d.home.filePath(QStringLiteral("data/icons"));
    // Three themes with the same icon name in three colours: magenta, green and blue. The colour
    // on the screen tells which theme was used.
    QVERIFY(writeTheme(icons, QStringLiteral("FromX"), 0xFFFF00FF));
    QVERIFY(writeTheme(icons, QStringLiteral("FromGtk"), 0xFF00FF00));
    QVERIFY(writeTheme(icons, QStringLiteral("Chosen"), 0xFF0000FF));
    const QString gtk = d.home.filePath(QStringLiteral("config/gtk-3.0"));
    QVERIFY(QDir().mkpath(gtk));
    QFile ini(gtk + QStringLiteral("/settings.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Settings]\ngtk-icon-theme-name=FromGtk\n");
    ini.close();
    d.unset << QStringLiteral("XDG_CURRENT_DESKTOP");
    d.set.insert(QStringLiteral("XDG_DATA_HOME"), d.home.filePath(QStringLiteral("data")));
    // Declared outside the condition because its settings last only as long as its connection; it
    // must be there for the reload at the end as well.
    XSettingsManager manager;
    if (xsettings)
        QVERIFY(manager.start(d.x.display().toLatin1(), "FromX"));
    restartWith("color-scheme=grey\n" + settings);

    FrameWatch watch;
    QString error;
    QVERIFY2(watch.start(d.x.display().toLatin1(), &error), qPrintable(error));
    const uint id = d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("-i"),
                                  QStringLiteral("dialog-information"), QStringLiteral("Themed"), QStringLiteral("icon")});
    QVERIFY(id != 0);
    const QString w = d.popup(QStringLiteral("Themed"));
    QVERIFY(!w.isEmpty());
    // Counts one colour in the popup. The top byte is masked off on both sides, as only red, green
    // and blue are compared.
    const auto count = [&](QRgb c) {
        const auto shown = watch.rootPixels(watch.rootGeometry(w.toUInt(nullptr, 0)));
        return int(std::count_if(shown.begin(), shown.end(), [c](quint32 p) { return (p & 0xFFFFFF) == (c & 0xFFFFFF); }));
    };
    QVERIFY2(XSession::waitFor([&] { return count(colour) >= 16 * 16; }, 15000, 20), qPrintable(QString::number(count(colour))));
    // A pixel of another theme's colour would mean that two themes were mixed or that the popup
    // was redrawn from the wrong one.
    for (QRgb other : {0xFFFF00FFu, 0xFF00FF00u, 0xFF0000FFu})
        if (other != colour)
            QCOMPARE(count(other), 0);
    QCOMPARE(d.gdbusCall(QStringLiteral("CloseNotification"), {QString::number(id)}).trimmed(), QStringLiteral("()"));
    QCOMPARE(d.closedOf(id), QStringLiteral("3"));

    // Chosen in the settings file while the server runs, or changed by the desktop: after a
    // reload the next popup takes it, and leaving icon-theme empty again gives the desktop's.
    const auto shows = [&](const QString& summary, QRgb c) {
        // Sends another popup with the icon and tells whether it shows the colour given. It also
        // closes the popup and waits until it has gone, so nothing is left over for a later check.
        const uint next = d.notifySend({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("-i"),
                                        QStringLiteral("dialog-information"), summary, QStringLiteral("icon")});
        const QString popup = d.popup(summary);
        const auto seen = [&] {
            const auto shown = watch.rootPixels(watch.rootGeometry(popup.toUInt(nullptr, 0)));
            return int(std::count_if(shown.begin(), shown.end(), [c](quint32 p) { return (p & 0xFFFFFF) == (c & 0xFFFFFF); }));
        };
        const bool ok = next != 0 && !popup.isEmpty() && XSession::waitFor([&] { return seen() >= 16 * 16; }, 15000, 20);
        d.gdbusCall(QStringLiteral("CloseNotification"), {QString::number(next)});
        return ok && d.gone(popup);
    };
    QRgb other = 0;
    // Without a manager the change is made in GTK's file, which now names the magenta theme. With
    // one, it is made in the server's own settings, and GTK's file stays as it was.
    if (!xsettings) {
        other = 0xFFFF00FF;
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[Settings]\ngtk-icon-theme-name=FromX\n");
        ini.close();
    } else {
        // The row that had icon-theme set leaves it empty now and must fall back to the manager's
        // magenta; the row that had none sets it and must turn blue.
        other = colour == 0xFF0000FFu ? 0xFFFF00FFu : 0xFF0000FFu;
        QFile conf(d.configFile());
        QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write(other == 0xFF0000FFu ? "color-scheme=grey\nicon-theme=Chosen\n" : "color-scheme=grey\nicon-theme=\n");
        conf.close();
    }
    int code = -1;
    d.ctl({QStringLiteral("reload")}, &code);
    QCOMPARE(code, 0);
    QVERIFY(shows(QStringLiteral("Reloaded"), other));
}

// What a mako user writes reaches the screen: the width, the distance from the screen's
// corner, the background, a square 3 px border in its colour, and a critical group's own
// background.
void TestNotifydOnScreen::makoStyleLinesReachTheScreen() {
    NotifyDesktop& d = *m_desk;
    // Written in mako's form, with a group for high urgency that changes only the background.
    // Width, margin and border must hold for its card as well.
    restartWith("width=340\nmargin=20\nbackground-color=#285577\nborder-color=#ff8000\nborder-size=3\nborder-radius=0\n"
                "[urgency=high]\nbackground-color=#900000\n",
                {QStringLiteral("--normal-time"), QStringLiteral("20000")});
    if (QTest::currentTestFailed())
        return;
    FrameWatch watch;
    QString error;
    QVERIFY2(watch.start(d.x.display().toLatin1(), &error, false), qPrintable(error));
    const auto hex = [](quint32 rgb) { return QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0')); };
    for (const bool critical : {false, true}) {
        const QString summary = critical ? QStringLiteral("Styled critical") : QStringLiteral("Styled");
        const uint id = d.notifySend({QStringLiteral("-u"), critical ? QStringLiteral("critical") : QStringLiteral("normal"),
                                      QStringLiteral("-t"), QStringLiteral("0"), summary, QStringLiteral("body")});
        QVERIFY(id != 0);
        const QString w = d.popup(summary);
        QVERIFY2(!w.isEmpty(), qPrintable(summary));
        const QRect r = d.x.clientRect(w);
        QCOMPARE(r.width(), 340);
        // A right edge at 1259: the screen's last column is 1279, and 20 columns of margin stay
        // free beyond the popup.
        QCOMPARE(r.right(), 1280 - 20 - 1); // the screen is 1280 wide, without panels
        if (!critical)
            QCOMPARE(r.bottom(), 1024 - 20 - 1);
        const quint32 back = critical ? 0x900000 : 0x285577;
        // Six pixels in from the left is past the 3 px border and still in front of the content,
        // so the background alone is there.
        QVERIFY2(XSession::waitFor([&] { return watch.rootPixel({r.left() + 6, r.center().y()}) == back; }, 5000),
                 qPrintable(summary + QLatin1Char(' ') + hex(watch.rootPixel({r.left() + 6, r.center().y()}))));
        // The border, 3 px on every side, and square: its very corner is the border's.
        for (const QPoint at : {QPoint(r.left(), r.top()), QPoint(r.left() + 2, r.center().y()),
                                QPoint(r.right(), r.bottom()), QPoint(r.center().x(), r.bottom() - 2)})
            QVERIFY2(watch.rootPixel(at) == 0xFF8000, qPrintable(hex(watch.rootPixel(at))));
        // The fourth pixel from the left is background again, so the border is exactly 3 px wide
        // and not just at least that.
        QCOMPARE(watch.rootPixel({r.left() + 3, r.center().y()}), back);
        d.gdbusCall(QStringLiteral("CloseNotification"), {QString::number(id)});
        QVERIFY(d.gone(w));
    }
}

// The guiless form needs no display for the test program itself. That matters because the X server
// these tests use is started only in init(); the test reaches it through other programs and xcb.
QTEST_GUILESS_MAIN(TestNotifydOnScreen)
#include "tst_notifyd_e2e.moc"
