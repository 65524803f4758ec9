// SPDX-License-Identifier: MIT
// How long the server keeps one client waiting while another floods it. The built server
// runs on its own Xvfb + openbox with a private session bus; one client (a thread of its own,
// blocking calls, so its clock is not ours) sends a small Notify every few ms and replaces it
// each time, while the main thread's client sends, pipelined on its own connection:
//   calls:    500 small Notify calls (or as many as asked)
//   pictures: twenty 4096 x 4096 PNGs (one colour, so small on disk) as image-path
// Printed per load: the probing client's reply times (median, 99th percentile, slowest)
// and when the flooding client's last reply came; the probe goes on for 8 s after the last
// picture's reply, while they are read and shown.
//
// Usage: notifyd_stall_bench [probe interval ms, default 3] [calls, default 500]
#include "private_bus.h"
#include "process_end.h"
#include "xsession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

QDBusMessage notify(const QString& summary, uint replaces, const QVariantMap& hints,
                    int timeout = 2000) {
    QDBusMessage m =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    m << QStringLiteral("stall-bench") << replaces << QString() << summary << QStringLiteral("body")
      << QStringList() << hints << timeout;
    return m;
}

// Sends a Notify every `intervalMs` until stopped, each blocking until its reply.
class Prober : public QThread {
  public:
    Prober(QString address, int intervalMs)
        : m_address(std::move(address)), m_intervalMs(intervalMs) {}
    std::atomic<bool> stop{false};
    std::atomic<bool> ready{false};
    std::vector<double> replyMs; // read once the thread has ended

  protected:
    void run() override {
        QDBusConnection c = QDBusConnection::connectToBus(m_address, QStringLiteral("prober"));
        uint id = 0;
        QElapsedTimer clock;
        const QVariantMap hints{{QStringLiteral("transient"), true}};
        ready = true;
        while (!stop) {
            clock.start();
            const QDBusMessage reply =
                c.call(notify(QStringLiteral("Probe"), id, hints), QDBus::Block, 30000);
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            if (reply.type() == QDBusMessage::ReplyMessage) {
                id = reply.arguments().value(0).toUInt();
                replyMs.push_back(ms);
            }
            QThread::msleep(m_intervalMs);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("prober"));
    }

  private:
    QString m_address;
    int m_intervalMs;
};

// Runs this thread's events (the flood's replies) until `done`.
template <typename F> bool turnUntil(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// One load against the probe: what the other client saw.
void measure(const char* what, const QString& address, int intervalMs,
             const std::vector<QDBusMessage>& calls, int afterMs = 300) {
    Prober prober(address, intervalMs);
    prober.start();
    XSession::waitFor([&] { return prober.ready.load(); }, 5000, 1);
    QThread::msleep(300); // a few quiet replies first
    const QString name = QStringLiteral("flood-") + QLatin1String(what);
    QDBusConnection flood = QDBusConnection::connectToBus(address, name);
    QElapsedTimer clock;
    clock.start();
    int answered = 0;
    double lastMs = 0;
    for (const QDBusMessage& m : calls) {
        auto* w = new QDBusPendingCallWatcher(flood.asyncCall(m, 60000));
        QObject::connect(w, &QDBusPendingCallWatcher::finished, w, [&, w] {
            ++answered;
            lastMs = double(clock.nsecsElapsed()) / 1e6;
            w->deleteLater();
        });
    }
    turnUntil([&] { return answered == int(calls.size()); }, 120000);
    turnUntil([] { return false; },
              afterMs); // what the calls left behind them (pictures read later)
    prober.stop = true;
    prober.wait();
    QDBusConnection::disconnectFromBus(name);
    std::printf(
        "| %s | %zu | %.1f | %.1f | %.1f | %d of %zu, last at %.0f ms |\n", what,
        prober.replyMs.size(), percentile(prober.replyMs, 0.5), percentile(prober.replyMs, 0.99),
        prober.replyMs.empty() ? 0.0
                               : *std::max_element(prober.replyMs.begin(), prober.replyMs.end()),
        answered, calls.size(), lastMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int intervalMs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int callCount = argc > 2 ? std::max(1, atoi(argv[2])) : 500;

    QTemporaryDir home;
    const QString png = home.filePath(QStringLiteral("big.png"));
    {
        QImage big(4096, 4096, QImage::Format_RGB32);
        big.fill(QColor(40, 120, 200));
        if (!big.save(png, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(png));
            return 1;
        }
    }

    QString error;
    XSession x;
    if (!x.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    PrivateBus bus;
    if (!bus.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QProcessEnvironment env = x.env();
    bus.addTo(env);
    env.insert(QStringLiteral("HOME"), home.path());
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.remove(QLatin1String(v));
    QProcess server;
    server.setProcessEnvironment(env);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(QStringLiteral(QUORVEL_NOTIFYD_PATH), {});
    QDBusConnection main = QDBusConnection::connectToBus(bus.address(), QStringLiteral("main"));
    if (!server.waitForStarted(10000) ||
        !XSession::waitFor([&] { return main.interface()->isServiceRegistered(kService).value(); },
                           20000)) {
        std::fprintf(stderr, "the server did not take the name\n");
        return 1;
    }
    std::printf("%s: %lld bytes on disk, 4096 x 4096\nprobe every %d ms\n\n",
                qPrintable(QFileInfo(png).fileName()), QFileInfo(png).size(), intervalMs);
    std::printf("| flood | probe replies | median ms | p99 ms | slowest ms | flood answered "
                "|\n|---|---|---|---|---|---|\n");

    measure("none", bus.address(), intervalMs, {});
    std::vector<QDBusMessage> calls;
    for (int i = 0; i < callCount; ++i)
        calls.push_back(notify(QStringLiteral("Call %1").arg(i), 0,
                               {{QStringLiteral("transient"), true}}, 1000));
    const QByteArray label = QByteArray::number(callCount) + " small calls";
    measure(label.constData(), bus.address(), intervalMs, calls);

    std::vector<QDBusMessage> pictures;
    for (int i = 0; i < 20; ++i)
        pictures.push_back(
            notify(QStringLiteral("Picture %1").arg(i), 0, {{QStringLiteral("image-path"), png}}));
    measure("20 pictures 4096x4096", bus.address(), intervalMs, pictures, 8000);
    endProcess(server);
    return 0;
}
