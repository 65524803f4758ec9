// SPDX-License-Identifier: MIT
// A client on the bus has its answer to Notify before the server does any window work: the
// server, over the real control (offscreen), holds its thread at the moment the popup's window
// exists until the client, on a thread of its own, has its reply. Had the server built the
// window before answering, the reply could not come while it holds.
#include "strict_test.h"
#include "notifyd/bus_name.h"
#include "notifyd/control_sink.h"
#include "notifyd/service.h"

#include "popup/popup_control.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using namespace notifyd;

class TstNotifydReply : public StrictTest {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run under dbus-run-session");
    }
    void repliedBeforeTheWindow_data();
    void repliedBeforeTheWindow();
};

void TstNotifydReply::repliedBeforeTheWindow_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("one") << 1;
    // More than the visible limit at once: the waiting ones too are answered at once.
    QTest::newRow("a burst over the limit") << 8;
}

void TstNotifydReply::repliedBeforeTheWindow() {
    QFETCH(int, count);
    QTemporaryDir state;
    popup::PopupControl control;
    ControlSink sink(control);
    const ServerSettings settings;
    NotifyService service(sink, settings, {},
                          {state.filePath(QStringLiteral("history.sqlite")), state.filePath(QStringLiteral("dnd"))});
    control.setOptions(settings.popupOptions());
    const QString serverName = QStringLiteral("server%1").arg(count);
    const QString clientName = QStringLiteral("client%1").arg(count);
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, serverName);
        QString error;
        QVERIFY2(publish(service.protocol(), bus, true, &error), qPrintable(error));
    }

    QSemaphore replies;
    std::atomic<int> answered{0};
    QList<bool> repliedFirst;
    connect(&control, &popup::PopupControl::popupShown, this, [&] {
        // This popup's window exists; its client's answer must come while the server waits.
        repliedFirst << replies.tryAcquire(1, 20000);
    });
    std::thread client([&] {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, clientName);
        for (int i = 0; i < count; ++i) {
            QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(kServiceName),
                                                            QString::fromLatin1(kObjectPath),
                                                            QString::fromLatin1(kServiceName),
                                                            QStringLiteral("Notify"));
            m << QStringLiteral("client") << 0u << QString() << QStringLiteral("Quick %1").arg(i)
              << QStringLiteral("body") << QStringList() << QVariantMap() << 0;
            const QDBusMessage r = bus.call(m, QDBus::Block, 30000);
            if (r.type() == QDBusMessage::ReplyMessage && r.arguments().value(0).toUInt() != 0)
                ++answered;
            replies.release();
        }
    });
    const int shown = std::min(count, settings.visibleLimit);
    QTRY_COMPARE_WITH_TIMEOUT(answered.load(), count, 30000);
    client.join();
    QTRY_COMPARE(control.visibleCount(), shown);
    QCOMPARE(repliedFirst, QList<bool>(shown, true));
    QCOMPARE(control.queuedCount(), count - shown);
    QDBusConnection::disconnectFromBus(clientName);
    QDBusConnection::disconnectFromBus(serverName);
}

QTEST_MAIN(TstNotifydReply)
#include "tst_notifyd_reply.moc"
