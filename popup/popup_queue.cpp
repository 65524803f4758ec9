// SPDX-License-Identifier: MIT
#include "popup_queue.h"

#include <algorithm>

namespace popup {

// Holds the popups in one deque per urgency, so running through the array forwards meets the next
// to show, and backwards the first to drop. Urgency picks the deque only when a popup goes in:
// changing it later through find() leaves the popup where it was.
int WaitingQueue::rank(Urgency u) {
    switch (u) {
    case Urgency::Critical:
        return 0;
    case Urgency::Normal:
        return 1;
    case Urgency::Low:
        // Any other value also ends as 2, so the index stays inside the array.
        break;
    }
    return 2;
}

qsizetype WaitingQueue::size() const {
    qsizetype n = 0;
    for (const auto& q : m_byRank)
        n += qsizetype(q.size());
    return n;
}

void WaitingQueue::push(WaitingPopup popup) {
    m_byRank[size_t(rank(popup.message.urgency))].push_back(std::move(popup));
}

const WaitingPopup& WaitingQueue::front() const {
    for (const auto& q : m_byRank)
        if (!q.empty())
            return q.front();
    Q_UNREACHABLE();
}

void WaitingQueue::popFront() {
    // Does nothing on an empty queue, unlike front().
    for (auto& q : m_byRank)
        if (!q.empty()) {
            q.pop_front();
            return;
        }
}

void WaitingQueue::pushFront(WaitingPopup popup) {
    m_byRank[size_t(rank(popup.message.urgency))].push_front(std::move(popup));
}

WaitingPopup WaitingQueue::takeLeastUrgent() {
    // With one Normal and two Low waiting, the older Low goes.
    for (auto q = m_byRank.rbegin(); q != m_byRank.rend(); ++q)
        if (!q->empty()) {
            WaitingPopup oldest = std::move(q->front());
            q->pop_front();
            return oldest;
        }
    Q_UNREACHABLE();
}

WaitingPopup* WaitingQueue::find(PopupKey key) {
    for (auto& q : m_byRank)
        for (WaitingPopup& w : q)
            if (w.key == key)
                return &w;
    return nullptr;
}

std::optional<WaitingPopup> WaitingQueue::take(PopupKey key) {
    for (auto& q : m_byRank) {
        const auto it = std::find_if(q.begin(), q.end(), [key](const WaitingPopup& w) {
            return w.key == key;
        });
        if (it != q.end()) {
            WaitingPopup found = std::move(*it);
            // Moved out first, since erase() destroys the element; it may also invalidate other
            // pointers from find().
            q.erase(it);
            return found;
        }
    }
    return std::nullopt;
}

std::vector<WaitingPopup> WaitingQueue::takeAll() {
    std::vector<WaitingPopup> all;
    all.reserve(size_t(size()));
    for (auto& q : m_byRank) {
        std::move(q.begin(), q.end(), std::back_inserter(all));
        // Swapping drops the moved-from entries and their storage, which clear() could keep.
        std::deque<WaitingPopup>().swap(q);
    }
    return all;
}

} // namespace popup
