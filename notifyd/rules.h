// SPDX-License-Identifier: MIT
#pragma once

#include "notification.h"

#include <QList>
#include <QVariantMap>

namespace notifyd {

// What the rules say of one notification.
struct RuleOutcome {
    bool suppress = false;     // reported closed at once, as a held one is
    bool keepInHistory = true;
};

// Rules per application ([rule NAME] sections of the settings file). None are read yet: every
// notification passes as it came, but the presenter already asks.
class Rules {
public:
    RuleOutcome match(const Notification&) const { return {}; }
    // The rules as read, one map of name and settings each.
    QList<QVariantMap> describe() const { return {}; }
};

} // namespace notifyd
