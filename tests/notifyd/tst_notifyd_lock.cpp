// SPDX-License-Identifier: MIT
// Do-not-disturb kept across restarts and ending by itself; the lock as the session reports
// it (a stand-in logind and screensaver service on a private bus); a locker's window found in
// the X stack.
#include "strict_test.h"
#include "notifyd/do_not_disturb.h"
#include "notifyd/x11_screen.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace notifyd;

// org.freedesktop.ScreenSaver as a desktop's screensaver offers it.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // Both the GetActive reply and the ActiveChanged argument come from this one value, so a
    // client that polls and one that listens hear the same.
    bool active = false;
    // The new state is stored before the signal goes out, so a client that answers ActiveChanged
    // by calling GetActive already gets the new value.
    void setActive(bool on) {
        active = on;
        emit ActiveChanged(on);
    }
public slots:
    bool GetActive() { return active; }
signals:
    void ActiveChanged(bool on);
};

// logind's session object: the LockedHint property and its PropertiesChanged.
class FakeSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)
public:
    // Setting this sends nothing on the bus. It is seen only by a read of the LockedHint property,
    // until the test sends PropertiesChanged itself.
    bool locked = false;
    bool lockedHint() const { return locked; }
};

// Answers GetSession with the same session path for any id and records each id asked, so the test
// can check what the lock looked for.
class FakeManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    QStringList asked;
public slots:
    QDBusObjectPath GetSession(const QString& id) {
        asked << id;
        // This must be the path at which the test registers FakeSession; otherwise the LockedHint
        // read that follows would find no object.
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_37"));
    }
};

// Test data travels in a QVariant between addColumn and QFETCH, so the list type has to be known
// to the meta-type system.
Q_DECLARE_METATYPE(QList<notifyd::StackedWindow>)

class TstNotifydLock : public StrictTest {
    Q_OBJECT
private slots:
    void dndKeptAcrossRestarts();
    void dndUntilEndsByItself();
    void dndFullscreen();
    void lockFromTheSession();
    void lockerOnTop_data();
    void lockerOnTop();
    void whichChangesCount_data();
    void whichChangesCount();
};

// Three DoNotDisturb objects load the same path one after the other, each playing one run of the
// program: the first switches on, the second finds it on and switches off, the third finds it off.
void TstNotifydLock::dndKeptAcrossRestarts() {
    QTemporaryDir dir;
    // Nothing here creates the state directory, so the second object can find the setting only if
    // saving makes the missing directory.
    const QString path = dir.filePath(QStringLiteral("state/do-not-disturb"));
    const QDateTime end = QDateTime::currentDateTime().addSecs(3600);
    {
        // The inner scope destroys the first object before the second loads, so what the second
        // knows must come from the file.
        DoNotDisturb dnd;
        dnd.load(path);
        QVERIFY(!dnd.isOn());
        QVERIFY(dnd.set(true, end));
        QVERIFY(dnd.holds());
    }
    DoNotDisturb again;
    // The spy is attached before load(), so the change that loading itself makes is the one
    // counted below.
    QSignalSpy changed(&again, &DoNotDisturb::changed);
    again.load(path);
    QVERIFY(again.isOn());
    // Compared in whole seconds, so an end stored without its milliseconds still matches.
    QCOMPARE(again.until().toSecsSinceEpoch(), end.toSecsSinceEpoch());
    QCOMPARE(changed.size(), 1);
    // An end already past is refused and changes nothing.
    QVERIFY(!again.set(true, QDateTime::currentDateTime().addSecs(-1)));
    QVERIFY(again.isOn());
    // Switching off has to be written as well as switching on, or the third object would load the
    // hour-long end that is still ahead.
    QVERIFY(again.set(false));
    DoNotDisturb third;
    third.load(path);
    QVERIFY(!third.isOn());
}

// An end 300 ms away runs out while the object lives, and the off state must also be what a later
// run loads.
void TstNotifydLock::dndUntilEndsByItself() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("do-not-disturb"));
    DoNotDisturb dnd;
    dnd.load(path);
    // Attached after load(), so only set() and the end running out are counted.
    QSignalSpy changed(&dnd, &DoNotDisturb::changed);
    QVERIFY(dnd.set(true, QDateTime::currentDateTime().addMSecs(300)));
    QVERIFY(dnd.holds());
    // One change for switching on and one for the end. The waiting macro runs the event loop,
    // without which no timer could fire.
    QTRY_COMPARE(changed.size(), 2);
    QVERIFY(!dnd.isOn());
    // The end is cleared together with the state, so no stale time is left to show.
    QVERIFY(!dnd.until().isValid());
    DoNotDisturb after;
    after.load(path);
    QVERIFY(!after.isOn());
}

// isOn() is the user's own switch, while holds() also takes in the full-screen rule. The test
// drives only the rule, so isOn() stays false throughout.
void TstNotifydLock::dndFullscreen() {
    DoNotDisturb dnd;
    QSignalSpy changed(&dnd, &DoNotDisturb::changed);
    dnd.setFullscreenActive(true);
    QVERIFY(!dnd.holds()); // the setting is off by default
    // The full-screen window was reported before the rule was switched on, so the rule must act on
    // the remembered state and not wait for the next report.
    dnd.setFullscreenRule(true);
    QVERIFY(dnd.holds());
    QVERIFY(!dnd.isOn());
    dnd.setFullscreenActive(false);
    QVERIFY(!dnd.holds());
    // One change when holding began and one when it ended. The first report, made with the rule
    // off, altered nothing and so is not counted.
    QCOMPARE(changed.size(), 2);
}

void TstNotifydLock::lockFromTheSession() {
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run under dbus-run-session");
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session id in the environment the lock asks logind for the session "auto", which is
    // what the check on manager.asked expects.
    qunsetenv("XDG_SESSION_ID");

    // Neither offered: nothing is said, nothing is locked.
    {
        ScreenLock quiet;
        QSignalSpy changed(&quiet, &ScreenLock::changed);
        // The same bus is passed for both arguments, so the logind side is also looked up on the
        // private bus and not on the real system bus.
        quiet.watchBuses(bus, bus);
        // The bus answers in order: once this is answered, so are the questions before it.
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
                 QDBus::BlockWithGui);
        // The replies may be queued in this thread by now; this delivers them, so an unwanted
        // change would show in the spy.
        QCoreApplication::processEvents();
        QVERIFY(changed.isEmpty());
    }

    // Both offered on a connection of their own; logind stands in on the session bus.
    QDBusConnection services = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("services"));
    FakeScreenSaver saver;
    FakeManager manager;
    FakeSession session;
    // The objects are registered before the service names are claimed, so whoever reacts to a name
    // appearing finds the object behind it.
    QVERIFY(services.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(services.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                                    QDBusConnection::ExportAllSlots));
    QVERIFY(services.registerObject(QStringLiteral("/org/freedesktop/login1/session/_37"), &session,
                                    QDBusConnection::ExportAllProperties));
    QVERIFY(services.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    QVERIFY(services.registerService(QStringLiteral("org.freedesktop.login1")));
    session.locked = true; // locked before the server starts

    ScreenLock lock;
    QSignalSpy changed(&lock, &ScreenLock::changed);
    lock.watchBuses(bus, bus);
    // No PropertiesChanged was sent for this state, so the lock can learn it only by reading the
    // property. The fakes live in this thread and answer while the macro runs the event loop.
    QTRY_VERIFY(lock.isLocked());
    QCOMPARE(manager.asked, QStringList{QStringLiteral("auto")});

    // Changes the property and then announces it, in that order, so that a read after the signal
    // agrees with it. Qt does not send PropertiesChanged for exported properties by itself, hence
    // the hand-made message.
    auto lockedHint = [&](bool on) {
        session.locked = on;
        QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1/session/_37"),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("PropertiesChanged"));
        // The standard arguments in order: the interface, the changed properties with their
        // values, and the names of properties invalidated without a value.
        m << QStringLiteral("org.freedesktop.login1.Session") << QVariantMap{{"LockedHint", on}} << QStringList();
        QVERIFY(services.send(m));
    };
    // Locked while either says so (the count of changes at the end shows that no unlock
    // came between these two).
    saver.setActive(true);
    // The screensaver was switched on before the hint goes off, so at each moment at least one
    // source says locked.
    lockedHint(false);
    saver.setActive(false);
    QTRY_VERIFY(!lock.isLocked());
    lockedHint(true);
    QTRY_VERIFY(lock.isLocked());
    lockedHint(false);
    QTRY_VERIFY(!lock.isLocked());

    // A screensaver that goes away no longer holds the screen.
    saver.setActive(true);
    QTRY_VERIFY(lock.isLocked());
    // Only the name is given up: saver.active is still true and no ActiveChanged is sent, so the
    // unlock must follow from the name losing its owner.
    QVERIFY(services.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver")));
    QTRY_VERIFY(!lock.isLocked());
    // Locked at the start, unlocked, locked and unlocked by the hint, locked by the screensaver,
    // unlocked when its name went: six changes. An extra unlock in the overlap above would have
    // made it more.
    QCOMPARE(changed.size(), 6);
    QDBusConnection::disconnectFromBus(QStringLiteral("services"));
}

void TstNotifydLock::lockerOnTop_data() {
    QTest::addColumn<QList<StackedWindow>>("topFirst");
    QTest::addColumn<QList<QRect>>("monitors");
    QTest::addColumn<bool>("locked");

    const QRect screen(0, 0, 1280, 1024);
    const QList<QRect> one{screen};
    // The two flags are mapped and override-redirect, in that order; a locker has both set and
    // covers the screen.
    const StackedWindow locker{true, true, screen};
    const StackedWindow popup{true, true, QRect(1000, 900, 260, 100)};
    const StackedWindow managedFull{true, false, screen};
    const StackedWindow desktop{true, false, QRect(0, 0, 800, 600)};
    QTest::newRow("nothing") << QList<StackedWindow>{} << one << false;
    QTest::newRow("i3lock on top") << QList<StackedWindow>{locker, desktop} << one << true;
    QTest::newRow("a popup above the locker") << QList<StackedWindow>{popup, locker, desktop} << one << true;
    QTest::newRow("the locker unmapped") << QList<StackedWindow>{{false, true, screen}, desktop} << one << false;
    QTest::newRow("a full-screen program") << QList<StackedWindow>{managedFull, desktop} << one << false;
    // The same locker as in the second row, but beneath a managed window that covers it. Order in
    // the stack therefore matters, not just the presence of a locker.
    QTest::newRow("a full-screen program above a locker") << QList<StackedWindow>{managedFull, locker} << one << false;
    QTest::newRow("a small override-redirect window only") << QList<StackedWindow>{popup, desktop} << one << false;
    // The rectangle spans -1 to 1280 across and -1 to 1024 down, one pixel beyond the screen on
    // each side, so the test is for covering and not for equal size.
    QTest::newRow("a border counts") << QList<StackedWindow>{{true, true, QRect(-1, -1, 1282, 1026)}} << one << true;
    // The second monitor starts where the first ends, at x 1280, and is 1920 wide, so a window
    // over both must reach 1280 + 1920 = 3200.
    const QList<QRect> two{screen, QRect(1280, 0, 1920, 1080)};
    QTest::newRow("covering one of two monitors") << QList<StackedWindow>{locker} << two << false;
    QTest::newRow("covering both monitors")
        << QList<StackedWindow>{{true, true, QRect(0, 0, 3200, 1080)}} << two << true;
}

void TstNotifydLock::lockerOnTop() {
    QFETCH(QList<StackedWindow>, topFirst);
    QFETCH(QList<QRect>, monitors);
    QFETCH(bool, locked);
    // The namespace is spelled out because inside this class the plain name finds the test slot
    // and not the function under test.
    QCOMPARE(notifyd::lockerOnTop(topFirst, monitors), locked);
}

// Our own popups (and any window smaller than the screen) coming, going and moving cost no
// look at the whole stack; a window that covers the screen, or one not known, does.
void TstNotifydLock::whichChangesCount_data() {
    // An empty optional stands for a window whose geometry is not known, which has to count
    // because it might be the locker.
    QTest::addColumn<std::optional<QRect>>("before");
    QTest::addColumn<std::optional<QRect>>("after");
    QTest::addColumn<bool>("counts");
    const QRect screen(0, 0, 1280, 1024);
    const QRect popup(1000, 900, 260, 100);
    // Mapping or unmapping leaves the geometry alone, so before and after are the same rectangle.
    QTest::newRow("a popup mapped or unmapped") << std::optional(popup) << std::optional(popup) << false;
    QTest::newRow("a popup moved") << std::optional(popup) << std::optional(popup.translated(0, -80)) << false;
    QTest::newRow("a window not known") << std::optional<QRect>() << std::optional<QRect>() << true;
    QTest::newRow("a locker mapped") << std::optional(screen) << std::optional(screen) << true;
    // It is enough that one side covers the screen: here the new geometry does, in the next row
    // the old one.
    QTest::newRow("a window made full-screen") << std::optional(popup) << std::optional(screen) << true;
    QTest::newRow("a full-screen window made small") << std::optional(screen) << std::optional(popup) << true;
    QTest::newRow("larger than the screen") << std::optional(popup) << std::optional(QRect(-1, -1, 1282, 1026)) << true;
    // One row of pixels short of 1024, so it cannot hide the whole screen and does not count.
    QTest::newRow("almost the screen") << std::optional(popup) << std::optional(QRect(0, 0, 1280, 1023)) << false;
}

void TstNotifydLock::whichChangesCount() {
    QFETCH(std::optional<QRect>, before);
    QFETCH(std::optional<QRect>, after);
    QFETCH(bool, counts);
    QCOMPARE(notifyd::mayChangeLocker(before, after, {QRect(0, 0, 1280, 1024)}), counts);
}

QTEST_MAIN(TstNotifydLock)
#include "tst_notifyd_lock.moc"
