#pragma once

#include "app/mainfrm.h"
#include "recording_dispatch.h"

#include <QList>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

// The real window with the recording stand-in for the control and real timer ticks. It
// counts the ticks Timer1 delivers, so a test can tell how long each wait counted.
class BurstHarness {
  public:
    using Record = popup::RecordingDispatch::Record;

    BurstHarness() {
        auto control = std::make_unique<popup::RecordingDispatch>();
        m_control = control.get();
        m_window = std::make_unique<MainFrm>(MainFrm::Services{std::move(control), nullptr});
        m_control->clear();
        // Connected after the window's own handler, so the counter is already updated here.
        QObject::connect(form().Timer1, &QTimer::timeout, m_window.get(), [this] { ++ticks; });
    }

    MainFrm& window() { return *m_window; }
    Form& form() { return m_window->form(); }
    popup::RecordingDispatch& control() { return *m_control; }
    QPushButton* button(const QString& name) {
        return qobject_cast<QPushButton*>(m_window->named(name));
    }

    // Runs `hook` after every ShowPopup the stand-in records, with the popup's id.
    void onShow(std::function<void(qint32 id)> hook) {
        m_control->onRecord([hook = std::move(hook)](const Record& r) {
            if (r.kind == popup::RecordingDispatch::Kind::Call && r.id == popup::DispId::ShowPopup)
                hook(r.args.at(0).number);
        });
    }

    QList<qint32> shownIds() const {
        QList<qint32> ids;
        for (const Record& r : m_control->records())
            if (r.id == popup::DispId::ShowPopup)
                ids << r.args.at(0).number;
        return ids;
    }

    int ticks = 0; // every tick delivered since the window was built

  private:
    popup::RecordingDispatch* m_control = nullptr;
    std::unique_ptr<MainFrm> m_window;
};

// "1 2 3" -> {1, 2, 3}
inline QList<qint32> idList(const QString& text) {
    QList<qint32> ids;
    for (const QString& part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        ids << part.toInt();
    return ids;
}
