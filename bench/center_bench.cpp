// SPDX-License-Identifier: MIT
// How fast the notification centre opens, with an empty history and with 1,000 entries, and
// what it costs the server's memory. The built server runs on its own Xvfb + openbox with a
// private session bus. For each history size the centre is opened over the control interface
// (the call quorvel-notifyctl center open makes) several times; the time counted runs from the
// call until the panel's pixels are on the root window (its first frame), read by this
// separate X client. The server's memory (Private_Dirty and Pss from /proc/PID/smaps_rollup)
// is printed before the first open, while open and after it closed again (the first time and
// the last). Each is measured twice: in a server that has drawn nothing yet, and in one that has
// shown a popup before, as a server in use has.
//
// Usage: center_bench [opens per size, default 7]
#include "process_end.h"
#include "xsession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const QString kControl = QStringLiteral("com.quorvel.Notifyd");
const QString kControlPath = QStringLiteral("/com/quorvel/Notifyd");
const QString kControlInterface = QStringLiteral("com.quorvel.Notifyd1");
constexpr int kScreenWidth = 1280;

struct Memory {
    long privateDirtyKb = 0;
    long pssKb = 0;
};

Memory memoryOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    Memory m;
    if (!f.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0] == "Private_Dirty:")
            m.privateDirtyKb = parts[1].toLong();
        else if (parts[0] == "Pss:")
            m.pssKb = parts[1].toLong();
    }
    return m;
}

// One pixel of the root window: the panel's background shows there once it is painted;
// Xvfb's root (-br) is black.
quint32 rootPixel(xcb_connection_t* c, xcb_window_t root, int x, int y) {
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
    quint32 pixel = 0;
    if (r && xcb_get_image_data_length(r) >= 4)
        pixel = *reinterpret_cast<const quint32*>(xcb_get_image_data(r)) & 0xFFFFFF;
    free(r);
    return pixel;
}

bool center(QDBusConnection& bus, const QString& action) {
    QDBusMessage m = QDBusMessage::createMethodCall(kControl, kControlPath, kControlInterface, QStringLiteral("Center"));
    m << action;
    return bus.call(m, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void printMemory(const char* when, const Memory& m) {
    std::printf("  memory %-12s Private_Dirty %7ld kB   Pss %7ld kB\n", when, m.privateDirtyKb, m.pssKb);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int opens = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    XSession x;
    QString error;
    if (!x.start(&error)) {
        std::fprintf(stderr, "center_bench: %s\n", qPrintable(error));
        return 1;
    }
    const QProcessEnvironment env = x.env();
    int screen = 0;
    xcb_connection_t* c = xcb_connect(qPrintable(env.value(QStringLiteral("DISPLAY"))), &screen);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "center_bench: cannot reach the X server\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    QDBusConnection bus =
        QDBusConnection::connectToBus(env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("bench"));

    for (const bool shownBefore : {false, true}) {
        std::printf("notification centre: from the Center(\"open\") call to the panel's first frame, %s\n",
                    shownBefore ? "after the server has shown one popup" : "in a server that has drawn nothing yet");
        double emptyMs = 0;
        for (int entries : {0, 1000}) {
            QTemporaryDir home;
            QProcessEnvironment e = env;
            e.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
            e.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
            OwnedProcess server;
            server.setProcessEnvironment(e);
            server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            server.start(QStringLiteral(QUORVEL_NOTIFYD_PATH), {QStringLiteral("--history-limit"), QStringLiteral("5000")});
            if (!server.waitForStarted(10000)) {
                std::fprintf(stderr, "center_bench: the server did not start\n");
                return 1;
            }
            const auto ctl = [&](const QStringList& args) {
                OwnedProcess p;
                p.setProcessEnvironment(e);
                p.start(QStringLiteral(QUORVEL_NOTIFYCTL_PATH), args);
                p.waitForFinished(30000);
                return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            };
            if (!XSession::waitFor([&] { return ctl({QStringLiteral("count")}); })) {
                std::fprintf(stderr, "center_bench: the server does not answer\n");
                return 1;
            }
            // Held by do-not-disturb, each goes straight to history.
            ctl({QStringLiteral("dnd"), QStringLiteral("on")});
            const QStringList apps{QStringLiteral("Mail"), QStringLiteral("Chat"), QStringLiteral("Build"),
                                   QStringLiteral("Calendar"), QStringLiteral("Updates")};
            for (int i = 0; i < entries; ++i) {
                QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                                QStringLiteral("/org/freedesktop/Notifications"),
                                                                QStringLiteral("org.freedesktop.Notifications"),
                                                                QStringLiteral("Notify"));
                m << apps[i % apps.size()] << 0u << QString() << QStringLiteral("Message %1").arg(i)
                  << QStringLiteral("A body with <b>markup</b>, number %1").arg(i) << QStringList() << QVariantMap() << -1;
                bus.call(m, QDBus::Block, 5000);
            }
            ctl({QStringLiteral("dnd"), QStringLiteral("off")});
            // A server in use has drawn popups before the centre opens, and keeps the glyphs they
            // were drawn with; one that has drawn nothing pays for them at the first open.
            if (shownBefore) {
                QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                                QStringLiteral("/org/freedesktop/Notifications"),
                                                                QStringLiteral("org.freedesktop.Notifications"),
                                                                QStringLiteral("Notify"));
                m << apps[0] << 0u << QString() << QStringLiteral("Message shown")
                  << QStringLiteral("A body with <b>markup</b>, number 0123456789") << QStringList() << QVariantMap() << 500;
                bus.call(m, QDBus::Block, 5000);
                QThread::msleep(2500); // shown, expired and faded out
            }
            QThread::msleep(1000);
            const qint64 pid = server.processId();
            const int px = kScreenWidth - 8 - 200, py = 20; // inside the panel's header
            std::vector<double> times;
            Memory before = memoryOf(pid), open, after, afterFirst;
            for (int i = 0; i < opens; ++i) {
                QElapsedTimer t;
                t.start();
                if (!center(bus, QStringLiteral("open"))) {
                    std::fprintf(stderr, "center_bench: Center(\"open\") failed\n");
                    return 1;
                }
                while (rootPixel(c, root, px, py) == 0 && t.elapsed() < 10000)
                    ;
                times.push_back(double(t.nsecsElapsed()) / 1e6);
                QThread::msleep(300);
                open = memoryOf(pid);
                center(bus, QStringLiteral("close"));
                while (rootPixel(c, root, px, py) != 0 && t.elapsed() < 20000)
                    QThread::msleep(2);
                QThread::msleep(700);
                after = memoryOf(pid);
                if (i == 0)
                    afterFirst = after;
            }
            const double ms = median(times);
            if (entries == 0)
                emptyMs = ms;
            std::printf("%5d entries in history: median %.1f ms over %d opens (fastest %.1f, slowest %.1f)\n", entries, ms,
                        opens, *std::min_element(times.begin(), times.end()),
                        *std::max_element(times.begin(), times.end()));
            printMemory("before", before);
            printMemory("open", open);
            printMemory("after close", after);
            printMemory("after 1st", afterFirst);
            std::printf("  after close - before: Private_Dirty %+ld kB, Pss %+ld kB\n",
                        after.privateDirtyKb - before.privateDirtyKb, after.pssKb - before.pssKb);
            // What the first open leaves for good (fonts, glyphs, icons loaded) against what each
            // open and close would add again.
            std::printf("  last close - first close: Private_Dirty %+ld kB\n",
                        after.privateDirtyKb - afterFirst.privateDirtyKb);
            if (entries > 0)
                std::printf("  with %d entries: %+.1f ms against an empty history (one 60 Hz frame: 16.7 ms)\n", entries,
                            ms - emptyMs);
            endProcess(server);
        }
    }
    xcb_disconnect(c);
    return 0;
}
