// SPDX-License-Identifier: MIT
// The server over the real popup control (offscreen): what the popups do reaches the
// client as the right signal, once.
#include "strict_test.h"
#include "notifyd/control_sink.h"
#include "notifyd/service.h"

#include "popup/popup_control.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace notifyd;

namespace {

// Popups that appear and leave at once, so what is tested does not wait on fades.
ServerSettings quick() {
    ServerSettings s;
    s.style.fadeSpeed = 0;
    return s;
}

// The server joined to a real PopupControl through ControlSink, with no bus between: tests call
// the server's methods directly and spies listen to its signals. The order of members matters,
// since the sink needs the control, the service needs the sink, and the spies need the server.
// Each test makes its own, so no ids, history or popups carry over.
struct Live {
    QTemporaryDir state;
    popup::PopupControl control;
    ControlSink sink{control};
    NotifyService service;
    NotificationServer& server = service.protocol();
    QSignalSpy closed{&server, &NotificationServer::NotificationClosed};
    QSignalSpy actions{&server, &NotificationServer::ActionInvoked};

    explicit Live(ServerSettings settings = quick())
        : service(sink, settings, {}, {state.filePath(QStringLiteral("history.sqlite")), state.filePath(QStringLiteral("dnd"))}) {
        // The service and the control get the same settings, the control as popup options made
        // from them, so a test alters both with one argument.
        control.setOptions(settings.popupOptions());
    }
    // The default timeout of 0 means the notification never expires, so a popup stays until the
    // test ends it and no clock can add a close of its own.
    uint notify(const QString& summary, int timeout = 0, uint replaces = 0, const QStringList& actions = {},
                const QVariantMap& hints = {}) {
        return server.Notify(QStringLiteral("test"), replaces, {}, summary, QStringLiteral("body"), actions, hints,
                             timeout);
    }
    // A plain copy of what the spy holds, so it can be compared with a literal list: one entry per
    // signal, each the id and the reason.
    QList<QVariantList> closes() const { return closed; }
};

// Hidden buttons are passed over, so a match is one a user could click. Null when there is none
// yet, which lets a caller ask again until the popup is up.
QAbstractButton* buttonLabelled(const QString& label) {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QAbstractButton* b : top->findChildren<QAbstractButton*>())
            if (b->text() == label && b->isVisible())
                return b;
    return nullptr;
}

} // namespace

class TstNotifydControl : public StrictTest {
    Q_OBJECT
private slots:
    void answeredBeforeItsWindow_data();
    void answeredBeforeItsWindow();
    void replaceKeepsThePopup();
    void closeNotificationReportsThree();
    void expiryReportsOne();
    void fullQueueReportsFour();
    void listSaysWhichAreOnScreen();
    void actionButton_data();
    void actionButton();
    void lockSuspendsTheControl();
};

// Notify hands out the id and returns (the adaptor answers the client then) before any
// window is made; whatever the client does before the next turn keeps its meaning.
void TstNotifydControl::answeredBeforeItsWindow_data() {
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("shownTitle"); // empty: no popup ever shows
    QTest::addColumn<QList<QVariantList>>("closes"); // with 0 for the notification's id
    QTest::newRow("nothing") << QString() << QStringLiteral("first") << QList<QVariantList>{};
    // A replacement is not a close: the id lives on and no signal is sent.
    QTest::newRow("replaced") << QStringLiteral("replace") << QStringLiteral("second") << QList<QVariantList>{};
    // Reason 3 stands for a close asked for through CloseNotification.
    QTest::newRow("closed") << QStringLiteral("close") << QString() << QList<QVariantList>{{0u, 3u}};
}

void TstNotifydControl::answeredBeforeItsWindow() {
    QFETCH(QString, then);
    QFETCH(QString, shownTitle);
    QFETCH(QList<QVariantList>, closes);
    Live live;
    QSignalSpy shown(&live.control, &popup::PopupControl::popupShown);
    const uint id = live.notify(QStringLiteral("first"));
    QVERIFY(id != 0);
    // The event loop has not run since Notify returned, so a window here would mean that it was
    // made inside the call.
    QCOMPARE(live.control.visibleCount(), 0);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
    if (then == QLatin1String("replace"))
        QCOMPARE(live.notify(QStringLiteral("second"), 0, id), id);
    else if (then == QLatin1String("close"))
        live.server.CloseNotification(id);
    QCOMPARE(live.control.visibleCount(), 0);

    // The id is known only now, so it takes the place of the 0 in the expected rows.
    for (QVariantList& c : closes)
        c[0] = id;
    if (shownTitle.isEmpty()) {
        QTRY_COMPARE(live.closes(), closes);
        // Two more turns: a window left to build would be built by now.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(shown.size(), 0);
        QCOMPARE(live.control.visibleCount() + live.control.queuedCount(), 0);
        // The id has already ended, so closing it again must add no second signal.
        live.server.CloseNotification(id);
        QCOMPARE(live.closes(), closes);
        return;
    }
    QTRY_COMPARE(live.control.visibleCount(), 1);
    // One popupShown even when replaced: the first text never got a window of its own, and the
    // title below is the summary that won.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(QApplication::topLevelWidgets().value(0)->windowTitle(), shownTitle);
    QVERIFY(live.closed.isEmpty());
}

void TstNotifydControl::replaceKeepsThePopup() {
    Live live;
    const uint id = live.notify(QStringLiteral("first"));
    QTRY_COMPARE(live.control.visibleCount(), 1);
    QCOMPARE(live.notify(QStringLiteral("second"), 0, id), id);
    // Shown and waiting are added up, so a replacement that was queued as a second popup would be
    // caught too.
    QCOMPARE(live.control.visibleCount() + live.control.queuedCount(), 1);
    QVERIFY(live.closed.isEmpty());
}

void TstNotifydControl::closeNotificationReportsThree() {
    Live live;
    const uint id = live.notify(QStringLiteral("close me"));
    live.server.CloseNotification(id);
    QTRY_COMPARE(live.closes(), (QList<QVariantList>{{id, 3u}}));
    QTRY_COMPARE(live.control.visibleCount(), 0);
    live.server.CloseNotification(id);
    // The second call for the same id reports nothing; the count is still the one from the first.
    QCOMPARE(live.closed.size(), 1);
}

// Real time: the popup's own clock runs out.
void TstNotifydControl::expiryReportsOne() {
    // Plain settings instead of quick(), so the popup fades at its default speed as well.
    Live live{ServerSettings{}};
    const uint id = live.notify(QStringLiteral("brief"), 30);
    // Reason 1 is expiry. The timeout asked for is 30 ms; the 15 seconds are only a ceiling for a
    // slow machine, and the wait ends as soon as the signal is there.
    QTRY_COMPARE_WITH_TIMEOUT(live.closes(), (QList<QVariantList>{{id, 1u}}), 15000);
}

// The control says only how many popups are on screen; the list says which.
void TstNotifydControl::listSaysWhichAreOnScreen() {
    ServerSettings settings = quick();
    // Room for one popup, so the second has to wait and the list has both states to tell apart.
    settings.visibleLimit = 1;
    Live live(settings);
    // Puts each listed notification into one string, summary then state, such as "a shown".
    const auto states = [&live] {
        QStringList out;
        for (const QVariantMap& n : live.service.control().List())
            out << n.value(QStringLiteral("summary")).toString() + QLatin1Char(' ') + n.value(QStringLiteral("state")).toString();
        return out;
    };
    const uint a = live.notify(QStringLiteral("a"));
    live.notify(QStringLiteral("b"));
    QTRY_COMPARE(live.control.visibleCount(), 1);
    QCOMPARE(states(), (QStringList{"a shown", "b waiting"}));
    live.server.CloseNotification(a);
    // Closing a frees the only place, b moves up into it, and a leaves the list.
    QTRY_COMPARE(states(), (QStringList{"b shown"}));
}

void TstNotifydControl::fullQueueReportsFour() {
    ServerSettings settings = quick();
    settings.visibleLimit = 1;
    // With one place on screen and one in the queue, a takes the screen and b waits; c finds the
    // queue full, so b is closed with reason 4 and c waits instead.
    settings.queueLimit = 1;
    Live live(settings);
    const uint a = live.notify(QStringLiteral("a"));
    const uint b = live.notify(QStringLiteral("b"));
    const uint c = live.notify(QStringLiteral("c"));
    // One shown, one waiting; the oldest waiting one made room.
    QTRY_COMPARE(live.closes(), (QList<QVariantList>{{b, 4u}}));
    QCOMPARE(live.control.visibleCount(), 1);
    QCOMPARE(live.control.queuedCount(), 1);
    live.server.CloseNotification(a);
    live.server.CloseNotification(c);
    // b's close plus one each for a and c makes three; a notification reported twice would break
    // the count.
    QTRY_COMPARE(live.closed.size(), 3);
}

void TstNotifydControl::actionButton_data() {
    QTest::addColumn<bool>("resident");
    QTest::newRow("closes after the action") << false;
    QTest::newRow("resident stays") << true;
}

void TstNotifydControl::actionButton() {
    QFETCH(bool, resident);
    Live live;
    const uint id = live.notify(QStringLiteral("ask"), 0, 0, {QStringLiteral("yes"), QStringLiteral("Yes")},
                                {{"resident", resident}});
    QAbstractButton* yes = nullptr;
    // The window is made in a later turn, so the search is repeated until the button is there. The
    // inner parentheses mark the assignment as meant.
    QTRY_VERIFY((yes = buttonLabelled(QStringLiteral("Yes"))));
    yes->click();
    // click() runs its handlers before it returns, so the action is checked without waiting.
    QCOMPARE(live.actions, (QList<QVariantList>{{id, QStringLiteral("yes")}}));
    if (resident) {
        QCoreApplication::processEvents(); // a close posted by the click would arrive now
        QVERIFY(live.closed.isEmpty());
        QCOMPARE(live.control.visibleCount(), 1);
        // A resident popup outlives its action, so it takes an explicit close, reported as 3.
        // Otherwise the action itself ends the popup, reported as 2, dismissed.
        live.server.CloseNotification(id);
        QTRY_COMPARE(live.closes(), (QList<QVariantList>{{id, 3u}}));
    } else {
        QTRY_COMPARE(live.closes(), (QList<QVariantList>{{id, 2u}}));
    }
}

void TstNotifydControl::lockSuspendsTheControl() {
    Live live;
    const uint before = live.notify(QStringLiteral("before"));
    QTRY_COMPARE(live.control.visibleCount(), 1);
    live.service.lock().setLocked(ScreenLock::X11LockWindow, true);
    // Suspended at once, within the call that sets the lock, and released the same way below.
    QVERIFY(live.control.isSuspended());
    // Urgency 2 is critical, sent as a byte; the notification arrives while the screen is locked.
    const uint critical = live.notify(QStringLiteral("critical"), 0, 0, {}, {{"urgency", QVariant::fromValue(uchar(2))}});
    live.service.lock().setLocked(ScreenLock::X11LockWindow, false);
    QVERIFY(!live.control.isSuspended());
    // After unlocking, both the popup from before the lock and the one that came during it are on
    // screen, and neither was reported closed on the way.
    QTRY_COMPARE(live.control.visibleCount(), 2);
    QVERIFY(live.closed.isEmpty());
    live.server.CloseNotification(before);
    live.server.CloseNotification(critical);
    QTRY_COMPARE(live.closed.size(), 2);
}

QTEST_MAIN(TstNotifydControl)
#include "tst_notifyd_control.moc"
