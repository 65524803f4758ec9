// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

// The control's own log: quorvel.popup (QT_LOGGING_RULES="quorvel.popup.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcPopup)
