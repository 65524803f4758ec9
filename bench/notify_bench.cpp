// SPDX-License-Identifier: MIT
// Our popups against established notification servers (dunst, xfce4-notifyd when installed),
// each on its own Xvfb + openbox, without and with xcompmgr. Peers run on their own session
// bus and are driven by this program as one persistent D-Bus client; our control runs in
// bench/popup_server, driven over a pipe, so both requests take the same path: one message
// from this process, then a window that a separate X client (FrameWatch) sees mapped.
//
// Prints, per server: request -> popup mapped and -> first visible pixel (median and 90th
// percentile of single popups), for ours also show() -> mapped; processor time of every
// process of the session for ten popups and for a hundred requested at once, until all have
// gone; private memory of the server idle and with ten popups shown. For the demo, the same
// two times from an Enter key press (XTest) to its popup.
//
//   notify_bench [runs]          (default 31 single popups per server and session)
//   notify_bench runs demo       only the demo's rows
//   notify_bench runs hundred    only a hundred at once, `runs` rounds per server and session
//   notify_bench runs styles [W] our control only, the card beside the Office 2003 style: `runs`
//                                rounds of one popup, ten and a hundred; show() to the first
//                                frame, processor time, private memory per popup; W: the
//                                card's width in px (default its theme's, 360)
#include "frame_watch.h"
#include "process_end.h"
#include "xsession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr qint64 kMs = 1000000;

qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Processor time of a process, all its threads, in ns (scheduler statistics).
qint64 cpuNs(qint64 pid) {
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(t) + QStringLiteral("/schedstat"));
        if (f.open(QIODevice::ReadOnly))
            total += f.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

// Private dirty memory in KiB: what the process has written for itself alone (heap, stacks,
// its images). Private clean pages are left out: a library page counts as private only while
// no other process maps it, which on a shared machine changes from one second to the next.
long rollupKb(qint64 pid, const QByteArray& field) {
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    long kb = 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            kb += line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
    return kb;
}

long privateKb(qint64 pid) { return rollupKb(pid, "Private_Dirty"); }

// The process's share of its anonymous and shared memory (heap, and window buffers shared
// with the X server), without library pages, whose share moves with whatever else maps them.
long ownPssKb(qint64 pid) { return rollupKb(pid, "Pss_Anon") + rollupKb(pid, "Pss_Shmem"); }

struct Figures {
    std::vector<double> mapped, visible, showToMapped;
    double cpuTen = -1, cpuHundred = -1;
    QString cpuTenParts, cpuHundredParts;
    long idleKb = -1, tenKb = -1;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

QString medianP90(const std::vector<double>& v) {
    if (v.empty())
        return QStringLiteral("-");
    return QStringLiteral("%1 / %2").arg(percentile(v, 0.5), 0, 'f', 1).arg(percentile(v, 0.9), 0, 'f', 1);
}

// One X session with its window manager, maybe a compositor, maybe a session bus, and one
// notification server in it.
class Session {
public:
    ~Session() {
        for (QProcess* p : {&m_server, &m_compositor, &m_bus})
            endProcess(*p, 3000);
        m_watch.stop();
    }

    bool start(bool compositor, QString* error) {
        if (!m_x.start(error) || !m_watch.start(m_x.display().toLatin1(), error, false))
            return false;
        m_c = xcb_connect(m_x.display().toLatin1().constData(), nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        // The pointer starts in the middle of the screen, where a popup under it would stay.
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, 0, 0, 0);
        xcb_flush(m_c);
        if (compositor) {
            m_compositor.setProcessEnvironment(m_x.env());
            m_compositor.start(QStringLiteral("xcompmgr"), {});
            if (!m_compositor.waitForStarted(5000) ||
                !XSession::waitFor([this] { return m_watch.compositing(); }, 10000, 10)) {
                *error = QStringLiteral("xcompmgr did not take the screen");
                return false;
            }
        }
        return true;
    }

    // A session bus of its own, as dbus-run-session would give a program.
    bool startBus(QString* error) {
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(5000)) {
            *error = QStringLiteral("dbus-daemon did not start");
            return false;
        }
        m_busAddress = QString::fromLatin1(m_bus.readLine().trimmed());
        m_dbus = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("bench%1").arg(m_bus.processId()));
        if (!m_dbus->isConnected()) {
            *error = QStringLiteral("cannot reach the session bus");
            return false;
        }
        return true;
    }

    // A new server process in place of the running one.
    bool restartServer(QString* error) {
        endProcess(m_server, 3000);
        return startServer(m_server.program(), error, m_server.arguments());
    }

    bool startServer(const QString& program, QString* error, const QStringList& args = {}) {
        QProcessEnvironment env = m_x.env();
        if (!m_busAddress.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start(program, args);
        if (!m_server.waitForStarted(5000)) {
            *error = program + QStringLiteral(" did not start");
            return false;
        }
        if (m_dbus) {
            const bool owned = XSession::waitFor([this] {
                QDBusMessage m = QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
                m << QStringLiteral("org.freedesktop.Notifications");
                const QDBusMessage r = m_dbus->call(m);
                return !r.arguments().isEmpty() && r.arguments().first().toBool();
            }, 15000);
            if (!owned) {
                *error = program + QStringLiteral(" took no bus name");
                return false;
            }
        }
        QThread::msleep(1500); // start-up work done, caches warm
        return true;
    }

    // Asks for `count` popups at once; returns the steady-clock time of the request.
    qint64 request(int count, std::vector<quint32>* ids = nullptr) {
        const qint64 at = m_watch.nowNs();
        if (!m_dbus) {
            m_server.write(QByteArray("show ") + QByteArray::number(count) + '\n');
            m_server.waitForBytesWritten(1000);
            return at;
        }
        std::vector<QDBusPendingCall> calls;
        for (int i = 0; i < count; ++i) {
            QDBusMessage m = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.Notifications"),
                QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
            // Seven seconds and a fifth: as long as our popup's fade in, display and fade out.
            m << QStringLiteral("bench") << uint(0) << QString()
              << QStringLiteral("Active text %1").arg(m_next++)
              << QStringLiteral("A message text\non two lines") << QStringList() << QVariantMap()
              << int(7200);
            calls.push_back(m_dbus->asyncCall(m));
        }
        if (ids)
            for (QDBusPendingCall& c : calls) {
                QDBusPendingReply<uint> r(c);
                r.waitForFinished();
                ids->push_back(r.isValid() ? r.value() : 0);
            }
        return at;
    }

    // The time our server's show() call began, on the watch's clock.
    std::optional<qint64> serverShowNs() {
        if (m_dbus || !m_server.waitForReadyRead(2000))
            return std::nullopt;
        const qint64 steady = m_server.readLine().trimmed().toLongLong();
        return steady - (steadyNs() - m_watch.nowNs());
    }

    // Our control only: freed heap back to the system before memory is read.
    void trim() {
        if (m_dbus)
            return;
        m_server.write("trim\n");
        m_server.waitForBytesWritten(1000);
    }

    void closeAll(const std::vector<quint32>& ids) {
        if (!m_dbus) {
            m_server.write("close\n");
            m_server.waitForBytesWritten(1000);
            return;
        }
        for (quint32 id : ids) {
            QDBusMessage m = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.Notifications"),
                QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("CloseNotification"));
            m << id;
            m_dbus->call(m);
        }
    }

    // The first window mapped at or after `since` (watch clock), and when.
    std::pair<quint32, qint64> firstMapAfter(qint64 since) const { return m_watch.firstMapAfter(since); }

    int openWindows() const { return m_watch.openWindows(); }

    // Waits for a popup after a request at `since`; then polls its place on the screen until
    // a pixel differs from `before`. Returns (mapped, visible) in ms after `since`.
    std::optional<std::pair<double, double>> awaitPopup(qint64 since,
                                                        const std::vector<quint32>& before) {
        std::pair<quint32, qint64> map;
        if (!XSession::waitFor([&] { return (map = firstMapAfter(since)).first != 0; }, 5000, 0))
            return std::nullopt;
        const qint64 visible =
            m_watch.firstChange(m_watch.rootGeometry(map.first), before, QSize(1280, 1024), 2000);
        return std::make_pair(double(map.second - since) / kMs,
                              visible < 0 ? -1.0 : double(visible - since) / kMs);
    }

    std::vector<quint32> screen() const { return m_watch.rootPixels(QRect(0, 0, 1280, 1024)); }

    bool allGone(int timeoutMs) {
        return XSession::waitFor([this] { return openWindows() == 0; }, timeoutMs, 20);
    }

    std::vector<std::pair<const char*, qint64>> processes() const {
        std::vector<std::pair<const char*, qint64>> p = {
            {"server", m_server.processId()}, {"X", m_x.serverPid()}, {"openbox", m_x.managerPid()}};
        if (m_compositor.state() == QProcess::Running)
            p.push_back({"xcompmgr", m_compositor.processId()});
        if (m_bus.state() == QProcess::Running)
            p.push_back({"dbus", m_bus.processId()});
        return p;
    }

    qint64 serverPid() const { return m_server.processId(); }
    XSession& x() { return m_x; }
    FrameWatch& watch() { return m_watch; }
    xcb_connection_t* xcb() const { return m_c; }
    xcb_window_t root() const { return m_root; }

private:
    XSession m_x;
    FrameWatch m_watch;
    QProcess m_compositor, m_bus, m_server;
    QString m_busAddress;
    std::optional<QDBusConnection> m_dbus;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    int m_next = 0;
};

// Processor time of every process of the session from a request of `count` popups until
// all have gone; fills memory with them shown when asked.
// `each` gets every process's share, in the order of Session::processes().
// `shownPssKb` gets ownPssKb() beside the private memory.
void cpuRun(Session& s, int count, double* totalMs, QString* parts, long* shownKb,
            std::vector<double>* each = nullptr, long* shownPssKb = nullptr) {
    const auto procs = s.processes();
    std::vector<qint64> before;
    for (const auto& [name, pid] : procs)
        before.push_back(cpuNs(pid));
    const qint64 at = s.request(count);
    s.serverShowNs();
    if (shownKb) {
        QThread::msleep(1500); // every popup in full view
        *shownKb = privateKb(s.serverPid());
        if (shownPssKb)
            *shownPssKb = ownPssKb(s.serverPid());
    }
    XSession::waitFor([&] { return s.firstMapAfter(at).first != 0; }, 5000, 5);
    s.allGone(180000);
    QThread::msleep(300);
    double total = 0;
    QStringList p;
    if (each)
        each->clear();
    for (size_t i = 0; i < procs.size(); ++i) {
        const double ms = double(cpuNs(procs[i].second) - before[i]) / kMs;
        total += ms;
        if (each)
            each->push_back(ms);
        p << QStringLiteral("%1 %2").arg(QLatin1String(procs[i].first)).arg(ms, 0, 'f', 0);
    }
    *totalMs = total;
    *parts = p.join(QStringLiteral(", "));
}

std::optional<Figures> measureServer(const QString& program, bool dbus, bool compositor, int runs) {
    Session s;
    QString error;
    if (!s.start(compositor, &error) || (dbus && !s.startBus(&error)) ||
        !s.startServer(program, &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(error));
        return std::nullopt;
    }
    Figures f;
    f.idleKb = privateKb(s.serverPid());
    for (int i = 0; i < runs + 2; ++i) { // the first two warm up
        const std::vector<quint32> before = s.screen();
        QThread::msleep(30);
        std::vector<quint32> ids;
        const qint64 at = s.request(1, &ids);
        const std::optional<qint64> shown = s.serverShowNs();
        const auto times = s.awaitPopup(at, before);
        s.closeAll(ids);
        if (!s.allGone(10000))
            std::fprintf(stderr, "%s: a popup did not close\n", qPrintable(program));
        if (!times || i < 2)
            continue;
        f.mapped.push_back(times->first);
        if (times->second >= 0)
            f.visible.push_back(times->second);
        if (shown)
            f.showToMapped.push_back(times->first - double(*shown - at) / kMs);
        QThread::msleep(50);
    }
    std::vector<double> ten;
    for (int round = 0; round < 3; ++round) {
        double ms;
        QString parts;
        long kb = -1;
        cpuRun(s, 10, &ms, &parts, round == 0 ? &kb : nullptr);
        if (round == 0) {
            f.tenKb = kb;
            f.cpuTenParts = parts;
        }
        ten.push_back(ms);
    }
    f.cpuTen = percentile(ten, 0.5);
    cpuRun(s, 100, &f.cpuHundred, &f.cpuHundredParts, nullptr);
    return f;
}

// A hundred requested at once, `rounds` times: the median, and the rounds' parts.
void measureHundred(const char* name, const QString& program, bool dbus, bool compositor,
                    int rounds) {
    Session s;
    QString error;
    if (!s.start(compositor, &error) || (dbus && !s.startBus(&error)) ||
        !s.startServer(program, &error)) {
        std::fprintf(stderr, "%s: %s\n", name, qPrintable(error));
        return;
    }
    std::vector<double> totals;
    QStringList parts;
    for (int round = 0; round < rounds; ++round) {
        double ms;
        QString p;
        cpuRun(s, 100, &ms, &p, nullptr);
        totals.push_back(ms);
        parts << p;
    }
    std::printf("%-14s | %6.0f ms (median of %d; min %.0f, max %.0f)\n", name,
                percentile(totals, 0.5), rounds, *std::min_element(totals.begin(), totals.end()),
                *std::max_element(totals.begin(), totals.end()));
    for (const QString& p : parts)
        std::printf("    %s\n", qPrintable(p));
    std::fflush(stdout);
}

// One style of our control, run after run.
struct StyleFigures {
    const char* name = "";
    std::vector<double> showToFrame, showToMapped, requestToFrame;
    // Processor time in ms: all processes, then each in Session::processes() order.
    std::vector<double> ten, hundred;
    std::vector<std::vector<double>> tenEach, hundredEach;
    std::vector<double> privatePerPopup, pssPerPopup;
    QSize size;
};

QString row(const std::vector<double>& v, int decimals = 1) {
    if (v.empty())
        return QStringLiteral("-");
    return QStringLiteral("%1 / %2")
        .arg(percentile(v, 0.5), 0, 'f', decimals)
        .arg(percentile(v, 0.9), 0, 'f', decimals);
}

std::vector<double> column(const std::vector<std::vector<double>>& rows, size_t i) {
    std::vector<double> c;
    for (const std::vector<double>& r : rows)
        if (i < r.size())
            c.push_back(r[i]);
    return c;
}

// One run of a style in its own session, in a new server process: a popup to warm up (fonts,
// the first window), a single popup, then ten at once (memory with them in full view), then a
// hundred at once. `keep` false: a warm-up, nothing recorded. A new process each run, as the
// memory of ten is only what they take while the heap has not yet held more popups than that
// (freed pages of a hundred would be reused).
void styleRun(Session& s, StyleFigures& f, bool keep) {
    QString error;
    if (!s.restartServer(&error))
        std::fprintf(stderr, "%s: %s\n", f.name, qPrintable(error));
    s.request(1);
    s.serverShowNs();
    QThread::msleep(300);
    s.closeAll({});
    s.allGone(10000);
    QThread::msleep(100);
    const std::vector<quint32> before = s.screen();
    QThread::msleep(30);
    const qint64 at = s.request(1);
    const std::optional<qint64> shown = s.serverShowNs();
    const auto times = s.awaitPopup(at, before);
    const quint32 window = s.firstMapAfter(at).first;
    if (window && f.size.isEmpty())
        f.size = s.watch().rootGeometry(window).size();
    s.closeAll({});
    if (!s.allGone(10000))
        std::fprintf(stderr, "%s: a popup did not close\n", f.name);
    QThread::msleep(100);

    s.trim();
    QThread::msleep(200);
    const long idlePrivate = privateKb(s.serverPid()), idlePss = ownPssKb(s.serverPid());
    double ten = 0, hundred = 0;
    QString parts;
    long shownPrivate = -1, shownPss = -1;
    std::vector<double> tenEach, hundredEach;
    cpuRun(s, 10, &ten, &parts, &shownPrivate, &tenEach, &shownPss);
    cpuRun(s, 100, &hundred, &parts, nullptr, &hundredEach);
    if (!keep)
        return;
    if (times && times->second >= 0) {
        f.requestToFrame.push_back(times->second);
        if (shown) {
            const double toShow = double(*shown - at) / kMs;
            f.showToFrame.push_back(times->second - toShow);
            f.showToMapped.push_back(times->first - toShow);
        }
    }
    f.ten.push_back(ten);
    f.tenEach.push_back(tenEach);
    f.hundred.push_back(hundred);
    f.hundredEach.push_back(hundredEach);
    f.privatePerPopup.push_back(double(shownPrivate - idlePrivate) / 10.0);
    f.pssPerPopup.push_back(double(shownPss - idlePss) / 10.0);
}

// The card beside the Office 2003 style: each in a session of its own, both sessions up at
// once, the runs taking turns (each run starting with the other style) so that a busy moment
// of the machine falls on both.
int measureStyles(int runs, int cardWidth) {
    for (bool compositor : {false, true}) {
        StyleFigures figures[2];
        figures[0].name = "office2003";
        figures[1].name = "card";
        Session sessions[2];
        for (int k = 0; k < 2; ++k) {
            QString error;
            QStringList args{QStringLiteral("--popup-style"), QLatin1String(figures[k].name)};
            if (k == 1 && cardWidth > 0)
                args << QStringLiteral("--card-width") << QString::number(cardWidth);
            if (!sessions[k].start(compositor, &error) ||
                !sessions[k].startServer(QStringLiteral(QUORVEL_POPUP_SERVER_PATH), &error, args)) {
                std::fprintf(stderr, "%s: %s\n", figures[k].name, qPrintable(error));
                return 1;
            }
        }
        for (int run = 0; run <= runs; ++run) {
            for (int k = 0; k < 2; ++k) {
                const int which = (k + run) % 2;
                styleRun(sessions[which], figures[which], run > 0);
            }
            std::fprintf(stderr, "%s: run %d of %d\n", compositor ? "xcompmgr" : "no compositor",
                         run, runs);
        }
        const StyleFigures& o = figures[0];
        const StyleFigures& c = figures[1];
        std::printf("\n== %s, %d runs, median / 90th percentile; office2003 %d x %d px, card %d x %d px\n",
                    compositor ? "Xvfb + openbox + xcompmgr" : "Xvfb + openbox", runs,
                    o.size.width(), o.size.height(), c.size.width(), c.size.height());
        std::printf("| Figure | Office 2003 | card |\n|---|---|---|\n");
        const auto line = [](const char* what, const QString& a, const QString& b) {
            std::printf("| %s | %s | %s |\n", what, qPrintable(a), qPrintable(b));
        };
        line("`show()` to first frame on screen, ms", row(o.showToFrame), row(c.showToFrame));
        line("`show()` to mapped, ms", row(o.showToMapped), row(c.showToMapped));
        line("request to first frame, ms", row(o.requestToFrame), row(c.requestToFrame));
        line("processor time, 10 at once, all processes, ms", row(o.ten, 0), row(c.ten, 0));
        const char* names[] = {"— the showing process", "— the X server", "— openbox", "— xcompmgr"};
        for (size_t i = 0; i < (compositor ? 4u : 3u); ++i)
            line(names[i], row(column(o.tenEach, i), 0), row(column(c.tenEach, i), 0));
        line("processor time, 100 at once, all processes, ms", row(o.hundred, 0), row(c.hundred, 0));
        for (size_t i = 0; i < (compositor ? 4u : 3u); ++i)
            line(names[i], row(column(o.hundredEach, i), 0), row(column(c.hundredEach, i), 0));
        line("`Private_Dirty` per popup, 10 shown, kB", row(o.privatePerPopup), row(c.privatePerPopup));
        line("`Pss_Anon` + `Pss_Shmem` per popup, 10 shown, kB", row(o.pssPerPopup), row(c.pssPerPopup));
        std::fflush(stdout);
    }
    return 0;
}

// The demo: Enter presses "Show Message"; its popup is timed from the key press.
Figures measureDemo(const QString& demo, bool compositor, int runs) {
    Figures f;
    Session s;
    QString error;
    if (!s.start(compositor, &error)) {
        std::fprintf(stderr, "demo: %s\n", qPrintable(error));
        return f;
    }
    QProcess app;
    QString window, welcome;
    if (!s.x().startDemo(app, demo, &window, &welcome, &error)) {
        std::fprintf(stderr, "demo: %s\n", qPrintable(error));
        return f;
    }
    xcb_connection_t* c = s.xcb();
    const auto key = [&](uint8_t type, uint8_t code) {
        xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, s.root(), 0, 0, 0);
    };
    // A click on a popup's close button (10 px in from its right edge, 8 px down).
    const auto close = [&](const QString& popup) {
        const QRect r = s.x().clientRect(popup);
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, s.root(),
                            int16_t(r.right() - 9), int16_t(r.top() + 8), 0);
        key(XCB_BUTTON_PRESS, 1);
        key(XCB_BUTTON_RELEASE, 1);
        xcb_flush(c);
        XSession::waitFor([&] { return !s.x().popupWindows(app.processId()).contains(popup); }, 5000);
    };
    close(welcome);
    for (int i = 0; i < runs + 2; ++i) {
        const std::vector<quint32> before = s.screen();
        QThread::msleep(30);
        const qint64 at = s.watch().nowNs();
        key(XCB_KEY_PRESS, 36); // Return
        key(XCB_KEY_RELEASE, 36);
        xcb_flush(c);
        // Popups are left to time out: the next one takes the next free place (the demo
        // prevents overlap), over what the screen showed just before.
        const auto times = s.awaitPopup(at, before);
        QThread::msleep(250);
        if (!times || i < 2)
            continue;
        f.mapped.push_back(times->first);
        if (times->second >= 0)
            f.visible.push_back(times->second);
    }
    app.kill();
    app.waitForFinished(3000);
    return f;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 31;
    const bool demoOnly = argc > 2 && QByteArray(argv[2]) == "demo";
    const bool hundredOnly = argc > 2 && QByteArray(argv[2]) == "hundred";
    if (argc > 2 && QByteArray(argv[2]) == "styles")
        return measureStyles(std::max(1, atoi(argv[1])), argc > 3 ? atoi(argv[3]) : 0);
    struct Server {
        const char* name;
        QString program;
        bool dbus;
    };
    std::vector<Server> servers = {{"ours", QStringLiteral(QUORVEL_POPUP_SERVER_PATH), false}};
    for (const auto& [name, path] :
         {std::pair{"dunst", "/usr/bin/dunst"},
          std::pair{"xfce4-notifyd", "/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd"}})
        if (QFileInfo::exists(QLatin1String(path)))
            servers.push_back({name, QLatin1String(path), true});
        else
            std::printf("%s is not installed: left out\n", name);

    if (hundredOnly) {
        for (bool compositor : {false, true}) {
            std::printf("\n== %s, CPU of all processes for a hundred at once, %d rounds\n",
                        compositor ? "Xvfb + openbox + xcompmgr" : "Xvfb + openbox", runs);
            for (const Server& server : servers)
                measureHundred(server.name, server.program, server.dbus, compositor, runs);
        }
        return 0;
    }
    for (bool compositor : {false, true}) {
        std::printf("\n== %s, %d single popups each (median / 90th percentile, ms)\n",
                    compositor ? "Xvfb + openbox + xcompmgr" : "Xvfb + openbox", runs);
        std::printf("%-14s | request->mapped | request->visible | show()->mapped | CPU 10 popups "
                    "ms | CPU 100 at once ms | private dirty KiB idle / 10 shown\n", "server");
        for (const Server& server : servers) {
            if (demoOnly)
                break;
            const std::optional<Figures> f = measureServer(server.program, server.dbus, compositor, runs);
            if (!f)
                continue;
            std::printf("%-14s | %15s | %16s | %14s | %6.0f | %6.0f | %ld / %ld\n", server.name,
                        qPrintable(medianP90(f->mapped)), qPrintable(medianP90(f->visible)),
                        qPrintable(medianP90(f->showToMapped)), f->cpuTen, f->cpuHundred,
                        f->idleKb, f->tenKb);
            std::printf("    ten: %s\n    hundred: %s\n", qPrintable(f->cpuTenParts),
                        qPrintable(f->cpuHundredParts));
            std::fflush(stdout);
        }
        const Figures d = measureDemo(QStringLiteral(QUORVEL_DEMO_PATH), compositor, runs);
        std::printf("%-14s | %15s | %16s |  (from the Enter key press)\n", "demo",
                    qPrintable(medianP90(d.mapped)), qPrintable(medianP90(d.visible)));
        std::fflush(stdout);
    }
    return 0;
}
