// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

// The font set-up a Qt program pays before its first line of text: the system's font
// configuration, then Qt's font database. Here it runs on a thread of its own while the
// program connects to the display and builds its window; the window's first text waits
// only for what is left of it, behind Qt's font database lock.
class FontPreload {
public:
    // Starts on the font configuration at once: no application object is needed for it.
    FontPreload();
    // Stops after the font configuration if the database was never asked for, and waits.
    ~FontPreload();
    FontPreload(const FontPreload&) = delete;
    FontPreload& operator=(const FontPreload&) = delete;

    // The application object exists: Qt's font database follows on the same thread. The
    // application object must outlive the thread: wait() first.
    void applicationMade();
    // Until the thread has finished.
    void wait();

private:
    enum class Next { Wait, Database, Stop };

    std::mutex m_mutex;
    std::condition_variable m_told;
    Next m_next = Next::Wait;
    std::thread m_thread;
};
