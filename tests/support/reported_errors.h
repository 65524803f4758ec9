// SPDX-License-Identifier: MIT
#pragma once

#include "app/error_boundary.h"

#include <QStringList>

// While it lives, what the error boundary reports goes into `into` as "handler: message"
// instead of a message box.
class ReportedErrors {
public:
    explicit ReportedErrors(QStringList& into) {
        boundary::setReporter([&into](const QString& handler, const QString& message) {
            into.append(handler + QStringLiteral(": ") + message);
        });
    }
    ~ReportedErrors() { boundary::setReporter({}); }
    ReportedErrors(const ReportedErrors&) = delete;
    ReportedErrors& operator=(const ReportedErrors&) = delete;
};
