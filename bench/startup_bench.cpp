// SPDX-License-Identifier: MIT
// Start-up of the demo against a minimal Qt Widgets program, both from this build, each
// started several times on a private X server, first with no window manager, then with
// openbox. Prints the median time from process start to its first window being mapped and
// drawn, the peak resident memory once it is shown, and the demo-to-minimal ratios.
#include "xsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct X {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t clientList = 0, pidAtom = 0;

    explicit X(const QString& display) {
        c = xcb_connect(display.toLatin1().constData(), nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        clientList = atom("_NET_CLIENT_LIST");
        pidAtom = atom("_NET_WM_PID");
    }
    ~X() { xcb_disconnect(c); }

    xcb_atom_t atom(const char* name) {
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        free(r);
        return a;
    }

    std::vector<uint32_t> cardinals(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
        std::vector<uint32_t> out;
        auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 1024), nullptr);
        if (r && r->format == 32) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
            out.assign(v, v + xcb_get_property_value_length(r) / 4);
        }
        free(r);
        return out;
    }

    // A mapped and viewable window of this process (not a popup), or 0. The window manager
    // lists its clients; with none, they are the root's own children.
    xcb_window_t shown(qint64 pid, bool manager) {
        std::vector<uint32_t> windows;
        if (manager) {
            windows = cardinals(root, clientList, XCB_ATOM_WINDOW);
        } else if (auto* t = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
            windows.assign(xcb_query_tree_children(t),
                           xcb_query_tree_children(t) + xcb_query_tree_children_length(t));
            free(t);
        }
        for (uint32_t w : windows) {
            const auto p = cardinals(w, pidAtom, XCB_ATOM_CARDINAL);
            if (p.empty() || p[0] != uint32_t(pid))
                continue;
            auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            const bool viewable =
                a && a->map_state == XCB_MAP_STATE_VIEWABLE && !a->override_redirect;
            free(a);
            if (viewable)
                return w;
        }
        return 0;
    }

    // Has the program drawn into the window? The root is plain black (Xvfb -br) and a window
    // shows it until painted; a strip across the middle of a painted window has several
    // colours (text on a background).
    bool painted(xcb_window_t w) {
        auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        if (!g)
            return false;
        const uint16_t width = g->width, height = g->height;
        free(g);
        auto* img = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, int16_t(height / 2 - 4), width, 8, ~0u),
            nullptr);
        if (!img)
            return false;
        const auto* px = reinterpret_cast<const uint32_t*>(xcb_get_image_data(img));
        const int n = xcb_get_image_data_length(img) / 4;
        bool several = false;
        for (int i = 1; i < n && !several; ++i)
            several = (px[i] & 0xFFFFFF) != (px[0] & 0xFFFFFF);
        free(img);
        return several;
    }
};

long peakKb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

struct Sample {
    double mappedMs;
    double paintedMs;
    long kb;
};

Sample runOnce(XSession& xs, X& x, const QString& program, bool manager) {
    QProcess p;
    p.setProcessEnvironment(xs.env());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    p.waitForStarted(10000);
    // A few X round trips a poll; the short sleep leaves the two cores to the program, the
    // X server and the window manager.
    xcb_window_t w = 0;
    while (!(w = x.shown(p.processId(), manager)) && t.elapsed() < 30000)
        QThread::usleep(300);
    const double mapped = double(t.nsecsElapsed()) / 1e6;
    while (!x.painted(w) && t.elapsed() < 30000)
        QThread::usleep(300);
    const double painted = double(t.nsecsElapsed()) / 1e6;
    // Let the event loop settle (the demo's welcome popup, first paints) before reading memory.
    QThread::msleep(800);
    const long kb = peakKb(p.processId());
    p.kill();
    p.waitForFinished(5000);
    return {mapped, painted, kb};
}

template <typename T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void measure(const char* title, XSession::Manager manager, int runs) {
    XSession xs;
    QString error;
    if (!xs.start(&error, manager)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return;
    }
    const bool wm = manager != XSession::Manager::None;
    X x(xs.display());
    const QString demo = QStringLiteral(QUORVEL_DEMO_PATH);
    const QString minimal = QStringLiteral(QUORVEL_MINIMAL_PATH);
    runOnce(xs, x, demo, wm); // warm the file cache for both
    runOnce(xs, x, minimal, wm);
    std::vector<double> demoMapped, minMapped, demoPainted, minPainted;
    std::vector<long> demoKb, minKb;
    for (int i = 0; i < runs; ++i) {
        const Sample d = runOnce(xs, x, demo, wm);
        const Sample m = runOnce(xs, x, minimal, wm);
        demoMapped.push_back(d.mappedMs);
        demoPainted.push_back(d.paintedMs);
        demoKb.push_back(d.kb);
        minMapped.push_back(m.mappedMs);
        minPainted.push_back(m.paintedMs);
        minKb.push_back(m.kb);
    }
    const long dKb = median(demoKb), mKb = median(minKb);
    std::printf("%s, runs: %d (medians)\n", title, runs);
    const auto line = [](const char* what, double d, double m) {
        std::printf("  %s: demo %.1f ms, minimal %.1f ms, ratio %.2f (target <= 1.20)\n", what, d,
                    m, d / m);
    };
    line("time to window mapped", median(demoMapped), median(minMapped));
    line("time to window shown with its content", median(demoPainted), median(minPainted));
    std::printf("  peak resident memory: demo %ld KiB, minimal %ld KiB, ratio %.2f (target <= 1.30)\n",
                dKb, mKb, double(dKb) / double(mKb));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    measure("no window manager", XSession::Manager::None, runs);
    measure("openbox", XSession::Manager::Openbox, runs);
    return 0;
}
