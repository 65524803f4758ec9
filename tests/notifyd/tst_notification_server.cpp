// SPDX-License-Identifier: MIT
// The server (protocol and presenter) over a recording stand-in for the popup control: ids,
// replacing, closing, and the one NotificationClosed every notification ends with.
#include "strict_test.h"
#include "notifyd/service.h"
#include "service_fixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace notifyd;
using popup::CloseReason;
using popup::PopupKey;

namespace {

struct Fixture : ServiceFixture {
    uint notify(const QString& summary, uint replaces = 0, const QStringList& actions = {}) {
        return server.Notify(QStringLiteral("app"), replaces, {}, summary, {}, actions, {}, -1);
    }
    PopupKey keyOf(uint id) const { return popups.keyOf(id); }
    // The control ends a popup.
    void end(uint id, CloseReason reason) { popups.end(keyOf(id), reason); }
    QList<QList<QVariant>> closed() const { return closedSpy; }
};

QVariantList closedSignal(uint id, ClosedReason reason) { return {id, uint(reason)}; }

} // namespace

class TstNotificationServer : public StrictTest {
    Q_OBJECT
private slots:
    void idsAreNeverZeroNorReused();
    void replaceUpdatesInPlace_data();
    void replaceUpdatesInPlace();
    void closeReasons_data();
    void closeReasons();
    void closeNotification();
    void actions();
    void popupEndedDuringShow();
    void serverInformation();
};

void TstNotificationServer::idsAreNeverZeroNorReused() {
    Fixture f;
    QSet<uint> seen;
    for (int i = 0; i < 50; ++i) {
        const uint id = f.notify(QStringLiteral("n%1").arg(i));
        QVERIFY(id != 0);
        QVERIFY2(!seen.contains(id), qPrintable(QString::number(id)));
        seen.insert(id);
        if (i % 3 == 0)
            f.end(id, CloseReason::Expired); // a closed id is not handed out again
    }
    // The popup carries the notification id, so the control's per-id signals find it.
    for (const auto& [key, m] : f.popups.shown)
        QVERIFY(seen.contains(uint(m.id)));
}

void TstNotificationServer::replaceUpdatesInPlace_data() {
    QTest::addColumn<bool>("stillShown");
    QTest::addColumn<bool>("known");
    QTest::newRow("shown: same id, same popup") << true << true;
    QTest::newRow("closed: a new notification") << false << true;
    QTest::newRow("never given: a new notification") << false << false;
}

void TstNotificationServer::replaceUpdatesInPlace() {
    QFETCH(bool, stillShown);
    QFETCH(bool, known);
    Fixture f;
    const uint first = f.notify(QStringLiteral("first"));
    const PopupKey key = f.keyOf(first);
    if (!stillShown && known)
        f.end(first, CloseReason::Expired);
    const uint asked = known ? first : 4242;

    const uint second = f.notify(QStringLiteral("second"), asked, {QStringLiteral("default"), QStringLiteral("Open")});
    if (stillShown) {
        QCOMPARE(second, first);
        QCOMPARE(f.popups.updated, std::vector<PopupKey>{key});
        QCOMPARE(f.popups.shown.size(), std::size_t(1));
        QCOMPARE(f.popups.shown[key].activeText, QStringLiteral("second"));
        // The replacement's default action counts.
        emit f.popups.activeTextClicked(qint32(first));
        QCOMPARE(f.actionSpy.size(), 1);
    } else {
        QVERIFY(second != first);
        QVERIFY(second != asked);
        QVERIFY(f.popups.updated.empty());
        QCOMPARE(f.popups.shown[f.keyOf(second)].activeText, QStringLiteral("second"));
    }
    QCOMPARE(f.closedSpy.size(), stillShown || !known ? 0 : 1);
}

void TstNotificationServer::closeReasons_data() {
    QTest::addColumn<CloseReason>("reason");
    QTest::addColumn<uint>("code");
    QTest::newRow("expired") << CloseReason::Expired << 1u;
    QTest::newRow("dismissed by the user") << CloseReason::Dismissed << 2u;
    QTest::newRow("closed by a call") << CloseReason::Closed << 3u;
    QTest::newRow("dropped from the queue") << CloseReason::Dropped << 4u;
}

void TstNotificationServer::closeReasons() {
    QFETCH(CloseReason, reason);
    QFETCH(uint, code);
    Fixture f;
    const uint id = f.notify(QStringLiteral("one"));
    const PopupKey key = f.keyOf(id);
    f.end(id, reason);
    QCOMPARE(f.closed(), (QList<QVariantList>{{id, code}}));
    // A second report of the same popup (or of one we never showed) says nothing more.
    f.popups.end(key, reason);
    f.popups.end(9999, reason);
    QCOMPARE(f.closedSpy.size(), 1);
    QCOMPARE(f.server.openCount(), 0);
}

void TstNotificationServer::closeNotification() {
    Fixture f;
    const uint id = f.notify(QStringLiteral("one"));
    const PopupKey key = f.keyOf(id);
    f.server.CloseNotification(id);
    QCOMPARE(f.popups.closeRequests, std::vector<PopupKey>{key});
    // The signal comes when the control reports the popup gone, once.
    QCOMPARE(f.closedSpy.size(), 0);
    f.end(id, CloseReason::Closed);
    QCOMPARE(f.closed(), (QList<QVariantList>{closedSignal(id, ClosedReason::Closed)}));
    // Unknown and already closed ids are not errors and reach no popup.
    f.server.CloseNotification(id);
    f.server.CloseNotification(0);
    f.server.CloseNotification(123456);
    QCOMPARE(f.popups.closeRequests.size(), std::size_t(1));
    QCOMPARE(f.closedSpy.size(), 1);
}

void TstNotificationServer::actions() {
    Fixture f;
    const uint withDefault = f.notify(QStringLiteral("a"), 0,
                                      {QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("reply"),
                                       QStringLiteral("Reply")});
    const uint without = f.notify(QStringLiteral("b"), 0, {QStringLiteral("reply"), QStringLiteral("Reply")});

    emit f.popups.actionInvoked(f.keyOf(withDefault), QStringLiteral("reply"));
    emit f.popups.activeTextClicked(qint32(withDefault));
    emit f.popups.activeTextClicked(qint32(without)); // no default: a click on the summary is no action
    emit f.popups.activeTextClicked(-5);              // no such popup
    QCOMPARE(f.actionSpy, (QList<QVariantList>{{withDefault, QStringLiteral("reply")},
                                               {withDefault, QStringLiteral("default")}}));
    const PopupKey gone = f.keyOf(withDefault);
    f.end(withDefault, CloseReason::Dismissed);
    emit f.popups.actionInvoked(gone, QStringLiteral("late"));
    QCOMPARE(f.actionSpy.size(), 2);
}

void TstNotificationServer::popupEndedDuringShow() {
    // A full queue may drop the new popup before show() returns; its close still reaches
    // the client, once, with the id Notify returned.
    Fixture f;
    f.popups.duringShow = [&f](PopupKey key) { f.popups.end(key, CloseReason::Dropped); };
    const uint id = f.notify(QStringLiteral("dropped at once"));
    // After the reply that gave the client its id.
    QVERIFY(f.closedSpy.isEmpty());
    QTRY_COMPARE(f.closed(), (QList<QVariantList>{closedSignal(id, ClosedReason::Undefined)}));
    QCOMPARE(f.server.openCount(), 0);
}

void TstNotificationServer::serverInformation() {
    Fixture f;
    QString vendor, version, protocol;
    QCOMPARE(f.server.GetServerInformation(vendor, version, protocol), QStringLiteral("Quorvel Notifications"));
    QCOMPARE(vendor, QStringLiteral("Quorvel"));
    QCOMPARE(protocol, QStringLiteral("1.2"));
    const QStringList caps = f.server.GetCapabilities();
    for (const char* cap : {"actions", "action-icons", "body", "icon-static"})
        QVERIFY(caps.contains(QLatin1String(cap)));
    // History keeps what closed: persistence, unless history is turned off.
    QVERIFY(caps.contains(QLatin1String("persistence")));
    // Markup and links by default (each markup setting is in the presenter's tests); no images.
    QVERIFY(caps.contains(QLatin1String("body-markup")) && caps.contains(QLatin1String("body-hyperlinks")));
    QVERIFY(!caps.contains(QLatin1String("body-images")));
    ServerSettings none;
    none.historyLimit = 0;
    QTemporaryDir state;
    NotifyService forgetful(f.popups, none, {}, {state.filePath("h"), state.filePath("d")});
    QVERIFY(!forgetful.protocol().GetCapabilities().contains(QLatin1String("persistence")));
}

QTEST_MAIN(TstNotificationServer)
#include "tst_notification_server.moc"
