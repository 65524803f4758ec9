// SPDX-License-Identifier: MIT
#pragma once

#include "app/mainfrm.h"
#include "recording_dispatch.h"
#include "reported_errors.h"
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
        window = std::make_unique<MainFrm>(MainFrm::Services{std::move(rec), std::move(dlg)});
    }

    template <typename T = QWidget>
    T* get(const QString& name) const {
        return qobject_cast<T*>(window->named(name));
    }
    template <typename T = QWidget>
    T* get(const char* name) const {
        return get<T>(QString::fromLatin1(name));
    }

    popup::RecordingDispatch* recorder = nullptr;
    DialogScript* dialogs = nullptr;
    QStringList errors;
    ReportedErrors reporting{errors}; // before the window: start-up reports too
    std::unique_ptr<MainFrm> window;
};
