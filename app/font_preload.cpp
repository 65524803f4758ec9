// SPDX-License-Identifier: MIT
#include "font_preload.h"

#include <QFontDatabase>
#include <QStringList>

#if __has_include(<dlfcn.h>)
#include <dlfcn.h>
#endif

namespace {

// Reads fontconfig's files (most of the set-up) where Qt's font database uses fontconfig.
// Qt links the library, so its entry point is looked up at run time: building needs no
// fontconfig headers, and a Qt without it is left alone. Loading the configuration is
// thread-safe; a second caller finds it loaded.
void loadFontConfiguration() {
#if __has_include(<dlfcn.h>)
    using Init = int (*)();
    if (auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit")))
        init();
#endif
}

} // namespace

FontPreload::FontPreload() {
    m_thread = std::thread([this] {
        loadFontConfiguration();
        std::unique_lock lock(m_mutex);
        m_told.wait(lock, [this] { return m_next != Next::Wait; });
        if (m_next == Next::Stop)
            return;
        lock.unlock();
        // Qt's font functions are thread-safe; the first one fills the database.
        QFontDatabase::families();
    });
}

FontPreload::~FontPreload() { wait(); }

void FontPreload::applicationMade() {
    {
        std::lock_guard lock(m_mutex);
        if (m_next == Next::Wait)
            m_next = Next::Database;
    }
    m_told.notify_one();
}

void FontPreload::wait() {
    {
        std::lock_guard lock(m_mutex);
        if (m_next == Next::Wait)
            m_next = Next::Stop;
    }
    m_told.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}
