// SPDX-License-Identifier: MIT
// A notification whose client has left the bus keeps no actions that would report to no
// one: on a private bus, over the real control (offscreen), with clients that go in their
// different ways and one that stays.
#include "strict_test.h"
#include "bus_client.h"
#include "notifyd/bus_name.h"
#include "notifyd/control_sink.h"
#include "notifyd/service.h"

#include "popup/popup_control.h"
#include "popup/popup_parts.h"
#include "popup/popup_window.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace notifyd;

namespace {

popup::PopupWindow* popupOf(uint id) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<popup::PopupWindow*>(top); w && w->popupId() == qint32(id) && !w->isLeaving())
            return w;
    return nullptr;
}

// The labels of the buttons the popup shows, or "gone" when there is no such popup.
QStringList buttonsOf(uint id) {
    popup::PopupWindow* w = popupOf(id);
    if (!w)
        return {QStringLiteral("gone")};
    QStringList labels;
    for (popup::ActionButton* b : w->findChildren<popup::ActionButton*>())
        if (b->isVisibleTo(w)) // not those of a content on its way out
            labels << b->text();
    return labels;
}

// gdbus sends and is gone once it has the id, as most scripts' senders are.
uint notifyAndLeave(const QString& summary, const QString& actions) {
    QProcess p;
    p.start(QStringLiteral("gdbus"),
            {"call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
             "/org/freedesktop/Notifications", "--method", "org.freedesktop.Notifications.Notify", "script", "0",
             "", summary, "body", actions, "{}", "0"});
    QSignalSpy finished(&p, &QProcess::finished);
    if (!p.waitForStarted(10000) || !finished.wait(15000))
        return 0;
    // "(uint32 7,)"
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    return out.section(u' ', 1).section(u',', 0, 0).toUInt();
}

} // namespace

class TstNotifydSenders : public StrictTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void actionsGoWithTheirSender();

private:
    QTemporaryDir m_state;
    std::unique_ptr<popup::PopupControl> m_control;
    std::unique_ptr<ControlSink> m_sink;
    std::unique_ptr<NotifyService> m_service;
};

void TstNotifydSenders::initTestCase() {
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run under dbus-run-session");
    ServerSettings settings;
    settings.style.fadeSpeed = 0;
    m_control = std::make_unique<popup::PopupControl>();
    m_control->setOptions(settings.popupOptions());
    m_sink = std::make_unique<ControlSink>(*m_control);
    m_service = std::make_unique<NotifyService>(
        *m_sink, settings, QStringList{},
        StatePaths{m_state.filePath(QStringLiteral("history.sqlite")), m_state.filePath(QStringLiteral("dnd"))});
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("server"));
    QString error;
    QVERIFY2(publish(m_service->protocol(), bus, false, &error), qPrintable(error));
}

void TstNotifydSenders::cleanupTestCase() {
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    m_service.reset();
    m_sink.reset();
    m_control.reset();
}

void TstNotifydSenders::actionsGoWithTheirSender() {
    NotificationServer& server = m_service->protocol();
    QSignalSpy invoked(&server, &NotificationServer::ActionInvoked);
    QSignalSpy closed(&server, &NotificationServer::NotificationClosed);

    BusClient stays(QStringLiteral("stays"));
    auto leaves = std::make_optional<BusClient>(QStringLiteral("leaves"));
    const uint kept = stays.notify(QStringLiteral("Build failed"), {}, 0, {"retry", "Retry"}, 0)
                          .arguments().value(0).toUInt();
    const uint orphan = leaves->notify(QStringLiteral("Update ready"), {}, 0, {"default", "Open", "install", "Install"}, 0)
                            .arguments().value(0).toUInt();
    const uint plain = leaves->notify(QStringLiteral("Backup done")).arguments().value(0).toUInt();
    QVERIFY(kept != 0 && orphan != 0 && plain != 0);
    QTRY_COMPARE(buttonsOf(orphan), QStringList{QStringLiteral("Install")});
    QCOMPARE(buttonsOf(kept), QStringList{QStringLiteral("Retry")});

    const uint scripted = notifyAndLeave(QStringLiteral("Deploy finished"), QStringLiteral("['undo', 'Undo']"));
    QVERIFY(scripted != 0);
    QTRY_COMPARE(buttonsOf(scripted), QStringList{});

    leaves.reset(); // the connection closes with its last handle
    QDBusConnection::disconnectFromBus(QStringLiteral("leaves"));
    QTRY_COMPARE(buttonsOf(orphan), QStringList{});
    // The one whose client is still there keeps its buttons; the one without any stays as it was.
    QCOMPARE(buttonsOf(kept), QStringList{QStringLiteral("Retry")});
    QVERIFY(popupOf(plain));

    // Nothing answers for the gone ones, from the control interface either.
    QVERIFY(!m_service->control().InvokeAction(orphan, QStringLiteral("install")));
    QVERIFY(!m_service->control().InvokeAction(orphan, QString()));
    QVERIFY(!m_service->control().InvokeAction(scripted, QStringLiteral("undo")));
    QVERIFY(invoked.isEmpty());

    // A click on the summary only dismisses it (its default action went with its client).
    popup::PopupWindow* w = popupOf(orphan);
    QVERIFY(w);
    auto* summary = w->findChild<popup::ActiveText*>();
    QVERIFY(summary);
    QTest::mouseClick(summary, Qt::LeftButton, {}, QPoint(4, summary->height() / 2));
    QTRY_VERIFY(std::any_of(closed.begin(), closed.end(),
                            [&](const QVariantList& c) { return c.value(0).toUInt() == orphan; }));
    QCOMPARE(closed.last(), (QVariantList{orphan, 2u}));
    QVERIFY(invoked.isEmpty());

    // The client that stayed is still answered.
    QVERIFY(m_service->control().InvokeAction(kept, QStringLiteral("retry")));
    QCOMPARE(invoked.size(), 1);
    QCOMPARE(invoked.first(), (QVariantList{kept, QStringLiteral("retry")}));
    m_control->closeAll(popup::CloseMode::Immediately);
    QTRY_COMPARE(m_control->visibleCount(), 0);
}

QTEST_MAIN(TstNotifydSenders)
#include "tst_notifyd_senders.moc"
