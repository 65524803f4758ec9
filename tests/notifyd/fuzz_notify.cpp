// SPDX-License-Identifier: MIT
// Random Notify calls from a seeded generator, through a private session bus, into the server
// and the real popup control: every call is answered, and every id it hands out is closed
// exactly once. QUORVEL_FUZZ_SECONDS sets how long (3 s by default), QUORVEL_FUZZ_SEED the
// seed (printed, so a failing run can be repeated).
#include "strict_test.h"
#include "bus_client.h"
#include "notifyd/control_sink.h"
#include "notifyd/service.h"

#include "popup/popup_control.h"

#include <QDBusVariant>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <map>
#include <random>
#include <set>

using namespace notifyd;

// Tallies the closes of each id as the signals arrive, without judging them, because an id may not
// be known yet. randomCalls() compares the tally with the ids it was given once all calls are
// done.
class ClosedLog : public QObject {
    Q_OBJECT
public:
    std::map<uint, int> closes;
    std::set<uint> badReasons;
public slots:
    // A close may come before the reply that gave its id has been read.
    void closedSignal(uint id, uint reason) {
        if (reason < 1 || reason > 4)
            badReasons.insert(id);
        // A new id starts at 0 in the map, so one close leaves 1, and a repeated close leaves 2
        // and fails the last loop of the test.
        ++closes[id];
    }
};

namespace {

// One engine feeds every method, so the order of the draws is part of what a seed means: one more
// draw anywhere changes all that follow it.
class Generator {
public:
    explicit Generator(quint32 seed, QStringList paths) : m_rng(seed), m_paths(std::move(paths)) {}

    // Both ends are included: upTo(9) has ten outcomes. n must not be negative.
    int upTo(int n) { return std::uniform_int_distribution<int>(0, n)(m_rng); }
    // upTo(99) gives 0 to 99, so chance(3) holds for 0, 1 and 2, chance(0) never and chance(100)
    // always.
    bool chance(int percent) { return upTo(99) < percent; }
    quint32 any() { return quint32(m_rng()); }

    // Draws 6 to 9 all reach the default, so four texts in ten are ordinary and the rest are odd
    // in one way each.
    QString text() {
        switch (upTo(9)) {
        case 0: return {};
        case 1: { // bytes that need not be UTF-8
            QByteArray b(upTo(64), Qt::Uninitialized);
            for (char& c : b)
                c = char(upTo(255));
            // Bytes that are not valid UTF-8 become replacement characters here, so this case
            // differs from the next one, which can leave lone surrogates in the string.
            return QString::fromUtf8(b);
        }
        case 2: { // UTF-16 units at random, lone surrogates included
            QString s(upTo(64), Qt::Uninitialized);
            for (QChar& c : s)
                c = QChar(char16_t(upTo(0xFFFF)));
            return s;
        }
        case 3: return QStringLiteral("<b>x</b><a href=\"file:///etc/passwd\">y</a><img src=\"/dev/zero\"/>&amp;");
        case 4: return QString(upTo(5000), QLatin1Char('w'));
        // Needs at least one path, since an empty list would ask upTo() for a number up to -1.
        case 5: return m_paths.at(upTo(int(m_paths.size()) - 1));
        default: return QStringLiteral("text %1\nline").arg(any());
        }
    }

    // Now and then a megabyte.
    QString summary() { return chance(3) ? QString(1 << 20, QLatin1Char('m')) : text(); }

    // Keys and labels are not paired here: the count may be odd, which leaves a last key without a
    // label, and "default" may come several times.
    QStringList actions() {
        QStringList out;
        const int n = chance(3) ? 10000 : upTo(9);
        for (int i = 0; i < n; ++i)
            out << (chance(10) ? QStringLiteral("default") : (chance(70) ? QString::number(i) : text()));
        return out;
    }

    // Wrapped values call this again one level deeper. At depth 3 the variant holds a plain 1 and
    // the map is empty, which ends the recursion.
    QVariant value(int depth = 0) {
        switch (upTo(14)) {
        case 0: return QVariant::fromValue(uchar(upTo(255)));
        case 1: return chance(50);
        case 2: return int(any());
        case 3: return any();
        // The largest result, 4294967295 shifted by 31, is still below 2^63, so the shift does not
        // overflow.
        case 4: return qlonglong(any()) << upTo(31);
        case 5: return double(any()) / 7.0;
        case 6: return text();
        case 7: return QStringList{text(), text()};
        case 8: return QByteArray(upTo(100), 'b');
        case 9: return depth < 3 ? QVariant::fromValue(QDBusVariant(value(depth + 1))) : QVariant(1);
        case 10: return depth < 3 ? QVariantMap{{text(), value(depth + 1)}} : QVariantMap{};
        case 11: return QVariant::fromValue(WireTrio{int(any()), upTo(5), text()});
        case 12: return m_paths.at(upTo(int(m_paths.size()) - 1));
        default: return QVariant::fromValue(pixels());
        }
    }

    // Builds a picture whose header mostly fits its data, then lets single fields go wrong, so
    // that both the drawing of good pictures and the refusal of bad ones are reached.
    WirePixels pixels() {
        WirePixels p;
        // About 70% are 0 to 64, 15% any int, negative ones included, and 15% exactly 100000.
        auto dim = [this] { return chance(70) ? upTo(64) : (chance(50) ? int(any()) : 100000); };
        p.width = dim();
        p.height = dim();
        p.hasAlpha = chance(50);
        p.channels = chance(90) ? (p.hasAlpha ? 4 : 3) : upTo(8);
        p.bitsPerSample = chance(90) ? 8 : upTo(32);
        // Worked out in 64 bits, with a negative width as 0, because width times channels can
        // exceed an int. Width 10 with 3 channels gives 30, and then usually a rowstride of 30 to
        // 38.
        const qint64 row = qint64(qMax(0, p.width)) * p.channels;
        p.rowstride = chance(80) ? int(qMin<qint64>(row + upTo(8), std::numeric_limits<int>::max())) : int(any());
        const qint64 full = qint64(p.rowstride) * qMax(0, p.height);
        // For rowstride 32 and height 10, full is 320 and the data mostly 320 or 319 bytes, the
        // latter one short. A negative or large full gets a length unrelated to the header, which
        // also keeps the data within 64 KB.
        const qint64 size = chance(70) && full >= 0 && full <= (1 << 16) ? full - upTo(1) : upTo(1 << 16);
        // An empty picture less one byte would be -1, hence the lower bound of 0.
        p.data = QByteArray(qMax<qint64>(0, size), char(any()));
        return p;
    }

    // The value is drawn without regard to the name, so a hint often has the wrong type. A name
    // drawn twice keeps its last value, so fewer than n may remain.
    QVariantMap hints() {
        static const char* names[] = {"urgency", "value", "resident", "transient", "category", "desktop-entry",
                                      "x", "y", "image-data", "image_data", "icon_data", "image-path",
                                      "image_path", "sound-file", "suppress-sound", "action-icons"};
        QVariantMap out;
        const int n = upTo(6);
        for (int i = 0; i < n; ++i) {
            const QString name = chance(90) ? QString::fromLatin1(names[upTo(int(std::size(names)) - 1)]) : text();
            out.insert(name, value());
        }
        return out;
    }

    int timeout() {
        switch (upTo(6)) {
        case 0: return -1;
        case 1: return 0;
        case 2: return std::numeric_limits<int>::min();
        case 3: return std::numeric_limits<int>::max();
        case 4: return -int(upTo(1000)) - 2;
        default: return 1 + upTo(2000);
        }
    }

private:
    std::mt19937 m_rng;
    QStringList m_paths;
};

} // namespace

class FuzzNotify : public StrictTest {
    Q_OBJECT
private slots:
    // Text in random scripts makes Qt say which fonts cannot shape them, and where no sound
    // server runs the sound thread says so once; nothing else may warn.
    void init() {
        // The lookahead turns the list round: the pattern matches each message that does not begin
        // with one of the allowed texts.
        static const QRegularExpression unexpected(
            QStringLiteral("^(?!This plugin does not support |\\s*OpenType support missing for |quorvel-notifyd: (no )?sound)"),
            QRegularExpression::DotMatchesEverythingOption);
        QTest::failOnWarning(unexpected);
    }
    void randomCalls();
};

void FuzzNotify::randomCalls() {
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run under dbus-run-session");
    // Must come before the first call: value() puts WireTrio and WirePixels into variants, and
    // QtDBus can send such types only once they are registered.
    registerWireTypes();
    const int seconds = qEnvironmentVariableIsSet("QUORVEL_FUZZ_SECONDS")
                            ? qEnvironmentVariableIntValue("QUORVEL_FUZZ_SECONDS") : 3;
    const quint32 seed = qEnvironmentVariableIsSet("QUORVEL_FUZZ_SEED")
                             ? quint32(qEnvironmentVariableIntValue("QUORVEL_FUZZ_SEED"))
                             : quint32(QDateTime::currentMSecsSinceEpoch());
    qInfo("seed %u, %d s", seed, seconds);

    // Files a client may name: a picture, a folder, a FIFO, a 2 GB file, text, a device.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(dir.filePath(QStringLiteral("p.png"))));
    // Opening a FIFO for reading normally blocks until someone writes, and nobody does here, so a
    // server that simply opened it would hang.
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600) == 0);
    {
        // The inner block closes both files, and so flushes the text, before any path is used.
        // resize() sets the length without writing the 2 GB.
        QFile huge(dir.filePath(QStringLiteral("huge.png")));
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(2) << 30));
        QFile text(dir.filePath(QStringLiteral("text.png")));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("no image\n") > 0);
    }
    const QStringList paths{dir.filePath(QStringLiteral("p.png")),
                            QStringLiteral("file://") + dir.filePath(QStringLiteral("p.png")), dir.path(),
                            dir.filePath(QStringLiteral("fifo")), dir.filePath(QStringLiteral("huge.png")),
                            dir.filePath(QStringLiteral("text.png")), QStringLiteral("/dev/zero"),
                            QStringLiteral("dialog-information"), QStringLiteral("../../etc/passwd"),
                            QStringLiteral("file://host/etc/passwd")};
    Generator gen(seed, paths);

    popup::PopupControl control;
    ServerSettings settings;
    // Short enough for popups to run out while calls still arrive, so expiry mixes with closing
    // and replacing.
    settings.style.defaultTimeMs = 500;
    control.setOptions(settings.popupOptions());
    ControlSink sink(control);
    QTemporaryDir state;
    NotifyService service(sink, settings, {}, {state.filePath(QStringLiteral("history.sqlite")),
                                               state.filePath(QStringLiteral("dnd"))});
    NotificationServer& server = service.protocol();
    // Server and client have connections of their own, though they share this process, so that
    // calls and signals travel over the bus.
    QDBusConnection serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("server"));
    QString error;
    QVERIFY2(publish(server, serverBus, false, &error), qPrintable(error));

    BusClient client(QStringLiteral("client"));
    std::set<uint> given;
    ClosedLog log;
    // Connected before the first call, or an early close would be missed and its id waited for in
    // vain at the end.
    QVERIFY(client.bus.connect(QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath),
                               QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("NotificationClosed"),
                               &log, SLOT(closedSignal(uint,uint))));

    // The latest ids, at most 20, for calls that close or replace something that may still be
    // open.
    std::vector<uint> recent;
    int calls = 0, errors = 0, vanished = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        ++calls;
        // Below 8 closes, 8 to 10 sends odd arguments, 11 to 13 is a client that leaves, and the
        // rest are ordinary. While recent is empty, 0 to 7 send odd arguments too.
        const int what = gen.upTo(99);
        if (what < 8 && !recent.empty()) {
            QDBusMessage m = BusClient::method("CloseNotification");
            m << (gen.chance(80) ? recent.at(gen.upTo(int(recent.size()) - 1)) : gen.any());
            // Even an id that is unknown or already closed must get a plain reply, not an error.
            QCOMPARE(client.call(m).type(), QDBusMessage::ReplyMessage);
            continue;
        }
        if (what < 11) { // a call of some other shape
            QDBusMessage m = BusClient::method(gen.chance(80) ? "Notify" : "CloseNotification");
            QVariantList args;
            for (int i = gen.upTo(9); i > 0; --i)
                args << gen.value();
            m.setArguments(args);
            const QDBusMessage reply = client.call(m);
            QVERIFY2(reply.type() == QDBusMessage::ErrorMessage || reply.type() == QDBusMessage::ReplyMessage,
                     qPrintable(reply.errorMessage()));
            if (reply.type() == QDBusMessage::ErrorMessage)
                ++errors;
            else if (reply.signature() == QLatin1String("u") && reply.arguments().at(0).toUInt() != 0)
                given.insert(reply.arguments().at(0).toUInt()); // it happened to be a good Notify
            continue;
        }
        QDBusMessage m = BusClient::method("Notify");
        // Without a recent id, the 40% that replace all name a random one. Otherwise 32% of calls
        // name the latest id and 8% a random one.
        const uint replaces = gen.chance(60) ? 0u : (gen.chance(80) && !recent.empty() ? recent.back() : gen.any());
        m << gen.text() << replaces << (gen.chance(50) ? QString() : gen.text()) << gen.summary() << gen.summary()
          << gen.actions() << gen.hints() << gen.timeout();
        if (what < 14) {
            // A client that leaves before its notification has gone.
            QDBusConnection gone = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("gone"));
            // The server answers from this same thread, so the wait must keep the event loop
            // running. A plain blocking call would only time out.
            const QDBusMessage reply = gone.call(m, QDBus::BlockWithGui, 10000);
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
            given.insert(reply.arguments().at(0).toUInt());
            // Frees the name for the next such client. The connection itself ends when the local
            // object goes at the continue.
            QDBusConnection::disconnectFromBus(QStringLiteral("gone"));
            ++vanished;
            continue;
        }
        const QDBusMessage reply = client.call(m);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        const uint id = reply.arguments().at(0).toUInt();
        QVERIFY(id != 0);
        // A replacement may return an id already known. The set keeps it once, as it is to be
        // closed once.
        given.insert(id);
        recent.push_back(id);
        if (recent.size() > 20)
            recent.erase(recent.begin());
    }
    qInfo("%d calls, %d refused, %d from clients that left, %zu ids", calls, errors, vanished, given.size());

    // Close whatever is left; each id is then closed exactly once.
    for (uint id : given) {
        QDBusMessage m = BusClient::method("CloseNotification");
        m << id;
        QCOMPARE(client.call(m).type(), QDBusMessage::ReplyMessage);
    }
    // Waits for at least as many, not exactly as many, so that a surplus id gets past here and is
    // named by the loop below.
    QTRY_VERIFY_WITH_TIMEOUT(log.closes.size() >= given.size(), 30000);
    QTest::qWait(200); // a second close of any id would be on its way by now
    QVERIFY(log.badReasons.empty());
    for (const auto& [id, count] : log.closes) {
        QVERIFY2(given.contains(id), qPrintable(QStringLiteral("id %1 closed but never given").arg(id)));
        QVERIFY2(count == 1, qPrintable(QStringLiteral("id %1 closed %2 times").arg(id).arg(count)));
    }
    // The loop has shown that each closed id was given, so equal sizes mean that none is left
    // unclosed.
    QCOMPARE(log.closes.size(), given.size());
    QCOMPARE(server.openCount(), 0);
}

QTEST_MAIN(FuzzNotify)
#include "fuzz_notify.moc"
