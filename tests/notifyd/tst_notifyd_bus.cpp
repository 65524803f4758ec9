// SPDX-License-Identifier: MIT
// The server on a real (private) session bus, as clients reach it: what arrives through the
// wire, calls of the wrong shape, the signals, and who owns the name.
#include "strict_test.h"
#include "bus_client.h"
#include "recording_sink.h"
#include "notifyd/bus_name.h"
#include "notifyd/service.h"

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace notifyd;

namespace {

// One whole server for a test: its own state folder, a sink that records popups instead of showing
// them, the service, and a bus connection. Members are built in the order written, so the folder
// and the sink exist before the service that is given them, and they outlive it on the way down. A
// failed publish is kept in ok and error rather than asserted, because one test expects it.
struct Served {
    QTemporaryDir state;
    RecordingSink popups;
    NotifyService service{popups, ServerSettings{}, {}, {state.filePath("history.sqlite"), state.filePath("dnd")}};
    NotificationServer& server = service.protocol();
    QDBusConnection bus;
    bool ok = false;
    QString error;
    int lost = 0;

    // QtDBus keeps connections by name and hands back the existing one when a name is used twice.
    // Each Served alive at the same time therefore needs its own name, or two servers would share
    // one place on the bus and could not compete for the service name.
    Served(const QString& connection, bool replace)
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection)) {
        // The callback holds this, so a Served must stay at its address while published; the tests
        // keep it in a unique_ptr or as a local.
        ok = publish(server, bus, replace, &error, [this] { ++lost; });
    }
    // Drops QtDBus's own entry for the name; the bus member, released just after this body, still
    // holds a reference until then.
    ~Served() { QDBusConnection::disconnectFromBus(bus.name()); }
};

} // namespace

// QtDBus delivers a bus signal to a slot it finds by name.
class SignalLog : public QObject {
    Q_OBJECT
public:
    // Both signals go into one list, so their order relative to each other can be checked as well
    // as their contents.
    QList<QVariantList> heard;
public slots:
    void closedSignal(uint id, uint reason) { heard << QVariantList{id, reason}; }
    void actionSignal(uint id, const QString& key) { heard << QVariantList{id, key}; }
};

class TstNotifydBus : public StrictTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void information();
    void hintsOverTheWire_data();
    void hintsOverTheWire();
    void wrongShapedCalls_data();
    void wrongShapedCalls();
    void signalsReachTheClient();
    // Qt Test runs the slots in the order declared. This one takes the name away from m_served,
    // which the tests above rely on, so it stays last.
    void nameOwnedElsewhere();

private:
    std::unique_ptr<Served> m_served;
    std::unique_ptr<BusClient> m_client;
};

void TstNotifydBus::initTestCase() {
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run under dbus-run-session");
    // QtDBus can marshal a custom struct only once its type is registered, so this comes before
    // the first message.
    registerWireTypes();
    m_served = std::make_unique<Served>(QStringLiteral("server"), false);
    QVERIFY2(m_served->ok, qPrintable(m_served->error));
    m_client = std::make_unique<BusClient>(QStringLiteral("client"));
    QVERIFY(m_client->bus.isConnected());
}

void TstNotifydBus::information() {
    const QDBusMessage info = m_client->call(BusClient::method("GetServerInformation"));
    QCOMPARE(info.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(info.signature(), QStringLiteral("ssss"));
    // The last of the four strings is the version of the notification specification the server
    // follows.
    QCOMPARE(info.arguments().at(3).toString(), QStringLiteral("1.2"));
    const QDBusMessage caps = m_client->call(BusClient::method("GetCapabilities"));
    QCOMPARE(caps.signature(), QStringLiteral("as"));
    // The lists are compared element by element, so a capability added, dropped or moved fails
    // here.
    QCOMPARE(caps.arguments().at(0).toStringList(),
             (QStringList{QStringLiteral("actions"), QStringLiteral("action-icons"), QStringLiteral("body"),
                          QStringLiteral("icon-static"), QStringLiteral("inline-reply"),
                          QStringLiteral("body-markup"), QStringLiteral("body-hyperlinks"),
                          QStringLiteral("persistence"), QStringLiteral("sound")}));
}

void TstNotifydBus::hintsOverTheWire_data() {
    QTest::addColumn<QVariantMap>("hints");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<int>("progress");
    QTest::addColumn<int>("urgency");

    // A consistent picture: 2 pixels of 4 channels at 8 bits make a row of 8 bytes, and 2 rows
    // make the 16 bytes of data.
    WirePixels good{2, 2, 8, true, 8, 4, QByteArray(16, '\x7f')};
    WirePixels lying = good;
    // Only the size changes: a row would now need 400,000 bytes, while the stride still says 8 and
    // the data still ends at 16.
    lying.width = 100000;
    lying.height = 100000;
    WirePixels shortData = good;
    // 15 bytes for two rows of 8, so the last pixel lacks its final byte.
    shortData.data.chop(1);
    const int none = popup::PopupMessage::NoProgress;
    QTest::newRow("image-data") << QVariantMap{{"image-data", QVariant::fromValue(good)}} << true << none << 1;
    QTest::newRow("image-data claiming 100,000 x 100,000")
        << QVariantMap{{"image-data", QVariant::fromValue(lying)}} << false << none << 1;
    QTest::newRow("image-data a byte short") << QVariantMap{{"image-data", QVariant::fromValue(shortData)}} << false
                                             << none << 1;
    QTest::newRow("image-data of the wrong shape")
        << QVariantMap{{"image-data", QVariant::fromValue(WireTrio{1, 2, QStringLiteral("x")})}} << false << none << 1;
    QTest::newRow("image-data as bytes") << QVariantMap{{"image-data", QByteArray(64, 'x')}} << false << none << 1;
    // A uchar travels as a D-Bus byte, the type the specification gives urgency, and 2 is
    // critical. The rows without this hint expect 1, normal.
    QTest::newRow("urgency as a byte, value as an int")
        << QVariantMap{{"urgency", QVariant::fromValue(uchar(2))}, {"value", 30}} << false << 30 << 2;
    // The values of the hints map are variants already, so 55 arrives inside further layers and
    // must still come out as a plain number.
    QTest::newRow("a variant in a variant")
        << QVariantMap{{"value", QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(55))))}} << false
        << 55 << 1;
    // Unusable hints do not fail the call: the notification is shown with no picture, no progress
    // and normal urgency.
    QTest::newRow("every hint the wrong type")
        << QVariantMap{{"urgency", QStringLiteral("high")}, {"value", QStringList{"1"}}, {"resident", 2.5},
                       {"transient", QStringLiteral("no")}, {"x", true}, {"y", QByteArray("1")},
                       {"category", 5}, {"desktop-entry", QVariantMap{{"a", 1}}}, {"image-path", 7},
                       {"icon_data", QStringLiteral("none")}}
        << false << none << 1;
}

void TstNotifydBus::hintsOverTheWire() {
    QFETCH(QVariantMap, hints);
    QFETCH(bool, picture);
    QFETCH(int, progress);
    QFETCH(int, urgency);

    const QDBusMessage reply = m_client->notify(QStringLiteral("wire"), hints);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QVERIFY(reply.arguments().at(0).toUInt() != 0);
    // The popup is already recorded when the reply is here, so there is no wait; comparing the ids
    // proves that last() belongs to this row and not to an earlier one.
    const popup::PopupMessage& m = m_served->popups.last();
    QCOMPARE(uint(m.id), reply.arguments().at(0).toUInt());
    QCOMPARE(!m.picture.isNull(), picture);
    QCOMPARE(m.progress, progress);
    QCOMPARE(int(m.urgency), urgency);
}

void TstNotifydBus::wrongShapedCalls_data() {
    // Notify takes eight arguments with the signature susssasa{sv}i. Each row breaks it in one
    // way: three arguments, a string where the uint belongs, a string list for the map, or a ninth
    // argument.
    QTest::addColumn<QVariantList>("arguments");
    QTest::newRow("too few") << QVariantList{QStringLiteral("app"), 0u, QString()};
    QTest::newRow("replaces_id as a string")
        << QVariantList{QStringLiteral("app"), QStringLiteral("1"), QString(), QString(), QString(), QStringList(),
                        QVariantMap(), -1};
    QTest::newRow("hints as a list")
        << QVariantList{QStringLiteral("app"), 0u, QString(), QString(), QString(), QStringList(), QStringList(), -1};
    QTest::newRow("one too many") << QVariantList{QStringLiteral("app"), 0u, QString(), QString(), QString(),
                                                  QStringList(), QVariantMap(), -1, 5};
}

void TstNotifydBus::wrongShapedCalls() {
    QFETCH(QVariantList, arguments);
    // The message is filled by hand because the notify helper builds only well-formed calls.
    QDBusMessage m = BusClient::method("Notify");
    m.setArguments(arguments);
    const QDBusMessage reply = m_client->call(m);
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    // The error names the signature the server did not take.
    QVERIFY2(reply.errorMessage().contains(m.signature()), qPrintable(reply.errorMessage()));
    // And the server goes on.
    QCOMPARE(m_client->notify(QStringLiteral("after")).type(), QDBusMessage::ReplyMessage);
}

void TstNotifydBus::signalsReachTheClient() {
    QSignalSpy closed(&m_served->server, &NotificationServer::NotificationClosed);
    SignalLog listener;
    const QList<QVariantList>& heard = listener.heard;
    const QString service = QString::fromLatin1(kServiceName), path = QString::fromLatin1(kObjectPath),
                  iface = QStringLiteral("org.freedesktop.Notifications");
    // Connected before the notification is sent, so neither signal can be missed. QtDBus matches
    // the slot's parameter types to the signal's arguments: uint and uint here, uint and string
    // below.
    QVERIFY(m_client->bus.connect(service, path, iface, QStringLiteral("NotificationClosed"), &listener,
                                  SLOT(closedSignal(uint,uint))));
    QVERIFY(m_client->bus.connect(service, path, iface, QStringLiteral("ActionInvoked"), &listener,
                                  SLOT(actionSignal(uint,QString))));

    // Actions come as a flat list of pairs, key then label: "go" is what the signal carries, "Go"
    // is what a user would read.
    const uint id = m_client->notify(QStringLiteral("s"), {}, 0, {QStringLiteral("go"), QStringLiteral("Go")})
                        .arguments().at(0).toUInt();
    // The sink knows a popup by its key, not by the client's id. The test plays the user through
    // the sink, and the server has to turn the key back into the id.
    const popup::PopupKey key = m_served->popups.lastKey;
    emit m_served->popups.actionInvoked(key, QStringLiteral("go"));
    m_served->popups.end(key, popup::CloseReason::Dismissed);
    // The signals cross the bus and are delivered by the event loop, hence the wait.
    QTRY_COMPARE(heard.size(), 2);
    // The action comes before the close, both with the id Notify returned; Dismissed goes out as
    // reason 2.
    QCOMPARE(heard, (QList<QVariantList>{{id, QStringLiteral("go")}, {id, 2u}}));
}

void TstNotifydBus::nameOwnedElsewhere() {
    // A second server is told who has the name, and leaves it.
    Served second(QStringLiteral("second"), false);
    QVERIFY(!second.ok);
    // The owner is m_served, which lives in this same process, so the process named in the error
    // is the test's own.
    QVERIFY2(second.error.contains(QStringLiteral("is already owned by process %1 (").arg(::getpid())),
             qPrintable(second.error));
    QVERIFY(second.error.contains(QStringLiteral("--replace")));

    // With replace it takes the name over; the first hears that it lost it.
    Served third(QStringLiteral("third"), true);
    QVERIFY2(third.ok, qPrintable(third.error));
    // The loss is reported through the event loop, so it may come after publish has returned for
    // the third server.
    QTRY_COMPARE(m_served->lost, 1);
    // Asks the bus itself who owns the name and compares that with the third connection's unique
    // name, rather than trusting ok alone.
    QCOMPARE(m_client->bus.interface()->serviceOwner(QString::fromLatin1(kServiceName)).value(),
             third.bus.baseService());
    // The client addresses the service by its name, so the same client now reaches the new owner
    // without reconnecting.
    const QDBusMessage reply = m_client->notify(QStringLiteral("to the third"));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(third.popups.last().activeText, QStringLiteral("to the third"));
}

QTEST_MAIN(TstNotifydBus)
#include "tst_notifyd_bus.moc"
