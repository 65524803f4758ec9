#pragma once

#include "app/error_boundary.h"
#include "app/mainfrm.h"
#include "popup/recording_dispatch.h"
#include "scripted_dialogs.h"

#include <memory>

// The real window with a recording stand-in for the control and scripted dialogs; errors
// the boundary reports are collected as "handler: message".
struct WindowFixture {
    WindowFixture() {
        auto rec = std::make_unique<popup::RecordingDispatch>();
        auto dlg = std::make_unique<DialogScript>();
        recorder = rec.get();
        dialogs = dlg.get();
        boundary::setReporter([this](const QString& handler, const QString& message) {
            errors.append(handler + QStringLiteral(": ") + message);
        });
        window = std::make_unique<MainFrm>(MainFrm::Services{std::move(rec), std::move(dlg)});
    }
    ~WindowFixture() { boundary::setReporter({}); }

    template <typename T = QWidget>
    T* get(const char* name) const {
        return qobject_cast<T*>(window->named(QString::fromLatin1(name)));
    }

    popup::RecordingDispatch* recorder = nullptr;
    DialogScript* dialogs = nullptr;
    QStringList errors;
    std::unique_ptr<MainFrm> window;
};
