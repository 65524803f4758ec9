// SPDX-License-Identifier: MIT
// Our notification server beside dunst and xfce4-notifyd, as users run them: each with its
// installed defaults on its own Xvfb + openbox (+ xcompmgr in the second half) with its own
// session bus, all the desktops running at once, fed the same calls by one D-Bus client (this
// program) and watched by a separate X client on each display.
//
// Per run and server: Notify -> reply (the client's clock), -> popup mapped (the watch) and ->
// first changed pixel on the screen where the popup maps; then processor time of every process
// of the session (server, Xvfb, openbox, xcompmgr, the bus daemon and whatever they started)
// for 10 notifications 100 ms apart, from the first request to 2 s after the last closed, the
// desktops side by side; opacity writes per notification; memory idle and with 10 sent: PSS as
// measured in this run (where another Qt program, this one, shares Qt's pages), PSS alone (the
// pages of libraries no other process of its session maps counted whole, as on a desktop where
// nothing else uses them) and private dirty memory. At the end, for each server alone: 100
// notifications sent at once, every reply's time, and each id closed exactly once.
//
// Usage: notifyd_vs_peers [runs [--times-only] [options of a second row of ours...]]
// (default 16 runs; --times-only measures only Notify -> reply, mapped and first pixel)
// bench/notifyd_vs_peers.sh installs the peers for the measurement only.
#include "frame_watch.h"
#include "process_end.h"
#include "xsession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr QSize kScreen(1280, 1024);
constexpr double kMs = 1e6;

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Processor time of a process, all its threads, in ns (scheduler statistics).
qint64 cpuNs(qint64 pid) {
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        total += readFile(tasks.filePath(t) + QStringLiteral("/schedstat")).split(' ').value(0).toLongLong();
    return total;
}

qint64 parentOf(qint64 pid) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
}

// `pid` and every process started under it.
std::set<qint64> withDescendants(qint64 pid) {
    std::map<qint64, qint64> parents;
    for (const QString& p : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 n = p.toLongLong(&ok);
        if (ok)
            parents[n] = parentOf(n);
    }
    std::set<qint64> out{pid};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [child, parent] : parents)
            if (out.contains(parent) && out.insert(child).second)
                grew = true;
    }
    return out;
}

struct Memory {
    double pss = 0, pssAlone = 0, privateDirty = 0; // kB
};

// The files a process maps.
std::set<QByteArray> mappedFiles(qint64 pid) {
    std::set<QByteArray> files;
    for (const QByteArray& line : readFile(QStringLiteral("/proc/%1/maps").arg(pid)).split('\n')) {
        const int slash = line.indexOf('/');
        if (slash > 0)
            files.insert(line.mid(slash));
    }
    return files;
}

// PSS, and PSS with the mappings of files no process in `others` maps counted whole.
Memory memoryOf(qint64 pid, const std::set<qint64>& others) {
    std::set<QByteArray> shared;
    for (qint64 o : others)
        if (o != pid)
            shared.merge(mappedFiles(o));
    Memory m;
    bool whole = false;
    double rss = 0;
    for (const QByteArray& line : readFile(QStringLiteral("/proc/%1/smaps").arg(pid)).split('\n')) {
        if (line.isEmpty())
            continue;
        // A mapping's header starts with its address range in lower-case hex; fields with a
        // capital letter.
        const char first = line.at(0);
        if ((std::isdigit(uchar(first)) || (first >= 'a' && first <= 'f')) &&
            line.indexOf('-') < line.indexOf(' ')) {
            const int slash = line.indexOf('/');
            whole = slash > 0 && !shared.contains(line.mid(slash));
            continue;
        }
        const double kb = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble();
        if (line.startsWith("Rss:"))
            rss = kb;
        else if (line.startsWith("Pss:")) {
            m.pss += kb;
            m.pssAlone += whole ? rss : kb;
        } else if (line.startsWith("Private_Dirty:"))
            m.privateDirty += kb;
    }
    return m;
}

// Context switches of every thread of a process: each is the process waking (or being woken)
// once.
qint64 switches(qint64 pid) {
    qint64 n = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QByteArray& line : readFile(tasks.filePath(t) + QStringLiteral("/status")).split('\n'))
            if (line.contains("voluntary_ctxt_switches:"))
                n += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return n;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

struct Figures {
    std::vector<double> reply, mapped, pixel, cpu, cpuServer, cpuX, cpuWm, cpuCompositor, cpuBus,
        idle, idleAlone, idlePrivate, shown, shownAlone, shownPrivate;
};

// What 100 notifications sent at once came to.
struct Hundred {
    std::vector<double> replyMs;
    int answered = 0, closedOnce = 0, closedTwice = 0, dropped = 0;
    double cpuMs = 0;
};

} // namespace

// One desktop: X, openbox, maybe xcompmgr, a session bus, a server, and the client's
// connection to it.
class Desk : public QObject {
    Q_OBJECT
public:
    QString name;
    XSession x;
    FrameWatch watch;
    QProcess compositor, bus, server;
    QTemporaryDir home;
    std::optional<QDBusConnection> client;
    std::map<uint, std::vector<uint>> closes; // id -> reasons heard
    qint64 lastCloseNs = -1;
    Figures figures;

    bool start(const QString& label, const QString& program, const QStringList& args, bool composite,
               QString* error) {
        name = label;
        if (!x.start(error) || !watch.start(x.display().toLatin1(), error, false))
            return false;
        if (composite) {
            compositor.setProcessEnvironment(x.env());
            compositor.start(QStringLiteral("xcompmgr"), {});
            if (!compositor.waitForStarted(5000) ||
                !XSession::waitFor([this] { return watch.compositing(); }, 10000, 10)) {
                *error = QStringLiteral("xcompmgr did not take the screen");
                return false;
            }
        }
        // A session bus as dbus-run-session gives a desktop: it may start a peer's helpers
        // (xfconfd), which then count as part of that session.
        QProcessEnvironment env = x.env();
        env.insert(QStringLiteral("HOME"), home.path()); // nobody's own settings
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("XDG_STATE_HOME"));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CACHE_HOME"));
        bus.setProcessEnvironment(env);
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!bus.waitForStarted(5000) || !bus.waitForReadyRead(5000)) {
            *error = QStringLiteral("dbus-daemon did not start");
            return false;
        }
        const QString address = QString::fromLatin1(bus.readLine().trimmed());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::SeparateChannels);
        server.setStandardOutputFile(QProcess::nullDevice());
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(program, args);
        if (!server.waitForStarted(10000)) {
            *error = program + QStringLiteral(" did not start");
            return false;
        }
        client = QDBusConnection::connectToBus(address, label + QString::number(bus.processId()));
        if (!XSession::waitFor([this] { return hasOwner(); }, 20000)) {
            *error = label + QStringLiteral(" did not take the name");
            return false;
        }
        client->connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                        SLOT(onClosed(uint,uint)));
        return true;
    }

    bool hasOwner() {
        QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("/org/freedesktop/DBus"),
                                                        QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("NameHasOwner"));
        m << kService;
        const QDBusMessage r = client->call(m);
        return !r.arguments().isEmpty() && r.arguments().first().toBool();
    }

    // As notify-send sends it: the server's own time for a normal notification.
    static QDBusMessage notifyCall(const QString& summary) {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
        m << QStringLiteral("bench") << 0u << QString() << summary
          << QStringLiteral("A line of body text\nand a second one") << QStringList() << QVariantMap() << -1;
        return m;
    }
    void closeNotification(uint id) {
        QDBusMessage m =
            QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("CloseNotification"));
        m << id;
        client->call(m, QDBus::Block, 10000);
    }
    bool isClosed(uint id) const { return closes.contains(id); }

    // Every process of the session, by what it is.
    std::vector<std::pair<int, qint64>> processes() const {
        std::vector<std::pair<int, qint64>> out;
        for (qint64 p : withDescendants(server.processId()))
            out.push_back({0, p});
        out.push_back({1, x.serverPid()});
        out.push_back({2, x.managerPid()});
        if (compositor.state() == QProcess::Running)
            out.push_back({3, compositor.processId()});
        for (qint64 p : withDescendants(bus.processId()))
            out.push_back({4, p});
        return out;
    }
    std::set<qint64> sessionPids() const {
        std::set<qint64> out;
        for (const auto& [kind, pid] : processes())
            out.insert(pid);
        return out;
    }
    Memory memory() const { return memoryOf(server.processId(), sessionPids()); }

    // Waits until no popup is on screen and nothing has mapped for a while.
    void settle() {
        XSession::waitFor([this] {
            QCoreApplication::processEvents();
            return watch.openWindows() == 0;
        }, 60000, 20);
        QThread::msleep(200);
    }

    // One notification: reply, map and first changed pixel; then closed by its client.
    void latency(int run) {
        settle();
        const std::vector<quint32> before = watch.rootPixels(QRect(QPoint(0, 0), kScreen));
        QThread::msleep(30);
        const qint64 t0 = watch.nowNs();
        const QDBusMessage reply = client->call(notifyCall(QStringLiteral("Single %1").arg(run)), QDBus::Block, 10000);
        const qint64 replied = watch.nowNs();
        const uint id = reply.arguments().value(0).toUInt();
        std::pair<quint32, qint64> map{0, -1};
        XSession::waitFor([&] { return (map = watch.firstMapAfter(t0)).first != 0; }, 5000, 0);
        qint64 pixel = -1;
        if (map.first != 0)
            pixel = watch.firstChange(watch.rootGeometry(map.first), before, kScreen, 3000);
        figures.reply.push_back(double(replied - t0) / kMs);
        if (map.second >= 0)
            figures.mapped.push_back(double(map.second - t0) / kMs);
        if (pixel >= 0)
            figures.pixel.push_back(double(pixel - t0) / kMs);
        closeNotification(id);
        XSession::waitFor([&] {
            QCoreApplication::processEvents();
            return isClosed(id);
        }, 10000, 2);
        settle();
        const Memory idle = memory();
        figures.idle.push_back(idle.pss);
        figures.idleAlone.push_back(idle.pssAlone);
        figures.idlePrivate.push_back(idle.privateDirty);
    }

    // The ten-notification round, driven from outside so the desktops run side by side.
    struct Round {
        std::vector<std::pair<int, qint64>> procs;
        std::map<qint64, qint64> cpuBefore;
        std::vector<QDBusPendingCall> calls;
        std::vector<uint> ids;
        bool done = false;
    };
    Round round;

    void beginRound() {
        round = Round{};
        round.procs = processes();
        for (const auto& [kind, pid] : round.procs)
            round.cpuBefore[pid] = cpuNs(pid);
    }
    void send(int run, int i) {
        round.calls.push_back(client->asyncCall(notifyCall(QStringLiteral("Ten %1.%2").arg(run).arg(i))));
    }
    void takeShownMemory() {
        const Memory m = memory();
        figures.shown.push_back(m.pss);
        figures.shownAlone.push_back(m.pssAlone);
        figures.shownPrivate.push_back(m.privateDirty);
    }
    // True once the round is measured: 2 s after the last of the ten closed.
    bool pollRound() {
        if (round.done)
            return true;
        if (round.ids.empty()) {
            for (QDBusPendingCall& c : round.calls) {
                if (!c.isFinished())
                    return false;
            }
            for (QDBusPendingCall& c : round.calls)
                round.ids.push_back(QDBusPendingReply<uint>(c).value());
        }
        if (!std::all_of(round.ids.begin(), round.ids.end(), [this](uint id) { return isClosed(id); }))
            return false;
        if (watch.nowNs() - lastCloseNs < 2000 * qint64(kMs))
            return false;
        double parts[5] = {};
        std::set<qint64> seen;
        for (const auto& [kind, pid] : processes()) {
            if (!seen.insert(pid).second)
                continue;
            const auto before = round.cpuBefore.find(pid);
            parts[kind] += double(cpuNs(pid) - (before == round.cpuBefore.end() ? 0 : before->second)) / kMs;
        }
        figures.cpuServer.push_back(parts[0]);
        figures.cpuX.push_back(parts[1]);
        figures.cpuWm.push_back(parts[2]);
        figures.cpuCompositor.push_back(parts[3]);
        figures.cpuBus.push_back(parts[4]);
        figures.cpu.push_back(parts[0] + parts[1] + parts[2] + parts[3] + parts[4]);
        round.done = true;
        return true;
    }

    // One notification of a second, watched by a client that reads every opacity write: how
    // many came while it appeared (until fully opaque) and while it left.
    struct Fade {
        int in = 0, out = 0;
    };
    Fade fadeWrites() {
        settle();
        Fade f;
        FrameWatch detail;
        QString error;
        if (!detail.start(x.display().toLatin1(), &error))
            return f;
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
        m << QStringLiteral("bench") << 0u << QString() << QStringLiteral("Fading") << QStringLiteral("One second")
          << QStringList() << QVariantMap() << 1000;
        const uint id = client->call(m, QDBus::Block, 10000).arguments().value(0).toUInt();
        XSession::waitFor([&] {
            QCoreApplication::processEvents();
            return isClosed(id);
        }, 30000, 5);
        settle();
        for (const auto& [window, w] : detail.windows()) {
            Q_UNUSED(window);
            bool opaque = false;
            for (const WatchedWindow::Opacity& o : w.opacity) {
                (opaque ? f.out : f.in) += 1;
                opaque = opaque || o.value == 0xFFFFFFFFu;
            }
        }
        detail.stop();
        return f;
    }

    // 100 sent at once: each reply's time, and every id closed once.
    Hundred hundred() {
        settle();
        Hundred h;
        std::set<qint64> seen;
        std::map<qint64, qint64> before;
        for (const auto& [kind, pid] : processes())
            before[pid] = cpuNs(pid);
        std::vector<uint> ids(100, 0);
        std::vector<std::unique_ptr<QDBusPendingCallWatcher>> watchers;
        const qint64 t0 = watch.nowNs();
        for (int i = 0; i < 100; ++i) {
            auto w = std::make_unique<QDBusPendingCallWatcher>(
                client->asyncCall(notifyCall(QStringLiteral("Hundred %1").arg(i))));
            connect(w.get(), &QDBusPendingCallWatcher::finished, this, [this, &h, &ids, i, t0](QDBusPendingCallWatcher* c) {
                h.replyMs.push_back(double(watch.nowNs() - t0) / kMs);
                const QDBusPendingReply<uint> r(*c);
                if (r.isValid() && r.value() != 0) {
                    ids[size_t(i)] = r.value();
                    ++h.answered;
                }
            });
            watchers.push_back(std::move(w));
        }
        const auto allClosed = [&] {
            return h.replyMs.size() == 100 &&
                   std::all_of(ids.begin(), ids.end(), [this](uint id) { return id == 0 || isClosed(id); });
        };
        XSession::waitFor([&] {
            QCoreApplication::processEvents();
            return allClosed();
        }, 300000, 5);
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 2000) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        for (const auto& [kind, pid] : processes())
            if (seen.insert(pid).second)
                h.cpuMs += double(cpuNs(pid) - (before.contains(pid) ? before[pid] : 0)) / kMs;
        for (uint id : ids) {
            const auto it = closes.find(id);
            if (id == 0 || it == closes.end())
                continue;
            if (it->second.size() == 1)
                ++h.closedOnce;
            else
                ++h.closedTwice;
            h.dropped += int(std::count(it->second.begin(), it->second.end(), 4u));
        }
        return h;
    }

    ~Desk() override {
        endProcess(server);
        endProcess(compositor);
        endProcess(bus);
        watch.stop();
    }

public slots:
    void onClosed(uint id, uint reason) {
        closes[id].push_back(reason);
        lastCloseNs = watch.nowNs();
    }
};

namespace {

struct Server {
    QString name, program;
    QStringList args;
};

QString cell(const std::vector<double>& v, int decimals = 1) {
    if (v.empty())
        return QStringLiteral("-");
    return QStringLiteral("%1 / %2").arg(percentile(v, 0.5), 0, 'f', decimals).arg(percentile(v, 0.9), 0, 'f', decimals);
}

void measure(const std::vector<Server>& servers, bool composite, int runs, bool timesOnly) {
    std::vector<std::unique_ptr<Desk>> desks;
    for (const Server& s : servers) {
        auto d = std::make_unique<Desk>();
        QString error;
        if (!d->start(s.name, s.program, s.args, composite, &error)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(s.name), qPrintable(error));
            continue;
        }
        desks.push_back(std::move(d));
    }
    QThread::msleep(2000); // start-up done everywhere
    for (auto& d : desks)
        d->latency(-1); // warm-up

    for (int run = 0; run < runs; ++run) {
        // One at a time, in turn, for the times; the rest of the run side by side.
        for (size_t i = 0; i < desks.size(); ++i)
            desks[(size_t(run) + i) % desks.size()]->latency(run);
        if (timesOnly)
            continue;
        for (auto& d : desks)
            d->beginRound();
        for (int i = 0; i < 10; ++i) {
            for (auto& d : desks)
                d->send(run, i);
            QElapsedTimer pace;
            pace.start();
            while (pace.elapsed() < 100) {
                QCoreApplication::processEvents();
                QThread::msleep(2);
            }
        }
        QElapsedTimer inView;
        inView.start();
        while (inView.elapsed() < 1500) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        for (auto& d : desks)
            d->takeShownMemory();
        XSession::waitFor([&] {
            QCoreApplication::processEvents();
            return std::all_of(desks.begin(), desks.end(), [](auto& d) { return d->pollRound(); });
        }, 120000, 5);
        std::fprintf(stderr, "%s: run %d of %d\n", composite ? "xcompmgr" : "no compositor", run + 1, runs);
    }

    std::printf("\n== Xvfb + openbox%s: %d runs, median / 90th percentile\n\n", composite ? " + xcompmgr" : "",
                runs);
    std::printf("| |");
    for (auto& d : desks)
        std::printf(" %s |", qPrintable(d->name));
    std::printf("\n|---|");
    for (size_t i = 0; i < desks.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    struct Row {
        const char* what;
        std::vector<double> Figures::*field;
        int decimals;
    };
    const Row rows[] = {
        {"`Notify` -> reply, ms", &Figures::reply, 1},
        {"`Notify` -> popup mapped, ms", &Figures::mapped, 1},
        {"`Notify` -> first changed pixel, ms", &Figures::pixel, 1},
        {"CPU, 10 notifications, all processes, ms", &Figures::cpu, 0},
        {"- the server, ms", &Figures::cpuServer, 0},
        {"- the X server, ms", &Figures::cpuX, 0},
        {"- openbox, ms", &Figures::cpuWm, 0},
        {"- xcompmgr, ms", &Figures::cpuCompositor, 0},
        {"- the bus daemon (and what it started), ms", &Figures::cpuBus, 0},
        {"PSS idle, in this run, kB", &Figures::idle, 0},
        {"PSS idle, alone, kB", &Figures::idleAlone, 0},
        {"PSS 10 sent, alone, kB", &Figures::shownAlone, 0},
        {"Private_Dirty idle, kB", &Figures::idlePrivate, 0},
        {"Private_Dirty 10 sent, kB", &Figures::shownPrivate, 0},
    };
    for (const Row& r : rows) {
        if (timesOnly && r.field == &Figures::cpu)
            break;
        if (!composite && r.field == &Figures::cpuCompositor)
            continue;
        std::printf("| %s |", r.what);
        for (auto& d : desks)
            std::printf(" %s |", qPrintable(cell(d->figures.*r.field, r.decimals)));
        std::printf("\n");
    }
    std::fflush(stdout);

    if (timesOnly)
        return;
    // All idle at once, after every popup has gone.
    std::vector<qint64> before;
    for (auto& d : desks) {
        d->settle();
        before.push_back(switches(d->server.processId()));
    }
    QThread::msleep(5000);
    std::printf("| wake-ups per second idle (over 5 s, every thread) |");
    for (size_t i = 0; i < desks.size(); ++i)
        std::printf(" %.1f |", double(switches(desks[i]->server.processId()) - before[i]) / 5.0);
    std::printf("\n");
    std::printf("| opacity writes, one notification of 1 s: in / out |");
    for (auto& d : desks) {
        const Desk::Fade f = d->fadeWrites();
        std::printf(" %d / %d |", f.in, f.out);
    }
    std::printf("\n");

    // Each alone, so that no other desktop's work delays its replies.
    std::printf("\n100 notifications at once, each server alone:\n\n| | reply median / slowest, ms | answered "
                "| closed once / more than once | closed with 4 | CPU, all processes, ms |\n|---|---|---|---|---|---|\n");
    for (auto& d : desks) {
        const Hundred h = d->hundred();
        std::printf("| %s | %.1f / %.1f | %d of 100 | %d / %d | %d | %.0f |\n", qPrintable(d->name),
                    percentile(h.replyMs, 0.5), h.replyMs.empty() ? -1.0 : *std::max_element(h.replyMs.begin(), h.replyMs.end()),
                    h.answered, h.closedOnce, h.closedTwice, h.dropped, h.cpuMs);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 16;
    std::vector<Server> servers{{QStringLiteral("quorvel-notifyd"), QStringLiteral(QUORVEL_NOTIFYD_PATH), {}}};
    bool timesOnly = false;
    QStringList options;
    for (int i = 2; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--times-only")
            timesOnly = true;
        else
            options << QString::fromLocal8Bit(argv[i]);
    }
    if (!options.isEmpty()) {
        servers.push_back({QStringLiteral("quorvel-notifyd ") + options.join(QLatin1Char(' ')),
                           QStringLiteral(QUORVEL_NOTIFYD_PATH), options});
    }
    const std::pair<const char*, const char*> peers[] = {
        {"dunst", "/usr/bin/dunst"},
        {"xfce4-notifyd", "/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd"}};
    for (const auto& [name, path] : peers) {
        if (!QFileInfo::exists(QLatin1String(path))) {
            std::printf("%s is not installed: left out\n", name);
            continue;
        }
        QStringList args;
        if (QLatin1String(name) == QLatin1String("dunst"))
            args = {QStringLiteral("-config"), QStringLiteral("/etc/xdg/dunst/dunstrc")};
        servers.push_back({QLatin1String(name), QLatin1String(path), args});
    }
    for (bool composite : {false, true})
        measure(servers, composite, runs, timesOnly);
    return 0;
}

#include "notifyd_vs_peers.moc"
