// SPDX-License-Identifier: MIT
#include "strict_test.h"
#include "dispatch/quorvel_message.h"
#include "popup/appearance.h"
#include "popup/placement.h"
#include "popup/popup_timeline.h"
#include "popup/popup_window.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLabel>
#include <QPointer>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>

#include <limits>

using namespace popup;

namespace {

// Drives popups through Quorvel_Message and checks what a user or host program would notice:
// control events and their order, placement, texts, locking, dragging and closing. Tests set
// properties first, since a popup keeps the options it was shown with, then open it with show()
// and act on it by mouse input or by seeking its timeline, which makes times exact without
// waiting. Events are recorded by a QSignalSpy and filtered by popup id. A popup may be deleted
// once it closes, so tests that close one hold it in a QPointer and wait for that to become null.
constexpr qint32 kMin = std::numeric_limits<qint32>::min();
constexpr qint32 kMax = std::numeric_limits<qint32>::max();

void set(Quorvel_Message& c, DispId id, qint32 v) { c.put(id, Variant::i4(v)); }
void setFlag(Quorvel_Message& c, DispId id, bool v) { c.put(id, Variant::boolean(v)); }

// Quick popups: no fades, staying until closed, nothing kept apart.
void quick(Quorvel_Message& c, qint32 delay = 0) {
    set(c, DispId::FadeInSpeed, 0);
    set(c, DispId::FadeOutSpeed, 0);
    set(c, DispId::PopupDelay, delay);
    set(c, DispId::PreventOverlay, 0);
}

// Goes through the ShowPopup dispatch call and takes the newest popup from the end of popups(), so
// it may be used only where the call really opens one: last() needs a list that is not empty. The
// id travels as a 16-bit integer, so ids used here must fit in a qint16.
PopupWindow* show(Quorvel_Message& c, qint32 id, const QString& active = QStringLiteral("Active"),
                  const QString& message = QStringLiteral("Message")) {
    c.call(DispId::ShowPopup, {Variant::i2(qint16(id)), Variant::bstr(active),
                               Variant::bstr(message)});
    return c.popups().last();
}

// Control events (position) raised for one popup, in order.
QList<int> eventsFor(const QSignalSpy& spy, qint32 id) {
    // The first signal argument is the event's position and the second the popup id. Events of
    // other popups are skipped, so one spy can serve a test that shows several.
    QList<int> out;
    for (const QList<QVariant>& args : spy)
        if (args.at(1).toInt() == id)
            out.append(args.at(0).toInt());
    return out;
}

// Expected lists hold plain integers because eventsFor() reads the events back that way.
int ev(ControlEvent e) { return int(e); }

// The events of a popup left alone until it times out.
const QList<int> kWholeLife = {ev(ControlEvent::PopupWindowShow),
                               ev(ControlEvent::PopupFadeInComplete),
                               ev(ControlEvent::PopupFadeOutBegin),
                               ev(ControlEvent::PopupWindowClose)};

// Sends the event straight to the widget instead of moving the pointer, so the result does not
// depend on where the popup lies. sendEvent() delivers before it returns, and callers can check
// the effect on the next line.
void hover(QWidget* w, bool enter) {
    if (enter) {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
}

// Runs the popup's clock on to `left` ms from now: it must still be there 1 ms before and
// be closing exactly then.
bool runsOutAfter(PopupWindow* p, int left) {
    // seek() takes an absolute time, so the time left is added to the current one. At 2000 with
    // 3000 left, the popup is looked at first at 4999 and then at 5000.
    PopupTimeline* t = p->timeline();
    const int now = t->currentTime();
    t->seek(now + left - 1);
    // Without this check a popup that closes too early would pass, because it would still be
    // closing after the second seek.
    if (p->isClosing())
        return false;
    t->seek(now + left);
    return p->isClosing();
}

// Runs the popup's clock to its end.
void runOut(PopupWindow* p) {
    // Needs a popup with a countdown. For one that stays, remainingMs() is -1, and the sum would
    // be a time just before the current one instead of the end.
    PopupTimeline* t = p->timeline();
    t->seek(t->currentTime() + t->remainingMs());
}

// Fusion with a single answer changed: an animation duration of 0 is how a style asks widgets not
// to animate. Other hints pass through.
class NoAnimationStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the base style, so nothing else has to delete it.
    NoAnimationStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption* o, const QWidget* w,
                  QStyleHintReturn* r) const override {
        if (hint == SH_Widget_Animation_Duration)
            return 0;
        return QProxyStyle::styleHint(hint, o, w, r);
    }
};

} // namespace

class TestPopupWindow : public StrictTest {
    Q_OBJECT
private slots:
    // A fixed style keeps sizes and animation hints from changing with the desktop the test runs
    // on.
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }

    // The target column is the object name of a child widget, and the expected column lists events
    // in the order they must arrive. A click on the close button, for example, is reported before
    // the closing it causes.
    void buttonsRaiseTheirEvents_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("lockOnClick");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("locked");
        using E = ControlEvent;
        QTest::newRow("close") << "closeButton" << false
                               << QList<int>{ev(E::PopupCloseButtonClick), ev(E::PopupWindowClose)}
                               << true << false;
        QTest::newRow("arrow") << "arrowButton" << false
                               << QList<int>{ev(E::PopupArrowButtonClick)} << false << false;
        QTest::newRow("lock") << "lockButton" << false
                              << QList<int>{ev(E::PopupLockButtonClick), ev(E::PopupLockChange)}
                              << false << true;
        QTest::newRow("active text") << "activeText" << false
                                     << QList<int>{ev(E::PopupActionTextClick)} << false << false;
        QTest::newRow("message") << "messageText" << false << QList<int>{ev(E::PopupClick)}
                                 << false << false;
        QTest::newRow("message, lock on click")
            << "messageText" << true << QList<int>{ev(E::PopupClick), ev(E::PopupLockChange)}
            << false << true;
    }
    void buttonsRaiseTheirEvents() {
        QFETCH(QString, target);
        QFETCH(bool, lockOnClick);
        QFETCH(QList<int>, expected);
        QFETCH(bool, closes);
        QFETCH(bool, locked);
        Quorvel_Message c;
        quick(c, 1); // with a countdown, so the close button shows only when asked for
        setFlag(c, DispId::ShowLockButton, true);
        setFlag(c, DispId::ShowArrowButton, true);
        // Left off in the lock-on-click row, so that the close button seen at the end of the test
        // can only have come from the lock.
        setFlag(c, DispId::ShowCloseButton, !lockOnClick);
        setFlag(c, DispId::LockOnClick, lockOnClick);
        QPointer<PopupWindow> p = show(c, 42);
        // Created after the popup is shown, so the show and fade-in events are not part of the
        // expected lists.
        QSignalSpy spy(&c, &Dispatch::controlEvent);
        QWidget* w = p->findChild<QWidget*>(target);
        QVERIFY(w);
        // A point near the corner and not the centre: the active text reacts only over its
        // letters, and the middle of its row may lie past them.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(eventsFor(spy, 42), expected);
        // Catches events raised for a different id, which the filtered comparison above would pass
        // over.
        QCOMPARE(spy.count(), expected.size());
        if (closes) {
            // The popup is deleted here, so the test has to return before the checks below use the
            // pointer.
            QTRY_VERIFY(p.isNull());
            return;
        }
        QCOMPARE(p->isLocked(), locked);
        QCOMPARE(p->findChild<QAbstractButton*>(QStringLiteral("lockButton"))->isChecked(), locked);
        if (lockOnClick) // the close button appears so that a locked popup can be closed
            QVERIFY(p->findChild<QWidget*>(QStringLiteral("closeButton"))->isVisible());
    }

    void lockButtonTogglesBack() {
        Quorvel_Message c;
        quick(c);
        setFlag(c, DispId::ShowLockButton, true);
        PopupWindow* p = show(c, 1);
        auto* lock = p->findChild<QAbstractButton*>(QStringLiteral("lockButton"));
        QTest::mouseClick(lock, Qt::LeftButton);
        // The first click locks and this one unlocks. The popup's state and the button's checked
        // mark must both go back.
        QTest::mouseClick(lock, Qt::LeftButton);
        QVERIFY(!p->isLocked());
        QVERIFY(!lock->isChecked());
    }

    void timeoutClosesOnce_data() {
        QTest::addColumn<int>("fadeIn");
        QTest::addColumn<int>("fadeOut");
        QTest::newRow("no fades") << 0 << 0;
        QTest::newRow("fades") << 10 << 10;
    }
    void timeoutClosesOnce() {
        QFETCH(int, fadeIn);
        QFETCH(int, fadeOut);
        Quorvel_Message c;
        quick(c, 1);
        set(c, DispId::FadeInSpeed, fadeIn);
        set(c, DispId::FadeOutSpeed, fadeOut);
        QSignalSpy spy(&c, &Dispatch::controlEvent);
        QPointer<PopupWindow> p = show(c, 7);
        // Speed 10 gives a fade of 3000 / 10 = 300 ms and a delay of 1 gives 2000 ms in view, so a
        // popup with both fades lives 300 + 2000 + 300 = 2600 ms.
        const int fadeMs = fadeIn ? 300 : 0;
        QCOMPARE(p->timeline()->remainingMs(), fadeMs + 2000 + fadeMs);
        // mid(0, n) takes the first n events. Without a fade in, the popup is complete as soon as
        // it is shown, so two events are there already instead of one.
        QCOMPARE(eventsFor(spy, 7), kWholeLife.mid(0, fadeIn ? 1 : 2));
        p->timeline()->seek(fadeMs);
        QCOMPARE(eventsFor(spy, 7), kWholeLife.mid(0, 2));
        if (fadeOut) {
            // With both fades this is 2300 ms, the exact start of the fade out, which adds the
            // third event.
            p->timeline()->seek(fadeMs + 2000);
            QCOMPARE(eventsFor(spy, 7), kWholeLife.mid(0, 3));
        }
        // Without a fade out it begins and ends as the countdown does.
        QVERIFY(runsOutAfter(p, fadeOut ? fadeMs : 2000));
        QTRY_VERIFY(p.isNull());
        // Runs outstanding deletions before the last comparison, so that an extra close event
        // raised by a destructor would be counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(eventsFor(spy, 7), kWholeLife);
    }

    void closeIsReportedOnce_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close()") << "close";
        QTest::newRow("deleted") << "delete";
        QTest::newRow("close twice") << "twice";
    }
    void closeIsReportedOnce() {
        QFETCH(QString, how);
        Quorvel_Message c;
        quick(c);
        QSignalSpy closes(&c, &Dispatch::PopupWindowClose);
        QPointer<PopupWindow> p = show(c, 3);
        // Deleting the popup without closing it first must still raise the close event, since a
        // host may be waiting for it.
        if (how == QLatin1String("delete")) {
            delete p.data();
        } else {
            p->close();
            // The pointer is tested again because the popup may be gone after the first close().
            if (how == QLatin1String("twice") && p)
                p->close();
        }
        QTRY_VERIFY(p.isNull());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(closes.count(), 1);
        QCOMPARE(closes.at(0).at(0).toInt(), 3);
        // The control must have dropped its pointer to the popup, or later callers of popups()
        // would reach a deleted object.
        QVERIFY(c.popups().isEmpty());
    }

    void delayZeroStays_data() {
        QTest::addColumn<int>("fadeIn");
        QTest::newRow("no fade") << 0;
        QTest::newRow("fade in") << 10;
    }
    void delayZeroStays() {
        QFETCH(int, fadeIn);
        Quorvel_Message c;
        quick(c, 0);
        set(c, DispId::FadeInSpeed, fadeIn);
        QPointer<PopupWindow> staying = show(c, 1);
        // Changes the control's delay to 1 for the next popup. The one already shown keeps its
        // delay of 0, so the two can be compared side by side.
        quick(c, 1);
        QPointer<PopupWindow> leaving = show(c, 2);
        runOut(leaving);
        // Far beyond any countdown used here. In the fade-in row the same seek also takes the
        // popup past its 300 ms fade, which is why full opacity can be expected below.
        staying->timeline()->seek(1000000);
        QTRY_VERIFY(leaving.isNull());
        QVERIFY(staying);
        QCOMPARE(staying->timeline()->remainingMs(), -1);
        QVERIFY(staying->isVisible());
        QCOMPARE(staying->windowOpacity(), 1.0);
    }

    void hoverPausesAndResumes_data() {
        QTest::addColumn<bool>("process");
        QTest::newRow("processed") << true;
        QTest::newRow("ignored") << false;
    }
    void hoverPausesAndResumes() {
        QFETCH(bool, process);
        Quorvel_Message c;
        quick(c, 1);
        setFlag(c, DispId::ProcessMouseOverEvents, process);
        QPointer<PopupWindow> hovered = show(c, 1);
        // A second popup without the pointer over it shows that a hold stops one popup's clock and
        // not the clocks of its neighbours.
        QPointer<PopupWindow> other = show(c, 2);
        QSignalSpy spy(&c, &Dispatch::controlEvent);
        hover(hovered, true);
        QCOMPARE(hovered->timeline()->paused(), process);
        QCOMPARE(eventsFor(spy, 1),
                 process ? QList<int>{ev(ControlEvent::PopupMouseEnter)} : QList<int>{});
        const int left = hovered->timeline()->remainingMs();
        runOut(other);
        QTRY_VERIFY(other.isNull());
        // When hovering is ignored the clock was never stopped, so the popup runs out like the
        // other one and there is no hold left to test.
        if (!process) {
            runOut(hovered);
            QTRY_VERIFY(hovered.isNull());
            return;
        }
        QVERIFY(hovered);
        QTest::qWait(50); // the clock stands still while held
        QCOMPARE(hovered->timeline()->remainingMs(), left);
        hover(hovered, false);
        QVERIFY(!hovered->timeline()->paused());
        QCOMPARE(hovered->timeline()->remainingMs(), left);
        // It goes on with exactly the time that was left.
        QVERIFY(runsOutAfter(hovered, left));
        QTRY_VERIFY(hovered.isNull());
        using E = ControlEvent;
        // The spy was created after show(), so the list starts with the pointer entering. The fade
        // out is reported as begun even though it lasts 0 ms here.
        QCOMPARE(eventsFor(spy, 1), (QList<int>{ev(E::PopupMouseEnter), ev(E::PopupMouseLeave),
                                                 ev(E::PopupFadeOutBegin),
                                                 ev(E::PopupWindowClose)}));
    }

    void hoverDuringFadeOutReturnsToFullView() {
        Quorvel_Message c;
        quick(c, 1);
        set(c, DispId::FadeOutSpeed, 1); // 2000 ms in view, 3000 ms leaving
        QSignalSpy fadeOut(&c, &Dispatch::PopupFadeOutBegin);
        QSignalSpy spy(&c, &Dispatch::controlEvent);
        QPointer<PopupWindow> p = show(c, 5);
        p->timeline()->seek(2000);
        QCOMPARE(fadeOut.count(), 1);
        // The fade out runs from 2000 to 5000, so this is its middle and the popup is clearly
        // see-through.
        p->timeline()->seek(3500);
        QVERIFY(p->windowOpacity() < 0.95);
        // Takes the clock back to 1999, the last millisecond of the countdown. That leaves 1 ms in
        // view and 3000 ms of fade, 3001 in all.
        hover(p, true);
        QCOMPARE(p->windowOpacity(), 1.0);
        QVERIFY(p->timeline()->paused());
        // Back at the end of the countdown: the whole fade out is still to come.
        QCOMPARE(p->timeline()->remainingMs(), 3001);
        hover(p, false);
        QVERIFY(!p->timeline()->paused());
        // One millisecond after the hold ends the fade out starts afresh, so its event is raised a
        // second time for the same popup.
        p->timeline()->seek(2000);
        QCOMPARE(fadeOut.count(), 2);
        QVERIFY(runsOutAfter(p, 3000));
        QTRY_VERIFY(p.isNull());
        using E = ControlEvent;
        QCOMPARE(eventsFor(spy, 5),
                 (QList<int>{ev(E::PopupWindowShow), ev(E::PopupFadeInComplete),
                             ev(E::PopupFadeOutBegin), ev(E::PopupMouseEnter),
                             ev(E::PopupMouseLeave), ev(E::PopupFadeOutBegin),
                             ev(E::PopupWindowClose)}));
    }

    void lockKeepsPopupUntilUnlocked() {
        Quorvel_Message c;
        quick(c, 1);
        setFlag(c, DispId::ShowLockButton, true);
        QPointer<PopupWindow> locked = show(c, 1);
        QPointer<PopupWindow> other = show(c, 2);
        auto* lock = locked->findChild<QAbstractButton*>(QStringLiteral("lockButton"));
        QTest::mouseClick(lock, Qt::LeftButton);
        const int left = locked->timeline()->remainingMs();
        runOut(other);
        QTRY_VERIFY(other.isNull());
        QVERIFY(locked);
        // A lock stops the clock as a hover does, and it must hold although the pointer is not
        // asked to stay on the popup.
        QVERIFY(locked->timeline()->paused());
        QTest::qWait(50); // the clock stands still while locked
        QCOMPARE(locked->timeline()->remainingMs(), left);
        QTest::mouseClick(lock, Qt::LeftButton);
        QVERIFY(!locked->timeline()->paused());
        // The time left is read again here because the clock is running once more after the
        // unlock.
        QVERIFY(runsOutAfter(locked, locked->timeline()->remainingMs()));
        QTRY_VERIFY(locked.isNull());
    }

    void dragRememberAndReset() {
        Quorvel_Message c;
        quick(c);
        set(c, DispId::PopupLocation, 7);
        setFlag(c, DispId::AllowDrag, true);
        setFlag(c, DispId::RememberDragLocation, true);
        QSignalSpy spy(&c, &Dispatch::controlEvent);
        PopupWindow* first = show(c, 1);
        const QRect before = first->targetRect();
        QWidget* bar = first->findChild<QWidget*>(QStringLiteral("grabBar"));
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(5, 5));
        // Coordinates are local to the bar. Going from (5, 5) to (-115, -85) moves the pointer 120
        // to the left and 90 up, and the popup must move by exactly that much.
        QTest::mouseMove(bar, QPoint(5 - 120, 5 - 90));
        // The window followed the pointer, so the same local point is the pointer's place.
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(5, 5));
        using E = ControlEvent;
        QCOMPARE(eventsFor(spy, 1), (QList<int>{ev(E::PopupWindowShow), ev(E::PopupFadeInComplete),
                                                 ev(E::PopupDragBegin), ev(E::PopupDragEnd)}));
        const QPoint dropped = before.topLeft() - QPoint(120, 90);
        QCOMPARE(first->targetRect().topLeft(), dropped);
        // targetRect() is the place the popup is meant to have and pos() is where the window
        // stands. A drag must change both, or later placement would work from an old position.
        QCOMPARE(first->pos(), dropped);
        QCOMPARE(c.dragLocation(), std::optional<QPoint>(dropped));

        // The new popup may cover the first one exactly, because quick() turned PreventOverlay
        // off.
        QCOMPARE(show(c, 2)->targetRect().topLeft(), dropped);
        setFlag(c, DispId::RememberDragLocation, false);
        QCOMPARE(show(c, 3)->targetRect().topLeft(), before.topLeft());
        // Switched on again before the reset, so that the fourth popup returns to the usual place
        // because the location was cleared and not because remembering is off.
        setFlag(c, DispId::RememberDragLocation, true);
        c.call(DispId::ResetDragLocations, {});
        QVERIFY(!c.dragLocation());
        QCOMPARE(show(c, 4)->targetRect().topLeft(), before.topLeft());
    }

    void noDragWhenNotAllowed() {
        Quorvel_Message c;
        quick(c);
        setFlag(c, DispId::AllowDrag, false);
        PopupWindow* p = show(c, 1);
        const QPoint start = p->pos();
        QSignalSpy spy(&c, &Dispatch::controlEvent);
        QWidget* bar = p->findChild<QWidget*>(QStringLiteral("grabBar"));
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(bar, QPoint(60, 40));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(60, 40));
        QCOMPARE(p->pos(), start);
        // With dragging off, the same press, move and release on the bar count as one click on the
        // popup, and no drag events appear.
        QCOMPARE(eventsFor(spy, 1), QList<int>{ev(ControlEvent::PopupClick)});
        QVERIFY(!c.dragLocation());
    }

    void textsArePlain_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        // Tags must come out as typed. Were the text taken as rich text, the markup would vanish
        // and the image could be loaded.
        QTest::newRow("markup") << "<b>x</b> <img src=\"a.png\">" << "<b>x</b> <img src=\"a.png\">";
        QTest::newRow("CR LF") << "a\r\nb" << "a\nb";
        QTest::newRow("CR") << "a\rb" << "a\nb";
        QTest::newRow("LF") << "a\nb" << "a\nb";
        // Breaks at the end are removed altogether, whatever their kind, while those inside a text
        // become a single LF.
        QTest::newRow("trailing breaks") << "a\r\n\r\n\r" << "a";
        QTest::newRow("empty") << "" << "";
    }
    void textsArePlain() {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        Quorvel_Message c;
        quick(c);
        PopupWindow* p = show(c, 1, given, given);
        QCOMPARE(p->activeText(), shown);
        QCOMPARE(p->messageText(), shown);
        QCOMPARE(p->findChild<QLabel*>(QStringLiteral("messageText"))->textFormat(), Qt::PlainText);
        // A window title is one line, so each break becomes a space: "a\nb" is shown as "a b".
        QCOMPARE(p->windowTitle(), QString(shown).replace(u'\n', u' '));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(p);
        QVERIFY(a);
        // Assistive technology gets the active text as the name and the message as the
        // description. Both equal the same string here because both were given the same input.
        QCOMPARE(a->text(QAccessible::Name), shown);
        QCOMPARE(a->text(QAccessible::Description), shown);
    }

    void extremeSizesStayOnScreen_data() {
        QTest::addColumn<bool>("autoSize");
        QTest::addColumn<qint32>("size");
        QTest::addColumn<qint32>("position");
        QTest::addColumn<int>("location");
        // Twelve rows: two sizing modes, three values and two locations. The value is used for
        // width, height, left and top alike, and at either end of the 32-bit range a careless
        // addition or subtraction would overflow.
        for (bool autoSize : {true, false})
            for (qint32 v : {kMin, -1, kMax})
                for (int location : {0, 7})
                    QTest::addRow("auto %d size %d at %d", autoSize, v, location)
                        << autoSize << v << v << location;
    }
    void extremeSizesStayOnScreen() {
        QFETCH(bool, autoSize);
        QFETCH(qint32, size);
        QFETCH(qint32, position);
        QFETCH(int, location);
        Quorvel_Message c;
        quick(c);
        setFlag(c, DispId::AutoSize, autoSize);
        for (DispId id : {DispId::PopupWidth, DispId::PopupHeight})
            set(c, id, size);
        for (DispId id : {DispId::PopupLeft, DispId::PopupTop})
            set(c, id, position);
        set(c, DispId::PopupLocation, location);
        // A run of 5000 letters without a space offers no place to wrap between words, so
        // automatic sizing is pushed far beyond the width of a screen.
        PopupWindow* p = show(c, 1, QString(5000, QLatin1Char('W')), QStringLiteral("m"));
        const QRect inner = placement::innerArea(c.workArea());
        QVERIFY(inner.contains(p->targetRect()));
        // Even a negative or enormous request must leave a popup of at least 100 by 40, large
        // enough to see and to click.
        QVERIFY(p->targetRect().width() >= 100 && p->targetRect().height() >= 40);
        QCOMPARE(p->geometry(), p->targetRect());
    }

    void laterAssignmentsLeaveShownPopups() {
        Quorvel_Message c;
        quick(c, 1);
        set(c, DispId::ColorScheme, 3);
        PopupWindow* p = show(c, 1);
        set(c, DispId::ColorScheme, 5);
        setFlag(c, DispId::ShowCloseButton, false);
        // Red is scheme 3, set before the popup was shown. The control has moved on to 5 by now,
        // so the popup must be reading options of its own.
        QCOMPARE(p->options().colorScheme, ColorScheme::Red);
        QVERIFY(p->findChild<QWidget*>(QStringLiteral("closeButton"))->isVisible());
        QCOMPARE(c.popups().size(), 1);
        show(c, 2);
        QCOMPARE(c.popups().size(), 2); // earlier popups stay up
    }

    void preventOverlayKeepsPopupsApart_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("horizontal") << 1;
        QTest::newRow("vertical") << 2;
    }
    void preventOverlayKeepsPopupsApart() {
        QFETCH(int, mode);
        Quorvel_Message c;
        quick(c);
        set(c, DispId::PreventOverlay, mode);
        // Twelve popups are enough to need more than one spot, yet all have to fit inside the work
        // area at once.
        for (int i = 0; i < 12; ++i)
            show(c, i);
        const QList<PopupWindow*> all = c.popups();
        const QRect inner = placement::innerArea(c.workArea());
        for (int i = 0; i < all.size(); ++i) {
            // Checked along with the overlap, because popups could also be kept apart by pushing
            // some of them off the screen.
            QVERIFY(inner.contains(all[i]->targetRect()));
            // Starting below i compares each pair once, 66 pairs for 12 popups, and never a popup
            // with itself.
            for (int j = 0; j < i; ++j)
                QVERIFY2(!all[i]->targetRect().intersects(all[j]->targetRect()),
                         qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
        }
    }

    // The active text is a link only where its laid-out lines are; the rest of its row is
    // body: a click there is a popup click (which locks with Lock on Click).
    void activeTextReactsOnlyOverItsText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<bool>("highlight");
        QTest::addColumn<bool>("lockOnClick");
        // Names a spot that the test turns into pixels from the widget's own font, so the rows
        // hold for any font size.
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("onText");
        const QString longText = QStringLiteral(
            "A long active text that has to wrap onto a second line in any popup width");
        QTest::newRow("inside") << "Click me" << 0 << true << false << "start" << true;
        QTest::newRow("inside, not highlighted") << "Click me" << 0 << false << false << "start" << true;
        QTest::newRow("past its end") << "Click me" << 0 << true << false << "past end" << false;
        QTest::newRow("past its end, lock on click") << "Click me" << 0 << true << true << "past end" << false;
        QTest::newRow("right aligned, before it") << "Click me" << 1 << true << false << "row start" << false;
        QTest::newRow("right aligned, on it") << "Click me" << 1 << true << false << "row end" << true;
        QTest::newRow("centred, before it") << "Click me" << 2 << true << false << "row start" << false;
        // The empty line has a height but no letters, so a point in it belongs to the body
        // although there is text above and below.
        QTest::newRow("empty line between lines") << "First\n\nThird" << 0 << true << false << "line 2" << false;
        QTest::newRow("line after the empty one") << "First\n\nThird" << 0 << true << false << "line 3" << true;
        QTest::newRow("wrapped second line") << longText << 0 << true << false << "line 2" << true;
    }
    void activeTextReactsOnlyOverItsText() {
        QFETCH(QString, text);
        QFETCH(int, alignment);
        QFETCH(bool, highlight);
        QFETCH(bool, lockOnClick);
        QFETCH(QString, where);
        QFETCH(bool, onText);
        Quorvel_Message c;
        quick(c);
        set(c, DispId::TextAlignment, alignment);
        setFlag(c, DispId::HighlightActiveText, highlight);
        setFlag(c, DispId::LockOnClick, lockOnClick);
        PopupWindow* p = show(c, 1, text);
        QWidget* w = p->findChild<QWidget*>(QStringLiteral("activeText"));
        QVERIFY(w);
        // Measured with the widget's own font, so that the computed points fall on the lines as
        // they are drawn.
        const QFontMetrics fm(w->font());
        const int line = fm.height();
        // Width of the first line only, up to the first break. It is used to find a point beyond
        // the end of the text.
        const int textEnd = fm.horizontalAdvance(text.section(u'\n', 0, 0));
        QPoint at;
        // Half a line height gives the middle of the first line, and each further line adds a
        // whole one. With a height of 16 the three lines are hit at y 8, 24 and 40.
        if (where == QLatin1String("start"))
            at = QPoint(fm.horizontalAdvance(QStringLiteral("Cl")), line / 2);
        else if (where == QLatin1String("past end"))
            at = QPoint(std::min(textEnd + 130, w->width() - 3), line / 2);
        else if (where == QLatin1String("row start"))
            at = QPoint(3, line / 2);
        else if (where == QLatin1String("row end"))
            at = QPoint(w->width() - 3, line / 2);
        else if (where == QLatin1String("line 2"))
            at = QPoint(3, line + line / 2);
        else
            at = QPoint(3, 2 * line + line / 2);
        // Guards the test itself: a point outside the widget, for instance when the long text did
        // not wrap, would make the results below meaningless.
        QVERIFY2(w->rect().contains(at), qPrintable(QStringLiteral("%1,%2 in %3x%4")
                                                        .arg(at.x()).arg(at.y())
                                                        .arg(w->width()).arg(w->height())));
        if (where == QLatin1String("past end"))
            QVERIFY(at.x() > textEnd + 5); // the row really reaches past the text

        // Read before the pointer arrives, to compare with in the rows where the colour must stay
        // as it was.
        const QColor normal = w->palette().color(QPalette::WindowText);
        QTest::mouseMove(w, at);
        // The look changes only with highlighting on, but the click further down counts as an
        // action click over the text in either case.
        const bool lit = onText && highlight;
        // Waits for the change, since the pointer's move may be handled only when the event loop
        // runs.
        QTRY_COMPARE(w->font().underline(), lit);
        QCOMPARE(w->palette().color(QPalette::WindowText),
                 lit ? schemeFor(c.control().options()).link : normal);
        QCOMPARE(w->cursor().shape(), lit ? Qt::PointingHandCursor : Qt::ArrowCursor);

        // Created after the pointer has moved, so that hover events from getting there stay out of
        // the expected list.
        QSignalSpy spy(&c, &Dispatch::controlEvent);
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        using E = ControlEvent;
        QList<int> expected{ev(onText ? E::PopupActionTextClick : E::PopupClick)};
        if (!onText && lockOnClick)
            expected << ev(E::PopupLockChange);
        QCOMPARE(eventsFor(spy, 1), expected);
        QCOMPARE(p->isLocked(), !onText && lockOnClick);
    }

    // Every popup a user can see can be made to go with the pointer: by its close button, or
    // by unlocking it and letting its countdown run out. It reports its closing once.
    void everyPopupCanBeClosed_data() {
        QTest::addColumn<int>("delay");
        QTest::addColumn<bool>("closeButton");
        QTest::addColumn<bool>("lockOnClick");
        QTest::addColumn<bool>("lockButton");
        QTest::addColumn<QString>("action");
        // Gives 40 rows: 8 combinations of delay, close button and lock on click, each with three
        // actions when there is a lock button and two when there is none.
        for (int delay : {0, 1})
            for (bool closeButton : {false, true})
                for (bool lockOnClick : {false, true})
                    for (bool lockButton : {false, true})
                        for (const char* action : {"none", "body click", "lock button"}) {
                            // Without a lock button this action cannot be carried out by a user,
                            // so the row is left out.
                            if (!lockButton && qstrcmp(action, "lock button") == 0)
                                continue;
                            QTest::addRow("delay %d close %d lock-on-click %d lock %d, %s", delay,
                                          closeButton, lockOnClick, lockButton, action)
                                << delay << closeButton << lockOnClick << lockButton
                                << QString::fromLatin1(action);
                        }
    }
    void everyPopupCanBeClosed() {
        QFETCH(int, delay);
        QFETCH(bool, closeButton);
        QFETCH(bool, lockOnClick);
        QFETCH(bool, lockButton);
        QFETCH(QString, action);
        Quorvel_Message c;
        quick(c, delay);
        setFlag(c, DispId::ShowCloseButton, closeButton);
        setFlag(c, DispId::LockOnClick, lockOnClick);
        setFlag(c, DispId::ShowLockButton, lockButton);
        QSignalSpy closes(&c, &Dispatch::PopupWindowClose);
        QPointer<PopupWindow> p = show(c, 9);
        auto* lock = p->findChild<QAbstractButton*>(QStringLiteral("lockButton"));
        auto* close = p->findChild<QAbstractButton*>(QStringLiteral("closeButton"));
        if (action == QLatin1String("body click"))
            QTest::mouseClick(p->findChild<QWidget*>(QStringLiteral("messageText")), Qt::LeftButton);
        else if (action == QLatin1String("lock button"))
            QTest::mouseClick(lock, Qt::LeftButton);

        // Asks the popup what the user can see instead of working it out from the options, because
        // a close button can appear even when ShowCloseButton is off.
        if (close->isVisible()) {
            QTest::mouseClick(close, Qt::LeftButton);
        } else {
            // With a delay of 0 there is no countdown to wait for, so the close button must be
            // there whatever ShowCloseButton says.
            QVERIFY2(delay > 0, "a popup that stays has no close button");
            // A locked popup stands still, so it must offer the lock button as the way to get its
            // countdown going again.
            if (p->isLocked()) {
                QVERIFY2(lock->isVisible(), "a locked popup has neither close nor lock button");
                QTest::mouseClick(lock, Qt::LeftButton);
            }
            // runOut() moves the clock by hand, so this check is what shows that the popup would
            // also leave by itself.
            QVERIFY(!p->timeline()->paused());
            runOut(p); // let the countdown run out at once
        }
        QTRY_VERIFY(p.isNull());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(closes.count(), 1);
    }

    void scrollsInFromItsEdge_data() {
        QTest::addColumn<int>("style");
        QTest::newRow("left to right") << 1;
        QTest::newRow("right to left") << 2;
        QTest::newRow("top to bottom") << 3;
        QTest::newRow("bottom to top") << 4;
    }
    void scrollsInFromItsEdge() {
        QFETCH(int, style);
        Quorvel_Message c;
        quick(c);
        set(c, DispId::FadeInStyle, style);
        set(c, DispId::FadeInSpeed, 1);
        QPointer<PopupWindow> p = show(c, 1); // 3000 ms, at an even pace
        const QRect t = p->targetRect();
        // The mask is in the window's own coordinates, so it is compared with a rectangle starting
        // at (0, 0) and not with the place on the screen.
        const QRect all(QPoint(0, 0), t.size());
        const auto area = [](const QRect& r) { return r.width() * r.height(); };
        // The window stands at its place from the start; its visible part grows.
        QCOMPARE(p->geometry(), t);
        // At an even pace, 750 of 3000 ms is a quarter of the way and 1500 is half.
        p->timeline()->seek(750);
        const QRect quarter = p->mask().boundingRect();
        p->timeline()->seek(1500);
        const QRect g = p->mask().boundingRect();
        QVERIFY(area(quarter) > 0);
        QVERIFY(area(quarter) < area(g));
        // Half of the area is expected at this time. The bounds of a quarter and the whole are
        // wide enough for rounding, yet still catch a popup that is barely begun or already
        // complete.
        QVERIFY(area(g) > area(t) / 4);
        QVERIFY(area(g) < area(t));
        QVERIFY(all.contains(g));
        QCOMPARE(p->geometry(), t);
        // The edge it scrolls from stays put.
        static constexpr Qt::Edge fixedEdge[] = {Qt::LeftEdge, Qt::LeftEdge, Qt::RightEdge,
                                                 Qt::TopEdge, Qt::BottomEdge};
        // The table is indexed by the style number. Rows use 1 to 4, so entry 0 only fills the
        // gap; style 2, right to left, gives the right edge.
        switch (fixedEdge[style]) {
        case Qt::LeftEdge: QCOMPARE(g.left(), all.left()); break;
        case Qt::RightEdge: QCOMPARE(g.right(), all.right()); break;
        case Qt::TopEdge: QCOMPARE(g.top(), all.top()); break;
        case Qt::BottomEdge: QCOMPARE(g.bottom(), all.bottom()); break;
        }
        // Scrolling works through the mask alone, so the popup must not be see-through on the way.
        QCOMPARE(p->windowOpacity(), 1.0);
        p->timeline()->seek(3000);
        // An empty mask means that none is set, so the window is no longer clipped at all.
        QVERIFY(p->mask().isEmpty()); // in full view
    }

    void noMotionWhenStyleSaysSo() {
        // Set before the popup is shown, so that the popup meets this style from the start. The
        // application takes ownership of it.
        QApplication::setStyle(new NoAnimationStyle);
        Quorvel_Message c;
        quick(c, 1);
        set(c, DispId::FadeInSpeed, 10);
        set(c, DispId::FadeOutSpeed, 10);
        set(c, DispId::FadeInStyle, 4);
        QSignalSpy spy(&c, &Dispatch::controlEvent);
        QPointer<PopupWindow> p = show(c, 1);
        QVERIFY(!p->animatesMotion());
        QCOMPARE(p->geometry(), p->targetRect()); // in full view at once
        // The completion event is not raised early: it still comes at 300 ms, although there is
        // nothing left to reveal.
        QCOMPARE(eventsFor(spy, 1), QList<int>{ev(ControlEvent::PopupWindowShow)});
        // The phases keep their times; the popup stays in full view through them.
        for (int at : {150, 300, 2300, 2450}) {
            // The times fall in the middle of the fade in, at its end, at the start of the fade
            // out and half way through it.
            p->timeline()->seek(at);
            QVERIFY(p->mask().isEmpty());
            QCOMPARE(p->windowOpacity(), 1.0);
        }
        QCOMPARE(eventsFor(spy, 1), kWholeLife.mid(0, 3));
        // The popup lives 2600 ms and the clock stands at 2450, so 150 ms are left.
        QVERIFY(runsOutAfter(p, 150));
        QTRY_VERIFY(p.isNull());
        QCOMPARE(eventsFor(spy, 1), kWholeLife);
        // The style belongs to the whole application, so later tests would run without motion if
        // Fusion were not put back.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }

    // A close asked for with its fade-out: a popup that moves fades; one that would only
    // stand still through the fade goes at once.
    void leaveGoesAtOnceWhereTheFadeIsStill_data() {
        QTest::addColumn<bool>("moves");
        QTest::newRow("fading") << true;
        QTest::newRow("standing still") << false;
    }
    void leaveGoesAtOnceWhereTheFadeIsStill() {
        QFETCH(bool, moves);
        struct StyleBack {
            ~StyleBack() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
        } styleBack;
        if (!moves)
            QApplication::setStyle(new NoAnimationStyle);
        Quorvel_Message c;
        quick(c, 8);
        set(c, DispId::FadeOutSpeed, 5);
        QSignalSpy spy(&c, &Dispatch::controlEvent);
        QPointer<PopupWindow> p = show(c, 1);
        QCOMPARE(p->animatesMotion(), moves);
        p->timeline()->seek(100); // shown, its countdown running
        p->leave(CloseMode::FadeOut);
        QCOMPARE(p.isNull() || !p->isVisible(), !moves);
        if (moves) {
            runOut(p);
            QTRY_VERIFY(p.isNull() || !p->isVisible());
        }
        QVERIFY(eventsFor(spy, 1).contains(ev(ControlEvent::PopupWindowClose)));
    }

    // Real-time smoke test: the one place a popup lives its whole life on the wall clock
    // (everything else seeks its timeline).
    void realTimeSmoke_popupLivesAndCloses() {
        Quorvel_Message c;
        quick(c, 1);
        set(c, DispId::FadeInSpeed, 10);
        set(c, DispId::FadeOutSpeed, 10);
        QSignalSpy spy(&c, &Dispatch::controlEvent);
        QElapsedTimer clock;
        clock.start();
        QPointer<PopupWindow> p = show(c, 8);
        QTRY_VERIFY_WITH_TIMEOUT(p.isNull(), 8000);
        // A full life is 300 + 2000 + 300 = 2600 ms, and up to 100 ms less is accepted. The
        // timeout above is the only upper limit, since a busy machine may well be late.
        QVERIFY2(clock.elapsed() >= 2600 - 100, qPrintable(QString::number(clock.elapsed())));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(eventsFor(spy, 8), kWholeLife);
    }

    void popupNeverTakesFocus() {
        QWidget host;
        host.show();
        host.activateWindow();
        // The host has to be active before the popup appears, or the last check could not tell
        // whether focus was taken.
        QVERIFY(QTest::qWaitForWindowActive(&host));
        Quorvel_Message c;
        c.setHostWidget(&host);
        quick(c);
        PopupWindow* p = show(c, 1);
        // The attribute and flags are what the popup asks of the window system; the active window
        // at the end is the outcome.
        QVERIFY(p->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(p->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(p->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(QApplication::activeWindow(), &host);
    }
};

// Builds a full QApplication, which the popups need because they are widgets.
QTEST_MAIN(TestPopupWindow)
#include "tst_popupwindow.moc"
