// SPDX-License-Identifier: MIT
#pragma once

// Inside the library only: the popups that wait for room on screen.

#include "popup_message.h"
#include "popup_options.h"

#include <array>
#include <deque>
#include <optional>
#include <vector>

namespace popup {

// A popup that waits for room: the options as they were at show(), and its message.
struct WaitingPopup {
    PopupKey key;
    PopupOptions options;
    PopupMessage message;
};

// Waiting popups, the most urgent first and in order within an urgency. Adding, taking the
// next and dropping cost the same however many wait, so a program may queue thousands in
// one go; finding one by its key walks the queue.
class WaitingQueue {
public:
    bool isEmpty() const { return size() == 0; }
    qsizetype size() const;

    void push(WaitingPopup popup);
    // The next to show; the queue must not be empty.
    const WaitingPopup& front() const;
    void popFront();
    // Back to the head of its urgency, as the next of them to show.
    void pushFront(WaitingPopup popup);
    // The oldest of the least urgent popups that wait; the queue must not be empty.
    WaitingPopup takeLeastUrgent();

    WaitingPopup* find(PopupKey key);
    std::optional<WaitingPopup> take(PopupKey key);
    std::vector<WaitingPopup> takeAll();

private:
    static int rank(Urgency u);
    std::array<std::deque<WaitingPopup>, 3> m_byRank; // critical, normal, low
};

} // namespace popup
