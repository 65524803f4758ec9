// SPDX-License-Identifier: MIT
// The built quorvel-notifyd on a private bus, on the offscreen platform, against files and
// disks that turn hostile or fail: settings and state files that are FIFOs or devices, a
// bad settings file at the start, lines it does not understand and where it says so, who
// may read what it keeps, a read-only or full disk, its history file removed under it, and
// a history too large for one message of the bus; and the ids the command lists. Asked as
// users ask: quorvel-notifyctl, notify-send, gdbus.
#include "strict_test.h"
#include "file_modes.h"
#include "notifyd/history.h"
#include "private_bus.h"
#include "process_end.h"
#include "wait_for.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A string as gdbus reads one.
QString quoted(QString text) {
    return QLatin1Char('\'') + text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'")) +
           QLatin1Char('\'');
}

struct Run {
    int code = -1;
    QString out;
    QString err;
    qint64 ms = 0;
};

// One server with a bus, a home of its own (settings, state) and its log.
class Server {
public:
    PrivateBus bus;
    QTemporaryDir home;
    QProcess process;
    QString log; // its standard error so far
    // Run in front of the server (unshare ... sh -c '...'), its last words the server's.
    QStringList wrapper;
    int umask = -1;

    ~Server() { endProcess(process); }

    QString state() const { return home.filePath(QStringLiteral("state/quorvel")); }
    QString config() const { return home.filePath(QStringLiteral("config/quorvel/notifyd.conf")); }
    QString systemConfig() const { return home.filePath(QStringLiteral("xdg")); }

    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        bus.addTo(e);
        e.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        // Not the machine's /etc/xdg: only what a test puts there.
        e.insert(QStringLiteral("XDG_CONFIG_DIRS"), systemConfig());
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.remove(QStringLiteral("WAYLAND_DISPLAY"));
        e.remove(QStringLiteral("DISPLAY"));
        return e;
    }

    bool start(const QStringList& args, QString* error) {
        if (bus.address().isEmpty() && !bus.start(error))
            return false;
        process.setProcessEnvironment(env());
        process.setProcessChannelMode(QProcess::SeparateChannels);
        const int mask = umask;
        process.setChildProcessModifier([mask] {
            if (mask >= 0)
                ::umask(mode_t(mask));
        });
        QStringList command = wrapper + QStringList{QStringLiteral(QUORVEL_NOTIFYD_PATH)} + args;
        process.start(command.takeFirst(), command);
        if (!process.waitForStarted(10000)) {
            *error = QStringLiteral("the server did not start");
            return false;
        }
        // Serving once the control interface answers.
        if (!pollUntil([&] { return ctl({QStringLiteral("count")}).code == 0 || process.state() != QProcess::Running; },
                       15000, 50) ||
            process.state() != QProcess::Running) {
            readLog();
            *error = QStringLiteral("the server is not serving: ") + log;
            return false;
        }
        return true;
    }
    void stop() {
        endProcess(process);
        readLog();
    }
    const QString& readLog() {
        // Without an event loop here, the pipe is read by waiting on it.
        process.setReadChannel(QProcess::StandardError);
        while (process.waitForReadyRead(20))
            log += QString::fromLocal8Bit(process.readAllStandardError());
        log += QString::fromLocal8Bit(process.readAllStandardError());
        return log;
    }

    Run run(const QString& program, const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(env());
        QElapsedTimer t;
        t.start();
        p.start(program, args);
        Run r;
        if (!p.waitForFinished(30000)) {
            endProcess(p);
            return r;
        }
        r.ms = t.elapsed();
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    Run ctl(const QStringList& args) const { return run(QStringLiteral(QUORVEL_NOTIFYCTL_PATH), args); }
    QJsonObject counts() const {
        return QJsonDocument::fromJson(ctl({QStringLiteral("--json"), QStringLiteral("count")}).out.toUtf8()).object();
    }
    // A Notify call as a client makes it, given at most `ms` to be answered.
    Run notify(const QString& summary, const QString& body = QStringLiteral("body"), int ms = 1000) const {
        return run(QStringLiteral("gdbus"),
                   {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--timeout"),
                    QString::number((ms + 999) / 1000), QStringLiteral("-d"), QStringLiteral("org.freedesktop.Notifications"),
                    QStringLiteral("-o"), QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("-m"),
                    QStringLiteral("org.freedesktop.Notifications.Notify"), QStringLiteral("--"), QStringLiteral("'test'"), QStringLiteral("0"),
                    QStringLiteral("''"), quoted(summary), quoted(body), QStringLiteral("[]"), QStringLiteral("{}"),
                    QStringLiteral("-1")});
    }
};

bool writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Puts a FIFO ("fifo") or a link to /dev/zero ("zero") at `path`.
bool makeHostile(const QString& path, const QString& what) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    if (what == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    return QFile::link(QStringLiteral("/dev/zero"), path);
}

} // namespace

class TstNotifydFilesE2e : public StrictTest {
    Q_OBJECT
private slots:
    void hostileFileKeepsItAnswering_data();
    void hostileFileKeepsItAnswering();
    void badFirstLineAtStart();
    void linesNotUnderstoodAreSaid();
    void listGivesWhatCloseTakes();
    void keptForTheUserAlone();
    void readOnlyHistory();
    void fullDisk();
    void historyRemovedWhileRunning();
    void largeHistoryIsPaged();
};

void TstNotifydFilesE2e::hostileFileKeepsItAnswering_data() {
    QTest::addColumn<QString>("file"); // settings or dnd
    QTest::addColumn<QString>("what"); // fifo or zero
    QTest::addColumn<bool>("atStart"); // else at a reload
    for (const char* what : {"fifo", "zero"}) {
        QTest::addRow("settings, %s, at start", what) << QStringLiteral("settings") << QString::fromLatin1(what) << true;
        QTest::addRow("settings, %s, at reload", what) << QStringLiteral("settings") << QString::fromLatin1(what) << false;
        QTest::addRow("do-not-disturb, %s, at start", what) << QStringLiteral("dnd") << QString::fromLatin1(what) << true;
    }
}

void TstNotifydFilesE2e::hostileFileKeepsItAnswering() {
    QFETCH(QString, file);
    QFETCH(QString, what);
    QFETCH(bool, atStart);
    Server s;
    const QString path = file == QLatin1String("settings") ? s.config() : s.state() + QStringLiteral("/do-not-disturb");
    if (atStart)
        QVERIFY(makeHostile(path, what));
    else
        QVERIFY(writeFile(path, "visible-limit=2\n"));
    QString error;
    QVERIFY2(s.start({}, &error), qPrintable(error));
    if (!atStart) {
        QVERIFY(makeHostile(path, what));
        // The watch sees it as well as the command does; neither waits on it.
        const Run reload = s.ctl({QStringLiteral("reload")});
        QCOMPARE(reload.code, 1);
        QVERIFY2(reload.err.contains(path + QStringLiteral(": not a regular file")), qPrintable(reload.err));
        QVERIFY(reload.ms < 1000);
    }
    for (int i = 0; i < 3; ++i) {
        const Run n = s.notify(QStringLiteral("still here %1").arg(i));
        QVERIFY2(n.code == 0, qPrintable(n.err));
        QVERIFY2(n.ms < 1000, qPrintable(QString::number(n.ms)));
    }
    QCOMPARE(s.process.state(), QProcess::Running);
    if (atStart)
        QVERIFY2(pollUntil([&] { return s.readLog().contains(path); }, 2000, 50), qPrintable(s.log));
}

void TstNotifydFilesE2e::badFirstLineAtStart() {
    Server s;
    QVERIFY(writeFile(s.config(), "location=nowhere\n\x01\xfe\xff\nvisible-limit=1\n"));
    QString error;
    QVERIFY2(s.start({}, &error), qPrintable(error));
    QCOMPARE(s.notify(QStringLiteral("served")).code, 0);
    QVERIFY2(pollUntil([&] { return s.readLog().contains(s.config() + QStringLiteral(":2: not a name=value line")); },
                       2000, 50),
             qPrintable(s.log));
    QVERIFY2(s.log.contains(s.config() + QStringLiteral(":1: location: \"nowhere\" is not valid")), qPrintable(s.log));
    // --check-config still answers for the file with its status.
    const Run check = s.run(QStringLiteral(QUORVEL_NOTIFYD_PATH), {QStringLiteral("--check-config"), s.config()});
    QCOMPARE(check.code, 1);
    QVERIFY2(check.err.contains(QStringLiteral(":1: location")) && check.err.contains(QStringLiteral(":2: not a name")),
             qPrintable(check.err));
    // A bad option still stops it.
    const Run option = s.run(QStringLiteral(QUORVEL_NOTIFYD_PATH), {QStringLiteral("--visible-limit"), QStringLiteral("x")});
    QCOMPARE(option.code, 2);
}

// What a user of another server writes first (dunst's names, which differ from ours) is named, line by line, in the log at the start
// and at every reload (its own, when the file changes, and the command's), and by the command.
void TstNotifydFilesE2e::linesNotUnderstoodAreSaid() {
    Server s;
    // No file of the user's: the system's is read.
    const QString system = s.systemConfig() + QStringLiteral("/quorvel/notifyd.conf");
    QVERIFY(writeFile(system, "visible-limit=2\nframe_color=#222\n"));
    QVERIFY(QDir().mkpath(s.home.filePath(QStringLiteral("config")))); // ~/.config, as a home has
    QString error;
    QVERIFY2(s.start({}, &error), qPrintable(error));
    QVERIFY2(pollUntil([&] { return s.readLog().contains(system + QStringLiteral(":2: frame_color is no setting; left alone")); },
                       2000, 50),
             qPrintable(s.log));

    // The user's file, made while it runs (in a folder made with it), is the one read from
    // then on, by the server itself.
    QVERIFY(!QFileInfo::exists(QFileInfo(s.config()).absolutePath()));
    QVERIFY(writeFile(s.config(), "frame_width=2\ncorner_radius=8\nforeground=#222\n"));
    QVERIFY2(pollUntil([&] { return s.readLog().contains(s.config() + QStringLiteral(":3: foreground is no setting")); },
                       5000, 50),
             qPrintable(s.log));
    Run reload = s.ctl({QStringLiteral("reload")});
    QCOMPARE(reload.code, 1);
    QCOMPARE(reload.out, QString());
    QString said;
    for (const char* line : {":1: frame_width is no setting; left alone", ":2: corner_radius is no setting; left alone",
                             ":3: foreground is no setting; left alone"})
        said += QStringLiteral("quorvel-notifyctl: ") + s.config() + QLatin1String(line) + QLatin1Char('\n');
    QCOMPARE(reload.err, said);

    // Saved again: the server's own reload says it, with no command asked.
    QVERIFY(writeFile(s.config(), "location=top-right\n[urgency_critical]\nbackground=#900\n"));
    QVERIFY2(pollUntil([&] {
                 return s.readLog().contains(s.config() + QStringLiteral(":2: [urgency_critical] is no group of the "
                                                                          "server's; left alone"));
             }, 5000, 50),
             qPrintable(s.log));

    // A bad value: none of the file is taken, and the command says so.
    QVERIFY(writeFile(s.config(), "location=top-right\nfade-speed=fast\n"));
    reload = s.ctl({QStringLiteral("reload")});
    QCOMPARE(reload.code, 1);
    QVERIFY2(reload.err.contains(s.config() + QStringLiteral(":2: fade-speed: \"fast\" is not valid")), qPrintable(reload.err));
    QVERIFY2(reload.err.contains(QStringLiteral("; the settings in force stay")), qPrintable(reload.err));
    QVERIFY(pollUntil([&] { return s.readLog().contains(s.config() + QStringLiteral(":2: fade-speed: ")); }, 2000, 50));

    QVERIFY(writeFile(s.config(), "location=top-right\n"));
    reload = s.ctl({QStringLiteral("reload")});
    QCOMPARE(reload.code, 0);
    QCOMPARE(reload.err, QString());
}

// The ids notify-send prints are those list shows and close takes.
void TstNotifydFilesE2e::listGivesWhatCloseTakes() {
    Server s;
    QVERIFY(writeFile(s.config(), "normal-time=0\n"));
    QString error;
    QVERIFY2(s.start({}, &error), qPrintable(error));
    const Run sent = s.run(QStringLiteral("notify-send"), {QStringLiteral("-p"), QStringLiteral("Lunch"), QStringLiteral("at one")});
    QCOMPARE(sent.code, 0);
    bool ok = false;
    const uint id = sent.out.trimmed().toUInt(&ok);
    QVERIFY2(ok && id > 0, qPrintable(sent.out));
    Run list;
    QVERIFY2(pollUntil([&] { list = s.ctl({QStringLiteral("list")}); return list.out.contains(QLatin1String("\tshown\t")); },
                       5000, 50),
             qPrintable(list.out + list.err));
    QCOMPARE(list.code, 0);
    QCOMPARE(list.out, QStringLiteral("%1\tshown\tnormal\tnotify-send\tLunch\n").arg(id));
    const Run json = s.ctl({QStringLiteral("--json"), QStringLiteral("list")});
    QCOMPARE(QJsonDocument::fromJson(json.out.toUtf8()).array().at(0).toObject().value("id").toInteger(), qint64(id));

    QCOMPARE(s.ctl({QStringLiteral("close"), QString::number(id)}).code, 0);
    QVERIFY(pollUntil([&] { return s.ctl({QStringLiteral("list")}).code == 1; }, 5000, 50));
    const QJsonArray history =
        QJsonDocument::fromJson(s.ctl({QStringLiteral("--json"), QStringLiteral("history")}).out.toUtf8()).array();
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.at(0).toObject().value("summary").toString(), QStringLiteral("Lunch"));
}

void TstNotifydFilesE2e::keptForTheUserAlone() {
    Server s;
    s.umask = 022;
    QString error;
    QVERIFY2(s.start({}, &error), qPrintable(error));
    QCOMPARE(s.ctl({QStringLiteral("dnd"), QStringLiteral("on")}).code, 0);
    QCOMPARE(s.notify(QStringLiteral("held")).code, 0);
    QVERIFY(pollUntil([&] { return s.counts().value("history").toInt() == 1; }, 5000, 50));
    QCOMPARE(modeOf(s.home.filePath(QStringLiteral("state"))), 0700);
    QCOMPARE(modeOf(s.state()), 0700);
    for (const char* name : {"history.sqlite", "history.sqlite-wal", "history.sqlite-shm", "do-not-disturb"})
        QCOMPARE(modeOf(s.state() + QLatin1Char('/') + QLatin1String(name)), 0600);
    QCOMPARE(s.counts().value("history_saved").toBool(), true);
}

void TstNotifydFilesE2e::readOnlyHistory() {
    Server s;
    {
        notifyd::History h;
        h.open(s.state() + QStringLiteral("/history.sqlite"), 10);
        for (const char* summary : {"one", "two"})
            h.add(notifyd::readNotification({}, {}, QString::fromLatin1(summary), {}, {}, {}, -1));
    }
    if (::geteuid() == 0) {
        // Root writes in any folder: a read-only bind mount of it, in a namespace of the
        // server's own.
        s.wrapper = {QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\""),
                     QStringLiteral("sh"), s.state()};
        if (s.run(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}).code != 0)
            QSKIP("no mount namespace for a read-only folder");
    } else {
        QVERIFY(::chmod(QFile::encodeName(s.state()).constData(), 0500) == 0);
    }
    // Writable again at the end, also after a failure, so the folder can be removed.
    const auto writable = qScopeGuard([&] {
        s.stop();
        ::chmod(QFile::encodeName(s.state()).constData(), 0700);
    });
    QString error;
    QVERIFY2(s.start({}, &error), qPrintable(error));
    // Said at the start, with the path.
    QVERIFY2(pollUntil([&] { return s.readLog().contains(QStringLiteral("history.sqlite cannot be written")); }, 2000, 50),
             qPrintable(s.log));
    const QJsonObject counts = s.counts();
    QCOMPARE(counts.value("history").toInt(), 2);
    QCOMPARE(counts.value("history_saved").toBool(), false);
    QVERIFY2(counts.value("history_problem").toString().contains(s.state()), qPrintable(counts.value("history_problem").toString()));
    const Run plain = s.ctl({QStringLiteral("count")});
    QVERIFY2(plain.out.contains(QStringLiteral("\nhistory not saved: ") + s.state()), qPrintable(plain.out));
    // What it has is listed; what it cannot do, it says.
    QCOMPARE(s.ctl({QStringLiteral("history")}).out.count(QLatin1Char('\n')), 2);
    const Run clear = s.ctl({QStringLiteral("history-clear")});
    QCOMPARE(clear.code, 1);
    QVERIFY2(clear.err.contains(QStringLiteral("2 entries are still in ") + s.state()), qPrintable(clear.err));
    const Run rm = s.ctl({QStringLiteral("history-rm"), QStringLiteral("1")});
    QCOMPARE(rm.code, 1);
    QVERIFY2(rm.err.contains(QStringLiteral("entry 1 cannot be taken out of ") + s.state()), qPrintable(rm.err));
    const Run dnd = s.ctl({QStringLiteral("dnd"), QStringLiteral("on")});
    QCOMPARE(dnd.code, 1);
    QVERIFY2(dnd.err.contains(QStringLiteral("cannot keep do-not-disturb in ") + s.state()), qPrintable(dnd.err));
    // It holds for this run all the same: what arrives is held, and kept in memory.
    QCOMPARE(s.ctl({QStringLiteral("dnd"), QStringLiteral("status")}).out, QStringLiteral("on\n"));
    QCOMPARE(s.notify(QStringLiteral("three")).code, 0);
    QVERIFY(pollUntil([&] { return s.counts().value("history").toInt() == 3; }, 5000, 50));
}

void TstNotifydFilesE2e::fullDisk() {
    // A server in a user namespace of its own (unshare -r) would tell the bus it is root,
    // and the bus, which sees who it is, turns it away.
    if (::geteuid() != 0)
        QSKIP("a small disk of the server's own needs root");
    Server s;
    const QStringList unshare{QStringLiteral("unshare"), QStringLiteral("-m")};
    if (s.run(unshare.first(), unshare.mid(1) + QStringList{QStringLiteral("true")}).code != 0)
        QSKIP("no mount namespace for a small disk");
    QVERIFY(QDir().mkpath(s.state()));
    // A disk of 160 KiB for the server's state alone.
    s.wrapper = unshare + QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                      QStringLiteral("mount -t tmpfs -o size=160k,mode=0700 tmpfs \"$1\" && shift && exec \"$@\""),
                                      QStringLiteral("sh"), s.state()};
    QString error;
    QVERIFY2(s.start({QStringLiteral("--history-limit"), QStringLiteral("1000")}, &error), qPrintable(error));
    QCOMPARE(s.ctl({QStringLiteral("dnd"), QStringLiteral("on")}).code, 0);
    const QString body(2000, QLatin1Char('x'));
    int sent = 0;
    while (sent < 200 && s.counts().value("history_saved").toBool()) {
        QCOMPARE(s.notify(QStringLiteral("n%1").arg(++sent), body).code, 0);
        QVERIFY(pollUntil([&] { return s.counts().value("history").toInt() == sent; }, 5000, 20));
    }
    const QJsonObject full = s.counts();
    QVERIFY2(!full.value("history_saved").toBool(), "the disk never filled up");
    QVERIFY2(full.value("history_problem").toString().contains(QStringLiteral("full")),
             qPrintable(full.value("history_problem").toString()));
    QVERIFY2(s.readLog().count(QStringLiteral("history.sqlite cannot be written")) == 1, qPrintable(s.log));
    // Nothing is lost meanwhile, and do-not-disturb says it cannot be kept.
    QCOMPARE(s.notify(QStringLiteral("n%1").arg(++sent), body).code, 0);
    QVERIFY(pollUntil([&] { return s.counts().value("history").toInt() == sent; }, 5000, 20));
    const Run dnd = s.ctl({QStringLiteral("dnd"), QStringLiteral("on")});
    QCOMPARE(dnd.code, 1);
    QVERIFY2(dnd.err.contains(QStringLiteral("do-not-disturb")) && dnd.err.contains(QStringLiteral("No space")),
             qPrintable(dnd.err));

    // Room again (the disk made larger from inside its namespace): the next write takes all.
    const QStringList enter{QStringLiteral("-t"), QString::number(s.process.processId()), QStringLiteral("-m")};
    const Run grow = s.run(QStringLiteral("nsenter"), enter + QStringList{QStringLiteral("mount"), QStringLiteral("-o"),
                                                                          QStringLiteral("remount,size=8m"), s.state()});
    if (grow.code != 0)
        QSKIP(qPrintable(QStringLiteral("cannot make the disk larger again: ") + grow.err));
    QCOMPARE(s.notify(QStringLiteral("n%1").arg(++sent), body).code, 0);
    QVERIFY(pollUntil([&] { return s.counts().value("history_saved").toBool(); }, 5000, 50));
    QCOMPARE(s.counts().value("history").toInt(), sent);
    const QStringList lines = s.ctl({QStringLiteral("history")}).out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), sent);
    QCOMPARE(lines.first().section(QLatin1Char('\t'), 4, 4), QStringLiteral("n%1").arg(sent));
    QCOMPARE(lines.last().section(QLatin1Char('\t'), 4, 4), QStringLiteral("n1"));
    QCOMPARE(s.ctl({QStringLiteral("dnd"), QStringLiteral("off")}).code, 0);
}

void TstNotifydFilesE2e::historyRemovedWhileRunning() {
    Server s;
    QString error;
    QVERIFY2(s.start({}, &error), qPrintable(error));
    QCOMPARE(s.ctl({QStringLiteral("dnd"), QStringLiteral("on")}).code, 0);
    QCOMPARE(s.notify(QStringLiteral("before")).code, 0);
    QVERIFY(pollUntil([&] { return s.counts().value("history").toInt() == 1; }, 5000, 50));
    const QString path = s.state() + QStringLiteral("/history.sqlite");
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    QCOMPARE(s.notify(QStringLiteral("after")).code, 0);
    QVERIFY(pollUntil([&] { return s.counts().value("history").toInt() == 2; }, 5000, 50));
    QVERIFY(QFile::exists(path));
    QVERIFY2(s.readLog().contains(path + QStringLiteral(" was removed while the server ran")), qPrintable(s.log));
    QCOMPARE(s.counts().value("history_saved").toBool(), true);
    // The file made again holds both: a restart finds them.
    s.stop();
    QVERIFY2(s.start({}, &error), qPrintable(error));
    const QStringList lines = s.ctl({QStringLiteral("history")}).out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.first().section(QLatin1Char('\t'), 4, 4), QStringLiteral("after"));
    QCOMPARE(lines.last().section(QLatin1Char('\t'), 4, 4), QStringLiteral("before"));
    QCOMPARE(modeOf(path), 0600);
}

// 100,000 entries of 400 characters: some 45 MB, more than one message of the bus may carry
// (dbus-daemon's default is 32 MiB).
void TstNotifydFilesE2e::largeHistoryIsPaged() {
    constexpr int kEntries = 100000;
    Server s;
    const QString path = s.state() + QStringLiteral("/history.sqlite");
    {
        notifyd::History made; // the table as the server makes it
        made.open(path, 1);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("BEGIN")));
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO history (app, summary, body, urgency, actions, hints, received, closed) "
                                         "VALUES ('filler', ?, ?, 1, '[]', '{}', ?, ?)")));
        const QString body(400, QLatin1Char('b'));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int i = 1; i <= kEntries; ++i) {
            q.bindValue(0, QStringLiteral("entry %1").arg(i));
            q.bindValue(1, body);
            q.bindValue(2, now);
            q.bindValue(3, now);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        QVERIFY(q.exec(QStringLiteral("COMMIT")));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));

    QString error;
    QVERIFY2(s.start({QStringLiteral("--history-limit"), QString::number(kEntries)}, &error), qPrintable(error));
    QCOMPARE(s.counts().value("history").toInt(), kEntries);
    const Run all = s.ctl({QStringLiteral("history")});
    QCOMPARE(all.code, 0);
    const QStringList lines = all.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), kEntries);
    QCOMPARE(lines.first().section(QLatin1Char('\t'), 4, 4), QStringLiteral("entry %1").arg(kEntries));
    QCOMPARE(lines.last().section(QLatin1Char('\t'), 4, 4), QStringLiteral("entry 1"));
    qInfo("%d entries listed in %lld ms", kEntries, all.ms);
    // The old one-call form answers with what fits, and the server keeps its names.
    const Run old = s.run(QStringLiteral("gdbus"),
                          {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("-d"),
                           QStringLiteral("com.quorvel.Notifyd"), QStringLiteral("-o"), QStringLiteral("/com/quorvel/Notifyd"),
                           QStringLiteral("-m"), QStringLiteral("com.quorvel.Notifyd1.History")});
    QCOMPARE(old.code, 0);
    QVERIFY(old.out.size() < 3 * 8 * 1024 * 1024);
    QCOMPARE(s.notify(QStringLiteral("still here")).code, 0);
    QCOMPARE(s.ctl({QStringLiteral("count")}).code, 0);
}

QTEST_MAIN(TstNotifydFilesE2e)
#include "tst_notifyd_files_e2e.moc"
