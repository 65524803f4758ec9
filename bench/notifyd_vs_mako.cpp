// SPDX-License-Identifier: MIT
// Our notification server and mako on the same headless sway, one after the other in one run,
// configured alike: a 5 s time, room for 10 at once, top right. Ours is measured twice, with
// fades off (the like-for-like row: mako never fades) and with its defaults. Each server has
// a session bus of its own and is fed by this program, one persistent client. Prints median
// and 90th percentile of: Notify to the popup's first frame on screen (screencopy with damage,
// a separate client); processor time of the server and the compositor for 10 notifications
// and for 100 at once, from the first call until all have gone; private memory and PSS idle
// and with 10 shown.
// Usage: notifyd_vs_mako [runs] [card]   (mako must be installed; bench/notifyd_vs_mako.sh does it)
// With "card": our server with --style card and fades off, beside the like-for-like row of the
// default style and mako at the card's width and greatest height (360 x 320 px); 10 at once only.
#include "private_bus.h"
#include "process_end.h"
#include "sway_session.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kFirstFrameSamples = 5; // per run

QString readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// Processor time in milliseconds, every thread: the scheduler's own count in ns
// (/proc/PID/task/*/schedstat), where utime + stime in /proc/PID/stat move in 10 ms ticks, as
// large as a figure for ten notifications. The servers' threads live as long as they do.
double cpuMs(qint64 pid) {
    qint64 ns = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ns += readFile(tasks.filePath(t) + QStringLiteral("/schedstat")).section(QLatin1Char(' '), 0, 0).toLongLong();
    return double(ns) / 1e6;
}

double rollupKb(qint64 pid, const char* field) {
    const QRegularExpression re(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
                                QRegularExpression::MultilineOption);
    const auto m = re.match(readFile(QStringLiteral("/proc/%1/smaps_rollup").arg(pid)));
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

qint64 monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

struct Figures {
    std::vector<double> firstFrameMs, cpu10, server10, compositor10, cpu100, server100, compositor100,
        idlePrivate, idlePss, shownPrivate, shownPss;
};

} // namespace

// One server on the shared sway, started for a run and ended after it.
class Server : public QObject {
    Q_OBJECT
public:
    QString label;
    QString program;
    QStringList args;
    bool hundred = true; // also 100 at once
    Figures figures;

    bool run(SwaySession& sway, int index, QString* error) {
        PrivateBus bus;
        if (!bus.start(error))
            return false;
        m_closed.clear(); // a new server counts its ids from 1 again
        QProcessEnvironment env = sway.env();
        bus.addTo(env);
        env.insert(QStringLiteral("HOME"), m_home.path()); // neither reads a user's settings
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        QProcess server;
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.setStandardOutputFile(QProcess::nullDevice());
        server.start(program, args);
        if (!server.waitForStarted(10000)) {
            *error = program + QStringLiteral(" did not start");
            return false;
        }
        m_client = QDBusConnection::connectToBus(bus.address(), label + QString::number(index));
        if (!SwaySession::waitFor([this] { return m_client.interface()->isServiceRegistered(kService).value(); })) {
            *error = label + QStringLiteral(" did not take the name");
            return false;
        }
        m_client.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                         SLOT(onClosed(uint,uint)));
        const qint64 pid = server.processId();
        const qint64 compositor = sway.pid();
        // The popups go to the focused output, the one the frame clock watches.
        sway.message({QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-1")});

        // Notify to the first frame on screen.
        QProcess clock;
        clock.setProcessEnvironment(sway.env());
        clock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        clock.start(QStringLiteral(QUORVEL_FRAME_CLOCK_PATH), {});
        if (!clock.waitForStarted(10000) || !nextLine(clock, 10000).startsWith("ready")) {
            *error = QStringLiteral("the frame clock did not start");
            return false;
        }
        quiet(clock);
        for (int i = 0; i < kFirstFrameSamples; ++i) {
            const qint64 sent = monotonicNs();
            const uint id = notify(QStringLiteral("First frame %1.%2").arg(index).arg(i), 0);
            qint64 shown = 0;
            while (!shown) {
                const QByteArray line = nextLine(clock, 5000);
                if (line.isEmpty())
                    break;
                const qint64 at = line.mid(6).trimmed().toLongLong();
                if (at > sent)
                    shown = at;
            }
            if (shown)
                figures.firstFrameMs.push_back(double(shown - sent) / 1e6);
            close(id);
            waitClosed({id});
            quiet(clock);
        }
        endProcess(clock);
        settle();

        figures.idlePrivate.push_back(rollupKb(pid, "Private_Dirty"));
        figures.idlePss.push_back(rollupKb(pid, "Pss"));

        // 10 and then 100 at once, from the first call until all have gone.
        for (int count : {10, 100}) {
            if (count == 100 && !hundred)
                continue;
            const double s0 = cpuMs(pid), c0 = cpuMs(compositor);
            std::vector<uint> ids;
            for (int i = 0; i < count; ++i)
                ids.push_back(notify(QStringLiteral("%1 at once, %2.%3").arg(count).arg(index).arg(i), -1));
            if (!waitClosed(ids, 120000)) {
                *error = label + QStringLiteral(": not every notification closed");
                return false;
            }
            settle();
            const double server = cpuMs(pid) - s0, comp = cpuMs(compositor) - c0;
            (count == 10 ? figures.server10 : figures.server100).push_back(server);
            (count == 10 ? figures.compositor10 : figures.compositor100).push_back(comp);
            (count == 10 ? figures.cpu10 : figures.cpu100).push_back(server + comp);
        }

        // With 10 shown.
        std::vector<uint> shown;
        for (int i = 0; i < 10; ++i)
            shown.push_back(notify(QStringLiteral("Shown %1.%2").arg(index).arg(i), 0));
        settle(1500);
        figures.shownPrivate.push_back(rollupKb(pid, "Private_Dirty"));
        figures.shownPss.push_back(rollupKb(pid, "Pss"));
        for (uint s : shown)
            close(s);
        waitClosed(shown);
        settle();
        m_client.disconnect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                            SLOT(onClosed(uint,uint)));
        QDBusConnection::disconnectFromBus(m_client.name());
        endProcess(server);
        return true;
    }

public slots:
    void onClosed(uint id, uint) { m_closed.insert(id); }

private:
    uint notify(const QString& summary, int timeout) {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
        m << QStringLiteral("bench") << 0u << QString() << summary << QStringLiteral("A line of body text")
          << QStringList() << QVariantMap() << timeout;
        return m_client.call(m, QDBus::Block, 10000).arguments().value(0).toUInt();
    }
    void close(uint id) {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("CloseNotification"));
        m << id;
        m_client.call(m, QDBus::Block, 10000);
    }
    bool waitClosed(const std::vector<uint>& ids, int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (std::all_of(ids.begin(), ids.end(), [this](uint id) { return m_closed.contains(id); }))
                return true;
            QThread::msleep(2);
        }
        return false;
    }
    // Lets a fade out and the compositor's last frames pass before the next figure.
    static void settle(int ms = 800) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(5);
        }
    }
    static QByteArray nextLine(QProcess& p, int ms) {
        QElapsedTimer t;
        t.start();
        while (!p.canReadLine() && t.elapsed() < ms)
            p.waitForReadyRead(5);
        return p.canReadLine() ? p.readLine() : QByteArray();
    }
    // Until the screen has not changed for 300 ms.
    static void quiet(QProcess& clock) {
        while (!nextLine(clock, 300).isEmpty()) {
        }
    }

    QTemporaryDir m_home;
    QDBusConnection m_client{QString()};
    std::set<uint> m_closed;
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const bool card = argc > 2 && QByteArray(argv[2]) == "card";
    SwaySession sway;
    QString error;
    if (!sway.start(QStringLiteral(QUORVEL_WAYLAND_INPUT_PATH), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir config;
    QFile makoConfig(config.filePath(QStringLiteral("mako")));
    if (!makoConfig.open(QIODevice::WriteOnly))
        return 1;
    makoConfig.write("default-timeout=5000\nmax-visible=10\nanchor=top-right\n");
    if (card) // by default 300 wide and at most 100 tall
        makoConfig.write("width=360\nheight=320\n");
    makoConfig.close();

    const QStringList alike{QStringLiteral("--location"), QStringLiteral("top-right"),
                            QStringLiteral("--visible-limit"), QStringLiteral("10"),
                            QStringLiteral("--queue-limit"), QStringLiteral("100"),
                            QStringLiteral("--normal-time"), QStringLiteral("5000")};
    Server still, fading, cardStill, mako;
    still.label = QStringLiteral("quorvel-notifyd, fade-speed 0");
    still.program = fading.program = QStringLiteral(QUORVEL_NOTIFYD_PATH);
    still.args = alike + QStringList{QStringLiteral("--fade-speed"), QStringLiteral("0")};
    fading.label = QStringLiteral("quorvel-notifyd, defaults");
    fading.args = alike;
    cardStill.label = QStringLiteral("quorvel-notifyd, card, fade-speed 0");
    cardStill.program = QStringLiteral(QUORVEL_NOTIFYD_PATH);
    cardStill.args = still.args + QStringList{QStringLiteral("--style"), QStringLiteral("card")};
    cardStill.hundred = still.hundred = mako.hundred = !card;
    mako.label = QStringLiteral("mako");
    mako.program = QStringLiteral("mako");
    mako.args = {QStringLiteral("--config"), makoConfig.fileName()};

    std::vector<Server*> servers = card ? std::vector<Server*>{&cardStill, &still, &mako}
                                        : std::vector<Server*>{&still, &fading, &mako};
    for (int i = 0; i < runs; ++i) {
        // In turn, each run starting with another, so a busy moment falls on all of them.
        for (size_t k = 0; k < servers.size(); ++k) {
            Server* s = servers[(k + size_t(i)) % servers.size()];
            if (!s->run(sway, i, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
        }
        std::fprintf(stderr, "run %d of %d\n", i + 1, runs);
    }

    struct Row {
        const char* what;
        std::vector<double> Figures::*field;
    };
    const Row rows[] = {
        {"`Notify` to first frame on screen, ms", &Figures::firstFrameMs},
        {"processor time, 10 notifications (server + sway), ms", &Figures::cpu10},
        {"— of which the server", &Figures::server10},
        {"— of which sway", &Figures::compositor10},
        {"processor time, 100 at once (server + sway), ms", &Figures::cpu100},
        {"— of which the server", &Figures::server100},
        {"— of which sway", &Figures::compositor100},
        {"`Private_Dirty` idle, kB", &Figures::idlePrivate},
        {"PSS idle, kB", &Figures::idlePss},
        {"`Private_Dirty`, 10 shown, kB", &Figures::shownPrivate},
        {"PSS, 10 shown, kB", &Figures::shownPss},
    };
    std::printf("%d runs, median / 90th percentile (first frame: %d samples a run)\n\n", runs,
                kFirstFrameSamples);
    std::printf("| Figure |");
    for (Server* s : servers)
        std::printf(" %s |", qPrintable(s->label));
    std::printf("\n|---|");
    for (size_t k = 0; k < servers.size(); ++k)
        std::printf("---|");
    std::printf("\n");
    for (const Row& r : rows) {
        if (card && (r.field == &Figures::cpu100 || r.field == &Figures::server100 ||
                     r.field == &Figures::compositor100))
            continue;
        std::printf("| %s |", r.what);
        for (Server* s : servers)
            std::printf(" %.1f / %.1f |", percentile(s->figures.*r.field, 0.5), percentile(s->figures.*r.field, 0.9));
        std::printf("\n");
    }
    return 0;
}

#include "notifyd_vs_mako.moc"
