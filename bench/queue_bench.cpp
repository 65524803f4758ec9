// SPDX-License-Identifier: MIT
// The control under load, as a program would put it there:
//  1. 10,000 show() calls in one go with a visible limit of 5: the most popup windows that
//     exist at once, that every popup is reported closed exactly once, the longest the
//     event loop went without turning, the time until all have gone, and resident memory
//     before and after.
//  2. 300 show() calls without a limit: how many end up inside the work area.
//
//   queue_bench [count]        runs on any Qt platform (offscreen or a real X server)
#include "popup/popup_control.h"
#include "popup/popup_control_p.h"
#include "popup/popup_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

double residentMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Bytes the program holds from the allocator, whatever the allocator keeps in reserve.
double heapMiB() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

int popupWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<popup::PopupWindow*>(w); p && !p->isClosing())
            ++n;
    return n;
}

// Lets deleted windows and their X resources go.
void settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

popup::PopupMessage message(int i) {
    popup::PopupMessage m;
    m.id = i;
    m.activeText = QStringLiteral("Notification %1").arg(i);
    m.messageText = QStringLiteral("Something happened, number %1.").arg(i);
    m.displayMs = 20;
    m.urgency = popup::Urgency(i % 3);
    return m;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;

    // A warm-up popup, so the first-use costs (fonts, styles) are in "before".
    {
        popup::PopupControl warm;
        popup::PopupOptions o = warm.options();
        o.fadeInSpeed = o.fadeOutSpeed = 0;
        warm.setOptions(o);
        popup::PopupMessage m = message(0);
        m.displayMs = 1;
        warm.show(m);
        QElapsedTimer t;
        t.start();
        while (warm.visibleCount() > 0 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    // The benchmark's own books, kept apart from what is measured.
    std::vector<int> closes(size_t(count), 0);
    QList<popup::PopupKey> keys;
    keys.reserve(count);
    settle();
    malloc_trim(0);
    const double before = residentMiB();
    const double heapBefore = heapMiB();

    popup::PopupControl control;
    popup::PopupOptions o = control.options();
    o.fadeInSpeed = o.fadeOutSpeed = 0; // each popup 20 ms in view: the queue is what is measured
    o.visibleLimit = 5;
    control.setOptions(o);
    int closed = 0;
    // Each popup's id is its place in the burst.
    QObject::connect(&control, &popup::PopupControl::closed,
                     [&](popup::PopupKey, qint32 id, popup::CloseReason) {
                         if (id >= 0 && id < count)
                             ++closes[size_t(id)];
                         ++closed;
                     });

    // The event loop's pulse: the longest time between two turns.
    QElapsedTimer pulse;
    qint64 longestGap = 0;
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, pulse.restart());
    });

    QElapsedTimer clock;
    clock.start();
    pulse.start();
    for (int i = 0; i < count; ++i)
        keys.append(control.show(message(i)));
    const qint64 showMs = clock.elapsed();
    const double queued = residentMiB();
    beat.start();
    int most = 0;
    while (closed < count && clock.elapsed() < 30 * 60 * 1000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        most = std::max(most, popupWindows());
    }
    beat.stop();
    const qint64 allGoneMs = clock.elapsed();
    int once = 0;
    for (int c : closes)
        once += c == 1;
    settle();
    // What a program that holds long queues does once one has drained (the notification
    // server does): the allocator hands whole free pages back only when asked.
    malloc_trim(0);
    const double after = residentMiB();
    const double heapAfter = heapMiB();

    std::printf("queue: %d show() calls with a visible limit of 5\n", count);
    std::printf("  show() calls took            %lld ms (%.1f us each)\n", showMs,
                1000.0 * double(showMs) / count);
    std::printf("  most popup windows at once   %d\n", most);
    std::printf("  reported closed exactly once %d of %d\n", once, count);
    std::printf("  longest event-loop gap       %lld ms\n", longestGap);
    std::printf("  until all had gone           %.1f s\n", double(allGoneMs) / 1000.0);
    std::printf("  resident memory              before %.2f MiB, all queued %.2f MiB, after %.2f MiB "
                "(%+.2f MiB)\n",
                before, queued, after, after - before);
    std::printf("  heap in use                  before %.2f MiB, after %.2f MiB (%+.2f MiB)\n",
                heapBefore, heapAfter, heapAfter - heapBefore);

    // Without a limit, all at once.
    popup::PopupControl many;
    o = many.options();
    o.fadeInSpeed = o.fadeOutSpeed = 0;
    many.setOptions(o);
    clock.restart();
    for (int i = 0; i < 300; ++i)
        many.show(message(i));
    const qint64 ms300 = clock.elapsed();
    const QRect work = popup::PopupControlPrivate::get(&many)->workArea();
    int inside = 0;
    const QList<popup::PopupWindow*> shown = popup::PopupControlPrivate::get(&many)->popups();
    for (popup::PopupWindow* w : shown)
        inside += work.contains(w->targetRect());
    std::printf("no limit: 300 show() calls in %lld ms; %d shown, %d inside the work area\n",
                ms300, int(shown.size()), inside);
    many.closeAll(popup::CloseMode::Immediately);
    settle();
    const bool ok = most <= 5 && once == count && inside == int(shown.size()) && shown.size() == 300;
    return ok ? 0 : 1;
}
