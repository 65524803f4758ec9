// SPDX-License-Identifier: MIT
// The built quorvel-notifyd on a private bus and a PulseAudio server of the test's own, whose
// only output is a null sink: what notify-send asks for is heard on the sink's monitor
// (recorded with parec, measured with sox), and nothing is heard where nothing should sound.
#include "strict_test.h"
#include "private_bus.h"
#include "process_end.h"
#include "system_user.h"
#include "wait_for.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a recording's loudest sample must pass to count as heard, and stay under to count as
// silence; the tone is played at half of full scale, a silent null sink gives zeros.
constexpr double kHeard = 0.05;
// The gap up to kHeard belongs to neither: a peak of 0.03 fails a case that expects sound and also
// one that expects silence.
constexpr double kSilent = 0.01;

// The code stays -1 for a program that did not start, did not finish in time or crashed, so a
// check for 0 covers all of these.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// Runs a program to its end and blocks meanwhile. When the time runs out the result is returned at
// once with both outputs empty, so callers that print err may have nothing to show.
Run run(const QString& program, const QStringList& args, const QProcessEnvironment& env, int ms = 30000) {
    OwnedProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(ms))
        return r;
    // exitCode() means something only after a normal exit; a crash is turned into -1 here.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// PulseAudio with a null sink and a socket of its own. PulseAudio will not run as root but as
// the system's daemon, so under root it runs as a user of its own; the socket lets anyone in.
class PulseServer {
public:
    static QString userName() { return QStringLiteral("quorvelpulse"); }
    static QString sink() { return QStringLiteral("quorvel_test"); }

    // Brings the server up in steps that depend on each other: a user to run as, the script, the
    // process, then a wait until a client gets an answer. On failure it returns false with the
    // reason in error.
    bool start(QString* error) {
        if (!m_dir.isValid()) {
            *error = QStringLiteral("no folder for PulseAudio");
            return false;
        }
        // Stays empty for an ordinary user. Under root it receives the command line that is put in
        // front of pulseaudio to start it as the other user.
        QStringList runAs;
        if (geteuid() == 0 && !dropRoot(&runAs, error))
            return false;
        const QString script = m_dir.filePath(QStringLiteral("null.pa"));
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write PulseAudio's script");
            return false;
        }
        // %1 is the sink's name, used twice, and %2 the socket's path. The sink runs at 44100 Hz,
        // the same rate as the tones, the recording and the measurement. auth-anonymous lets
        // clients in without PulseAudio's cookie, which the notification server and the tools here
        // do not share with it.
        f.write(QStringLiteral("load-module module-null-sink sink_name=%1 rate=44100\n"
                               "load-module module-native-protocol-unix socket=%2 auth-anonymous=1\n"
                               "set-default-sink %1\n")
                    .arg(sink(), socket())
                    .toUtf8());
        // Closed so that the script is complete on disk before PulseAudio reads it. The mode set
        // next lets another user read it, which matters when the test runs as root.
        f.close();
        ::chmod(qPrintable(script), 0644);
        // Built from nothing instead of from the system's environment, so no bus address, display
        // or PulseAudio setting of the user's session gets in. HOME and the runtime folder point
        // into the temporary folder and keep PulseAudio's own files there.
        QProcessEnvironment e;
        e.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        e.insert(QStringLiteral("HOME"), m_dir.path());
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        m_pulse.setProcessEnvironment(e);
        // PulseAudio logs to standard error; merged, that log is what readAll() returns for the
        // error text below.
        m_pulse.setProcessChannelMode(QProcess::MergedChannels);
        // No session bus, no system bus here: the modules that want one are not loaded.
        const QStringList args{QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("--exit-idle-time=-1"),
                               QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                               QStringLiteral("-F"), script};
        if (runAs.isEmpty())
            m_pulse.start(QStringLiteral("pulseaudio"), args);
        else
            m_pulse.start(runAs.takeFirst(), runAs + QStringList{QStringLiteral("pulseaudio")} + args);
        // This shows only that the process exists. Its socket may not be there yet, hence the
        // polling with pactl that follows.
        if (!m_pulse.waitForStarted(10000)) {
            *error = QStringLiteral("pulseaudio did not start");
            return false;
        }
        const bool up = pollUntil(
            [&] {
                // The state is tested first, so pactl is not run against a process that has
                // already gone. An exit code of 0 from pactl means a client connected and got a
                // reply.
                return m_pulse.state() == QProcess::Running &&
                       run(QStringLiteral("pactl"), {QStringLiteral("info")}, clientEnv(), 5000).code == 0;
            },
            15000, 100);
        if (!up) {
            *error = QStringLiteral("pulseaudio is not serving: ") + QString::fromLocal8Bit(m_pulse.readAll());
            return false;
        }
        return true;
    }

    // Both the script and server() take the path from here, so the listening side and the clients
    // agree on it.
    QString socket() const { return m_dir.filePath(QStringLiteral("native")); }
    QString server() const { return QStringLiteral("unix:") + socket(); }
    // PULSE_SERVER sends PulseAudio clients to this server's socket instead of the one of the
    // user's session. The notification server, pactl and parec all get it from here.
    QProcessEnvironment clientEnv() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("PULSE_SERVER"), server());
        return e;
    }

    // Records the sink's monitor from now on.
    bool startRecording(QString* error) {
        // Each recording uses the same path, and the old file is removed first. Otherwise the wait
        // below could be satisfied by old samples, and peak() could report a sound from an earlier
        // recording.
        m_recording = m_dir.filePath(QStringLiteral("monitor.raw"));
        QFile::remove(m_recording);
        m_parec.setProcessEnvironment(clientEnv());
        m_parec.setStandardOutputFile(m_recording);
        // Small fragments: what is recorded reaches the file at once.
        m_parec.start(QStringLiteral("parec"), {QStringLiteral("-d"), sink() + QStringLiteral(".monitor"),
                                                QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                                                QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        // A started parec is not yet a recording one. The file has to grow before this returns, so
        // that a sound sent right afterwards is caught from its beginning.
        if (!m_parec.waitForStarted(5000)) {
            *error = QStringLiteral("parec did not start");
            return false;
        }
        // Recording once the server has the stream.
        if (!pollUntil([&] { return QFileInfo(m_recording).size() > 0; }, 5000, 20)) {
            *error = QStringLiteral("parec records nothing");
            return false;
        }
        return true;
    }
    // The loudest sample recorded so far, 0 to 1, as sox measures it; -1 when it cannot.
    double peak() const {
        // The recording is raw samples without a header, so rate, encoding, width and channels are
        // given here and must match parec's arguments in startRecording(). The file is still being
        // written while sox reads it.
        const Run r = run(QStringLiteral("sox"),
                          {QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QStringLiteral("44100"),
                           QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("16"),
                           QStringLiteral("-c"), QStringLiteral("1"), m_recording, QStringLiteral("-n"), QStringLiteral("stat")},
                          QProcessEnvironment::systemEnvironment());
        static const QRegularExpression max(QStringLiteral("Maximum amplitude:\\s+(-?[0-9.]+)"));
        // sox prints the result of stat to standard error, so the match is made on err, not out. A
        // tone made with vol 0.5 gives a maximum amplitude of about 0.5, ten times kHeard.
        const QRegularExpressionMatch m = max.match(r.err);
        // -1 lies below both thresholds. Polling for a sound simply goes on, but a check for
        // silence has to ask for peak >= 0 as well, or a failed measurement would pass as silence.
        return m.hasMatch() ? m.captured(1).toDouble() : -1;
    }
    void stopRecording() { endProcess(m_parec); }
    // Stopped, it takes connections and answers none, as a hung sound server does.
    void pause(bool paused) { ::kill(pid_t(m_pulse.processId()), paused ? SIGSTOP : SIGCONT); }

private:
    bool dropRoot(QStringList* runAs, QString* error) {
        return asSystemUser(userName(), m_dir.path(), runAs, error);
    }

    // Declared before the processes, so it is destroyed after them and the folder with the socket
    // and the recording outlasts both.
    QTemporaryDir m_dir;
    OwnedProcess m_pulse;
    OwnedProcess m_parec;
    QString m_recording;
};

// The server under test, with a bus, settings and state of its own, playing to `pulse`.
class Server {
public:
    explicit Server(const PulseServer& pulse) : m_pulse(pulse) {}
    // Ends the process while the bus and the home folder are still there; as members they are
    // destroyed only after this body.
    ~Server() { endProcess(m_process); }

    // The server, notifyctl, notify-send and gdbus all run with this environment, which is how
    // they meet on the same private bus.
    QProcessEnvironment env() const {
        QProcessEnvironment e = m_pulse.clientEnv();
        m_bus.addTo(e);
        // State, settings and system-wide settings all point into the temporary home, so nothing
        // the user has configured can change a result. The xdg folder is not created here and so
        // offers no settings.
        e.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        e.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_home.filePath(QStringLiteral("xdg")));
        // Qt's offscreen platform needs no display. The two variables removed below keep the
        // server from finding the desktop the test may be running on.
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.remove(QStringLiteral("WAYLAND_DISPLAY"));
        e.remove(QStringLiteral("DISPLAY"));
        return e;
    }

    // Writes the settings first, since the server is to find them as it starts, then brings up the
    // bus, then the process, and returns true once notifyctl gets an answer.
    bool start(const QByteArray& settings, QString* error) {
        // The config part has to match XDG_CONFIG_HOME in env(), or the server would start without
        // these settings.
        const QString config = m_home.filePath(QStringLiteral("config/quorvel/notifyd.conf"));
        QDir().mkpath(QFileInfo(config).absolutePath());
        QFile f(config);
        // A partial write counts as a failure. Empty settings pass, with 0 bytes written of 0, and
        // leave an empty file.
        if (!f.open(QIODevice::WriteOnly) || f.write(settings) != settings.size()) {
            *error = QStringLiteral("cannot write the settings");
            return false;
        }
        f.close();
        // The bus is started before env() is called for the process, because env() adds the bus's
        // variables.
        if (!m_bus.start(error))
            return false;
        m_process.setProcessEnvironment(env());
        m_process.start(QStringLiteral(QUORVEL_NOTIFYD_PATH), {});
        if (!m_process.waitForStarted(10000)) {
            *error = QStringLiteral("the server did not start");
            return false;
        }
        // Polling ends when notifyctl succeeds or when the process has gone, so a server that
        // quits at once does not cost the full 15 s. The state is checked again afterwards to tell
        // the two apart.
        if (!pollUntil([&] { return ctl({QStringLiteral("count")}).code == 0 || m_process.state() != QProcess::Running; },
                       15000, 50) ||
            m_process.state() != QProcess::Running) {
            *error = QStringLiteral("the server is not serving: ") + log();
            return false;
        }
        return true;
    }

    Run ctl(const QStringList& args) const { return run(QStringLiteral(QUORVEL_NOTIFYCTL_PATH), args, env()); }
    // SIGTERM, as systemd ends it; true when it ended by itself within `ms`.
    bool stop(int ms) {
        m_process.terminate();
        // NormalExit is false for a process killed by the signal itself, so this holds only if the
        // server handles SIGTERM and exits on its own.
        return m_process.waitForFinished(ms) && m_process.exitStatus() == QProcess::NormalExit;
    }
    // The caller's options come first; the fixed summary and body that notify-send expects follow.
    Run notifySend(const QStringList& args) const {
        return run(QStringLiteral("notify-send"), args + QStringList{QStringLiteral("Sound"), QStringLiteral("check")}, env(), 10000);
    }
    QStringList capabilities() const {
        const Run r = run(QStringLiteral("gdbus"),
                          {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("-d"),
                           QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("-o"),
                           QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("-m"),
                           QStringLiteral("org.freedesktop.Notifications.GetCapabilities")},
                          env());
        // gdbus prints a tuple with a list, such as (['body', 'sound'],), and each quoted word
        // becomes one entry: body and sound. If the call fails there is no output and the list is
        // empty.
        static const QRegularExpression word(QStringLiteral("'([^']*)'"));
        QStringList caps;
        for (const QRegularExpressionMatch& m : word.globalMatch(r.out))
            caps << m.captured(1);
        return caps;
    }
    // Its standard error so far; without an event loop here, read by waiting on the pipe.
    const QString& log() {
        // waitForReadyRead() watches the current read channel, which is standard output by
        // default, so it is switched to the one the log is written to.
        m_process.setReadChannel(QProcess::StandardError);
        // Goes on as long as more arrives within 100 ms, so each call takes at least a short pause
        // while the server runs. What is read is gone from the pipe and is kept in m_log, so later
        // calls return the whole log again.
        while (m_process.waitForReadyRead(100))
            m_log += QString::fromLocal8Bit(m_process.readAllStandardError());
        m_log += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_log;
    }

private:
    // Held by reference: the PulseServer must outlive each Server made with it.
    const PulseServer& m_pulse;
    PrivateBus m_bus;
    QTemporaryDir m_home;
    OwnedProcess m_process;
    QString m_log;
};

} // namespace

// One PulseAudio serves all the cases, while each case or row starts a notification server of its
// own. Whatever a case does to PulseAudio, a recording or a pause, it therefore has to undo before
// it returns.
class TstNotifydSoundE2e : public StrictTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void heardOrNot_data();
    void heardOrNot();
    void endsWithItsNotification();
    void hostileFileNeitherSoundsNorDelays();
    void hungSoundServerDelaysNothing();

private:
    PulseServer m_pulse;
    QTemporaryDir m_files;
    QString m_tone;
};

// Qt Test runs this once before the cases and runs none of them if it fails, so they can rely on
// PulseAudio being up and the tone existing.
void TstNotifydSoundE2e::initTestCase() {
    QString error;
    QVERIFY2(m_pulse.start(&error), qPrintable(error));
    QVERIFY(m_files.isValid());
    // Readable by the server whoever runs the test.
    ::chmod(qPrintable(m_files.path()), 0755);
    m_tone = m_files.filePath(QStringLiteral("tone.wav"));
    const Run sox = run(QStringLiteral("sox"),
                        // 16-bit PCM: libcanberra reads no wider WAV samples.
                        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                         QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), m_tone, QStringLiteral("synth"), QStringLiteral("0.4"), QStringLiteral("sine"),
                         QStringLiteral("880"), QStringLiteral("vol"), QStringLiteral("0.5")},
                        QProcessEnvironment::systemEnvironment());
    QVERIFY2(sox.code == 0, qPrintable(sox.err));
    // The rows that ask for message-new-instant by name need this file. Checked here, a missing
    // package gives a clear message instead of a silent recording later.
    QVERIFY2(QFile::exists(QStringLiteral("/usr/share/sounds/freedesktop/stereo/message-new-instant.oga")),
             "sound-theme-freedesktop is not installed (tools/setup-deps.sh)");
}

void TstNotifydSoundE2e::heardOrNot_data() {
    QTest::addColumn<QByteArray>("settings"); // TONE stands for the tone's path
    QTest::addColumn<QStringList>("before");  // quorvel-notifyctl's arguments, when not empty
    QTest::addColumn<QStringList>("args");    // notify-send's, TONE as above
    QTest::addColumn<bool>("heard");

    const QStringList none;
    const QStringList dndOn{QStringLiteral("dnd"), QStringLiteral("on")};
    const QStringList file{QStringLiteral("-h"), QStringLiteral("string:sound-file:TONE")};
    const QStringList uri{QStringLiteral("-h"), QStringLiteral("string:sound-file:file://TONE")};
    const QStringList name{QStringLiteral("-h"), QStringLiteral("string:sound-name:message-new-instant")};
    QTest::newRow("sound-file") << QByteArray() << none << file << true;
    QTest::newRow("sound-file as a file:// URI") << QByteArray() << none << uri << true;
    QTest::newRow("sound-name in the freedesktop theme") << QByteArray() << none << name << true;
    QTest::newRow("no sound asked for") << QByteArray() << none << QStringList() << false;
    // The tone is asked for in the same call, so it is the suppress hint that has to keep it
    // silent. The do-not-disturb row and the muting rule at the end work the same way.
    QTest::newRow("suppress-sound") << QByteArray() << none
                                    << file + QStringList{QStringLiteral("-h"), QStringLiteral("boolean:suppress-sound:true")}
                                    << false;
    QTest::newRow("do-not-disturb") << QByteArray() << dndOn << file << false;
    QTest::newRow("do-not-disturb, critical") << QByteArray() << dndOn << file + QStringList{QStringLiteral("-u"), QStringLiteral("critical")}
                                              << true;
    QTest::newRow("sound = off") << QByteArrayLiteral("sound = off\n") << none << name << false;
    // notify-send passes no sound hint here; the tone can come only from the settings' critical
    // section.
    QTest::newRow("the settings' sound for critical ones")
        << QByteArrayLiteral("[urgency=critical]\nsound-file = TONE\n") << none
        << QStringList{QStringLiteral("-u"), QStringLiteral("critical")} << true;
    QTest::newRow("a rule mutes one program")
        << QByteArrayLiteral("[rule quiet]\napp-name = quiet\nsound-name = none\n") << none
        << file + QStringList{QStringLiteral("-a"), QStringLiteral("quiet")} << false;
}

void TstNotifydSoundE2e::heardOrNot() {
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, before);
    QFETCH(QStringList, args);
    QFETCH(bool, heard);
    // QFETCH gives copies, so putting the path in changes this run's values and not the table.
    settings.replace("TONE", m_tone.toUtf8());
    for (QString& a : args)
        a.replace(QLatin1String("TONE"), m_tone);

    Server server(m_pulse);
    QString error;
    QVERIFY2(server.start(settings, &error), qPrintable(error));
    // Clients learn from the capabilities whether sounds are played, so "sound" must be listed in
    // every row except the one with sound = off.
    QCOMPARE(server.capabilities().contains(QStringLiteral("sound")), !settings.contains("sound = off"));
    if (!before.isEmpty())
        QCOMPARE(server.ctl(before).code, 0);
    // Started before the notification is sent: the tone lasts 0.4 s and could be over before a
    // later recording began.
    QVERIFY2(m_pulse.startRecording(&error), qPrintable(error));
    // A failing QVERIFY2 or QCOMPARE returns from the function at once. The guard stops parec on
    // those paths too, so the next row can start it again.
    const auto stop = qScopeGuard([&] { m_pulse.stopRecording(); });
    const Run sent = server.notifySend(args);
    QVERIFY2(sent.code == 0, qPrintable(sent.err));
    if (heard) {
        // peak() covers everything since the recording began, so a tone that ended between two
        // polls still counts. Each poll runs sox over the whole file, hence the 200 ms step.
        QVERIFY2(pollUntil([&] { return m_pulse.peak() > kHeard; }, 5000, 200),
                 qPrintable(QStringLiteral("loudest %1; the server said: %2").arg(m_pulse.peak()).arg(server.log())));
    } else {
        // Long enough for a sound asked for to have begun.
        QTest::qWait(1500);
        const double peak = m_pulse.peak();
        QVERIFY2(peak >= 0 && peak < kSilent, qPrintable(QStringLiteral("loudest %1").arg(peak)));
    }
}

// A long sound (a call's ring) stops when its notification is dismissed.
void TstNotifydSoundE2e::endsWithItsNotification() {
    // At 8 s the ring is far longer than the waits after the close below, so silence there means
    // it was stopped, not that it had run out.
    const QString ring = m_files.filePath(QStringLiteral("ring.wav"));
    const Run sox = run(QStringLiteral("sox"),
                        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                         QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), ring, QStringLiteral("synth"),
                         QStringLiteral("8"), QStringLiteral("sine"), QStringLiteral("660"), QStringLiteral("vol"),
                         QStringLiteral("0.5")},
                        QProcessEnvironment::systemEnvironment());
    QVERIFY2(sox.code == 0, qPrintable(sox.err));
    Server server(m_pulse);
    QString error;
    QVERIFY2(server.start({}, &error), qPrintable(error));
    QVERIFY2(m_pulse.startRecording(&error), qPrintable(error));
    auto stop = qScopeGuard([&] { m_pulse.stopRecording(); });
    // With -p notify-send prints the new notification's id, which is passed on to the close
    // command below; trimmed() takes off the line break.
    const Run sent = server.notifySend({QStringLiteral("-p"), QStringLiteral("-h"), QStringLiteral("string:sound-file:") + ring});
    QVERIFY2(sent.code == 0, qPrintable(sent.err));
    QVERIFY2(pollUntil([&] { return m_pulse.peak() > kHeard; }, 5000, 200), qPrintable(server.log()));
    QCOMPARE(server.ctl({QStringLiteral("close"), sent.out.trimmed()}).code, 0);
    // What the sink gets from a little after the close on: nothing of the 8 s ring.
    QTest::qWait(300);
    // The first recording already holds the loud start of the ring, and peak() looks at the whole
    // file. Only a fresh one can show that nothing comes after the close; the guard set above
    // stops this second one.
    m_pulse.stopRecording();
    QVERIFY2(m_pulse.startRecording(&error), qPrintable(error));
    QTest::qWait(1500);
    const double peak = m_pulse.peak();
    QVERIFY2(peak >= 0 && peak < kSilent, qPrintable(QStringLiteral("loudest %1 after the close").arg(peak)));
}

void TstNotifydSoundE2e::hostileFileNeitherSoundsNorDelays() {
    // A FIFO with no writer would hold whoever opens it for reading; /dev/zero never ends.
    const QString fifo = m_files.filePath(QStringLiteral("fifo.wav"));
    QCOMPARE(::mkfifo(qPrintable(fifo), 0644), 0);
    const QString zero = m_files.filePath(QStringLiteral("zero.wav"));
    // The name ends in .wav but the link leads to a device, so the server cannot tell from the
    // name that this is no ordinary file.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
    Server server(m_pulse);
    QString error;
    QVERIFY2(server.start({}, &error), qPrintable(error));
    QVERIFY2(m_pulse.startRecording(&error), qPrintable(error));
    const auto stop = qScopeGuard([&] { m_pulse.stopRecording(); });
    for (const QString& path : {fifo, zero, m_files.filePath(QStringLiteral("missing.wav"))}) {
        QElapsedTimer t;
        t.start();
        // notify-send waits for the server's reply, so the time measured includes any delay from
        // handling the file before answering. A server stuck on the FIFO would go past the 2 s
        // limit.
        const Run sent = server.notifySend({QStringLiteral("-h"), QStringLiteral("string:sound-file:") + path});
        QVERIFY2(sent.code == 0, qPrintable(sent.err));
        QVERIFY2(t.elapsed() < 2000, qPrintable(QStringLiteral("%1 ms for %2").arg(t.elapsed()).arg(path)));
    }
    // Still answering, and playing what it may.
    const Run sent = server.notifySend({QStringLiteral("-h"), QStringLiteral("string:sound-file:") + m_tone});
    QVERIFY2(sent.code == 0, qPrintable(sent.err));
    QVERIFY2(pollUntil([&] { return m_pulse.peak() > kHeard; }, 5000, 200), qPrintable(server.log()));
    // Refused files are said once.
    const QString log = server.log();
    // Three unusable paths were sent in the loop, yet the phrase must occur once in the whole log.
    QCOMPARE(log.count(QStringLiteral("sound file")), 1);
}

void TstNotifydSoundE2e::hungSoundServerDelaysNothing() {
    Server server(m_pulse);
    QString error;
    QVERIFY2(server.start({}, &error), qPrintable(error));
    // Paused only after the server is up, so start() is not affected and what is tested is a sound
    // server that hangs later on.
    m_pulse.pause(true);
    // PulseAudio is shared with the other cases and must be resumed even when a check fails.
    // Declared after server, the guard also runs before the server's destructor.
    const auto resume = qScopeGuard([&] { m_pulse.pause(false); });
    // Several in a row, because the first might be answered quickly while its sound blocks in the
    // background, and only the next ones would then be held up.
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        const Run sent = server.notifySend({QStringLiteral("-h"), QStringLiteral("string:sound-file:") + m_tone});
        QVERIFY2(sent.code == 0, qPrintable(sent.err));
        QVERIFY2(t.elapsed() < 2000, qPrintable(QStringLiteral("%1 ms").arg(t.elapsed())));
    }
    // The popups are there, and the server ends when asked, the sound thread stuck or not.
    QTRY_COMPARE_WITH_TIMEOUT(server.ctl({QStringLiteral("--json"), QStringLiteral("count")}).out.contains(QStringLiteral("\"shown\":3")), true, 5000);
    QElapsedTimer t;
    t.start();
    // Waiting up to 8 s while allowing 5 means that an end after 6 s is reported with its time by
    // the next check, instead of as a bare failure here.
    QVERIFY(server.stop(8000));
    QVERIFY2(t.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms to end").arg(t.elapsed())));
    // It was held there: what this case is about.
    QVERIFY2(server.log().contains(QStringLiteral("sound thread does not end")), qPrintable(server.log()));
}

// The test needs an event loop but no display, so it runs with a QCoreApplication.
QTEST_GUILESS_MAIN(TstNotifydSoundE2e)
#include "tst_notifyd_sound_e2e.moc"
