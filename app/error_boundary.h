// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

// The one place that catches what a handler throws. Every handler of the window runs through
// run(); the error is shown to the user and the program goes on. Handlers themselves catch
// nothing, so a failing step ends its handler there and what earlier steps did stays done.
namespace boundary {

using Reporter = std::function<void(const QString& handler, const QString& message)>;

// Replaces how errors are shown (tests record them). An empty reporter restores the
// message box.
void setReporter(Reporter reporter);

// Runs `body`; an exception it throws ends it and is reported, naming `handler`.
void run(const QString& handler, const std::function<void()>& body);

} // namespace boundary
