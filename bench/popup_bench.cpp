// Figures for the popup control: memory after 1,000 popups, ShowPopup time, and the frame
// rate of ten popups animating at once. Run on a real X server for the frame rate.
#include "popup/popup_window.h"
#include "popup/quorvel_message.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QVariantAnimation>

#include <malloc.h>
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

void frameRate(int fadeInStyle) {
    Quorvel_Message c;
    c.put(DispId::FadeInStyle, Variant::i4(fadeInStyle));
    c.put(DispId::FadeInSpeed, Variant::i4(1)); // 3 s: long enough to count
    c.put(DispId::PopupDelay, Variant::i4(0));
    std::vector<int> frames(10, 0);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 10; ++i) {
        showOne(c, i);
        for (QVariantAnimation* a : c.popups().last()->findChildren<QVariantAnimation*>())
            QObject::connect(a, &QVariantAnimation::valueChanged, [&frames, i] { ++frames[size_t(i)]; });
    }
    const qint64 showMs = clock.elapsed();
    clock.restart();
    while (clock.elapsed() < 2500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = double(clock.elapsed()) / 1000.0;
    const int least = *std::min_element(frames.begin(), frames.end());
    std::printf("Ten popups animating (FadeInStyle %d) on %s: lowest %.1f frames/s, "
                "highest %.1f frames/s (showing all ten took %lld ms)\n",
                fadeInStyle, qPrintable(QGuiApplication::platformName()), least / seconds,
                *std::max_element(frames.begin(), frames.end()) / seconds, showMs);
    closeAll(c);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    showTime();
    memory();
    for (int style : {0, 1, 2, 3, 4})
        frameRate(style);
    return 0;
}
