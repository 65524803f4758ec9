// SPDX-License-Identifier: MIT
#pragma once

#include "popup_options.h"
#include "timing.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QObject>

class QAbstractAnimation;
class QSequentialAnimationGroup;
class QVariantAnimation;
class QTimer;

namespace popup {

// A popup's life on a clock: it fades in, stays in full view for its display time and fades
// out. Holds (pointer, lock, drag) stop the clock once the popup is in full view; a hold
// while it leaves brings it back to full view with the countdown at its end. The clock runs
// by itself once started, and seek() jumps it to any point, reporting what happens on the way.
class PopupTimeline : public QObject {
    Q_OBJECT
public:
    enum class Phase { FadeIn, Display, FadeOut, Over };
    Q_ENUM(Phase)

    // Without `motion` the phases last as long, but the popup is in full view throughout.
    PopupTimeline(const PopupTiming& timing, FadeInStyle style, bool motion, QObject* parent);

    const PopupTiming& timing() const { return m_timing; }
    Phase phase() const { return m_phase; }
    // How much of the popup is in view, 0..1. Before the first tick of a fade in it is
    // already the step half a frame in, so a popup maps showing a first frame and the
    // clock's first tick (a frame in) shows the next one.
    double reveal() const { return m_reveal; }

    // One frame of Qt's animation clock.
    static constexpr int kFrameMs = 16;
    // While other popups move too, a fade's steps in between are shown every third frame,
    // about 20 a second, all popups on the same ticks: each step costs the X server and a
    // compositor a repaint of the popups that changed, and popups stepping on different
    // frames would make it repaint at every one. A fade alone, whose repaints cost little,
    // and a scroll, whose motion the eye follows, keep every frame.
    static constexpr int kStepMs = 3 * kFrameMs;
    // With more fades and scrolls than this running at once, every step keeps to every
    // other frame, a scroll's and a seek's too.
    static constexpr int kCrowd = 16;
    // Fades and scrolls running now, over all popups.
    static int running();
    // A stack's slides keep to the same pace as the fades while other popups move: each
    // one counts among the motions while it runs, and steps only when this says so.
    static void slideBegins();
    static void slideEnds();
    static bool slideStepsNow();

    void start();
    // The popup goes: nothing more happens or is reported.
    void stop();
    void setHeld(bool held);
    // Jumps to the end of the fade in (a dragged popup is in full view at once).
    void finishAppearing();
    // Leaves now: fades out over `ms` from full view, whatever the phase, and no hold stops
    // it; 0 ends at once.
    void leave(int ms);

    // Milliseconds since the start; the clock goes on from a seek unless it is held.
    void seek(int ms);
    int currentTime() const;
    // Time left until the popup goes; -1 when it stays.
    int remainingMs() const;
    // True while a hold stops the clock.
    bool paused() const;

signals:
    void phaseChanged(popup::PopupTimeline::Phase phase);
    void revealChanged(double shown);
    // The popup's time is up.
    void finished();

private:
    void enter(Phase phase);
    void onCurrentAnimation(QAbstractAnimation* current);
    void onGroupFinished();
    void applyHold();
    void setReveal(double shown);
    // Whether a step the clock makes now falls on the shared pace. A popup catching up with
    // a clock that has not ticked for it yet keeps to the pace without setting it: its own
    // timer would move the others' steps off their ticks.
    static bool onPace(qint64 nowMs, bool keepsPace);
    // A fade or scroll that reports its steps and counts among those running.
    QVariantAnimation* makeMotion(double from, double to, int ms, QEasingCurve::Type curve,
                                  QObject* parent);
    void catchUp();
    void stopCatchingUp();

    PopupTiming m_timing;
    QSequentialAnimationGroup* m_group = nullptr;
    QAbstractAnimation* m_in = nullptr;
    QAbstractAnimation* m_display = nullptr;
    QAbstractAnimation* m_out = nullptr;
    QAbstractAnimation* m_leave = nullptr;
    bool m_motion = true;
    bool m_paced = true; // a fade, not a scroll
    Phase m_phase = Phase::FadeIn;
    double m_reveal = 1.0;
    double m_firstFrame = 0.0; // the least shown while fading in
    bool m_held = false;
    qint64 m_lastStepMs = -1; // when the last step in between was shown, on a steady clock
    QElapsedTimer m_since;      // since the start, while Qt's clock has not ticked yet
    QTimer* m_catchUp = nullptr;
    bool m_catchingUp = false;
    bool m_seeking = false; // a step asked for by seek() is shown at once
};

} // namespace popup
