// SPDX-License-Identifier: MIT
#include "popup_timeline.h"

#include "placement.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QPauseAnimation>
#include <QSequentialAnimationGroup>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace popup {

namespace {
int s_running = 0;
int s_sliding = 0;
// The clock's last step shown, over all popups, and whether the event loop has not waited
// since: until it does, the steps are of the same tick.
qint64 s_paceAtMs = -1;
bool s_paceOpen = false;
bool s_paceHooked = false;
} // namespace

int PopupTimeline::running() { return s_running; }

void PopupTimeline::slideBegins() { ++s_sliding; }
void PopupTimeline::slideEnds() { --s_sliding; }

bool PopupTimeline::slideStepsNow() {
    return s_running + s_sliding <= 1 || onPace(QDeadlineTimer::current().deadline(), true);
}

bool PopupTimeline::onPace(qint64 nowMs, bool keepsPace) {
    if (s_paceOpen && nowMs - s_paceAtMs < kFrameMs / 2)
        return true;
    // Ticks come every kFrameMs, give or take a few.
    if (s_paceAtMs >= 0 && nowMs - s_paceAtMs < kStepMs - kFrameMs / 2)
        return false;
    if (!keepsPace)
        return true;
    s_paceAtMs = nowMs;
    s_paceOpen = true;
    if (!s_paceHooked) {
        if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance()) {
            s_paceHooked = true;
            connect(loop, &QAbstractEventDispatcher::aboutToBlock, loop, [] { s_paceOpen = false; });
        }
    }
    return true;
}

QVariantAnimation* PopupTimeline::makeMotion(double from, double to, int ms,
                                             QEasingCurve::Type curve, QObject* parent) {
    auto* a = new QVariantAnimation(parent);
    a->setStartValue(from);
    a->setEndValue(to);
    a->setDuration(ms);
    a->setEasingCurve(curve);
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (!m_catchingUp)
            stopCatchingUp(); // the clock runs (or is driven) by itself
        setReveal(v.toDouble());
    });
    // No context object: the count must also drop when the animation is destroyed running.
    connect(a, &QAbstractAnimation::stateChanged,
            [](QAbstractAnimation::State now, QAbstractAnimation::State before) {
                if (now == QAbstractAnimation::Running)
                    ++s_running;
                else if (before == QAbstractAnimation::Running)
                    --s_running;
            });
    return a;
}

PopupTimeline::PopupTimeline(const PopupTiming& timing, FadeInStyle style, bool motion,
                             QObject* parent)
    : QObject(parent), m_timing(timing), m_motion(motion), m_paced(!placement::scrolls(style)) {
    m_reveal = 1.0;
    auto* group = new QSequentialAnimationGroup(this);
    auto fade = [&](double from, double to, int ms) -> QAbstractAnimation* {
        if (!motion)
            return group->addPause(ms); // same timing, no motion
        // A scroll moves at an even pace: an eased one would stall for frames on end while
        // its last pixels come in. A fade changes every frame whatever its curve.
        const QEasingCurve::Type curve = placement::scrolls(style) ? QEasingCurve::Linear
                                         : to > from               ? QEasingCurve::OutCubic
                                                                   : QEasingCurve::InQuad;
        QVariantAnimation* a = makeMotion(from, to, ms, curve, group);
        group->addAnimation(a);
        return a;
    };
    if (timing.fadeInMs > 0) {
        m_in = fade(0.0, 1.0, timing.fadeInMs);
        if (auto* in = qobject_cast<QVariantAnimation*>(m_in)) {
            // Half a frame: the step a whole frame in would make the first tick show
            // nothing new, a frame lost when the clock is slow to start.
            m_firstFrame = in->easingCurve().valueForProgress(
                std::min(1.0, double(kFrameMs) / 2 / timing.fadeInMs));
            m_reveal = m_firstFrame;
        }
    }
    if (timing.displayMs > 0) {
        m_display = group->addPause(timing.displayMs);
        if (timing.fadeOutMs > 0)
            m_out = fade(1.0, 0.0, timing.fadeOutMs);
    }
    if (group->animationCount() == 0) {
        // Shown at once and staying: nothing to run.
        m_phase = Phase::Display;
        delete group;
        return;
    }
    m_group = group;
    m_phase = m_in ? Phase::FadeIn : Phase::Display;
    connect(group, &QSequentialAnimationGroup::currentAnimationChanged, this,
            &PopupTimeline::onCurrentAnimation);
    connect(group, &QAbstractAnimation::finished, this, &PopupTimeline::onGroupFinished);
}

void PopupTimeline::start() {
    if (!m_group) {
        enter(Phase::Display);
        return;
    }
    m_group->start();
    onCurrentAnimation(m_group->currentAnimation());
    if (m_in && m_motion) {
        // Qt's animation clock starts two event-loop turns later, after whatever else is
        // pending (more popups being made, their first paints), and ticks a frame after that:
        // tens of milliseconds in which the first frame would stand still. Until it ticks,
        // the fade keeps to the time it was started, at each turn of a frame.
        m_since.start();
        if (!m_catchUp) {
            m_catchUp = new QTimer(this);
            m_catchUp->setTimerType(Qt::PreciseTimer);
            m_catchUp->setInterval(kFrameMs);
            connect(m_catchUp, &QTimer::timeout, this, &PopupTimeline::catchUp);
        }
        m_catchUp->start();
        QMetaObject::invokeMethod(this, &PopupTimeline::catchUp, Qt::QueuedConnection);
    }
}

void PopupTimeline::catchUp() {
    if (!m_catchUp->isActive())
        return;
    if (m_phase != Phase::FadeIn || m_group->state() != QAbstractAnimation::Running) {
        stopCatchingUp();
        return;
    }
    const qint64 now = std::min<qint64>(m_since.elapsed(), m_timing.fadeInMs - 1);
    if (m_group->currentTime() < now) {
        m_catchingUp = true;
        m_group->setCurrentTime(int(now));
        m_catchingUp = false;
    }
}

void PopupTimeline::stopCatchingUp() {
    if (m_catchUp)
        m_catchUp->stop();
}

void PopupTimeline::stop() {
    m_phase = Phase::Over;
    if (m_group)
        m_group->stop();
    if (m_leave)
        m_leave->stop();
}

void PopupTimeline::enter(Phase phase) {
    m_phase = phase;
    if (phase == Phase::Display)
        // Held while appearing: stop the countdown once the display phase has begun.
        QMetaObject::invokeMethod(this, &PopupTimeline::applyHold, Qt::QueuedConnection);
    emit phaseChanged(phase);
}

void PopupTimeline::onCurrentAnimation(QAbstractAnimation* current) {
    if (m_phase == Phase::Over)
        return;
    enter(current == m_in ? Phase::FadeIn : current == m_display ? Phase::Display
                                                                 : Phase::FadeOut);
}

void PopupTimeline::onGroupFinished() {
    if (m_phase == Phase::Over)
        return;
    if (m_timing.displayMs == 0) {
        enter(Phase::Display); // stays until the user closes it
        return;
    }
    if (!m_out)
        enter(Phase::FadeOut); // leaving at once
    m_phase = Phase::Over;
    emit finished();
}

void PopupTimeline::setHeld(bool held) {
    m_held = held;
    applyHold();
}

void PopupTimeline::applyHold() {
    if (!m_group || m_group->state() == QAbstractAnimation::Stopped || m_leave)
        return;
    if (m_held) {
        if (m_phase == Phase::FadeIn || !m_display)
            return; // still appearing (the display phase checks again), or staying anyway
        if (m_phase == Phase::FadeOut) {
            // Leaving: come back to full view, with the countdown at its end.
            m_group->setCurrentTime(m_timing.fadeInMs + m_timing.displayMs - 1);
            setReveal(1.0);
        }
        if (m_group->state() == QAbstractAnimation::Running)
            m_group->pause();
    } else if (m_group->state() == QAbstractAnimation::Paused) {
        m_group->resume();
    }
}

void PopupTimeline::finishAppearing() {
    if (m_group && m_phase == Phase::FadeIn)
        m_group->setCurrentTime(std::min(m_timing.fadeInMs + 1, m_group->totalDuration()));
    setReveal(1.0);
}

void PopupTimeline::leave(int ms) {
    if (m_phase == Phase::Over || m_leave)
        return;
    if (m_group)
        m_group->stop();
    m_held = false;
    enter(Phase::FadeOut);
    if (m_phase != Phase::FadeOut)
        return; // stopped by whoever heard of the fade-out
    if (ms <= 0) {
        m_phase = Phase::Over;
        emit finished();
        return;
    }
    if (m_motion) {
        m_leave = makeMotion(1.0, 0.0, ms, QEasingCurve::InQuad, this);
    } else {
        m_leave = new QPauseAnimation(ms, this);
    }
    connect(m_leave, &QAbstractAnimation::finished, this, [this] {
        if (m_phase == Phase::Over)
            return;
        m_phase = Phase::Over;
        emit finished();
    });
    m_leave->start();
}

void PopupTimeline::setReveal(double shown) {
    // The first frame is shown from the start; the clock's own first ticks may fall short of
    // it and must not step back.
    if (m_phase == Phase::FadeIn)
        shown = std::max(shown, m_firstFrame);
    m_reveal = shown;
    if (shown > 0.0 && shown < 1.0) {
        const qint64 now = QDeadlineTimer::current().deadline();
        if (m_paced && !m_seeking && s_running + s_sliding > 1 && !onPace(now, !m_catchingUp))
            return;
        // In a crowd every other tick passes (ticks come every kFrameMs, give or take a few).
        if (s_running > kCrowd && m_lastStepMs >= 0 && now - m_lastStepMs < kFrameMs * 3 / 2)
            return;
        m_lastStepMs = now;
    }
    emit revealChanged(shown);
}

void PopupTimeline::seek(int ms) {
    if (!m_group)
        return;
    m_seeking = true;
    m_group->setCurrentTime(ms);
    m_seeking = false;
    applyHold(); // what the display phase would do next
}

int PopupTimeline::currentTime() const { return m_group ? m_group->currentTime() : 0; }

int PopupTimeline::remainingMs() const {
    if (m_leave)
        return m_leave->duration() - m_leave->currentTime();
    if (m_timing.displayMs == 0)
        return -1;
    return m_group->totalDuration() - m_group->currentTime();
}

bool PopupTimeline::paused() const {
    return m_group && m_group->state() == QAbstractAnimation::Paused;
}

} // namespace popup
