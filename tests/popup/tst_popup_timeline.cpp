// SPDX-License-Identifier: MIT
// The popup's clock driven by seeking: every phase boundary, hold and reveal value is checked
// at the exact millisecond, without waiting for real time to pass.
#include "strict_test.h"
#include "popup/popup_options.h"
#include "popup/popup_timeline.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace popup;
using Phase = PopupTimeline::Phase;

namespace {

// What the timeline reported, in order: phases by name, "finished" at the end.
struct Log {
    QStringList entries;
    explicit Log(PopupTimeline& t) {
        QObject::connect(&t, &PopupTimeline::phaseChanged, &t, [this](Phase p) {
            entries << QString::fromLatin1(QMetaEnum::fromType<Phase>().valueToKey(int(p)));
        });
        QObject::connect(&t, &PopupTimeline::finished, &t,
                         [this] { entries << QStringLiteral("finished"); });
    }
    QStringList take() { return std::exchange(entries, {}); }
};

PopupTiming timing(int fadeIn, int fadeOut, int delay, int speedAdjust = 1) {
    PopupOptions o;
    o.fadeInSpeed = fadeIn;
    o.fadeOutSpeed = fadeOut;
    o.delay = delay;
    o.speedAdjust = speedAdjust;
    return timingFor(o);
}

} // namespace

class TestPopupTimeline : public StrictTest {
    Q_OBJECT
private slots:
    // Fade = 3000 / speed ms, display = (delay + 1) s, both stretched 2 % per SpeedAdjust
    // step. Each phase begins exactly at the end of the one before.
    void phasesLastExactly_data() {
        QTest::addColumn<int>("fadeInSpeed");
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("fadeOutSpeed");
        QTest::addColumn<int>("speedAdjust");
        QTest::addColumn<int>("inMs");
        QTest::addColumn<int>("displayMs");
        QTest::addColumn<int>("outMs");
        const int fade1[] = {3000, 1500, 1000, 750, 600, 500, 429, 375, 333, 300};
        const int fade250[] = {17940, 8970, 5980, 4485, 3588, 2990, 2563, 2243, 1993, 1794};
        for (int speed = 1; speed <= 10; ++speed) {
            // The fade out takes the other end of the range, so the two are told apart.
            const int out = 11 - speed;
            QTest::addRow("fade %d, adjust 1", speed)
                << speed << 1 << out << 1 << fade1[speed - 1] << 2000 << fade1[out - 1];
            QTest::addRow("fade %d, adjust 250", speed)
                << speed << 1 << out << 250 << fade250[speed - 1] << 11960 << fade250[out - 1];
        }
        for (int delay = 0; delay <= 10; ++delay) {
            QTest::addRow("delay %d, adjust 1", delay)
                << 10 << delay << 10 << 1 << 300 << (delay ? 1000 * (delay + 1) : 0) << 300;
            QTest::addRow("delay %d, adjust 250", delay)
                << 10 << delay << 10 << 250 << 1794 << (delay ? 5980 * (delay + 1) : 0) << 1794;
        }
        QTest::newRow("no fades") << 0 << 1 << 0 << 1 << 0 << 2000 << 0;
        QTest::newRow("no fade in") << 0 << 1 << 5 << 1 << 0 << 2000 << 600;
        QTest::newRow("no fade out") << 5 << 1 << 0 << 1 << 600 << 2000 << 0;
    }
    void phasesLastExactly() {
        QFETCH(int, fadeInSpeed);
        QFETCH(int, delay);
        QFETCH(int, fadeOutSpeed);
        QFETCH(int, speedAdjust);
        QFETCH(int, inMs);
        QFETCH(int, displayMs);
        QFETCH(int, outMs);
        PopupTimeline t(timing(fadeInSpeed, fadeOutSpeed, delay, speedAdjust),
                        FadeInStyle::Fade, true, nullptr);
        Log log(t);
        t.start();
        const bool stays = displayMs == 0;
        const int total = inMs + displayMs + (stays ? 0 : outMs);
        QCOMPARE(t.remainingMs(), stays ? -1 : total);
        if (inMs > 0) {
            QCOMPARE(log.take(), QStringList{"FadeIn"});
            // The first frame is in view at once.
            QCOMPARE(t.reveal(), QEasingCurve(QEasingCurve::OutCubic)
                                     .valueForProgress(std::min(1.0, 8.0 / inMs)));
            t.seek(inMs - 1);
            QCOMPARE(t.phase(), Phase::FadeIn);
            QVERIFY(t.reveal() > 0.9 && t.reveal() < 1.0);
            QVERIFY(log.take().isEmpty());
            t.seek(inMs);
        }
        QCOMPARE(log.take(), QStringList{"Display"});
        QCOMPARE(t.phase(), Phase::Display);
        QCOMPARE(t.reveal(), 1.0);
        if (stays) {
            QCOMPARE(t.remainingMs(), -1);
            QCOMPARE(t.currentTime(), inMs);
            QVERIFY(log.take().isEmpty());
            return;
        }
        QCOMPARE(t.remainingMs(), total - inMs);
        t.seek(inMs + displayMs - 1);
        QCOMPARE(t.phase(), Phase::Display);
        QCOMPARE(t.remainingMs(), outMs + 1);
        QVERIFY(log.take().isEmpty());
        if (outMs > 0) {
            t.seek(inMs + displayMs);
            QCOMPARE(log.take(), QStringList{"FadeOut"});
            QCOMPARE(t.reveal(), 1.0);
            t.seek(total - 1);
            QCOMPARE(t.phase(), Phase::FadeOut);
            QVERIFY(t.reveal() > 0.0 && t.reveal() < 0.01);
            QVERIFY(log.take().isEmpty());
            t.seek(total);
            QCOMPARE(log.take(), QStringList{"finished"});
        } else {
            t.seek(total);
            QCOMPARE(log.take(), (QStringList{"FadeOut", "finished"}));
        }
        QCOMPARE(t.phase(), Phase::Over);
        QCOMPARE(t.remainingMs(), 0);
    }

    // Seeking over several phases at once reports each of them, in order.
    void seekAcrossPhasesReportsEach() {
        PopupTimeline t(timing(10, 10, 1), FadeInStyle::Fade, true, nullptr);
        Log log(t);
        t.start();
        t.seek(2400);
        QCOMPARE(log.take(), (QStringList{"FadeIn", "Display", "FadeOut"}));
        t.seek(100000);
        QCOMPARE(log.take(), QStringList{"finished"});
        t.seek(100000);
        QVERIFY(log.take().isEmpty());
    }

    // Fades ease (out of view fast, into it gently); scrolls keep an even pace. Both start at
    // the step half a frame (8 ms) in, before the clock has ticked, and never fall below it;
    // the clock's first tick, a frame in, already shows more.
    void revealFollowsItsCurve_data() {
        QTest::addColumn<FadeInStyle>("style");
        QTest::addColumn<bool>("motion");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("halfIn");
        QTest::addColumn<double>("halfOut");
        const double cubic = 1.0 - std::pow(1.0 - 8.0 / 600.0, 3);
        QTest::newRow("fade") << FadeInStyle::Fade << true << cubic << 0.875 << 0.75;
        QTest::newRow("scroll") << FadeInStyle::ScrollBottomToTop << true << 8.0 / 600.0 << 0.5
                                << 0.5;
        QTest::newRow("no motion") << FadeInStyle::Fade << false << 1.0 << 1.0 << 1.0;
    }
    void revealFollowsItsCurve() {
        QFETCH(FadeInStyle, style);
        QFETCH(bool, motion);
        QFETCH(double, first);
        QFETCH(double, halfIn);
        QFETCH(double, halfOut);
        PopupTimeline t(timing(5, 5, 1), style, motion, nullptr); // 600 + 2000 + 600
        QSignalSpy reveals(&t, &PopupTimeline::revealChanged);
        Log log(t);
        QCOMPARE(t.reveal(), first);
        t.start();
        QCOMPARE(t.reveal(), first);
        t.seek(5);
        QCOMPARE(t.reveal(), first);
        t.seek(PopupTimeline::kFrameMs);
        QCOMPARE(t.reveal() > first, motion);
        t.seek(300);
        QCOMPARE(t.reveal(), halfIn);
        t.seek(2900);
        QCOMPARE(t.reveal(), halfOut);
        QCOMPARE(reveals.isEmpty(), !motion);
        // The same phases, motion or not.
        QCOMPARE(log.take(), (QStringList{"FadeIn", "Display", "FadeOut"}));
    }

    // A hold stops the clock only once the popup is in full view, and the popup goes on
    // with exactly the time that was left.
    void holdsPauseAndResume() {
        PopupTimeline t(timing(10, 10, 1), FadeInStyle::Fade, true, nullptr); // 300+2000+300
        Log log(t);
        t.start();
        t.seek(100);
        t.setHeld(true);
        QVERIFY(!t.paused()); // still appearing
        t.seek(300);
        QCOMPARE(t.phase(), Phase::Display);
        QVERIFY(t.paused());
        QCOMPARE(t.remainingMs(), 2300);
        QTest::qWait(50); // the clock stands still while held
        QCOMPARE(t.remainingMs(), 2300);
        t.setHeld(false);
        QVERIFY(!t.paused());
        QCOMPARE(t.remainingMs(), 2300);
        t.seek(1000);
        t.setHeld(true);
        QVERIFY(t.paused());
        QCOMPARE(t.remainingMs(), 1600);
        t.setHeld(true); // holds do not stack
        t.setHeld(false);
        QVERIFY(!t.paused());
        QCOMPARE(t.remainingMs(), 1600);
        QCOMPARE(log.take(), (QStringList{"FadeIn", "Display"}));
        t.seek(2600);
        QCOMPARE(log.take(), (QStringList{"FadeOut", "finished"}));
    }

    // Held while leaving: back in full view with the countdown at its end; let go, it
    // leaves again.
    void holdDuringFadeOutReturnsToFullView() {
        PopupTimeline t(timing(10, 1, 1), FadeInStyle::Fade, true, nullptr); // 300+2000+3000
        Log log(t);
        t.start();
        t.seek(3800);
        QCOMPARE(t.phase(), Phase::FadeOut);
        QVERIFY(t.reveal() < 0.95);
        log.take();
        t.setHeld(true);
        QCOMPARE(t.phase(), Phase::Display);
        QCOMPARE(t.reveal(), 1.0);
        QVERIFY(t.paused());
        QCOMPARE(t.currentTime(), 2299);
        QCOMPARE(t.remainingMs(), 3001);
        QCOMPARE(log.take(), QStringList{"Display"});
        t.setHeld(false);
        QVERIFY(!t.paused());
        t.seek(2300);
        QCOMPARE(log.take(), QStringList{"FadeOut"});
        t.seek(5300);
        QCOMPARE(log.take(), QStringList{"finished"});
    }

    // A dragged popup is in full view at once, its countdown starting.
    void finishAppearingSkipsTheFadeIn() {
        PopupTimeline t(timing(1, 1, 1), FadeInStyle::ScrollLeftToRight, true, nullptr);
        Log log(t);
        t.start();
        t.seek(1000);
        t.finishAppearing();
        QCOMPARE(t.reveal(), 1.0);
        QCOMPARE(t.phase(), Phase::Display);
        QCOMPARE(t.currentTime(), 3001);
        QCOMPARE(log.take(), (QStringList{"FadeIn", "Display"}));
        t.finishAppearing(); // later on, the countdown is left alone
        QCOMPARE(t.currentTime(), 3001);
    }

    void stayingWithoutFadeHasNothingToRun() {
        PopupTimeline t(timing(0, 5, 0), FadeInStyle::Fade, true, nullptr);
        Log log(t);
        t.start();
        QCOMPARE(log.take(), QStringList{"Display"});
        QCOMPARE(t.reveal(), 1.0);
        QCOMPARE(t.remainingMs(), -1);
        t.setHeld(true);
        QVERIFY(!t.paused());
        t.seek(100000);
        QVERIFY(log.take().isEmpty());
    }

    // A stopped timeline (its popup has gone) reports nothing more.
    void stopEndsReports() {
        PopupTimeline t(timing(10, 10, 1), FadeInStyle::Fade, true, nullptr);
        Log log(t);
        t.start();
        log.take();
        t.stop();
        QCOMPARE(t.phase(), Phase::Over);
        t.seek(2500);
        t.setHeld(true);
        QVERIFY(!t.paused());
        t.seek(100000);
        QVERIFY(log.take().isEmpty());
    }
    // Many popups fading together show every other frame; one alone shows them all, and
    // the end of a fade is always shown. Timelines that go mid-fade leave the count.
    void crowdShowsEveryOtherFrame() {
        const int before = PopupTimeline::running();
        std::vector<std::unique_ptr<PopupTimeline>> crowd;
        for (int i = 0; i <= PopupTimeline::kCrowd; ++i) {
            crowd.push_back(std::make_unique<PopupTimeline>(timing(10, 10, 1), FadeInStyle::Fade,
                                                            true, nullptr)); // 300+2000+300
            crowd.back()->start();
        }
        QCOMPARE(PopupTimeline::running(), before + PopupTimeline::kCrowd + 1);
        PopupTimeline& t = *crowd.back();
        QSignalSpy reveals(&t, &PopupTimeline::revealChanged);
        for (int ms = 10; ms <= 200; ms += 10)
            t.seek(ms);
        QVERIFY2(reveals.size() <= 3, qPrintable(QString::number(reveals.size())));
        // Time passes without the event loop, so no tick of the clock shows a step meanwhile.
        QThread::msleep(PopupTimeline::kFrameMs * 2);
        reveals.clear();
        t.seek(250);
        QCOMPARE(reveals.size(), 1);
        t.seek(310); // in full view at once, however soon
        QCOMPARE(reveals.size(), 2);
        QCOMPARE(reveals.last().first().toDouble(), 1.0);
        QCOMPARE(PopupTimeline::running(), before + PopupTimeline::kCrowd);

        crowd.pop_back();
        crowd.erase(crowd.begin() + 1, crowd.end()); // destroyed while fading
        QCOMPARE(PopupTimeline::running(), before + 1);
        PopupTimeline& alone = *crowd.front();
        QSignalSpy own(&alone, &PopupTimeline::revealChanged);
        for (int ms = 10; ms <= 200; ms += 10)
            alone.seek(ms);
        QCOMPARE(own.size(), 20);
        crowd.clear();
        QCOMPARE(PopupTimeline::running(), before);
    }
    // On the real clock, two fades at once show their steps in between every third frame,
    // about 20 a second, on the same ticks though they started a frame apart (a compositor
    // repaints once for both); each still ends in full view. A fade alone shows every tick.
    void fadesStepTogetherOnAPace() {
        struct Steps {
            std::vector<qint64> at;
            double last = -1;
        };
        QElapsedTimer clock;
        clock.start();
        const auto record = [&clock](PopupTimeline& t, Steps& s) {
            QObject::connect(&t, &PopupTimeline::revealChanged, &t, [&clock, &s](double v) {
                if (v > 0.0 && v < 1.0)
                    s.at.push_back(clock.elapsed());
                s.last = v;
            });
        };
        PopupTimeline first(timing(5, 5, 1), FadeInStyle::Fade, true, nullptr); // 600 in
        PopupTimeline second(timing(5, 5, 1), FadeInStyle::Fade, true, nullptr);
        Steps a, b;
        record(first, a);
        record(second, b);
        first.start();
        QTest::qWait(PopupTimeline::kFrameMs * 3 / 2);
        const qint64 secondStart = clock.elapsed();
        second.start();
        QTRY_COMPARE_WITH_TIMEOUT(second.phase(), Phase::Display, 5000);
        QCOMPARE(a.last, 1.0);
        QCOMPARE(b.last, 1.0);

        // The clock ticks every 10-20 ms here: at every tick the steps would come 15 ms apart.
        const auto apartMs = [](const Steps& s, qint64 from) {
            const auto first = std::lower_bound(s.at.begin(), s.at.end(), from);
            const auto n = std::distance(first, s.at.end());
            return n < 8 ? -1.0 : double(s.at.back() - *first) / double(n - 1);
        };
        // Before the second starts the first fades alone.
        const double together = apartMs(a, secondStart + PopupTimeline::kFrameMs);
        QVERIFY2(together >= PopupTimeline::kStepMs - PopupTimeline::kFrameMs / 2 &&
                     together <= PopupTimeline::kStepMs + PopupTimeline::kFrameMs / 2,
                 qPrintable(QString::number(together)));
        // Its clock ticks for the second a frame or two after it started; until then it
        // catches up on its own timer.
        int apart = 0;
        for (qint64 t : b.at) {
            if (t < secondStart + 3 * PopupTimeline::kFrameMs || t > a.at.back())
                continue;
            apart += std::none_of(a.at.begin(), a.at.end(), [t](qint64 u) {
                return std::abs(u - t) < PopupTimeline::kFrameMs / 2;
            });
        }
        QCOMPARE(apart, 0);

        PopupTimeline alone(timing(5, 5, 1), FadeInStyle::Fade, true, nullptr);
        Steps c;
        record(alone, c);
        alone.start();
        QTRY_COMPARE_WITH_TIMEOUT(alone.phase(), Phase::Display, 5000);
        QCOMPARE(c.last, 1.0);
        const double own = apartMs(c, 0);
        QVERIFY2(own > 0 && own < PopupTimeline::kStepMs - PopupTimeline::kFrameMs / 2,
                 qPrintable(QString::number(own)));
    }
    // A fade keeps to the time it was started even when the event loop is slow to turn
    // (more popups being made, their first paints), instead of standing at its first frame.
    void fadeKeepsToItsStart() {
        PopupTimeline t(timing(10, 10, 1), FadeInStyle::Fade, true, nullptr); // 300+2000+300
        t.start();
        QThread::msleep(60);
        QCoreApplication::processEvents();
        QVERIFY2(t.currentTime() >= 60, qPrintable(QString::number(t.currentTime())));
        QCOMPARE(t.phase(), Phase::FadeIn);
        // Slower than the whole fade: it is at its last step, and the clock ends it.
        PopupTimeline late(timing(10, 10, 1), FadeInStyle::Fade, true, nullptr);
        late.start();
        QThread::msleep(350);
        QCoreApplication::processEvents();
        // Caught up to its last step at most; the clock itself may already have ended it.
        QVERIFY2(late.currentTime() >= 299, qPrintable(QString::number(late.currentTime())));
        QTRY_COMPARE(late.phase(), Phase::Display);
    }
};

QTEST_MAIN(TestPopupTimeline)
#include "tst_popup_timeline.moc"
