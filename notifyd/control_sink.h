// SPDX-License-Identifier: MIT
#pragma once

#include "presenter.h"

#include <unordered_set>

namespace popup {
class PopupControl;
}

namespace notifyd {

// The popup control as the presenter's sink: its signals become the sink's.
class ControlSink final : public PopupSink {
    Q_OBJECT
public:
    explicit ControlSink(popup::PopupControl& control);
    popup::PopupKey show(const popup::PopupMessage& message, const popup::PopupOptions& options) override;
    bool update(popup::PopupKey key, const popup::PopupMessage& message) override;
    bool setPicture(popup::PopupKey key, const QIcon& picture) override;
    bool dropActions(popup::PopupKey key) override;
    bool setTheme(popup::PopupKey key, const popup::PopupTheme& theme) override;
    bool close(popup::PopupKey key) override;
    void suspend(bool suspended) override;
    void setOptions(const popup::PopupOptions& options) override;
    void holdCountdowns(bool held) override;
    int visibleCount() const override;
    int queuedCount() const override;
    bool onScreen(qint32 id) const override;

    // A queue that held this many gives its memory back to the system once it has drained.
    static constexpr int kLargeQueue = 1000;

private:
    void trimAfterLongQueue();

    popup::PopupControl& m_control;
    // The ids of the popups that have appeared and not gone: the control says only how many.
    std::unordered_multiset<qint32> m_appeared;
    int m_queuePeak = 0;
};

} // namespace notifyd
