// SPDX-License-Identifier: MIT
// Which screen a popup goes on, on two screens side by side (the offscreen platform, given a
// screen layout of its own).
#include "strict_test.h"
#include "popup/popup_control.h"
#include "popup/popup_control_p.h"
#include "popup/popup_timeline.h"
#include "popup/popup_window.h"
#include "popup/waiting_card.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <qpa/qplatformnativeinterface.h>
#include <QTest>

using namespace popup;

// Shows popups on a simulated desktop of two screens and checks by rectangle where they are
// placed. main() writes the starting layout to a file and names it in the environment before the
// application exists; setScreens() swaps the layout while the program runs. The screens are shared
// by the whole process, so a test that removes or adds one puts the two back before it ends. Tests
// let the event loop turn after showing or changing something, then read the windows through the
// control's private object.
Q_DECLARE_METATYPE(popup::ScreenChoice)

namespace {

// These must agree with the layout main() writes. The screens touch without a gap: the left one's
// last column is 1023 and the right one begins at 1024.
const QRect kLeft(0, 0, 1024, 768);
const QRect kRight(1024, 0, 1280, 1024);

// The offscreen platform's screens, changed while the program runs as a monitor is
// unplugged or plugged in.
void setScreens(const QList<std::pair<QString, QRect>>& screens) {
    // The entries have the same keys as the JSON in main(), since the platform reads both as one
    // configuration.
    QJsonArray list;
    for (const auto& [name, r] : screens)
        list.append(QJsonObject{{"name", name}, {"x", r.x()}, {"y", r.y()}, {"width", r.width()},
                                {"height", r.height()}, {"logicalDpi", 96}, {"dpr", 1}});
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    using Set = void (*)(const QJsonObject&, QPlatformNativeInterface*);
    // The platform plugin hands its function out as an untyped pointer, so the signature in the
    // cast has to match the plugin's exactly; the compiler cannot check it.
    auto set = reinterpret_cast<Set>(native->nativeResourceForIntegration("setConfiguration"));
    // Leaves the helper before a null pointer could be called.
    QVERIFY(set);
    set(QJsonObject{{"screens", list}}, native);
}

// Null while there is no screen of that name, so a test can wait for a screen to come back by
// polling this.
QScreen* screenNamed(const QString& name) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == name)
            return s;
    return nullptr;
}

} // namespace

class TestPopupScreens : public StrictTest {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Stops the run early if the platform did not take the layout, as every expected position
        // below depends on it.
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), kLeft);
    }

    void screenChoice_data() {
        QTest::addColumn<ScreenChoice>("choice");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QRect>("screen");
        // The pointer is on the right while the left is expected, so following the pointer by
        // mistake would fail. The named row and the three later fallback rows are set up the same
        // way.
        QTest::newRow("primary") << ScreenChoice::Primary << QString() << QPoint(1500, 500) << kLeft;
        QTest::newRow("named") << ScreenChoice::Named << QStringLiteral("right") << QPoint(10, 10)
                               << kRight;
        // A name that matches no screen still gives a popup, on the primary screen.
        QTest::newRow("unknown name: primary") << ScreenChoice::Named << QStringLiteral("gone")
                                               << QPoint(1500, 500) << kLeft;
        QTest::newRow("pointer on the right") << ScreenChoice::Pointer << QString()
                                              << QPoint(1500, 500) << kRight;
        QTest::newRow("pointer on the left") << ScreenChoice::Pointer << QString()
                                             << QPoint(100, 100) << kLeft;
        QTest::newRow("host without a host: primary") << ScreenChoice::Host << QString()
                                                      << QPoint(1500, 500) << kLeft;
        // The plain platform does not know other programs' windows.
        QTest::newRow("active window unknown: primary") << ScreenChoice::ActiveWindow << QString()
                                                        << QPoint(1500, 500) << kLeft;
    }
    void screenChoice() {
        QFETCH(ScreenChoice, choice);
        QFETCH(QString, name);
        QFETCH(QPoint, pointer);
        QFETCH(QRect, screen);
        // The pointer has to be in place before show(), because one of the choices goes by it.
        QCursor::setPos(pointer);
        // Fades keep their defaults here, so the checks read targetRect(), where the popup is to
        // stand, and not its geometry of the moment.
        PopupControl control;
        PopupOptions o = control.options();
        o.screen = choice;
        o.screenName = name;
        control.setOptions(o);
        const PopupKey key = control.show(1, QStringLiteral("Saved"), QStringLiteral("report.pdf"));
        QCoreApplication::processEvents();
        PopupWindow* w = PopupControlPrivate::get(&control)->window(key);
        QVERIFY(w);
        // The whole popup has to be on the screen, not just its corner.
        QVERIFY2(screen.contains(w->targetRect()), qPrintable(QStringLiteral("%1,%2").arg(
                                                       w->targetRect().x()).arg(w->targetRect().y())));
        // Bottom right of that screen, its margin kept.
        QCOMPARE(w->targetRect().bottomRight(), screen.bottomRight() - QPoint(8, 8));
    }

    // Each screen keeps its own stack: the first popup on the right stands at its corner
    // whatever the left one holds, and the left one closing up moves nothing on the right.
    void eachScreenItsOwnStack() {
        PopupControl control;
        auto* d = PopupControlPrivate::get(&control);
        PopupOptions o = control.options();
        o.fadeInSpeed = o.fadeOutSpeed = 0;
        o.delay = 0;
        o.screen = ScreenChoice::Named;
        // The screen name is an option of the whole control, so it is set before each show(). The
        // turn of the event loop lets each popup take its place before the next one comes.
        const auto showOn = [&](const QString& screen, qint32 id) {
            o.screenName = screen;
            control.setOptions(o);
            const PopupKey key = control.show(id, QStringLiteral("Popup %1").arg(id), QString());
            QCoreApplication::processEvents();
            return key;
        };
        // The right popup comes between the second and third on the left, so a stack shared by
        // both screens would show in its position.
        const PopupKey left1 = showOn(QStringLiteral("left"), 1);
        const PopupKey left2 = showOn(QStringLiteral("left"), 2);
        const PopupKey right = showOn(QStringLiteral("right"), 3);
        const PopupKey left3 = showOn(QStringLiteral("left"), 4);
        QVERIFY(d->window(left1) && d->window(left2) && d->window(right) && d->window(left3));
        const QRect onTheRight = d->window(right)->targetRect();
        // The right screen's last pixel is (2303, 1023), so with the margin of 8 the popup's last
        // pixel is (2295, 1015).
        QCOMPARE(onTheRight.bottomRight(), kRight.bottomRight() - QPoint(8, 8));
        const QRect middle = d->window(left2)->targetRect();
        // The stack grows upwards. If the middle popup starts at y 650, the one above ends at 643,
        // which leaves six free rows between them.
        QCOMPARE(d->window(left3)->targetRect().bottom() + 7, middle.top());

        // Closing the middle one leaves a hole that the popup above has to drop into, ending on
        // the same row.
        QVERIFY(control.close(left2, CloseMode::Immediately));
        QCOMPARE(d->window(left3)->targetRect().bottom(), middle.bottom());
        QCOMPARE(d->window(left3)->geometry(), d->window(left3)->targetRect()); // nothing fades: at once
        QCOMPARE(d->window(right)->targetRect(), onTheRight);
        control.closeAll(CloseMode::Immediately);
    }

    // The host widget's screen; popups already shown stay when the choice changes.
    void hostScreenAndShownPopupsStay() {
        // Declared before the control, so it is destroyed after the control that was given its
        // address.
        QWidget host;
        // From (1124, 100) and 200 wide, the host lies wholly on the right screen.
        host.setGeometry(QRect(kRight.topLeft() + QPoint(100, 100), QSize(200, 100)));
        host.show();
        QCOMPARE(host.screen(), screenNamed(QStringLiteral("right")));
        PopupControl control;
        control.setHostWidget(&host);
        // The screen choice is still the default one, and with a host set that has to lead to the
        // host's screen.
        const PopupKey first = control.show(1, QStringLiteral("On the right"), QString());
        QCoreApplication::processEvents();
        auto* d = PopupControlPrivate::get(&control);
        QVERIFY(kRight.contains(d->window(first)->targetRect()));
        PopupOptions o = control.options();
        o.screen = ScreenChoice::Primary;
        control.setOptions(o);
        const PopupKey second = control.show(2, QStringLiteral("On the left"), QString());
        QCoreApplication::processEvents();
        QVERIFY(kLeft.contains(d->window(second)->targetRect()));
        // New options apply to popups shown afterwards; the first must not jump to the primary
        // screen.
        QVERIFY(kRight.contains(d->window(first)->targetRect()));
    }

    // A screen that goes takes none of its popups with it: they move to the one that is
    // there, at their place there, and keep their time; one asked for that screen goes
    // elsewhere meanwhile, and on it again once it is back.
    void screenThatGoes() {
        PopupControl control;
        // Watches the whole test: losing a screen and getting it back must not close any popup.
        QSignalSpy closed(&control, &PopupControl::closed);
        PopupOptions o = control.options();
        o.fadeInSpeed = o.fadeOutSpeed = 0;
        o.delay = 0;
        o.screen = ScreenChoice::Named;
        o.screenName = QStringLiteral("right");
        control.setOptions(o);
        PopupMessage m;
        m.id = 1;
        m.activeText = QStringLiteral("On the right");
        // A minute is far longer than the test takes, so a popup that vanishes cannot have run out
        // of time.
        m.displayMs = 60000;
        const PopupKey first = control.show(m);
        m.id = 2;
        m.activeText = QStringLiteral("Also on the right");
        const PopupKey second = control.show(m);
        auto* d = PopupControlPrivate::get(&control);
        QTRY_VERIFY(d->window(first) && d->window(second));
        QVERIFY(kRight.contains(d->window(first)->targetRect()));
        // Read before the screen goes, as the upper bound for what may be left afterwards.
        const int before = d->window(first)->timeline()->remainingMs();

        setScreens({{QStringLiteral("left"), kLeft}});
        QTRY_COMPARE(QGuiApplication::screens().size(), 1);
        for (PopupKey key : {first, second}) {
            PopupWindow* w = d->window(key);
            QVERIFY(w);
            // Both the intended place and the real window are checked, since a new target alone
            // would leave the window where the lost screen was.
            QTRY_VERIFY2(kLeft.contains(w->targetRect()) && kLeft.contains(w->geometry()) && w->isVisible(),
                         qPrintable(QStringLiteral("%1,%2").arg(w->targetRect().x()).arg(w->targetRect().y())));
        }
        // At the same corner of the screen it went to, one above the other.
        QCOMPARE(d->window(first)->targetRect().bottomRight(), kLeft.bottomRight() - QPoint(8, 8));
        QVERIFY(!d->window(first)->targetRect().intersects(d->window(second)->targetRect()));
        // With the check below, this shows that the time ran on through the move: no more is left
        // than before, and of the 60000 ms at most 10000 are used.
        QVERIFY(d->window(first)->timeline()->remainingMs() <= before);
        QVERIFY(d->window(first)->timeline()->remainingMs() > 50000);

        // The options still name the right screen, which is gone now, so this popup has to fall
        // back to the left one.
        m.id = 3;
        m.activeText = QStringLiteral("While it is away");
        const PopupKey third = control.show(m);
        QTRY_VERIFY(d->window(third));
        QVERIFY(kLeft.contains(d->window(third)->targetRect()));

        // Also restores the layout that the following tests start from.
        setScreens({{QStringLiteral("left"), kLeft}, {QStringLiteral("right"), kRight}});
        QTRY_VERIFY(screenNamed(QStringLiteral("right")));
        m.id = 4;
        m.activeText = QStringLiteral("It is back");
        const PopupKey fourth = control.show(m);
        QTRY_VERIFY(d->window(fourth));
        // No option was changed since the third popup, so the name is looked up anew for each
        // popup shown.
        QVERIFY(kRight.contains(d->window(fourth)->targetRect()));
        QVERIFY(closed.isEmpty());
        control.closeAll(CloseMode::Immediately);
    }

    // The card that counts the popups waiting beyond the limit goes where its stack goes when
    // the screen goes, and stands at the end of it there.
    void waitingCardFollowsItsStack() {
        PopupControl control;
        PopupOptions o = control.options();
        o.fadeInSpeed = o.fadeOutSpeed = 0;
        o.delay = 0;
        o.screen = ScreenChoice::Named;
        o.screenName = QStringLiteral("right");
        o.visibleLimit = 2;
        control.setOptions(o);
        // Four popups against a limit of two: two get windows and two wait, which is why the card
        // reads "2 more" further down.
        for (int id = 1; id <= 4; ++id)
            control.show(id, QStringLiteral("Popup %1").arg(id), QStringLiteral("Waits its turn"));
        auto* d = PopupControlPrivate::get(&control);
        // The card is tested first because it is null while nothing waits.
        QTRY_VERIFY(d->card && d->popups().size() == 2);
        QVERIFY(kRight.contains(d->card->geometry()));

        setScreens({{QStringLiteral("left"), kLeft}});
        QTRY_COMPARE(QGuiApplication::screens().size(), 1);
        // The list is fetched again at each try, and its size is tested before its entries are
        // used.
        QTRY_VERIFY(d->popups().size() == 2 && kLeft.contains(d->popups()[0]->targetRect()) &&
                    kLeft.contains(d->popups()[1]->targetRect()));
        QTRY_VERIFY(d->card && kLeft.contains(d->card->geometry()));
        // The order of the list is not relied on. Since y grows downwards, the popup with the
        // smaller top is the upper one, at the end of the stack.
        const QRect upper = d->popups()[0]->targetRect().top() < d->popups()[1]->targetRect().top()
                                ? d->popups()[0]->targetRect()
                                : d->popups()[1]->targetRect();
        // The card keeps the same distance as a popup would: with the upper popup starting at 600,
        // the card ends at 593.
        QTRY_COMPARE(d->card->geometry().bottom(), upper.top() - 7);
        QCOMPARE(d->card->text(), QStringLiteral("2 more"));

        setScreens({{QStringLiteral("left"), kLeft}, {QStringLiteral("right"), kRight}});
        QTRY_VERIFY(screenNamed(QStringLiteral("right")));
        control.closeAll(CloseMode::Immediately);
        // With nothing left waiting, the card has to go as well.
        QTRY_VERIFY(!d->card);
    }

    // A surface the window system takes away (a compositor closes a layer surface when its
    // output goes) is made again on another screen; one taken again and again at once waits,
    // hidden with its time held, for a screen to come.
    void surfaceTakenAway() {
        PopupControl control;
        QSignalSpy closed(&control, &PopupControl::closed);
        PopupOptions o = control.options();
        o.fadeInSpeed = o.fadeOutSpeed = 0;
        o.delay = 0;
        o.screen = ScreenChoice::Primary;
        control.setOptions(o);
        PopupMessage m;
        m.id = 1;
        m.activeText = QStringLiteral("Stays");
        m.displayMs = 60000;
        const PopupKey key = control.show(m);
        auto* d = PopupControlPrivate::get(&control);
        QTRY_VERIFY(d->window(key) && d->window(key)->isVisible());
        // Kept through all the losses below: the surface is made again for the same window object.
        PopupWindow* w = d->window(key);
        QVERIFY(kLeft.contains(w->targetRect()));

        // Emitted by hand, because the offscreen platform has no compositor that would take a
        // surface away.
        emit w->surfaceLost();
        QTRY_VERIFY(kRight.contains(w->targetRect()) && w->isVisible());
        QCOMPARE(w->targetRect().bottomRight(), kRight.bottomRight() - QPoint(8, 8));

        // Four losses with only one turn of the event loop after each, so the popup has no quiet
        // time on any screen in between.
        for (int i = 0; i < 4; ++i) {
            emit w->surfaceLost();
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY(!w->isVisible());
        QVERIFY(w->timeline()->paused());
        // If the countdown were still running, the 50 ms wait would make the two readings differ.
        const int held = w->timeline()->remainingMs();
        QTest::qWait(50);
        QCOMPARE(w->timeline()->remainingMs(), held);

        // Adding a screen is what brings the popup back. This one starts at 2304, which is 1024 +
        // 1280, directly right of the other two.
        setScreens({{QStringLiteral("left"), kLeft}, {QStringLiteral("right"), kRight},
                    {QStringLiteral("third"), QRect(2304, 0, 800, 600)}});
        QTRY_VERIFY(w->isVisible());
        QVERIFY(!w->timeline()->paused());
        // The new screen only prompts another try; the popup itself is expected on one of the
        // first two.
        QVERIFY(kLeft.contains(w->targetRect()) || kRight.contains(w->targetRect()));
        QVERIFY(closed.isEmpty());
        // Takes the third screen away again, so later tests find the usual two.
        setScreens({{QStringLiteral("left"), kLeft}, {QStringLiteral("right"), kRight}});
        control.closeAll(CloseMode::Immediately);
    }
};

// Written out in place of QTEST_MAIN, because the layout must be known before the application is
// built.
int main(int argc, char* argv[]) {
    // Two screens side by side, the left one primary.
    QTemporaryFile layout;
    // A temporary file has no name until it has been opened, and the name is needed below.
    if (!layout.open())
        return 1;
    layout.write(R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "dpr": 1},
        {"name": "right", "x": 1024, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "dpr": 1}
    ]})");
    // Writes the buffered text to disk before the platform reads it. The file itself stays until
    // this object is destroyed at the end of main().
    layout.close();
    // The platform is chosen while QApplication is built, so setting this any later would have no
    // effect.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + layout.fileName().toLocal8Bit());
    QApplication app(argc, argv);
    TestPopupScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_popup_screens.moc"
