// SPDX-License-Identifier: MIT
// The typed API beyond show(): update in place, close with a reason, the visible limit and
// its queue, progress, actions, urgency and the keyboard.
#include "strict_test.h"
#include "popup/placement.h"
#include "popup/popup_control.h"
#include "popup/popup_control_p.h"
#include "popup/popup_parts.h"
#include "popup/popup_timeline.h"
#include "popup/popup_window.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>

#include <limits>

using namespace popup;

// Checks a PopupControl from the outside, by its return values and signals, and from the inside,
// by the windows and timelines it makes. Tests build a Fixture, which collects the control's
// signals in lists, show popups through it and then seek a popup's timeline by hand instead of
// waiting for real seconds. Popups are followed by the key that show() returns, and the ids in the
// signal lists tell which ones appeared or went, and in what order. Work the control may finish on
// a later event loop turn is polled with QTRY macros; a plain QCOMPARE demands the result at once.
// Declaring the metatype lets a whole PopupMessage be a column of a data table.
Q_DECLARE_METATYPE(popup::PopupMessage)

namespace {

using Closes = QList<std::tuple<PopupKey, qint32, CloseReason>>;

// A control with short, seekable timings: 300 ms in, 2 s in view, 300 ms out.
struct Fixture {
    // Filled by closed, which also reports popups that ended while still waiting; popupClosedIds
    // gets only those that had been shown. Tests compare the two lists to tell these cases apart.
    Closes closes;
    QList<qint32> popupClosedIds;
    QList<qint32> shownIds;
    QList<std::pair<PopupKey, QString>> actions;
    // Last, so that what it reports as it goes still finds the lists above.
    PopupControl control;

    // Without arguments there is no limit on visible popups, and 0 for the queue keeps whatever
    // waits: visibleLimitQueues has three popups waiting under it and loses none.
    explicit Fixture(int visibleLimit = 0, int queueLimit = 0) {
        // Starts from the control's own options, so everything not set here keeps its default.
        // Tests that need other values read the options back the same way, which keeps these
        // timings.
        PopupOptions o = control.options();
        o.fadeInSpeed = o.fadeOutSpeed = 10;
        o.delay = 1;
        o.visibleLimit = visibleLimit;
        o.queueLimit = queueLimit;
        control.setOptions(o);
        // The lambdas hold this, so a Fixture has to stay where it was built. They take no context
        // object, so the connections last as long as the control.
        QObject::connect(&control, &PopupControl::closed,
                         [this](PopupKey k, qint32 id, CloseReason r) { closes.append({k, id, r}); });
        QObject::connect(&control, &PopupControl::popupClosed,
                         [this](qint32 id) { popupClosedIds.append(id); });
        QObject::connect(&control, &PopupControl::popupShown,
                         [this](qint32 id) { shownIds.append(id); });
        QObject::connect(&control, &PopupControl::actionInvoked,
                         [this](PopupKey k, qint32, const QString& a) { actions.append({k, a}); });
    }
    PopupControlPrivate* d() { return PopupControlPrivate::get(&control); }
    PopupWindow* window(PopupKey key) { return d()->window(key); }
    // Shows a popup and lets the event loop turn once, which makes its window when there
    // is room.
    PopupKey show(PopupMessage m) {
        // The key is valid even when no window follows, because the popup has to wait or was
        // dropped on arrival. window(key) is null for a waiting popup, so look before using it.
        const PopupKey key = control.show(m);
        QCoreApplication::processEvents();
        return key;
    }
    // How often `key` was reported closed, and the last reason.
    int closedCount(PopupKey key) const {
        // Counts instead of answering yes or no, so that a popup reported twice fails a test
        // expecting 1.
        return int(std::count_if(closes.begin(), closes.end(),
                                 [key](const auto& c) { return std::get<0>(c) == key; }));
    }
    // Scans from the oldest report and stops at the first one for this key. With no report yet it
    // returns a cast -1, which lets QTRY_COMPARE go on polling for the expected reason.
    CloseReason reasonFor(PopupKey key) const {
        for (const auto& c : closes)
            if (std::get<0>(c) == key)
                return std::get<2>(c);
        return CloseReason(-1);
    }
};

// The defaults make message(1) the small one-line popup, without bar, buttons or picture, that
// other contents are measured against.
PopupMessage message(qint32 id, const QString& active = QStringLiteral("Saving"),
                     const QString& text = QStringLiteral("report.pdf")) {
    PopupMessage m;
    m.id = id;
    m.activeText = active;
    m.messageText = text;
    return m;
}

// Jumps to the end by adding what is left to where the clock stands. It needs a popup that has a
// countdown: one that stays reports -1 as remaining, and the seek would go one millisecond back.
void runOut(PopupWindow* p) {
    PopupTimeline* t = p->timeline();
    t->seek(t->currentTime() + t->remainingMs());
}

// Filters with isVisibleTo(w), which asks whether a button would show if the popup did, so buttons
// present but hidden are left out. The order is that of findChildren, and tests index into it:
// buttons[1] is the second action.
QList<ActionButton*> actionButtons(PopupWindow* w) {
    QList<ActionButton*> out;
    for (ActionButton* b : w->findChildren<ActionButton*>())
        if (b->isVisibleTo(w))
            out.append(b);
    return out;
}

// Null means that no bar is in view, even if a hidden one exists, so callers use the result as a
// yes or no as well.
ProgressBar* progressBar(PopupWindow* w) {
    for (ProgressBar* b : w->findChildren<ProgressBar*>())
        if (b->isVisibleTo(w))
            return b;
    return nullptr;
}

QIcon redIcon() {
    QPixmap p(32, 32);
    p.fill(Qt::red);
    return QIcon(p);
}

// Looks at the whole application, not at one control. Windows that are closing are left out, since
// one may exist for a while after it has given up its place.
int popupWindowCount() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<PopupWindow*>(w) && !static_cast<PopupWindow*>(w)->isClosing())
            ++n;
    return n;
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data: that one fills the table, and the test then runs once per row, reading its values with
// QFETCH.
class TestPopupApi : public StrictTest {
    Q_OBJECT
private slots:
    // One fixed style for the whole run keeps sizes and layouts from varying with the desktop's
    // own style. The application takes ownership of the style object.
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }

    // Both popups carry id 0, so nothing but the key can tell them apart. A valid key is not 0,
    // and the second show() must neither reuse nor overwrite the first window.
    void keysAreUniqueAndIdsNeedNotBe() {
        Fixture f;
        const PopupKey a = f.show(message(0, QStringLiteral("a"), QStringLiteral("x")));
        const PopupKey b = f.show(message(0, QStringLiteral("b"), QStringLiteral("y")));
        QVERIFY(a != 0 && b != 0 && a != b);
        QVERIFY(f.window(a) != f.window(b));
        QCOMPARE(f.window(a)->activeText(), QStringLiteral("a"));
    }

    // One popup changed in place: same window, no second popupShown, new content and size,
    // and its countdown starts again.
    void updateInPlace_data() {
        QTest::addColumn<PopupMessage>("changed");
        QTest::addColumn<int>("growth"); // sign of the height change
        PopupMessage m = message(1, QStringLiteral("Sav"), QStringLiteral("r"));
        // The rows differ from message(1), which the test shows first, in text, picture, bar or
        // buttons. A growth of 0 makes no claim about the height; only the rows with 1 have it
        // checked.
        QTest::newRow("shorter text") << m << 0;
        m = message(1, QStringLiteral("Saving the quarterly report to the shared drive"),
                    QStringLiteral("report-2026-final-version-for-review.pdf is being written"));
        QTest::newRow("longer text") << m << 0;
        m = message(1, QStringLiteral("Saving"), QStringLiteral("one\ntwo\nthree\nfour"));
        QTest::newRow("more lines") << m << 1;
        m = message(1);
        m.picture = redIcon();
        QTest::newRow("picture") << m << 0;
        m = message(1);
        m.progress = 40;
        QTest::newRow("progress") << m << 1;
        m = message(1);
        m.actions = {{QStringLiteral("open"), QStringLiteral("Open")},
                     {QStringLiteral("folder"), QStringLiteral("Show in folder")}};
        QTest::newRow("actions") << m << 1;
    }
    // Besides the content, this pins down what update() must leave alone: the window object, the
    // popupShown count and the screen edge. A control that closed the popup and showed a new one
    // would fail on the window, the ids and the empty list of closes.
    void updateInPlace() {
        QFETCH(PopupMessage, changed);
        QFETCH(int, growth);
        Fixture f;
        const PopupKey key = f.show(message(1));
        // A QPointer turns null if the window is deleted, so a replaced window shows up as a
        // failed comparison and not as a dangling pointer.
        QPointer<PopupWindow> w = f.window(key);
        const QRect before = w->targetRect();
        // With 300 ms of fade-in and 2000 ms in view, the popup is in full view from 300 to 2300.
        // At 1500 it has used 1200 of its 2000 ms, so a restart must leave clearly more than was
        // left here.
        w->timeline()->seek(1500); // in view, part of its time gone
        const int left = w->timeline()->remainingMs();

        QVERIFY(f.control.update(key, changed));
        QCOMPARE(f.window(key), w.data());
        QCOMPARE(f.shownIds, QList<qint32>{1});
        QCOMPARE(w->activeText(), changed.activeText);
        QCOMPARE(w->messageText(), changed.messageText);
        // Compared in both directions: the part must be there when the message asks for it and
        // absent when it does not. The same goes for the buttons and the picture below.
        QCOMPARE(progressBar(w) != nullptr, changed.progress != PopupMessage::NoProgress);
        QCOMPARE(actionButtons(w).size(), changed.actions.size());
        QCOMPARE(w->options().picture == PopupPicture::Custom, !changed.picture.isNull());
        // The countdown starts again, with no new fade-in.
        QCOMPARE(w->timeline()->phase(), PopupTimeline::Phase::Display);
        QVERIFY(w->timeline()->remainingMs() > left);
        QCOMPARE(w->timeline()->reveal(), 1.0);
        const QRect after = w->targetRect();
        if (growth > 0)
            QVERIFY2(after.height() > before.height(), qPrintable(QString::number(after.height())));
        // The window and its parts really have the new size.
        QCOMPARE(w->geometry(), after);
        QVERIFY(f.d()->workArea().contains(after));
        // A popup keeps the screen edge it stood at: bottom right by default.
        QCOMPARE(after.bottom(), before.bottom());
        QCOMPARE(after.right(), before.right());
        QVERIFY(f.closes.isEmpty());
    }

    // The middle one of three goes: the newest takes its place, as a short slide (at once
    // when nothing fades), and once the oldest goes too it stands at the corner.
    void stackClosesUp_data() {
        QTest::addColumn<int>("speed");
        // Speed 10 allows a slide, speed 0 turns the fades off. The test body branches on this,
        // since without fades the window has to be in its new place at once.
        QTest::newRow("sliding") << 10;
        QTest::newRow("fades off") << 0;
    }
    void stackClosesUp() {
        QFETCH(int, speed);
        Fixture f;
        PopupOptions o = f.control.options();
        o.fadeInSpeed = o.fadeOutSpeed = speed;
        o.delay = 0;
        f.control.setOptions(o);
        const PopupKey a = f.show(message(1));
        const PopupKey b = f.show(message(2));
        const PopupKey c = f.show(message(3));
        // The geometry is read only after all three popups are reported as shown, so the stack is
        // complete by then.
        QTRY_COMPARE(f.shownIds.size(), 3);
        const QRect corner = f.window(a)->targetRect();
        const QRect middle = f.window(b)->targetRect();
        PopupWindow* newest = f.window(c);
        // QRect::bottom() is the last row inside the rectangle, so a difference of 7 leaves 6 free
        // rows. If the middle popup starts at row 500, the newest ends at 493 and rows 494 to 499
        // stay empty.
        QCOMPARE(newest->targetRect().bottom() + 7, middle.top());

        QVERIFY(f.control.close(b, CloseMode::Immediately));
        // The target changes inside close() itself; only the window on screen may lag behind.
        // Placement can therefore rely on targetRect() while a slide is still running.
        QCOMPARE(newest->targetRect().topLeft(), middle.topLeft());
        QElapsedTimer slide;
        slide.start();
        // animatesMotion() is asked too, because a popup may not animate even with the fades on.
        // Expecting positions in between would then fail for no good reason.
        if (speed == 0 || !newest->animatesMotion()) {
            QCOMPARE(newest->geometry().topLeft(), middle.topLeft());
        } else {
            // A slide: it passes through places between, and is there well within 150 ms
            // (the rest is slack for a busy machine).
            const int from = newest->geometry().top();
            QSet<int> between;
            // Samples the window about every 2 ms and keeps the rows that are neither start nor
            // end. One such row proves a slide instead of a jump. The 2000 ms cap ends the loop if
            // the window never arrives, and the comparison after it then fails.
            while (newest->geometry().topLeft() != middle.topLeft() && slide.elapsed() < 2000) {
                QTest::qWait(2);
                const int y = newest->geometry().top();
                if (y != from && y != middle.top())
                    between.insert(y);
            }
            QCOMPARE(newest->geometry().topLeft(), middle.topLeft());
            QVERIFY2(slide.elapsed() < 250, qPrintable(QString::number(slide.elapsed())));
            QVERIFY(!between.isEmpty());
        }
        QVERIFY(!newest->targetRect().intersects(f.window(a)->targetRect()));

        QVERIFY(f.control.close(a, CloseMode::Immediately));
        // The newest popup, once third in the stack, must now have the bottom right corner the
        // oldest had at the start. The target is checked at once, the window only after its slide.
        QCOMPARE(newest->targetRect().bottomRight(), corner.bottomRight());
        QTRY_COMPARE(newest->geometry(), newest->targetRect());
    }

    // Shrinking, a popup takes the one above it along: no hole between them.
    void shrunkPopupLeavesNoHole() {
        // The lower popup keeps its bottom edge, so going from six lines to one moves its top edge
        // down. The upper one has to follow by as much to keep the distance of 7 that a fresh
        // stack has.
        Fixture f;
        const PopupKey low = f.show(message(1, QStringLiteral("Saving"), QStringLiteral("1\n2\n3\n4\n5\n6")));
        const PopupKey high = f.show(message(2));
        QVERIFY(f.control.update(low, message(1)));
        QCOMPARE(f.window(high)->targetRect().bottom() + 7, f.window(low)->targetRect().top());
        QTRY_COMPARE(f.window(high)->geometry(), f.window(high)->targetRect());
    }

    // Growing, a popup moves clear of the one above it.
    void updatedPopupKeepsClearOfOthers() {
        // The reverse case: growing pushes the lower popup's top edge up into the space of the one
        // above. Only the targets are compared, so a slide still under way does not matter.
        Fixture f;
        const PopupKey low = f.show(message(1));
        const PopupKey high = f.show(message(2));
        PopupMessage taller = message(1, QStringLiteral("Saving"), QStringLiteral("1\n2\n3\n4\n5\n6"));
        QVERIFY(f.control.update(low, taller));
        QVERIFY(!f.window(low)->targetRect().intersects(f.window(high)->targetRect()));
    }

    void updateBringsALeavingPopupBack() {
        Fixture f;
        QSignalSpy fadeOut(&f.control, &PopupControl::fadeOutStarted);
        const PopupKey key = f.show(message(1));
        PopupWindow* w = f.window(key);
        // The fade-out starts at 300 + 2000 = 2300 ms and takes 300 ms, so 2450 is its middle. The
        // seek must emit fadeOutStarted just as the running clock would.
        w->timeline()->seek(2300 + 150); // half way out
        QCOMPARE(fadeOut.size(), 1);
        QVERIFY(w->timeline()->reveal() < 1.0);
        QVERIFY(f.control.update(key, message(1, QStringLiteral("Saved"))));
        // Checked without an event loop turn: update() itself restores full opacity and goes
        // straight to Display, without a second fade-in.
        QCOMPARE(w->timeline()->reveal(), 1.0);
        QCOMPARE(w->windowOpacity(), 1.0);
        QCOMPARE(w->timeline()->phase(), PopupTimeline::Phase::Display);
        runOut(w);
        // The popup leaves a second time, so fadeOutStarted comes twice, while closed still comes
        // only once. The first, abandoned fade-out must not be reported as an end.
        QCOMPARE(fadeOut.size(), 2);
        QTRY_COMPARE(f.closedCount(key), 1);
        QCOMPARE(f.reasonFor(key), CloseReason::Expired);
    }

    void updateOrCloseOfAGonePopupDoesNothing() {
        Fixture f;
        const PopupKey key = f.show(message(1));
        runOut(f.window(key));
        QTRY_COMPARE(f.closedCount(key), 1);
        QVERIFY(!f.control.contains(key));
        // Once a key's popup is gone, calls with it return false and change nothing; callers need
        // not check contains() first. 12345 stands for a key that show() did not return here. The
        // last line makes sure that none of these calls produced a second report.
        QVERIFY(!f.control.update(key, message(1, QStringLiteral("late"))));
        QVERIFY(!f.control.setProgress(key, 50));
        QVERIFY(!f.control.close(key));
        QVERIFY(!f.control.update(12345, message(1)));
        QCOMPARE(f.control.visibleCount(), 0);
        QCOMPARE(f.closedCount(key), 1);
    }

    // Whoever ends a popup, it is reported once, with why.
    void closeReasons_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<CloseReason>("reason");
        QTest::addColumn<bool>("fadesOut");
        // The first column picks the branch of the test body. The last tells whether the popup
        // leaves through a fade-out: running out and the default close() or closeAll() do, while
        // the user's own ways and CloseMode::Immediately end it at once.
        QTest::newRow("countdown") << "countdown" << CloseReason::Expired << true;
        QTest::newRow("close button") << "closeButton" << CloseReason::Dismissed << false;
        QTest::newRow("Esc") << "esc" << CloseReason::Dismissed << false;
        QTest::newRow("action") << "action" << CloseReason::Dismissed << false;
        QTest::newRow("closing active text") << "activeText" << CloseReason::Dismissed << false;
        QTest::newRow("close() with fade") << "close" << CloseReason::Closed << true;
        QTest::newRow("close() at once") << "closeNow" << CloseReason::Closed << false;
        QTest::newRow("closeAll()") << "closeAll" << CloseReason::Closed << true;
    }
    void closeReasons() {
        QFETCH(QString, how);
        QFETCH(CloseReason, reason);
        QFETCH(bool, fadesOut);
        Fixture f;
        QSignalSpy fadeOut(&f.control, &PopupControl::fadeOutStarted);
        // A single message that can be ended in all the ways of the table: it has an action, and
        // its active text is set to close it. It is not resident, so clicking the action ends it.
        PopupMessage m = message(9);
        m.actions = {{QStringLiteral("ok"), QStringLiteral("OK")}};
        m.activeTextCloses = true;
        const PopupKey key = f.show(m);
        // The popup's window is deleted during the test, so a plain pointer would dangle. The
        // QPointer also serves as the check for that deletion further down.
        QPointer<PopupWindow> w = f.window(key);
        // At 1000 ms the popup is in full view, so no way of closing it meets a fade-in that is
        // still running.
        w->timeline()->seek(1000);
        if (how == "countdown")
            runOut(w);
        else if (how == "closeButton")
            w->findChild<QAbstractButton*>(QStringLiteral("closeButton"))->click();
        else if (how == "esc")
            QTest::keyClick(w, Qt::Key_Escape);
        else if (how == "action")
            actionButtons(w).first()->click();
        else if (how == "activeText")
            QMetaObject::invokeMethod(w->findChild<ActiveText*>(), "clicked");
        else if (how == "close")
            QVERIFY(f.control.close(key));
        else if (how == "closeNow")
            QVERIFY(f.control.close(key, CloseMode::Immediately));
        else if (how == "closeAll")
            f.control.closeAll();
        if (fadesOut && w) {
            QCOMPARE(fadeOut.size(), 1);
            // The pointer does not hold a popup that the program closes.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
            QCoreApplication::sendEvent(w, &enter);
            runOut(w);
        } else {
            // An immediate end must not announce a fade-out that will not take place.
            QCOMPARE(fadeOut.size(), 0);
        }
        // Polls because the deletion may need the event loop. The counts come after it, so a
        // second report sent while the window goes away would be caught.
        QTRY_VERIFY(w.isNull());
        QCOMPARE(f.closedCount(key), 1);
        QCOMPARE(f.reasonFor(key), reason);
        QCOMPARE(f.popupClosedIds, QList<qint32>{9});
        QVERIFY(!f.control.contains(key));
    }

    // Over the limit popups wait, in order, the most urgent first, and appear as others go.
    void visibleLimitQueues() {
        // Trace: 1 and 2 take the two places, while 3, 4 and the critical 5 wait. Closing 1 lets
        // in 5, ahead of the older 3 and 4; closing 2 lets in 3, the older of two equals. Popup 4
        // is left waiting.
        Fixture f(2);
        QList<PopupKey> keys;
        for (int i = 1; i <= 4; ++i)
            keys.append(f.show(message(i)));
        PopupMessage urgent = message(5);
        urgent.urgency = Urgency::Critical;
        keys.append(f.show(urgent));
        QCOMPARE(f.control.visibleCount(), 2);
        QCOMPARE(f.control.queuedCount(), 3);
        QCOMPARE(f.shownIds, (QList<qint32>{1, 2}));
        // contains() covers waiting popups as well as visible ones, so a caller need not know
        // which state a popup is in.
        for (PopupKey k : keys)
            QVERIFY(f.control.contains(k));
        QVERIFY(f.control.close(keys[0], CloseMode::Immediately));
        QTRY_COMPARE(f.shownIds, (QList<qint32>{1, 2, 5}));
        QVERIFY(f.control.close(keys[1], CloseMode::Immediately));
        QTRY_COMPARE(f.shownIds, (QList<qint32>{1, 2, 5, 3}));
        QCOMPARE(f.control.visibleCount(), 2);
        QCOMPARE(f.control.queuedCount(), 1);
        // A waiting popup can be changed and closed too.
        QVERIFY(f.control.update(keys[3], message(4, QStringLiteral("changed while waiting"))));
        // closeAll() reaches the queue too. Popups 1 and 2 are already reported, so 5, 3 and the
        // waiting 4 bring the total to five. Popup 4 is reported as Closed, not Dropped, since the
        // program ended it and not a lack of room.
        f.control.closeAll(CloseMode::Immediately);
        QTRY_COMPARE(f.closes.size(), 5);
        for (PopupKey k : keys)
            QCOMPARE(f.closedCount(k), 1);
        QCOMPARE(f.reasonFor(keys[3]), CloseReason::Closed);
        QCOMPARE(f.shownIds.size(), 4); // the one that waited to the end never showed
    }

    // A full queue drops its oldest least urgent popup, reported as dropped.
    void fullQueueDrops_data() {
        QTest::addColumn<QList<int>>("urgencies"); // of the popups that wait, in order
        QTest::addColumn<int>("dropped");          // index into them
        const int low = int(Urgency::Low), normal = int(Urgency::Normal),
                  critical = int(Urgency::Critical);
        // The test allows two waiting popups, so the third arrival forces one out. First the
        // lowest urgency present is picked, then the oldest of that urgency: normal, low, low
        // loses index 1, the older of the two low ones. The new popup competes as well, so after
        // two normal ones a new low one goes itself.
        QTest::newRow("all normal: the oldest") << QList<int>{normal, normal, normal} << 0;
        QTest::newRow("the oldest low first") << QList<int>{normal, low, low} << 1;
        QTest::newRow("a new low one itself") << QList<int>{normal, normal, low} << 2;
        QTest::newRow("critical stays") << QList<int>{critical, normal, critical} << 1;
    }
    void fullQueueDrops() {
        QFETCH(QList<int>, urgencies);
        QFETCH(int, dropped);
        // One place and a queue of two: popup 100 takes the place, so the three that follow all
        // have to wait. It is not a candidate for dropping, as the last check confirms.
        Fixture f(1, 2);
        const PopupKey first = f.show(message(100));
        QList<PopupKey> waiting;
        for (int i = 0; i < urgencies.size(); ++i) {
            PopupMessage m = message(i);
            m.urgency = Urgency(urgencies[i]);
            waiting.append(f.show(m));
        }
        // The dropped popup is unknown to the control right after the show() that forced it out,
        // while its report is polled for, since it may come later.
        QVERIFY(!f.control.contains(waiting[dropped]));
        QCOMPARE(f.control.queuedCount(), 2);
        QTRY_COMPARE(f.closes.size(), 1);
        QCOMPARE(f.reasonFor(waiting[dropped]), CloseReason::Dropped);
        QVERIFY(f.popupClosedIds.isEmpty()); // it never showed
        QVERIFY(f.control.contains(first));
    }

    // With a limit, a popup that finds no free place waits instead of covering others.
    void noFreePlaceWaitsWithALimit() {
        // A limit of 10 is far above the two popups shown, so it cannot be what makes the second
        // one wait. That leaves the lack of room.
        Fixture f(10);
        PopupOptions o = f.control.options();
        o.autoSize = false;
        const QRect work = f.d()->workArea();
        // Two popups of two thirds of the height need four thirds of it, and the 40 pixels left
        // beside one are no use to another. In a work area 900 high each is 600, and 1200 does not
        // fit. autoSize is off so that this size is the one used.
        o.size = QSize(work.width() - 40, work.height() * 2 / 3);
        f.control.setOptions(o);
        f.show(message(1));
        const PopupKey second = f.show(message(2));
        QCOMPARE(f.control.visibleCount(), 1);
        QCOMPARE(f.control.queuedCount(), 1);
        QVERIFY(f.control.contains(second));
        // Without a limit it shows over the others, as it always has.
        Fixture g;
        // Same sizes, but with the visible limit set to 0: a copy of the options is changed in a
        // lambda that is called on the spot, so o itself stays as it was.
        g.control.setOptions([&] {
            PopupOptions p = o;
            p.visibleLimit = 0;
            return p;
        }());
        g.show(message(1));
        g.show(message(2));
        QCOMPARE(g.control.visibleCount(), 2);
    }

    // Many popups through a small limit: never more windows than the limit, each reported
    // closed once.
    void manyThroughASmallLimit() {
        Fixture f(5);
        PopupOptions o = f.control.options();
        // No fades and 1 ms in view make places free up all the time, so popups come and go
        // throughout the loop. The urgencies cycle through 0, 1 and 2, which has the queue reorder
        // them as well.
        o.fadeInSpeed = o.fadeOutSpeed = 0;
        f.control.setOptions(o);
        QList<PopupKey> keys;
        for (int i = 0; i < 400; ++i) {
            PopupMessage m = message(i);
            m.displayMs = 1;
            m.urgency = Urgency(i % 3);
            keys.append(f.show(m));
        }
        int most = 0;
        // Samples the number of windows between event loop turns and keeps the largest. The loop
        // ends when all closes are in, or after 5000 turns, so a popup that got lost fails the
        // count below instead of hanging the test.
        for (int turn = 0; turn < 5000 && f.closes.size() < keys.size(); ++turn) {
            most = std::max(most, popupWindowCount());
            QTest::qWait(1);
        }
        QCOMPARE(f.closes.size(), keys.size());
        QVERIFY2(most <= 5, qPrintable(QString::number(most)));
        for (PopupKey k : keys)
            QCOMPARE(f.closedCount(k), 1);
    }

    void manyWithoutALimitStayInsideTheWorkArea() {
        Fixture f;
        for (int i = 0; i < 300; ++i)
            f.show(message(i));
        const QRect work = f.d()->workArea();
        // Only staying inside the work area is asked for. Overlapping is allowed without a limit,
        // so no popup may be pushed off the screen to avoid it.
        for (PopupWindow* w : f.d()->popups())
            QVERIFY(work.contains(w->targetRect()));
        QCOMPARE(f.control.visibleCount(), 300);
        f.control.closeAll(CloseMode::Immediately);
        QTRY_COMPARE(f.closes.size(), 300);
    }

    // show() returns before the window is made: it appears on the next turn of the event
    // loop, and a popup closed or changed before then never shows, or shows changed.
    void windowsAreMadeOnTheNextTurn() {
        Fixture f;
        // Calls the control directly, because Fixture::show() would turn the event loop and make
        // the window. Until then the popup counts as queued, even with no limit set.
        const PopupKey a = f.control.show(message(1));
        QCOMPARE(f.control.visibleCount(), 0);
        QCOMPARE(f.control.queuedCount(), 1);
        QVERIFY(f.control.contains(a));
        QCOMPARE(popupWindowCount(), 0);
        const PopupKey b = f.control.show(message(2));
        // Changes made before there is a window go into the waiting message, so both the new text
        // and the bar must be there when the window is made.
        QVERIFY(f.control.update(b, message(2, QStringLiteral("changed before it showed"))));
        QVERIFY(f.control.setProgress(b, 30));
        const PopupKey c = f.control.show(message(3));
        // There is nothing to fade yet, so even the default close mode reports the end before it
        // returns; no event loop turn comes before the check.
        QVERIFY(f.control.close(c));
        QCOMPARE(f.closedCount(c), 1);
        QCOMPARE(f.reasonFor(c), CloseReason::Closed);
        QVERIFY(f.shownIds.isEmpty());

        QCoreApplication::processEvents();
        QCOMPARE(f.shownIds, (QList<qint32>{1, 2}));
        QCOMPARE(f.window(b)->activeText(), QStringLiteral("changed before it showed"));
        QVERIFY(progressBar(f.window(b)));
        QCOMPARE(f.control.visibleCount(), 2);
        QCOMPARE(f.control.queuedCount(), 0);
        QCOMPARE(f.closedCount(c), 1);
        // The two signals part here: closed reported popup 3 above, while popupClosed stays silent
        // because popupShown never came for it.
        QVERIFY(f.popupClosedIds.isEmpty()); // the closed one never showed
        // Made in order, each placed clear of the one before.
        QVERIFY(!f.window(a)->targetRect().intersects(f.window(b)->targetRect()));
    }

    // Suspended, nothing is on screen: shown popups hide with their countdowns held, new ones
    // wait, and resuming brings both back, the hidden ones where they were.
    void suspendedShowsNothing() {
        Fixture f;
        const PopupKey first = f.show(message(1));
        PopupWindow* w = f.window(first);
        w->timeline()->seek(1000);
        const QRect place = w->targetRect();
        f.control.setSuspended(true);
        QVERIFY(f.control.isSuspended());
        QVERIFY(!w->isVisible());
        QVERIFY(w->timeline()->paused());
        // A hidden popup must not get the keyboard, so the call fails although one exists.
        QVERIFY(!f.control.focusNewest());
        // Being critical does not break through a suspension; it waits like the normal one after
        // it. Without a visible limit, the suspension is the only thing holding them back.
        PopupMessage urgent = message(2);
        urgent.urgency = Urgency::Critical;
        const PopupKey second = f.show(urgent);
        const PopupKey third = f.show(message(3));
        QCOMPARE(f.control.queuedCount(), 2);
        QCOMPARE(f.shownIds, QList<qint32>{1});
        QVERIFY(f.control.close(third));
        QCOMPARE(f.reasonFor(third), CloseReason::Closed);

        f.control.setSuspended(false);
        // The hidden popup is back as soon as the call returns, at its old place and with its
        // clock running, while the waiting one is polled for. Both target and window are compared,
        // so a slide back into place would fail.
        QVERIFY(w->isVisible());
        QCOMPARE(w->targetRect(), place);
        QCOMPARE(w->geometry(), place);
        QVERIFY(!w->timeline()->paused());
        QTRY_COMPARE(f.shownIds, (QList<qint32>{1, 2}));
        QCOMPARE(f.control.visibleCount(), 2);
        // The single report is that of the third popup, closed while it waited. Suspending and
        // resuming must not end the other two.
        QVERIFY(f.closes.size() == 1 && f.closedCount(first) == 0 && f.closedCount(second) == 0);

        // One closed while hidden is reported as usual.
        f.control.setSuspended(true);
        QVERIFY(f.control.close(first, CloseMode::Immediately));
        QTRY_COMPARE(f.closedCount(first), 1);
        QCOMPARE(f.reasonFor(first), CloseReason::Closed);
    }

    // Held countdowns stop every popup's clock, also of popups shown meanwhile.
    void countdownsHeld() {
        Fixture f;
        const PopupKey first = f.show(message(1));
        f.window(first)->timeline()->seek(1000);
        f.control.setCountdownsHeld(true);
        QVERIFY(f.control.countdownsHeld());
        QVERIFY(f.window(first)->timeline()->paused());
        const PopupKey second = f.show(message(2));
        // 500 ms is past the fade-in of 300, so the popup has reached the stretch that a hold
        // stops. The pause is polled for, since it need not come with the seek itself.
        f.window(second)->timeline()->seek(500); // in full view
        QTRY_VERIFY(f.window(second)->timeline()->paused());
        f.control.setCountdownsHeld(false);
        // Releasing the hold restarts both clocks before the call returns, whether the popup was
        // shown before the hold or during it.
        QVERIFY(!f.window(first)->timeline()->paused());
        QVERIFY(!f.window(second)->timeline()->paused());
    }

    // Popups that never showed are told so when the control goes; shown ones go quietly.
    void waitingPopupsAreDroppedWithTheControl() {
        // Declared outside the inner block because the control reports from its destructor, when a
        // list inside the block could already be gone. The lambda writes to it by reference.
        Closes closes;
        {
            PopupControl control;
            PopupOptions o = control.options();
            o.visibleLimit = 1;
            control.setOptions(o);
            QObject::connect(&control, &PopupControl::closed,
                             [&closes](PopupKey k, qint32 id, CloseReason r) { closes.append({k, id, r}); });
            // The event loop turn puts popup 1 on screen, which fills the limit of 1. Popups 2 and
            // 3 are then still waiting when the block ends.
            control.show(message(1));
            QCoreApplication::processEvents();
            QCOMPARE(control.visibleCount(), 1);
            control.show(message(2));
            control.show(message(3));
        }
        // Just two reports: the popup on screen sends none when the control goes. The order of the
        // two is left open.
        QCOMPARE(closes.size(), 2);
        for (const auto& [key, id, reason] : closes) {
            QVERIFY(id == 2 || id == 3);
            QCOMPARE(reason, CloseReason::Dropped);
        }
    }

    void progress_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("shown");
        // The shown column holds the value after clamping, so 250 becomes 100. For a busy bar it
        // is not compared, since such a bar has no value to speak of.
        QTest::newRow("0") << 0 << false << 0;
        QTest::newRow("40") << 40 << false << 40;
        QTest::newRow("above 100") << 250 << false << 100;
        QTest::newRow("busy") << int(PopupMessage::Busy) << true << 0;
    }
    void progress() {
        QFETCH(int, value);
        QFETCH(bool, busy);
        QFETCH(int, shown);
        Fixture f;
        PopupMessage m = message(1);
        m.progress = value;
        const PopupKey key = f.show(m);
        ProgressBar* bar = progressBar(f.window(key));
        QVERIFY(bar);
        QCOMPARE(bar->isBusy(), busy);
        if (!busy)
            QCOMPARE(bar->value(), shown);
        // Screen readers get the bar through this interface, so role and value are checked there
        // too, not only on the widget.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(bar);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::ProgressBar);
        if (!busy)
            QCOMPARE(a->valueInterface()->currentValue().toInt(), shown);
        // Progress alone leaves the countdown running.
        PopupWindow* w = f.window(key);
        w->timeline()->seek(1500);
        const int left = w->timeline()->remainingMs();
        // Unlike update(), setProgress() does not restart the countdown: frequent progress reports
        // would otherwise keep a popup on screen for good. A value given to a busy bar also ends
        // its busy state.
        QVERIFY(f.control.setProgress(key, 75));
        QCOMPARE(progressBar(w)->value(), 75);
        QVERIFY(!progressBar(w)->isBusy());
        QCOMPARE(w->timeline()->remainingMs(), left);
        // Taking the bar away shrinks the popup.
        const int height = w->targetRect().height();
        // NoProgress removes the bar instead of setting it to 0, and the popup gives back the
        // height it took.
        QVERIFY(f.control.setProgress(key, PopupMessage::NoProgress));
        QVERIFY(!progressBar(w));
        QVERIFY(w->targetRect().height() < height);
    }

    // A picture that comes after its popup: shown in place, the countdown left running; one
    // still waiting shows with it; none for a popup gone.
    void pictureComesLater() {
        // With a limit of 1 the first popup has a window and the second waits, so both ways of
        // setting a picture are tried in one test.
        Fixture f(1);
        const PopupKey key = f.show(message(1));
        const PopupKey waiting = f.show(message(2));
        PopupWindow* w = f.window(key);
        QVERIFY(w);
        QVERIFY(!f.window(waiting));
        w->timeline()->seek(1500);
        const int left = w->timeline()->remainingMs();
        QPixmap red(64, 64);
        red.fill(Qt::red);
        const QIcon picture(red);
        QVERIFY(f.control.setPicture(key, picture));
        // QIcon has no comparison operator. Copies of an icon share their cache key, so equal keys
        // mean the same picture.
        QCOMPARE(w->message().picture.cacheKey(), picture.cacheKey());
        QCOMPARE(w->options().picture, PopupPicture::Custom);
        // The countdown has to stand exactly where it was; with update() it would have started
        // again.
        QCOMPARE(w->timeline()->remainingMs(), left);
        QVERIFY(f.control.setPicture(waiting, picture));
        QVERIFY(f.control.close(key, CloseMode::Immediately));
        // The place that close() frees lets the waiting popup in, and the picture set while it
        // waited must have been kept in its message.
        QTRY_VERIFY(f.window(waiting));
        QCOMPARE(f.window(waiting)->message().picture.cacheKey(), picture.cacheKey());
        QVERIFY(!f.control.setPicture(key, picture));
    }

    void actions() {
        Fixture f;
        PopupMessage m = message(3);
        // Offers one action more than fits. The last visible button is the one for c, so the limit
        // is 3 and it is the surplus at the end that goes.
        for (const char* k : {"a", "b", "c", "d"})
            m.actions.append({QLatin1String(k), QStringLiteral("Action ") + QLatin1String(k)});
        m.resident = true;
        QSignalSpy active(&f.control, &PopupControl::activeTextClicked);
        const PopupKey key = f.show(m);
        PopupWindow* w = f.window(key);
        const QList<ActionButton*> buttons = actionButtons(w);
        QCOMPARE(buttons.size(), PopupMessage::MaxActions);
        QCOMPARE(buttons.last()->text(), QStringLiteral("Action c"));
        // Below the message, inside the popup.
        QVERIFY(buttons.first()->mapTo(w, QPoint(0, 0)).y() >
                w->findChild<QLabel*>(QStringLiteral("messageText"))->mapTo(w, QPoint(0, 0)).y());
        // geometry() is relative to the button's parent, so it is moved by the parent's offset in
        // the popup. A button at (10, 5) in a container at (20, 60) maps to (30, 65); the
        // difference (20, 60) shifts its rectangle into popup coordinates.
        QVERIFY(w->rect().contains(buttons.last()->geometry().translated(buttons.last()->mapTo(w, QPoint(0, 0)) - buttons.last()->pos())));
        // For a resident popup an action is only reported. In closeReasons the same click on a
        // popup that is not resident ends it as Dismissed.
        buttons[1]->click();
        QCOMPARE(f.actions, (QList<std::pair<PopupKey, QString>>{{key, QStringLiteral("b")}}));
        QVERIFY(f.control.contains(key)); // resident
        // The active text keeps its own click.
        QMetaObject::invokeMethod(w->findChild<ActiveText*>(), "clicked");
        // The click must arrive as activeTextClicked and not as one more action. The popup stays,
        // since activeTextCloses is not set here.
        QCOMPARE(active.size(), 1);
        QCOMPARE(f.actions.size(), 1);
        QVERIFY(f.control.contains(key));
    }

    void urgency_data() {
        QTest::addColumn<int>("urgency");
        QTest::addColumn<int>("displayMs");
        QTest::addColumn<int>("expectedDisplay");
        // A displayMs of -1 means no time of its own: a normal popup then takes the 2000 ms from
        // the options, a critical one gets 0, which means no end. Any given time wins over the
        // urgency. The largest int, nearly 25 days, is cut to 7 × 86,400,000 = 604,800,000 ms.
        QTest::newRow("normal takes the options' delay") << int(Urgency::Normal) << -1 << 2000;
        QTest::newRow("critical stays") << int(Urgency::Critical) << -1 << 0;
        QTest::newRow("critical with a time") << int(Urgency::Critical) << 700 << 700;
        QTest::newRow("own time") << int(Urgency::Low) << 1234 << 1234;
        QTest::newRow("0 stays") << int(Urgency::Normal) << 0 << 0;
        QTest::newRow("longest time: a week") << int(Urgency::Normal)
                                              << std::numeric_limits<int>::max() << 604800000;
    }
    void urgency() {
        QFETCH(int, urgency);
        QFETCH(int, displayMs);
        QFETCH(int, expectedDisplay);
        Fixture f;
        PopupOptions o = f.control.options();
        // With the close button switched off in the options, one that still appears was forced by
        // the popup itself.
        o.showCloseButton = false;
        f.control.setOptions(o);
        PopupMessage m = message(1);
        m.urgency = Urgency(urgency);
        m.displayMs = displayMs;
        PopupWindow* w = f.window(f.show(m));
        QCOMPARE(w->timeline()->timing().displayMs, expectedDisplay);
        // It is shown and counts down whatever the time.
        QCOMPARE(w->timeline()->phase(), PopupTimeline::Phase::FadeIn);
        // -1 is the answer for a popup without an end. Any other value must be positive, so a
        // total that had overflowed would be caught.
        QVERIFY(w->timeline()->remainingMs() == -1 || w->timeline()->remainingMs() > 0);
        // A popup that does not leave by itself must offer a way to close it, and a critical one
        // offers it in any case: with 700 ms it still gets the button, while the low one with 1234
        // ms does not.
        const bool closable = urgency == int(Urgency::Critical) || expectedDisplay == 0;
        QCOMPARE(w->findChild<QAbstractButton*>(QStringLiteral("closeButton"))->isVisibleTo(w),
                 closable);
    }

    // The keyboard reaches a popup only when asked, goes round its controls, and comes back.
    void keyboard() {
        QWidget host;
        host.show();
        host.activateWindow();
        // The focus checks mean nothing until the host is really the active window, so the test
        // stops here if it does not become so. Being declared before the Fixture, the host also
        // outlives the control that refers to it.
        QVERIFY(QTest::qWaitForWindowActive(&host));
        Fixture f;
        f.control.setHostWidget(&host);
        PopupOptions o = f.control.options();
        o.showLockButton = true;
        f.control.setOptions(o);
        PopupMessage m = message(4);
        m.actions = {{QStringLiteral("open"), QStringLiteral("Open")},
                     {QStringLiteral("folder"), QStringLiteral("Show in folder")}};
        f.show(message(3));
        const PopupKey key = f.show(m);
        PopupWindow* w = f.window(key);
        w->timeline()->seek(1000);
        // The offscreen platform activates every window it shows (an X server does not: the
        // end-to-end tests check that), so the host takes the focus back first.
        host.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &host);
        // Merely showing popups must not hold their clocks. This is the state that the pause after
        // the shortcut is compared with.
        QVERIFY(!w->timeline()->paused());

        f.control.setFocusShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+N")));
        // The key goes to the window, not to a widget, so Qt routes it as it would real input:
        // first to shortcuts, then to the widget with the focus.
        QTest::keyClick(host.windowHandle(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(QApplication::activeWindow(), w); // the newest
        QCOMPARE(w->focusWidget(), w->findChild<ActiveText*>());
        QVERIFY(w->timeline()->paused()); // held while it has the keyboard
        const QList<ActionButton*> buttons = actionButtons(w);
        // The order tested is active text, Open, Show in folder, lock button. From the lock button
        // the first Backtab leads back to Show in folder and the second to Open, so Return has to
        // invoke the action named open.
        QTest::keyClick(w->windowHandle(), Qt::Key_Tab);
        QCOMPARE(w->focusWidget(), buttons[0]);
        QTest::keyClick(w->windowHandle(), Qt::Key_Tab);
        QCOMPARE(w->focusWidget(), buttons[1]);
        QTest::keyClick(w->windowHandle(), Qt::Key_Tab);
        QCOMPARE(w->focusWidget()->objectName(), QStringLiteral("lockButton"));
        QTest::keyClick(w->windowHandle(), Qt::Key_Backtab);
        QCOMPARE(w->focusWidget(), buttons[1]);
        QTest::keyClick(w->windowHandle(), Qt::Key_Backtab);
        QTest::keyClick(w->windowHandle(), Qt::Key_Return);
        QTRY_COMPARE(f.actions.size(), 1);
        QCOMPARE(f.actions.first().second, QStringLiteral("open"));
        // The action ends the popup, since it is not resident. The focus must then go to the host
        // and not to the other popup still on screen.
        QTRY_COMPARE(f.reasonFor(key), CloseReason::Dismissed);
        QTRY_COMPARE(QApplication::activeWindow(), &host); // back where it was

        // Esc closes the popup that has the keyboard; Space works the focused control.
        QTest::qWait(50); // the platform's activation of the popups it showed is over
        host.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &host);
        QVERIFY(f.control.focusNewest());
        // Popup 4 is gone, so the list holds only popup 3, and focusNewest() must have picked that
        // one.
        PopupWindow* older = f.d()->popups().last();
        QTRY_COMPARE(QApplication::activeWindow(), older);
        QSignalSpy active(&f.control, &PopupControl::activeTextClicked);
        // The focus starts on the active text, so Space must count as a click on it.
        // activeTextCloses is not set, so the popup is still there for Esc to close.
        QTest::keyClick(older->windowHandle(), Qt::Key_Space);
        QCOMPARE(active.size(), 1);
        QTest::keyClick(older->windowHandle(), Qt::Key_Escape);
        QTRY_COMPARE(f.popupClosedIds, (QList<qint32>{4, 3}));
        QTRY_COMPARE(QApplication::activeWindow(), &host);
        QVERIFY(!f.control.focusNewest()); // none left
    }
};

// Makes a main() that creates the application object and runs the class. The moc output is
// included after it because a class with Q_OBJECT defined in a .cpp file needs its generated code
// in the same translation unit.
QTEST_MAIN(TestPopupApi)
#include "tst_popup_api.moc"
