// SPDX-License-Identifier: MIT
// Our notification server and dunst side by side, each on its own Xvfb + openbox with its own
// session bus, fed the same notifications by one persistent client (this program), runs
// alternating between them. Prints median and 90th percentile of: Notify to the popup's
// window mapped (seen by a separate X client); processor time of the server, the X server
// and the window manager for 10 notifications from the first call until all have gone;
// private memory and PSS idle and with 10 shown; wake-ups per second while idle.
// Usage: notifyd_vs_dunst [runs [server options...]]   (dunst must be installed;
// bench/notifyd_vs_dunst.sh does it). Our server always runs with --visible-limit 10.
#include "frame_watch.h"
#include "private_bus.h"
#include "process_end.h"
#include "xsession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// An unreadable file gives an empty string, the same as an empty one. The parsers below turn that
// into 0, -1 or no match, so a process that has gone does not stop the benchmark.
QString readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// utime + stime in clock ticks, from /proc/PID/stat.
qint64 cpuTicks(qint64 pid) {
    const QString stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name sits in parentheses and may itself hold spaces or a closing parenthesis, so
    // splitting starts after the last one. Index 0 is then field 3 of the file, the state, which
    // puts utime (field 14) at 11 and stime (field 15) at 12.
    const QStringList f = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    return f.size() > 13 ? f.at(11).toLongLong() + f.at(12).toLongLong() : 0;
}

// Takes one field from smaps_rollup, in kB. The colon in the pattern keeps "Pss" from matching
// longer names such as "Pss_Anon". The result is -1 when the file cannot be read or lacks the
// field, which keeps that apart from a true 0.
qint64 rollupKb(qint64 pid, const char* field) {
    const QRegularExpression re(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
                                QRegularExpression::MultilineOption);
    const auto m = re.match(readFile(QStringLiteral("/proc/%1/smaps_rollup").arg(pid)));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// PSS of the mappings of Qt's and ICU's libraries (what a Qt program carries that dunst does not).
qint64 libraryPssKb(qint64 pid) {
    qint64 kb = 0;
    // Set by each mapping's header line and kept for the field lines under it, until the next
    // header decides again.
    bool inLibrary = false;
    const QStringList lines = readFile(QStringLiteral("/proc/%1/smaps").arg(pid)).split(QLatin1Char('\n'));
    static const QRegularExpression header(QStringLiteral("^[0-9a-f]+-[0-9a-f]+ "));
    for (const QString& line : lines) {
        if (header.match(line).hasMatch())
            inLibrary = line.contains(QLatin1String("libQt6")) || line.contains(QLatin1String("libicu"));
        else if (inLibrary && line.startsWith(QLatin1String("Pss:")))
            kb += line.mid(4).trimmed().section(QLatin1Char(' '), 0, 0).toLongLong();
    }
    return kb;
}

// Context switches of every thread: each is the process waking (or being woken) once.
qint64 switches(qint64 pid) {
    qint64 n = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The optional prefix lets one pattern take both the voluntary and the nonvoluntary line
        // of a thread, each counted once.
        static const QRegularExpression re(QStringLiteral("(?:non)?voluntary_ctxt_switches:\\s+(\\d+)"));
        for (auto it = re.globalMatch(readFile(tasks.filePath(t) + QStringLiteral("/status"))); it.hasNext();)
            n += it.next().captured(1).toLongLong();
    }
    return n;
}

// A child of this program by its command name (the X server and window manager of a session).
std::set<qint64> childrenNamed(const QString& comm) {
    std::set<qint64> out;
    for (const QString& p : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = p.toLongLong(&ok);
        // Names that are not numbers are not processes. The comm file ends in a newline, hence the
        // trim.
        if (!ok || readFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed() != comm)
            continue;
        const QString stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // Index 1 after the command name is the parent's pid. If the process ended between the two
        // reads this is 0, which never equals our own pid.
        if (stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' ')).value(1).toLongLong() ==
            QCoreApplication::applicationPid())
            out.insert(pid);
    }
    return out;
}

// Each run of a Desk adds one value to every vector. main picks a vector by pointer to member when
// it prints.
struct Figures {
    std::vector<double> mapMs, cpuMs, serverCpuMs, xCpuMs, wmCpuMs, idlePrivate, idlePss, libraryPss, shownPrivate,
        shownPss, wakeups;
};

} // namespace

// One server with the display, bus, client connection and results that belong to it. start() has
// to succeed before run() is called, and run() can then be repeated. Close signals reach `closed`
// only while Qt events are processed, which waitClosed() and settle() do.
class Desk : public QObject {
    Q_OBJECT
public:
    QString name;
    XSession x;
    PrivateBus bus;
    FrameWatch watch;
    QProcess server;
    qint64 xvfbPid = 0, wmPid = 0;
    QDBusConnection client{QString()};
    // Ids the server has reported closed. It is never cleared, so a signal that arrives before
    // anyone waits for it still counts.
    std::set<uint> closed;
    Figures figures;

    bool start(const QString& label, const QString& program, const QStringList& args, QString* error) {
        name = label;
        // Both desks are children of this one program, so the second start also finds the first
        // desk's Xvfb and openbox. Noting the pids beforehand and taking the one that is new tells
        // them apart.
        const std::set<qint64> xBefore = childrenNamed(QStringLiteral("Xvfb"));
        const std::set<qint64> wmBefore = childrenNamed(QStringLiteral("openbox"));
        if (!x.start(error) || !bus.start(error))
            return false;
        for (qint64 p : childrenNamed(QStringLiteral("Xvfb")))
            if (!xBefore.contains(p))
                xvfbPid = p;
        for (qint64 p : childrenNamed(QStringLiteral("openbox")))
            if (!wmBefore.contains(p))
                wmPid = p;
        if (!watch.start(x.display().toLatin1(), error))
            return false;
        QProcessEnvironment env = x.env();
        bus.addTo(env);
        env.insert(QStringLiteral("HOME"), QDir::tempPath()); // neither reads a user's settings
        // This variable would take precedence over the .config directory under HOME.
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Our own standard output carries the result table, so the server's is dropped and only
        // its errors are passed on.
        server.setStandardOutputFile(QProcess::nullDevice());
        server.start(program, args);
        if (!server.waitForStarted(10000)) {
            *error = program + QStringLiteral(" did not start");
            return false;
        }
        client = QDBusConnection::connectToBus(bus.address(), label);
        // A started process may not be on the bus yet. Waiting for the name keeps start-up time
        // out of the first measurement.
        if (!XSession::waitFor([this] {
                return client.interface()->isServiceRegistered(kService).value();
            }, 20000)) {
            *error = label + QStringLiteral(" did not take the name");
            return false;
        }
        // Subscribed before the first Notify, so no close is missed. The slot is found by its text
        // signature, so onClosed must stay a slot taking (uint,uint).
        client.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                       SLOT(onClosed(uint,uint)));
        return true;
    }

    // The argument types must add up to the signature Notify expects; 0u means a new notification,
    // not a replacement. A timeout of 0 keeps the popup until it is closed, and other values here
    // are milliseconds. The result is 0 when the reply carries no id.
    uint notify(const QString& summary, int timeout) {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
        m << QStringLiteral("bench") << 0u << QString() << summary << QStringLiteral("A line of body text")
          << QStringList() << QVariantMap() << timeout;
        return client.call(m, QDBus::Block, 10000).arguments().value(0).toUInt();
    }
    void close(uint id) {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("CloseNotification"));
        m << id;
        client.call(m, QDBus::Block, 10000);
    }
    bool waitClosed(const std::vector<uint>& ids, int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            // Delivers the queued NotificationClosed signals to onClosed. Without it `closed`
            // would not grow and the loop would run to its time limit.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (std::all_of(ids.begin(), ids.end(), [this](uint id) { return closed.contains(id); }))
                return true;
            QThread::msleep(2);
        }
        return false;
    }
    // Waits until nothing has mapped or unmapped for `quietMs`.
    void settle(int quietMs = 500) {
        // Maps and unmaps are added up, so either one restarts the wait. With 500 ms and a last
        // change at 400 ms, it returns at about 900 ms.
        int last = watch.maps() + watch.unmaps();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < quietMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(10);
            const int now = watch.maps() + watch.unmaps();
            if (now != last) {
                last = now;
                t.restart();
            }
        }
    }

    void run(int index) {
        settle();
        // Notify to mapped.
        const int maps = watch.maps();
        // The clock starts before the call, and the map count is taken earlier still, because the
        // popup may be mapped before the blocking call returns. The loop then checks every 200 µs
        // and gives up 5 s after the start.
        const qint64 t0 = watch.nowNs();
        const uint id = notify(QStringLiteral("Map %1").arg(index), 0);
        while (watch.maps() == maps && watch.nowNs() - t0 < 5'000'000'000)
            QThread::usleep(200);
        figures.mapMs.push_back(double(watch.nowNs() - t0) / 1e6);
        close(id);
        waitClosed({id});
        settle();

        // Idle: memory and wake-ups.
        figures.idlePrivate.push_back(double(rollupKb(server.processId(), "Private_Dirty")));
        figures.idlePss.push_back(double(rollupKb(server.processId(), "Pss")));
        figures.libraryPss.push_back(double(libraryPssKb(server.processId())));
        const qint64 s0 = switches(server.processId());
        // This program sends nothing during these 3 s, so the switches counted are the server's
        // own idle activity: 45 of them give 15 per second.
        QThread::msleep(3000);
        figures.wakeups.push_back(double(switches(server.processId()) - s0) / 3.0);

        // 10 notifications, from the first call until all have gone.
        const qint64 s0cpu = cpuTicks(server.processId()), x0 = cpuTicks(xvfbPid), w0 = cpuTicks(wmPid);
        std::vector<uint> ten;
        for (int i = 0; i < 10; ++i)
            ten.push_back(notify(QStringLiteral("Ten %1.%2").arg(index).arg(i), 1000));
        waitClosed(ten);
        settle(300);
        // Milliseconds per clock tick. At 100 ticks a second this is 10, so 7 ticks become 70 ms
        // and the figures move in steps of 10 ms.
        const double tick = 1000.0 / double(sysconf(_SC_CLK_TCK));
        figures.serverCpuMs.push_back(double(cpuTicks(server.processId()) - s0cpu) * tick);
        figures.xCpuMs.push_back(double(cpuTicks(xvfbPid) - x0) * tick);
        figures.wmCpuMs.push_back(double(cpuTicks(wmPid) - w0) * tick);
        figures.cpuMs.push_back(figures.serverCpuMs.back() + figures.xCpuMs.back() + figures.wmCpuMs.back());

        // With 10 shown.
        std::vector<uint> shown;
        for (int i = 0; i < 10; ++i)
            shown.push_back(notify(QStringLiteral("Shown %1.%2").arg(index).arg(i), 0));
        settle();
        figures.shownPrivate.push_back(double(rollupKb(server.processId(), "Private_Dirty")));
        figures.shownPss.push_back(double(rollupKb(server.processId(), "Pss")));
        // These were sent with timeout 0 and would stay up, so they are closed here to leave the
        // desk empty for its next run.
        for (uint s : shown)
            close(s);
        waitClosed(shown);
    }

    // The server ends and the watcher stops here, while the display and bus they use still exist;
    // those members are destroyed after this body.
    ~Desk() override {
        endProcess(server);
        watch.stop();
    }

public slots:
    void onClosed(uint id, uint) { closed.insert(id); }
};

namespace {

// Nearest rank, with no averaging of neighbours; `v` is a copy, so sorting leaves the figures in
// run order. With 20 values, 0.9 gives 0.9 * 19 + 0.5 = 17.6, so index 17, the 18th smallest.
double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, which becomes 1 run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    Desk ours, dunst;
    QString error;
    QStringList options{QStringLiteral("--visible-limit"), QStringLiteral("10")};
    for (int i = 2; i < argc; ++i)
        options << QString::fromLocal8Bit(argv[i]);
    // dunst is started only if ours came up, so `error` holds the message of the first failure.
    if (!ours.start(QStringLiteral("quorvel-notifyd"), QStringLiteral(QUORVEL_NOTIFYD_PATH), options, &error) ||
        !dunst.start(QStringLiteral("dunst"), QStringLiteral("dunst"),
                     {QStringLiteral("-config"), QStringLiteral("/etc/xdg/dunst/dunstrc")}, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    for (int i = 0; i < runs; ++i) {
        // Alternating, so a busy moment on the machine falls on both.
        (i % 2 ? dunst : ours).run(i);
        (i % 2 ? ours : dunst).run(i);
        // Progress goes to standard error, so redirected output holds only the results.
        std::fprintf(stderr, "run %d of %d\n", i + 1, runs);
    }

    struct Row {
        const char* what;
        // Names a vector without naming a desk, so one row reads the same figure from both.
        std::vector<double> Figures::*field;
        const char* unit;
    };
    const Row rows[] = {
        {"Notify to popup mapped", &Figures::mapMs, "ms"},
        {"CPU, 10 notifications (server + X + WM)", &Figures::cpuMs, "ms"},
        {"  of which the server", &Figures::serverCpuMs, "ms"},
        {"  of which the X server", &Figures::xCpuMs, "ms"},
        {"  of which the window manager", &Figures::wmCpuMs, "ms"},
        {"Private_Dirty idle", &Figures::idlePrivate, "kB"},
        {"PSS idle", &Figures::idlePss, "kB"},
        {"  of which Qt's and ICU's libraries", &Figures::libraryPss, "kB"},
        {"Private_Dirty, 10 shown", &Figures::shownPrivate, "kB"},
        {"PSS, 10 shown", &Figures::shownPss, "kB"},
        {"Wake-ups per second idle", &Figures::wakeups, "/s"},
    };
    std::printf("%d runs each, median / 90th percentile; ours with %s\n\n", runs,
                qPrintable(options.join(QLatin1Char(' '))));
    std::printf("| Figure | quorvel-notifyd | dunst |\n|---|---|---|\n");
    for (const Row& r : rows)
        std::printf("| %s (%s) | %.1f / %.1f | %.1f / %.1f |\n", r.what, r.unit,
                    percentile(ours.figures.*r.field, 0.5), percentile(ours.figures.*r.field, 0.9),
                    percentile(dunst.figures.*r.field, 0.5), percentile(dunst.figures.*r.field, 0.9));
    return 0;
}

#include "notifyd_vs_dunst.moc"
