/*
 * Runs a MainFrm on test doubles and collects what its handlers report. Both doubles move into the
 * window's Services, so recorder and dialogs only borrow them. A test sets nextFile or nextColor
 * before triggering a dialog; an empty file name or a negative colour cancels.
 */
#pragma once

#include "app/error_boundary.h"
#include "app/mainfrm.h"
#include "popup/recording_dispatch.h"

#include <memory>

// Dialogs that answer without showing anything: confirm with a prepared value or cancel.
class ScriptedDialogs : public CommonDialog {
public:
    bool showOpen(QWidget*) override {
        ++opened;
        if (nextFile.isEmpty())
            return false;
        confirmFile(nextFile);
        return true;
    }
    bool showColor(QWidget*, quint32 initial) override {
        ++opened;
        offerInitialColor(initial);
        if (nextColor < 0)
            return false;
        confirmColor(quint32(nextColor));
        return true;
    }
    QString nextFile;
    qint64 nextColor = -1;
    int opened = 0;
};

// The real window with a recording stand-in for the control.
struct WindowFixture {
    WindowFixture() {
        auto rec = std::make_unique<popup::RecordingDispatch>();
        auto dlg = std::make_unique<ScriptedDialogs>();
        // Taken before the moves below, which leave rec and dlg empty.
        recorder = rec.get();
        dialogs = dlg.get();
        boundary::setReporter([this](const QString& handler, const QString& message) {
            errors.append(handler + QStringLiteral(": ") + message);
        });
        window = std::make_unique<MainFrm>(MainFrm::Services{std::move(rec), std::move(dlg)});
    }
    // The reporter captures this fixture, so it is cleared here, before the members are destroyed
    // and errors goes away.
    ~WindowFixture() { boundary::setReporter({}); }

    template <typename T = QWidget>
    T* get(const char* name) const {
        return qobject_cast<T*>(window->named(QString::fromLatin1(name)));
    }

    popup::RecordingDispatch* recorder = nullptr;
    ScriptedDialogs* dialogs = nullptr;
    QStringList errors;
    std::unique_ptr<MainFrm> window;
};
