// SPDX-License-Identifier: MIT
#pragma once

#include "notifyd/presenter.h"

#include <functional>
#include <map>
#include <vector>

// Stands in for the popup control: keeps what the presenter asked of it; a test ends popups
// as the control would, through end().
class RecordingSink : public notifyd::PopupSink {
public:
    // Popups not yet ended. The methods that take a key look here to tell whether it is known.
    std::map<popup::PopupKey, popup::PopupMessage> shown;
    // Not cleared by end(), so a test can still read the options of a popup that has gone.
    std::map<popup::PopupKey, popup::PopupOptions> shownWith; // the options each was shown with
    std::vector<bool> holds;
    // Filled by update() and by dropActions() alike, in the order of the calls.
    std::vector<popup::PopupKey> updated;
    std::vector<popup::PopupKey> pictured; // setPicture(), the picture alone
    std::vector<popup::PopupKey> restyled; // setTheme(), the look alone
    std::vector<popup::PopupKey> closeRequests;
    std::vector<bool> suspensions;
    popup::PopupOptions options;
    // The first popup gets 101 and no key is used twice. Counting up from here never hands out 0,
    // which keyOf() returns for "none".
    popup::PopupKey lastKey = 100;
    std::function<void(popup::PopupKey)> duringShow; // what the control does before show() returns

    popup::PopupKey show(const popup::PopupMessage& m, const popup::PopupOptions& o) override {
        const popup::PopupKey key = ++lastKey;
        shown[key] = m;
        shownWith[key] = o;
        // Runs after the popup is recorded, so the function may call end() with this key. The
        // caller then receives the key of a popup that has already gone.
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
    // Edits the recorded message in place, so a test finds in shown what would be left: no
    // actions, no reply, and a text that closes.
    bool dropActions(popup::PopupKey key) override {
        if (!shown.contains(key))
            return false;
        shown[key].actions.clear();
        shown[key].reply.reset();
        shown[key].activeTextCloses = true;
        updated.push_back(key);
        return true;
    }
    bool setPicture(popup::PopupKey key, const QIcon& picture) override {
        if (!shown.contains(key))
            return false;
        shown[key].picture = picture;
        pictured.push_back(key);
        return true;
    }
    bool setTheme(popup::PopupKey key, const popup::PopupTheme& theme) override {
        if (!shown.contains(key))
            return false;
        shown[key].theme = theme;
        restyled.push_back(key);
        return true;
    }
    // Only notes the request, even for an unknown key. The popup stays in shown until the test
    // calls end().
    bool close(popup::PopupKey key) override {
        closeRequests.push_back(key);
        return shown.contains(key);
    }
    void suspend(bool suspended) override { suspensions.push_back(suspended); }
    void setOptions(const popup::PopupOptions& o) override { options = o; }
    void holdCountdowns(bool held) override { holds.push_back(held); }
    int visibleCount() const override { return int(shown.size()); }
    int queuedCount() const override { return 0; }
    bool onScreen(qint32 id) const override { return keyOf(uint(id)) != 0; }

    // The control reports a popup gone.
    void end(popup::PopupKey key, popup::CloseReason reason) {
        // Erased before the signal, so whoever handles closed already finds it missing from
        // visibleCount() and onScreen().
        shown.erase(key);
        emit closed(key, reason);
    }
    // Searches in key order, so of two popups with the same id the older one is found.
    popup::PopupKey keyOf(uint id) const {
        for (const auto& [key, m] : shown)
            if (uint(m.id) == id)
                return key;
        return 0;
    }
    // Throws std::out_of_range if nothing was shown yet or the newest popup has ended.
    const popup::PopupMessage& last() const { return shown.at(lastKey); }
};
