// SPDX-License-Identifier: MIT
// Figures for the popup control: memory after 1,000 popups, ShowPopup time, and the frames
// per second that reach the X server while ten popups animate at once (on a real X server).
#include "dispatch/quorvel_message.h"
#include "popup/popup_window.h"

#include "frame_watch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace popup;

namespace {

double residentMiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0
                             : -1;
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void showOne(Quorvel_Message& c, qint32 id) {
    c.call(DispId::ShowPopup, {Variant::i2(qint16(id)), Variant::bstr(QStringLiteral("Active text")),
                               Variant::bstr(QStringLiteral("A message text\r\non two lines"))});
}

void closeAll(Quorvel_Message& c) {
    for (PopupWindow* p : c.popups())
        p->close();
    settle();
}

void memory() {
    Quorvel_Message c;
    for (int i = 0; i < 50; ++i) { // warm-up: fonts, icons, caches
        showOne(c, i);
        closeAll(c);
    }
    malloc_trim(0);
    const double before = residentMiB();
    for (int i = 0; i < 1000; ++i) {
        showOne(c, i);
        closeAll(c);
    }
    malloc_trim(0);
    const double after = residentMiB();
    std::printf("1000 popups shown and closed: resident %.2f MiB before, %.2f MiB after, "
                "difference %+.2f MiB\n",
                before, after, after - before);
}

void showTime() {
    Quorvel_Message c;
    for (int i = 0; i < 10; ++i) {
        showOne(c, i);
        closeAll(c);
    }
    std::vector<double> ms;
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer t;
        t.start();
        showOne(c, i);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
        if (c.popups().size() >= 5)
            closeAll(c);
    }
    closeAll(c);
    std::sort(ms.begin(), ms.end());
    std::printf("ShowPopup with default settings: median %.3f ms, 90th percentile %.3f ms "
                "(%zu calls)\n",
                ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.size());
}

// Processor time of the GUI thread alone: the watching client runs on a thread of its own.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The times at which animation frames of one popup reached the X server, from its first step
// to full view: opacity writes for the fade, changes of the visible shape for the scrolls.
// The state a popup is mapped in (opacity 0, a one-pixel strip) is not a frame.
std::vector<qint64> deliveredFrames(const WatchedWindow& w, int fadeInStyle, QSize full) {
    std::vector<qint64> at;
    if (fadeInStyle == 0) {
        for (const WatchedWindow::Opacity& o : w.opacity) {
            if (o.value == 0)
                continue;
            at.push_back(o.ns);
            if (o.value == 0xFFFFFFFFu)
                break;
        }
        return at;
    }
    QSize last;
    for (size_t i = 1; i < w.shape.size(); ++i) {
        const QSize size = w.shape[i].rect.size();
        if (size == last || size == w.shape.front().rect.size())
            continue;
        at.push_back(w.shape[i].ns);
        last = size;
        if (size == full)
            break;
    }
    return at;
}

// Ten popups of 300 x 150 px come in at once over one second, three times, watched by a
// separate X client.
void frameRate(FrameWatch& watch, int fadeInStyle) {
    const QSize full(300, 150);
    Quorvel_Message c;
    c.put(DispId::FadeInStyle, Variant::i4(fadeInStyle));
    c.put(DispId::FadeInSpeed, Variant::i4(3));
    c.put(DispId::PopupDelay, Variant::i4(0));
    c.put(DispId::AutoSize, Variant::boolean(false));
    c.put(DispId::PopupWidth, Variant::i4(full.width() * 15));
    c.put(DispId::PopupHeight, Variant::i4(full.height() * 15));
    std::vector<double> rates, gaps;
    double cpu = 0, wall = 0;
    for (int round = 0; round < 3; ++round) {
        std::vector<quint32> ids;
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = threadSeconds();
        for (int i = 0; i < 10; ++i) {
            showOne(c, i);
            ids.push_back(quint32(c.popups().last()->winId()));
        }
        // Wait in the event loop, not a polling loop, so that the processor time is the
        // popups' own.
        QEventLoop loop;
        QTimer::singleShot(1500, &loop, &QEventLoop::quit);
        loop.exec();
        cpu += threadSeconds() - cpuBefore;
        wall += double(clock.elapsed()) / 1000.0;
        for (quint32 id : ids) {
            const WatchedWindow w = watch.window(id);
            const std::vector<qint64> at = deliveredFrames(w, fadeInStyle, full);
            if (at.size() < 2) {
                rates.push_back(0);
                gaps.push_back(1e9);
                continue;
            }
            qint64 gap = 0;
            for (size_t k = 1; k < at.size(); ++k)
                gap = std::max(gap, at[k] - at[k - 1]);
            rates.push_back(double(at.size() - 1) / (double(at.back() - at.front()) / 1e9));
            gaps.push_back(double(gap) / 1e6);
        }
        closeAll(c);
    }
    std::printf("Ten popups animating (FadeInStyle %d), frames delivered to the X server per "
                "popup: median %.1f/s, worst %.1f/s; largest gap median %.1f ms, worst %.1f ms; "
                "GUI thread %.0f %% of one core\n",
                fadeInStyle, median(rates), *std::min_element(rates.begin(), rates.end()),
                median(gaps), *std::max_element(gaps.begin(), gaps.end()), 100.0 * cpu / wall);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    showTime();
    memory();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("Frame rate: needs an X server (platform is %s)\n",
                    qPrintable(QGuiApplication::platformName()));
        return 0;
    }
    FrameWatch watch;
    QString error;
    if (!watch.start(QByteArray(), &error)) {
        std::printf("Frame rate: %s\n", qPrintable(error));
        return 1;
    }
    for (int style : {0, 1, 2, 3, 4})
        frameRate(watch, style);
    return 0;
}
