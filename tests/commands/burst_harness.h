// SPDX-License-Identifier: MIT
#pragma once

#include "app/mainfrm.h"
#include "recording_dispatch.h"

#include <QAbstractEventDispatcher>
#include <QList>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

// The real window with the recording stand-in for the control. Timer1 ticks on every turn of
// the loop (interval 0) unless the test asks for the real 25 ms: the pacing wait still counts
// every tick through the window's own handler, only the time between ticks is gone. The
// harness counts the ticks delivered, so a test can tell exactly how long each wait counted.
class BurstHarness {
  public:
    using Record = popup::RecordingDispatch::Record;
    enum class Ticks { Fast, Real };

    explicit BurstHarness(Ticks ticks = Ticks::Fast) {
        auto control = std::make_unique<popup::RecordingDispatch>();
        m_control = control.get();
        m_window = std::make_unique<MainFrm>(MainFrm::Services{std::move(control), nullptr});
        m_control->clear();
        m_control->onRecord([this](const Record& r) {
            if (r.kind != popup::RecordingDispatch::Kind::Call || r.id != popup::DispId::ShowPopup)
                return;
            showTicks << this->ticks;
            if (m_onShow)
                m_onShow(r.args.at(0).number);
        });
        if (ticks == Ticks::Fast)
            form().Timer1->setInterval(0);
        // Connected after the window's own handler, so the counter is already updated here.
        QObject::connect(form().Timer1, &QTimer::timeout, m_window.get(), [this] {
            ++this->ticks;
            runDue();
        });
    }

    MainFrm& window() { return *m_window; }
    Form& form() { return m_window->form(); }
    popup::RecordingDispatch& control() { return *m_control; }
    QPushButton* button(const QString& name) {
        return qobject_cast<QPushButton*>(m_window->named(name));
    }

    // Runs `hook` after every ShowPopup the stand-in records, with the popup's id.
    void onShow(std::function<void(qint32 id)> hook) { m_onShow = std::move(hook); }

    // Runs `action` once `n` more ticks have come, as an event of its own between that tick
    // and the next, the way a click or a dialog comes between ticks (never inside Timer1's
    // handler). With n = 0 it runs in the loop's next pass.
    void afterTicks(int n, std::function<void()> action) {
        if (n == 0)
            post(std::move(action));
        else
            m_due.append({ticks + n, std::move(action)});
    }

    QList<qint32> shownIds() const {
        QList<qint32> ids;
        for (const Record& r : m_control->records())
            if (r.id == popup::DispId::ShowPopup)
                ids << r.args.at(0).number;
        return ids;
    }

    int ticks = 0;          // every tick delivered since the window was built
    QList<int> showTicks;   // `ticks` at every ShowPopup the stand-in accepted

  private:
    struct Due {
        int tick;
        std::function<void()> action;
    };

    // A posted event may run at the start of a pass that then sleeps; a click comes from the
    // window system after the sleep, so the pass ends with it. The wake-up does the same here.
    void post(std::function<void()> action) {
        QMetaObject::invokeMethod(
            m_window.get(),
            [action = std::move(action)] {
                action();
                QAbstractEventDispatcher::instance()->wakeUp();
            },
            Qt::QueuedConnection);
    }

    void runDue() {
        for (qsizetype i = 0; i < m_due.size();) {
            if (m_due[i].tick <= ticks)
                post(m_due.takeAt(i).action);
            else
                ++i;
        }
    }

    popup::RecordingDispatch* m_control = nullptr;
    std::unique_ptr<MainFrm> m_window;
    std::function<void(qint32)> m_onShow;
    QList<Due> m_due;
};

// "1 2 3" -> {1, 2, 3}
inline QList<qint32> idList(const QString& text) {
    QList<qint32> ids;
    for (const QString& part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        ids << part.toInt();
    return ids;
}
