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
    bool rootChild = true; // until a window manager reparents it
    qint64 mappedNs = -1; // first map
    std::vector<qint64> mapNs; // every map
    std::vector<qint64> unmapNs; // every unmap
    // As the first map found it: its opacity, and how many colours a row across its middle had.
    quint32 opacityAtMap = 0;
    int coloursAtMap = 0;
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

    // Connects to `display` (empty: $DISPLAY) and starts watching. With `details` off it sees
    // only maps, unmaps and geometry, and asks nothing of the server per event, so that it
    // costs the X server nothing a measurement would count.
    bool start(const QByteArray& display, QString* error, bool details = true);
    void stop();

    // On the watch's clock, which starts at start().
    qint64 nowNs() const;
    // Windows created since start(), by X id.
    std::map<quint32, WatchedWindow> windows() const;
    // How often any watched window was mapped / unmapped so far.
    int maps() const;
    int unmaps() const;
    WatchedWindow window(quint32 id) const;

    // The first window mapped at or after `sinceNs`, and when; {0, -1} when none.
    std::pair<quint32, qint64> firstMapAfter(qint64 sinceNs) const;
    // Windows mapped now (maps less unmaps of every watched window).
    int openWindows() const;
    // When a pixel of `area` first differs from `before` (the whole screen, row by row, as
    // rootPixels() of the root's size gave it), polling until `timeoutMs`; -1 when none did.
    qint64 firstChange(QRect area, const std::vector<quint32>& before, QSize screen,
                       int timeoutMs) const;

    // The colour (0xRRGGBB) the user sees at `at` on the screen.
    quint32 rootPixel(QPoint at) const;
    // The colours of a rectangle of the screen, row by row.
    std::vector<quint32> rootPixels(QRect area) const;
    // A window's rectangle in root coordinates; empty if it is gone.
    QRect rootGeometry(quint32 id) const;
    // True while a compositing manager owns the screen.
    bool compositing() const;

    // How many client messages of `type` were sent to the root window, as requests to the
    // window manager are.
    int rootMessages(const char* type) const;

    // The root's children, bottom to top (with a window manager, frames stand for clients).
    std::vector<quint32> stackingOrder() const;
    // The root's child that holds `window`: its frame, or the window itself.
    quint32 topLevelOf(quint32 window) const;
    // Whether the window is override-redirect; whether it is viewable.
    bool overrideRedirect(quint32 window) const;
    bool viewable(quint32 window) const;
    // True when no viewable window stands above `window` among the root's children.
    bool onTop(quint32 window) const;

    // An ordinary window of this client, which a window manager manages.
    quint32 createWindow(QRect rect, bool map = true);
    void destroyWindow(quint32 window);
    // Asks for `window` on top of its siblings (a window manager decides).
    void raise(quint32 window);
    // A request to the window manager, as pagers and task bars send it.
    void sendToRoot(quint32 window, const char* type, std::vector<quint32> data);
    // A desktop picture of one colour (0xRRGGBB), set as wallpaper programs set it: the root's
    // background and its _XROOTPMAP_ID, which compositing managers draw behind everything.
    void setWallpaper(quint32 rgb);
    // The rectangles of a window's bounding shape, in window coordinates; one of the whole
    // window when it is not shaped.
    std::vector<QRect> shapeRectangles(quint32 window) const;
    // Sets a property of 32-bit values.
    void setProperty(quint32 window, const char* name, const char* type,
                     const std::vector<quint32>& values);
    quint32 atom(const char* name) const;
    quint32 root() const { return m_root; }

private:
    void run();
    int total(int WatchedWindow::*count) const;
    void watch(quint32 window);
    quint32 readOpacity(quint32 window) const;
    int rowColours(quint32 window) const;

    xcb_connection_t* m_events = nullptr; // owned by the watching thread
    xcb_connection_t* m_queries = nullptr; // for the caller's own questions
    quint32 m_root = 0;
    quint32 m_opacityAtom = 0;
    int m_shapeEvent = -1;
    bool m_details = true;
    qint64 m_startNs = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::map<quint32, WatchedWindow> m_windows;
    std::map<quint32, int> m_rootMessages; // by type
};
