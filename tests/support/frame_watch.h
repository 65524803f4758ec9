// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

struct xcb_connection_t;

// What one top-level window sent to the X server, as another client sees it arrive.
struct WatchedWindow {
    struct Opacity {
        qint64 ns;
        quint32 value; // 0xFFFFFFFF: fully opaque (or no property)
    };
    struct Geometry {
        qint64 ns;
        QRect rect; // relative to the parent (the window manager's frame, or the root)
    };
    qint64 mappedNs = -1; // first map
    int maps = 0;
    int unmaps = 0;
    std::vector<Opacity> opacity;
    std::vector<Geometry> geometry;
    std::vector<Geometry> shape; // the visible (bounding) shape's extents, window coordinates
};

// A separate X client that watches every new top-level window from outside the program:
// its _NET_WM_WINDOW_OPACITY writes, ConfigureNotify and ShapeNotify events, with the time they arrive,
// and reads pixels of the screen from the root window.
class FrameWatch {
public:
    FrameWatch() = default;
    ~FrameWatch();
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    // Connects to `display` (empty: $DISPLAY) and starts watching.
    bool start(const QByteArray& display, QString* error);
    void stop();

    // On the watch's clock, which starts at start().
    qint64 nowNs() const;
    // Windows created since start(), by X id.
    std::map<quint32, WatchedWindow> windows() const;
    // How often any watched window was mapped / unmapped so far.
    int maps() const;
    int unmaps() const;
    WatchedWindow window(quint32 id) const;

    // The colour (0xRRGGBB) the user sees at `at` on the screen.
    quint32 rootPixel(QPoint at) const;
    // The colours of a rectangle of the screen, row by row.
    std::vector<quint32> rootPixels(QRect area) const;
    // A window's rectangle in root coordinates; empty if it is gone.
    QRect rootGeometry(quint32 id) const;
    // True while a compositing manager owns the screen.
    bool compositing() const;

private:
    void run();
    int total(int WatchedWindow::*count) const;
    void watch(quint32 window);
    quint32 readOpacity(quint32 window) const;

    xcb_connection_t* m_events = nullptr; // owned by the watching thread
    xcb_connection_t* m_queries = nullptr; // for the caller's own questions
    quint32 m_root = 0;
    quint32 m_opacityAtom = 0;
    int m_shapeEvent = -1;
    qint64 m_startNs = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::map<quint32, WatchedWindow> m_windows;
};
