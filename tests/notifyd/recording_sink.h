// SPDX-License-Identifier: MIT
#pragma once

#include "notifyd/server.h"

#include <functional>
#include <map>
#include <vector>

// Stands in for the popup control: keeps what the server asked of it; a test ends popups as
// the control would.
class RecordingSink : public notifyd::PopupSink {
public:
    std::map<popup::PopupKey, popup::PopupMessage> shown;
    std::vector<popup::PopupKey> updated;
    std::vector<popup::PopupKey> closeRequests;
    popup::PopupKey lastKey = 100;
    std::function<void(popup::PopupKey)> duringShow; // what the control does before show() returns

    popup::PopupKey show(const popup::PopupMessage& m) override {
        const popup::PopupKey key = ++lastKey;
        shown[key] = m;
        if (duringShow)
            duringShow(key);
        return key;
    }
    bool update(popup::PopupKey key, const popup::PopupMessage& m) override {
        if (!shown.contains(key))
            return false;
        shown[key] = m;
        updated.push_back(key);
        return true;
    }
    bool close(popup::PopupKey key) override {
        closeRequests.push_back(key);
        return shown.contains(key);
    }
    const popup::PopupMessage& last() const { return shown.at(lastKey); }
};
