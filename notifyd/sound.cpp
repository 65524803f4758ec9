// SPDX-License-Identifier: MIT
#include "sound.h"

#include "icon_theme.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QThread>

#include <canberra.h>
#include <unistd.h>

#include <set>

namespace notifyd {

Q_LOGGING_CATEGORY(lcSound, "quorvel.notifyd.sound", QtInfoMsg)

std::optional<SoundRequest> soundFor(const Notification& n, const Style& style, bool soundOn, SoundMoment moment) {
    if (!soundOn || moment == SoundMoment::Held || n.suppressSound)
        return std::nullopt;
    if (style.sound && style.sound->kind == StyleSound::Kind::Mute)
        return std::nullopt;
    if (!n.soundFile.isEmpty())
        return SoundRequest{{}, n.soundFile};
    if (!n.soundName.isEmpty())
        return SoundRequest{n.soundName, {}};
    // The settings' sound marks a notification's arrival; a progress bar's every step is not one.
    if (moment == SoundMoment::Replaced || !style.sound)
        return std::nullopt;
    if (style.sound->kind == StyleSound::Kind::Name)
        return SoundRequest{style.sound->text, {}};
    return SoundRequest{{}, style.sound->text};
}

QString chooseSoundTheme(const std::optional<QByteArray>& xsettings) {
    if (xsettings)
        if (const auto name = xsettingsString(*xsettings, "Net/SoundThemeName"); name && isPlainIconName(*name))
            return *name;
    return QStringLiteral("freedesktop");
}

QString desktopSoundTheme() {
    std::optional<QByteArray> xsettings;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        xsettings = readXSettings();
    return chooseSoundTheme(xsettings);
}

namespace {

// Not one of libcanberra's codes: the file rules refused the file.
constexpr int kFileRefused = 1;

struct Proplist {
    ca_proplist* p = nullptr;
    Proplist() { ca_proplist_create(&p); }
    ~Proplist() { ca_proplist_destroy(p); }
    Proplist(const Proplist&) = delete;
    Proplist& operator=(const Proplist&) = delete;
    void set(const char* key, const QString& value) { ca_proplist_sets(p, key, value.toUtf8().constData()); }
};

// An error that says the connection is no good: the next sound opens another.
bool connectionLost(int code) {
    return code == CA_ERROR_NODRIVER || code == CA_ERROR_DISCONNECTED || code == CA_ERROR_STATE ||
           code == CA_ERROR_IO || code == CA_ERROR_SYSTEM;
}

} // namespace

// Lives on the player's thread, apart from its waiting count; left behind with the thread
// when that does not end.
struct SoundPlayer::Worker {
    QObject home; // in the thread, for what is posted to it
    ca_context* context = nullptr;
    std::set<int> said; // the kinds of failure logged already
    std::atomic<int> waiting{0};

    // The first of each kind is a warning; those after it are for debugging.
    void failed(int kind, const QString& what) {
        if (said.insert(kind).second)
            qCWarning(lcSound, "quorvel-notifyd: %s (said once)", qPrintable(what));
        else
            qCDebug(lcSound, "%s", qPrintable(what));
    }

    void reset() {
        if (context)
            ca_context_destroy(context);
        context = nullptr;
    }

    bool open() {
        if (context)
            return true;
        int code = ca_context_create(&context);
        if (code == CA_SUCCESS) {
            ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "quorvel-notifyd", CA_PROP_APPLICATION_ID,
                                    "com.quorvel.Notifyd", nullptr);
            code = ca_context_open(context);
        }
        if (code == CA_SUCCESS)
            return true;
        failed(code, QStringLiteral("no sound: %1").arg(QString::fromUtf8(ca_strerror(code))));
        reset();
        return false;
    }

    void play(uint id, const SoundRequest& request, const QString& theme) {
        if (!open())
            return;
        // One sound at a time for a notification.
        ca_context_cancel(context, id);
        Proplist props;
        props.set(CA_PROP_EVENT_DESCRIPTION, QStringLiteral("A notification"));
        props.set(CA_PROP_MEDIA_ROLE, QStringLiteral("event"));
        int fd = -1;
        QString what;
        if (!request.file.isEmpty()) {
            QString local, problem;
            fd = openClientFile(request.file, kMaxSoundFileBytes, &local, &problem);
            if (fd < 0) {
                failed(kFileRefused, QStringLiteral("sound file %1 left out: %2").arg(request.file.left(256), problem));
                return;
            }
            // libcanberra opens the file by name: the one checked, through its descriptor.
            props.set(CA_PROP_MEDIA_FILENAME, QStringLiteral("/proc/self/fd/%1").arg(fd));
            // A client's file is not kept in the sound server's sample cache.
            props.set(CA_PROP_CANBERRA_CACHE_CONTROL, QStringLiteral("never"));
            what = QStringLiteral("sound file ") + request.file.left(256);
        } else {
            props.set(CA_PROP_EVENT_ID, request.name);
            props.set(CA_PROP_CANBERRA_XDG_THEME_NAME, theme);
            props.set(CA_PROP_CANBERRA_CACHE_CONTROL, QStringLiteral("volatile"));
            what = QStringLiteral("sound %1 of theme %2").arg(request.name, theme);
        }
        const int code = ca_context_play_full(context, id, props.p, nullptr, nullptr);
        // It has the file open by now, or never will.
        if (fd >= 0)
            ::close(fd);
        if (code == CA_SUCCESS) {
            qCDebug(lcSound) << "notification" << id << "plays" << what;
            return;
        }
        failed(code, QStringLiteral("%1 not played: %2").arg(what, QString::fromUtf8(ca_strerror(code))));
        if (connectionLost(code))
            reset();
    }
};

SoundPlayer::SoundPlayer(QObject* parent)
    : QObject(parent), m_thread(new QThread), m_worker(new Worker), m_theme(QStringLiteral("freedesktop")) {
    m_thread->setObjectName(QStringLiteral("sounds"));
    m_worker->home.moveToThread(m_thread);
    Worker* worker = m_worker;
    // On the thread, once its loop has ended.
    connect(m_thread, &QThread::finished, m_thread, [worker] { worker->reset(); }, Qt::DirectConnection);
    m_thread->start();
}

SoundPlayer::~SoundPlayer() {
    m_thread->quit();
    // A sound server that does not answer may hold the thread in libcanberra: then the
    // process ends without it.
    if (!m_thread->wait(2000)) {
        qCWarning(lcSound, "quorvel-notifyd: the sound thread does not end; left behind");
        return;
    }
    delete m_worker;
    delete m_thread;
}

void SoundPlayer::setTheme(const QString& theme) { m_theme = theme; }

void SoundPlayer::play(uint id, const SoundRequest& request) {
    if (m_worker->waiting.fetch_add(1) >= kMaxWaiting) {
        m_worker->waiting.fetch_sub(1);
        qCDebug(lcSound) << "notification" << id << "sound dropped:" << kMaxWaiting << "wait already";
        return;
    }
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(
        &worker->home,
        [worker, id, request, theme = m_theme] {
            worker->play(id, request, theme);
            worker->waiting.fetch_sub(1);
        },
        Qt::QueuedConnection);
}

void SoundPlayer::stop(uint id) {
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(
        &worker->home,
        [worker, id] {
            if (worker->context)
                ca_context_cancel(worker->context, id);
        },
        Qt::QueuedConnection);
}

} // namespace notifyd
