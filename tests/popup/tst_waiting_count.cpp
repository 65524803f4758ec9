// SPDX-License-Identifier: MIT
// The number of popups waiting beyond the visible limit, and the card at the end of the stack
// that says it.
#include "popup/appearance.h"
#include "popup/placement.h"
#include "popup/popup_control.h"
#include "popup/popup_control_p.h"
#include "popup/popup_window.h"
#include "popup/waiting_card.h"
#include "strict_test.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

using namespace popup;

namespace {

// A control whose popups stay until closed and come and go at once.
struct Fixture {
    PopupControl control;
    QSignalSpy changes{&control, &PopupControl::waitingCountChanged};

    explicit Fixture(int visibleLimit, int queueLimit = 0) {
        PopupOptions o = control.options();
        o.fadeInSpeed = o.fadeOutSpeed = 0;
        o.delay = 0;
        o.visibleLimit = visibleLimit;
        o.queueLimit = queueLimit;
        control.setOptions(o);
    }
    void change(const std::function<void(PopupOptions&)>& f) {
        PopupOptions o = control.options();
        f(o);
        control.setOptions(o);
    }
    QList<PopupKey> show(int n, const QString& text = QStringLiteral("Build finished")) {
        QList<PopupKey> keys;
        for (int i = 0; i < n; ++i)
            keys.append(
                control.show(100 + i, text, QStringLiteral("All 12 targets are up to date.")));
        return keys;
    }
    // Turns of the event loop until the queue has settled.
    void settle() {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    QList<int> counts() const {
        QList<int> out;
        for (const QList<QVariant>& args : changes)
            out.append(args.at(0).toInt());
        return out;
    }
    WaitingCard* card() { return PopupControlPrivate::get(&control)->card.get(); }
    QList<PopupWindow*> popups() { return PopupControlPrivate::get(&control)->popups(); }
};

// Every card on screen, whoever made it: a card left behind would show here.
int cardsOnScreen() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<WaitingCard*>(w) && w->isVisible())
            ++n;
    return n;
}

} // namespace

class TestWaitingCount : public StrictTest {
    Q_OBJECT
  private slots:
    void init() { StrictTest::init(); }

    void textForEachCount_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1 << QStringLiteral("1 more");
        QTest::newRow("three") << 3 << QStringLiteral("3 more");
        QTest::newRow("thousands") << 12000 << QStringLiteral("12000 more");
    }
    void textForEachCount() {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(waitingText(count), text);
    }

    // The number goes up with each popup beyond the limit, down as each gets its turn or is
    // closed, and the signal says each change once, never an unchanged number.
    void countFollowsTheQueue() {
        Fixture f(2);
        QCOMPARE(f.control.waitingCount(), 0);
        const QList<PopupKey> keys = f.show(5);
        QCOMPARE(f.control.waitingCount(), 3); // at once, before any window is made
        QCOMPARE(f.counts(), (QList<int>{1, 2, 3}));
        f.settle();
        QCOMPARE(f.control.visibleCount(), 2);
        QCOMPARE(f.counts(), (QList<int>{1, 2, 3}));

        // A popup goes: the next takes its place, and the number drops by one, once.
        QVERIFY(f.control.close(keys[0], CloseMode::Immediately));
        f.settle();
        QCOMPARE(f.control.visibleCount(), 2);
        QCOMPARE(f.control.waitingCount(), 2);
        QCOMPARE(f.counts(), (QList<int>{1, 2, 3, 2}));

        // One still waiting is closed; a change that leaves the queue as it is says nothing.
        QVERIFY(f.control.close(keys[4], CloseMode::Immediately));
        QCOMPARE(f.control.waitingCount(), 1);
        QVERIFY(f.control.update(keys[3], PopupMessage{}));
        f.change([](PopupOptions& o) { o.colorScheme = ColorScheme::Green; });
        f.settle();
        QCOMPARE(f.counts(), (QList<int>{1, 2, 3, 2, 1}));

        f.control.closeAll(CloseMode::Immediately);
        QCOMPARE(f.control.waitingCount(), 0);
        f.settle();
        QCOMPARE(f.counts(), (QList<int>{1, 2, 3, 2, 1, 0}));
        QCOMPARE(f.control.visibleCount(), 0);
    }

    // Only what the limit keeps out counts: not the popups held back by a suspension that
    // would fit under the limit, nor any without a limit; a limit changed later counts anew
    // and lets waiting popups in.
    void onlyTheLimitCounts_data() {
        QTest::addColumn<int>("visibleLimit");
        QTest::addColumn<bool>("suspended");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("expected");
        QTest::newRow("no limit") << 0 << false << 5 << 0;
        QTest::newRow("no limit, suspended") << 0 << true << 5 << 0;
        QTest::newRow("limit 2") << 2 << false << 5 << 3;
        QTest::newRow("limit 2, suspended") << 2 << true << 5 << 3;
        QTest::newRow("limit 2, fewer shown") << 2 << false << 2 << 0;
        QTest::newRow("limit 2, fewer shown, suspended") << 2 << true << 2 << 0;
    }
    void onlyTheLimitCounts() {
        QFETCH(int, visibleLimit);
        QFETCH(bool, suspended);
        QFETCH(int, shown);
        QFETCH(int, expected);
        Fixture f(visibleLimit);
        f.control.setSuspended(suspended);
        f.show(shown);
        f.settle();
        QCOMPARE(f.control.waitingCount(), expected);
        QCOMPARE(f.card() != nullptr, expected > 0 && !suspended);
        // Back from the suspension the popups come one a turn; the number does not move.
        const qsizetype said = f.changes.size();
        f.control.setSuspended(false);
        f.settle();
        QCOMPARE(f.control.waitingCount(), expected);
        QCOMPARE(f.changes.size(), said);
        QCOMPARE(cardsOnScreen(), expected > 0 ? 1 : 0);

        // A higher limit lets the waiting ones in.
        f.change([](PopupOptions& o) { o.visibleLimit = 10; });
        f.settle();
        QCOMPARE(f.control.waitingCount(), 0);
        QCOMPARE(f.control.visibleCount(), shown);
        QCOMPARE(cardsOnScreen(), 0);
    }

    // A full queue drops one for each that comes: the number stays, and so does the signal.
    void fullQueueKeepsTheNumber() {
        Fixture f(1, 2);
        f.show(6);
        QCOMPARE(f.control.waitingCount(), 2);
        QCOMPARE(f.counts(), (QList<int>{1, 2}));
        f.settle();
        QVERIFY(f.card());
        QCOMPARE(f.card()->text(), QStringLiteral("2 more"));
    }

    // The card stands where the next popup would: after the visible ones, away from the
    // corner, as wide as they are, clear of them; it says the number to the eye, in its title
    // and to screen readers.
    void cardEndsTheStack_data() {
        QTest::addColumn<PopupLocation>("location");
        QTest::addColumn<PreventOverlay>("overlay");
        QTest::newRow("bottom right, stacked up")
            << PopupLocation::BottomRight << PreventOverlay::Vertical;
        QTest::newRow("top left, stacked down")
            << PopupLocation::TopLeft << PreventOverlay::Vertical;
        QTest::newRow("bottom right, side by side")
            << PopupLocation::BottomRight << PreventOverlay::Horizontal;
        QTest::newRow("top right, side by side")
            << PopupLocation::TopRight << PreventOverlay::Horizontal;
    }
    void cardEndsTheStack() {
        QFETCH(PopupLocation, location);
        QFETCH(PreventOverlay, overlay);
        using placement::kGap;
        Fixture f(2);
        f.change([&](PopupOptions& o) {
            o.location = location;
            o.preventOverlay = overlay;
        });
        f.show(5);
        f.settle();
        QList<PopupWindow*> shown = f.popups();
        QCOMPARE(shown.size(), 2);
        WaitingCard* card = f.card();
        QVERIFY(card);
        QVERIFY(card->isVisible());
        QCOMPARE(card->text(), QStringLiteral("3 more"));
        QCOMPARE(card->windowTitle(), QStringLiteral("3 more"));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(card);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("3 more"));

        const QRect last = shown[1]->targetRect();
        const QRect c = card->geometry();
        QCOMPARE(c.height(), WaitingCard::kHeight);
        QCOMPARE(c.width(), last.width());
        const bool bottom = location == PopupLocation::BottomRight;
        const bool right = location != PopupLocation::TopLeft;
        if (overlay == PreventOverlay::Vertical) {
            QCOMPARE(c.left(), last.left());
            if (bottom)
                QCOMPARE(c.bottom(), last.top() - kGap - 1);
            else
                QCOMPARE(c.top(), last.bottom() + kGap + 1);
        } else {
            if (right)
                QCOMPARE(c.right(), last.left() - kGap - 1);
            else
                QCOMPARE(c.left(), last.right() + kGap + 1);
            if (bottom)
                QCOMPARE(c.bottom(), last.bottom());
            else
                QCOMPARE(c.top(), last.top());
        }
        for (PopupWindow* p : shown)
            QVERIFY(!p->targetRect().intersects(c));
        // Not a popup: not counted, never the focus.
        QCOMPARE(f.control.visibleCount(), 2);
        QCOMPARE(card->focusPolicy(), Qt::NoFocus);
        QVERIFY(card->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(card->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    }

    // As the queue changes the card says the new number and closes up with the stack; once
    // none wait it goes.
    void cardFollowsTheQueue() {
        Fixture f(2);
        const QList<PopupKey> keys = f.show(4);
        f.settle();
        QVERIFY(f.card());
        QCOMPARE(f.card()->text(), QStringLiteral("2 more"));
        const QRect first = f.popups()[0]->targetRect();
        const QRect before = f.card()->targetRect();

        // A taller popup in the middle of the stack: the card makes way.
        QVERIFY(f.control.update(keys[1], [] {
            PopupMessage m;
            m.id = 101;
            m.activeText = QStringLiteral("Build finished");
            m.messageText = QStringLiteral("One\nTwo\nThree\nFour\nFive\nSix");
            m.displayMs = 0;
            return m;
        }()));
        f.settle();
        const QRect grown = f.popups()[1]->targetRect();
        QCOMPARE(f.card()->targetRect().bottom(), grown.top() - placement::kGap - 1);
        QVERIFY(f.card()->targetRect().bottom() < before.bottom());

        QVERIFY(f.control.close(keys[0], CloseMode::Immediately));
        f.settle();
        QCOMPARE(f.control.waitingCount(), 1);
        QCOMPARE(f.card()->text(), QStringLiteral("1 more"));
        QCOMPARE(f.popups()[0]->targetRect().bottom(), first.bottom()); // closed up
        QTRY_COMPARE(f.card()->geometry(), f.card()->targetRect());
        QCOMPARE(f.card()->targetRect().bottom(),
                 f.popups()[1]->targetRect().top() - placement::kGap - 1);

        QVERIFY(f.control.close(keys[1], CloseMode::Immediately));
        f.settle();
        QCOMPARE(f.control.waitingCount(), 0);
        QVERIFY(!f.card());
        QCOMPARE(cardsOnScreen(), 0);
        QCOMPARE(f.control.visibleCount(), 2);
    }

    // A popup goes and the next one takes the place it leaves at the end of the stack: the
    // card, already past it, never moves (no jump down and back up).
    void cardStaysWhenTheNextTakesOver() {
        Fixture f(2);
        const QList<PopupKey> keys = f.show(4);
        f.settle();
        QVERIFY(f.card());
        const QRect place = f.card()->geometry();
        struct Moves : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                count += e->type() == QEvent::Move;
                return false;
            }
        } moves;
        f.card()->installEventFilter(&moves);
        QVERIFY(f.control.close(keys[0], CloseMode::Immediately));
        f.settle();
        QCOMPARE(f.control.visibleCount(), 2);
        QCOMPARE(f.card()->text(), QStringLiteral("1 more"));
        QCOMPARE(f.card()->geometry(), place);
        QCOMPARE(moves.count, 0);
    }

    // Where popups slide to close up or make room, the card slides with them.
    void cardSlidesWithTheStack() {
        Fixture f(2);
        f.change([](PopupOptions& o) { o.fadeInSpeed = o.fadeOutSpeed = 10; });
        const QList<PopupKey> keys = f.show(3);
        f.settle();
        QVERIFY(f.card());
        const QRect before = f.card()->geometry();
        PopupMessage taller;
        taller.id = 100;
        taller.activeText = QStringLiteral("Build finished");
        taller.messageText = QStringLiteral("One\nTwo\nThree\nFour\nFive\nSix");
        taller.displayMs = 0;
        QVERIFY(f.control.update(keys[0], taller));
        for (int i = 0; i < 10 && f.card()->targetRect() == before; ++i)
            QCoreApplication::processEvents();
        const QRect target = f.card()->targetRect();
        QCOMPARE(target.bottom(), f.popups()[1]->targetRect().top() - placement::kGap - 1);
        QVERIFY(target.bottom() < before.bottom());
        // On its way, not there at once: the slide held and driven to its middle and end.
        auto* slide = f.card()->findChild<QVariantAnimation*>();
        QVERIFY(slide);
        slide->pause();
        slide->setCurrentTime(slide->duration() / 2);
        const QRect halfway = f.card()->geometry();
        QVERIFY2(halfway.bottom() < before.bottom() && halfway.bottom() > target.bottom(),
                 qPrintable(QString::number(halfway.bottom())));
        QCOMPARE(halfway.size(), target.size());
        slide->resume();
        QTRY_COMPARE(f.card()->geometry(), target);
    }

    // A click on the card is nobody's: no signal, no popup closes, the card stays.
    void clickDoesNothing() {
        Fixture f(1);
        f.show(3);
        f.settle();
        QVERIFY(f.card());
        QSignalSpy clicked(&f.control, &PopupControl::clicked);
        QSignalSpy closed(&f.control, &PopupControl::closed);
        QSignalSpy active(&f.control, &PopupControl::activeTextClicked);
        QTest::mouseClick(f.card(), Qt::LeftButton);
        QTest::mouseDClick(f.card(), Qt::LeftButton);
        f.settle();
        QVERIFY(clicked.isEmpty() && closed.isEmpty() && active.isEmpty());
        QVERIFY(f.card() && f.card()->isVisible());
        QCOMPARE(f.control.visibleCount(), 1);
        QCOMPARE(f.control.waitingCount(), 2);
    }

    // No card where it is not wanted or has no place: switched off, popups that make no
    // stack, a suspension; the number is still kept.
    void noCard_data() {
        QTest::addColumn<bool>("showWaitingCount");
        QTest::addColumn<PreventOverlay>("overlay");
        QTest::addColumn<bool>("suspend");
        QTest::newRow("switched off") << false << PreventOverlay::Vertical << false;
        QTest::newRow("popups may cover each other") << true << PreventOverlay::None << false;
        QTest::newRow("suspended") << true << PreventOverlay::Vertical << true;
    }
    void noCard() {
        QFETCH(bool, showWaitingCount);
        QFETCH(PreventOverlay, overlay);
        QFETCH(bool, suspend);
        Fixture f(2);
        f.change([&](PopupOptions& o) { o.preventOverlay = overlay; });
        f.show(5);
        f.settle();
        QCOMPARE(f.card() != nullptr, overlay != PreventOverlay::None);
        // Switched off or suspended later, the card goes at once.
        f.change([&](PopupOptions& o) { o.showWaitingCount = showWaitingCount; });
        f.control.setSuspended(suspend);
        f.settle();
        QVERIFY(!f.card());
        QCOMPARE(cardsOnScreen(), 0);
        QCOMPARE(f.control.waitingCount(), 3);
        // And comes back when the card may show again.
        if (overlay == PreventOverlay::None)
            return;
        f.change([&](PopupOptions& o) { o.showWaitingCount = true; });
        f.control.setSuspended(false);
        f.settle();
        QVERIFY(f.card());
        QCOMPARE(f.card()->text(), QStringLiteral("3 more"));
    }

    // Where the popups have a round corner, the card has too; its colours are the popups'.
    void lookFollowsTheOptions_data() {
        QTest::addColumn<PopupStyle>("style");
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("square, blue") << PopupStyle::Office2003 << ColorScheme::Blue;
        QTest::newRow("round, rust") << PopupStyle::WindowsMessenger << ColorScheme::Rust;
    }
    void lookFollowsTheOptions() {
        QFETCH(PopupStyle, style);
        QFETCH(ColorScheme, scheme);
        PopupOptions o;
        o.style = style;
        o.colorScheme = scheme;
        const WaitingCardLook look = waitingCardLook(o, PopupMessage{});
        const Scheme colours = schemeFor(o);
        QCOMPARE(look.background, colours.bodyStart);
        QCOMPARE(look.text, colours.text);
        QCOMPARE(look.border, colours.barEnd);
        QCOMPARE(look.radius, styleMetrics(style).cornerRadius);
        QVERIFY(contrastRatio(look.text, look.background) >= 4.5);

        // Drawn so: the border along the edge, the body inside, ink of the text in the middle.
        Fixture f(1);
        f.change([&](PopupOptions& p) {
            p.style = style;
            p.colorScheme = scheme;
        });
        f.show(2);
        f.settle();
        QVERIFY(f.card());
        const QImage image = f.card()->grab().toImage();
        const QPoint mid(image.width() / 2, 0);
        QCOMPARE(QColor(image.pixel(mid)), look.border);
        QCOMPARE(QColor(image.pixel(4, image.height() / 2)), look.background);
        int ink = 0;
        for (int x = 0; x < image.width(); ++x)
            ink += QColor(image.pixel(x, image.height() / 2)) != look.background && x > 0 &&
                   x < image.width() - 1;
        QVERIFY(ink > 0);
    }

    // In the card style the waiting card is a small card of the next popup's theme.
    void cardStyleTakesTheNextOnesTheme() {
        PopupOptions o;
        o.style = PopupStyle::Card;
        o.theme.background = QColor(0x20, 0x30, 0x40);
        o.theme.cornerRadius = 30;
        PopupMessage next;
        next.theme.text = QColor(0xF0, 0xE0, 0xD0);
        const WaitingCardLook look = waitingCardLook(o, next);
        QCOMPARE(look.background, QColor(0x20, 0x30, 0x40));
        QCOMPARE(look.text, QColor(0xF0, 0xE0, 0xD0));
        QCOMPARE(look.radius, WaitingCard::kHeight / 2); // never rounder than it is tall
    }

    // A screen reader holding the card reads the new number from the same object (Qt tells
    // it with a NameChanged event as the name changes; the offscreen platform has no
    // accessibility bridge to hear it, the end-to-end tests do).
    void nameFollowsTheCount() {
        Fixture f(1);
        const QList<PopupKey> keys = f.show(4);
        f.settle();
        QPointer<WaitingCard> card = f.card();
        QVERIFY(card);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(card);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("3 more"));
        QVERIFY(f.control.close(keys[3]));
        f.settle();
        QCOMPARE(f.card(), card.data());
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("2 more"));
        QCOMPARE(card->windowTitle(), QStringLiteral("2 more"));
    }

    // The new option is part of the options' equality.
    void optionCompares() {
        PopupOptions a, b;
        QVERIFY(a.showWaitingCount);
        b.showWaitingCount = false;
        QVERIFY(!(a == b));
        QCOMPARE(sanitized(b).showWaitingCount, false);
    }
};

QTEST_MAIN(TestWaitingCount)
#include "tst_waiting_count.moc"
