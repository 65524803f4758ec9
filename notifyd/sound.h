// SPDX-License-Identifier: MIT
#pragma once

// The sound a notification makes, decided beside the presenter and played through
// libcanberra on a thread of its own, so a sound server that hangs never holds up a popup or
// a reply.

#include "notification.h"
#include "style.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <optional>

class QThread;

namespace notifyd {

// Sound files are short; a larger one is no notification's sound.
inline constexpr qint64 kMaxSoundFileBytes = 32 * 1024 * 1024;

// One sound to play: a name in the sound theme, or a file (a path or file:// URI, checked
// when it is played).
struct SoundRequest {
    QString name;
    QString file;
    friend bool operator==(const SoundRequest&, const SoundRequest&) = default;
};

// How a notification reaches the screen, as far as its sound goes.
enum class SoundMoment {
    Arrived,  // a new one, shown or waiting for room or the unlock
    Replaced, // a replacement, or a new one in the place of one with its stack tag
    Held,     // do-not-disturb or the lock held it, or a rule suppressed it
};

// What `n` plays under `style` (its urgency's and its rules' layers laid already): nothing
// with sound off, when held, with suppress-sound, or when the style says none; else the
// client's sound, else the style's. A replacement plays only a sound its own hints ask for.
std::optional<SoundRequest> soundFor(const Notification& n, const Style& style, bool soundOn, SoundMoment moment);

// The sound theme names are looked up in: the desktop's (`xsettings`, Net/SoundThemeName),
// else freedesktop.
QString chooseSoundTheme(const std::optional<QByteArray>& xsettings);
// The same for this session, asking the X server when the server runs on X11.
QString desktopSoundTheme();

// Plays sounds in the order asked, one at a time per notification: a new sound for an id
// cancels the one still playing for it. play() returns at once; the libcanberra calls, which
// may block on a sound server that does not answer, run on a thread of the player's own. A
// missing file, an unknown name or no sound server is logged once for each kind.
class SoundPlayer : public QObject {
    Q_OBJECT
public:
    explicit SoundPlayer(QObject* parent = nullptr);
    ~SoundPlayer() override;

    void setTheme(const QString& theme);
    void play(uint id, const notifyd::SoundRequest& request);
    // A notification that ends takes its sound with it (a call's ring stops when it is
    // dismissed).
    void stop(uint id);

    // At most this many wait for the thread; more are dropped, so a flood of notifications
    // cannot pile sounds up.
    static constexpr int kMaxWaiting = 16;

private:
    struct Worker;
    QThread* m_thread;
    Worker* m_worker;
    QString m_theme;
    std::atomic<int> m_waiting{0};
};

} // namespace notifyd

Q_DECLARE_METATYPE(notifyd::SoundRequest)
