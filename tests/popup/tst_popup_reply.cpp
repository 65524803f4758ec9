// SPDX-License-Identifier: MIT
// A popup's reply field: shown only when asked, in the card's layout and the other styles;
// Enter or its button sends once, Esc lets the keyboard go with the text kept, and text in
// the field holds the countdown.
#include "strict_test.h"
#include "popup/card_layout.h"
#include "popup/popup_content.h"
#include "popup/popup_control.h"
#include "popup/popup_control_p.h"
#include "popup/popup_timeline.h"
#include "popup/popup_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>

using namespace popup;

// Drives the reply row with simulated clicks and key presses, then checks what the control reports
// and what state the popup is left in. Each test builds a Fixture with fades off, shows a message
// through it, finds the field and button by object name and reads the two signal spies. The window
// exists only after the event loop has turned once, so tests go through Fixture::show() and never
// call the control's show() themselves. Two tests run from data tables, since their outcome has to
// hold in more than one style; the others use the card.
Q_DECLARE_METATYPE(popup::PopupStyle)

namespace {

// The control is declared first because both spies take its address when they are built, and it is
// destroyed last for the same reason.
struct Fixture {
    PopupControl control;
    QSignalSpy replied{&control, &PopupControl::replied};
    QSignalSpy closed{&control, &PopupControl::closed};
    // Set by show() and used by window(); a second show() replaces it, so a fixture follows one
    // popup at a time.
    PopupKey key = 0;

    explicit Fixture(PopupStyle style) {
        PopupOptions o = control.options();
        // With no fade, a close takes effect within the key press or click that causes it, so
        // tests can read the spies directly afterwards.
        o.fadeInSpeed = o.fadeOutSpeed = 0;
        o.style = style;
        control.setOptions(o);
    }
    // One action is there whether or not a reply is asked for, so the reply row has a row above it
    // to be measured against. The id 7 is what replied() must hand back.
    static PopupMessage message(bool reply, bool resident = false, int displayMs = 0) {
        PopupMessage m;
        m.id = 7;
        m.activeText = QStringLiteral("Ann");
        m.messageText = QStringLiteral("Lunch at one?");
        m.actions = {{QStringLiteral("mute"), QStringLiteral("Mute")}};
        // Left unset, the reply makes no field and no button at all, which is what the plain popup
        // is checked for.
        if (reply)
            m.reply = PopupReply{QStringLiteral("Answer Ann"), QStringLiteral("Send")};
        m.resident = resident;
        m.displayMs = displayMs;
        return m;
    }
    PopupWindow* show(const PopupMessage& m) {
        key = control.show(m);
        QCoreApplication::processEvents(); // its window is made on the next turn
        return PopupControlPrivate::get(&control)->window(key);
    }
    // Looks the popup up afresh, so a test can tell whether the control still has it; a pointer
    // kept from show() cannot tell that.
    PopupWindow* window() const { return PopupControlPrivate::get(&control)->window(key); }
};

// Null when there is no such child, which tests read as "no field".
QLineEdit* fieldOf(QWidget* w) { return w->findChild<QLineEdit*>(QStringLiteral("reply")); }
QAbstractButton* sendOf(QWidget* w) { return w->findChild<QAbstractButton*>(QStringLiteral("replySend")); }

// Clicks into the field and types, as a user does.
void typeInto(QLineEdit* field, const QString& text) {
    // At the end of what it holds.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, field->height() / 2));
    // With an empty text only the click above takes effect, so typeInto(field, {}) is a way to
    // give the field the keyboard.
    QTest::keyClicks(field, text);
}

void addStyles() {
    QTest::addColumn<PopupStyle>("style");
    QTest::newRow("card") << PopupStyle::Card;
    QTest::newRow("office") << PopupStyle::Office2003;
}

} // namespace

class TestPopupReply : public StrictTest {
    Q_OBJECT
private slots:
    // A fixed widget style keeps button and field sizes independent of the desktop the tests run
    // on.
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }

    void shownOnlyWhenAsked_data() { addStyles(); }
    void shownOnlyWhenAsked() {
        QFETCH(PopupStyle, style);
        // Stays alive to the end of the test, because its height is the measure for the popup with
        // a reply.
        Fixture plain(style);
        PopupWindow* without = plain.show(Fixture::message(false));
        QVERIFY(without);
        QVERIFY(!fieldOf(without));
        QVERIFY(!sendOf(without));

        Fixture f(style);
        PopupWindow* w = f.show(Fixture::message(true));
        QLineEdit* field = fieldOf(w);
        QAbstractButton* send = sendOf(w);
        QVERIFY(field && send);
        QVERIFY(field->isVisible() && send->isVisible());
        QCOMPARE(field->placeholderText(), QStringLiteral("Answer Ann"));
        QCOMPARE(send->text(), QStringLiteral("Send"));
        QCOMPARE(field->maxLength(), PopupReply::MaxLength);
        // Under the actions, inside the popup, which grew to hold it.
        const QAbstractButton* mute = nullptr;
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (b->text() == QLatin1String("Mute"))
                mute = b;
        QVERIFY(mute);
        // The rectangles are mapped to the popup's own coordinates, so they can be compared
        // whatever the widgets' parents are.
        const QRect fieldAt(field->mapTo(w, QPoint(0, 0)), field->size());
        const QRect sendAt(send->mapTo(w, QPoint(0, 0)), send->size());
        // The mapped point is the first pixel row below the action. With the action at y 60 and 20
        // high that is 80, so the field has to start at 81 or lower.
        QVERIFY(fieldAt.top() > mute->mapTo(w, QPoint(0, mute->height())).y());
        QVERIFY(w->rect().contains(fieldAt) && w->rect().contains(sendAt));
        QVERIFY(!fieldAt.intersects(sendAt));
        QVERIFY(fieldAt.width() > sendAt.width());
        QVERIFY(w->height() > without->height());
    }

    // The card's one description places the row: what is painted is what is measured.
    void cardLayoutHasTheRow() {
        Fixture f(PopupStyle::Card);
        PopupWindow* w = f.show(Fixture::message(true));
        const PopupTheme theme = *w->cardTheme();
        auto* content = w->findChild<PopupContent*>(QStringLiteral("content"));
        QVERIFY(content);
        // Takes the input the shown card was built from and lays it out a second time, to compare
        // the result with where the widgets really are.
        const CardInput in = content->cardInput(1);
        QVERIFY(in.replyButton > 0);
        const CardGeometry g = layoutCard(theme, cardMetrics(*theme.bodyFont), in, content->width(), 100000);
        QCOMPARE(QRect(fieldOf(w)->pos(), fieldOf(w)->size()), g.replyField);
        QCOMPARE(QRect(sendOf(w)->pos(), sendOf(w)->size()), g.replySend);
        // QRect::bottom() is the last row inside the rectangle, so a greater top means that the
        // two rows share no pixels.
        QVERIFY(g.replyField.top() > g.actions.last().bottom());
        QCOMPARE(g.replySend.right(), g.actions.last().right()); // both rows end at the padding
        // Only the button width differs between the two layouts, and zero there means no reply
        // row, so the difference in height belongs to the row alone.
        CardInput none = in;
        none.replyButton = 0;
        const CardGeometry without = layoutCard(theme, cardMetrics(*theme.bodyFont), none, content->width(), 100000);
        QVERIFY(without.replyField.isEmpty());
        // The row costs its own height and one gap: a field 28 high with a gap of 8 would make the
        // card 36 taller.
        QCOMPARE(g.height - without.height, g.replyField.height() + cardMetrics(*theme.bodyFont).sectionGap);
    }

    // Five of the eight combinations: each style is sent from by Enter and by the button, and each
    // has a resident case.
    void sends_data() {
        QTest::addColumn<PopupStyle>("style");
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<bool>("resident");
        QTest::newRow("card, Enter") << PopupStyle::Card << false << false;
        QTest::newRow("card, the button") << PopupStyle::Card << true << false;
        QTest::newRow("card, resident stays") << PopupStyle::Card << false << true;
        QTest::newRow("office, Enter") << PopupStyle::Office2003 << false << false;
        QTest::newRow("office, the button, resident") << PopupStyle::Office2003 << true << true;
    }
    void sends() {
        QFETCH(PopupStyle, style);
        QFETCH(bool, byButton);
        QFETCH(bool, resident);
        Fixture f(style);
        PopupWindow* w = f.show(Fixture::message(true, resident));
        QLineEdit* field = fieldOf(w);
        typeInto(field, QStringLiteral("on my way"));
        QVERIFY(field->hasFocus());
        if (byButton)
            QTest::mouseClick(sendOf(w), Qt::LeftButton);
        else
            QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(f.replied.size(), 1);
        // The signal carries the popup's key, the message's id and the text, in that order.
        QCOMPARE(f.replied.at(0).at(0).value<PopupKey>(), f.key);
        QCOMPARE(f.replied.at(0).at(1).toInt(), 7);
        QCOMPARE(f.replied.at(0).at(2).toString(), QStringLiteral("on my way"));
        // Sending closes a popup that is not resident. The early return keeps the checks below
        // from using its field afterwards.
        if (!resident) {
            QCOMPARE(f.closed.size(), 1);
            QCOMPARE(f.closed.at(0).at(2).value<CloseReason>(), CloseReason::Dismissed);
            return;
        }
        QVERIFY(f.window());
        QVERIFY(f.closed.isEmpty());
        // A resident popup is ready for another reply: the sent text is gone and the keyboard is
        // let go.
        QVERIFY(field->text().isEmpty());
        QVERIFY(!field->hasFocus());
        // Nothing more is sent for the empty field.
        QTest::mouseClick(sendOf(w), Qt::LeftButton);
        QCOMPARE(f.replied.size(), 1);
    }

    void emptyOrBlankSendsNothing() {
        Fixture f(PopupStyle::Card);
        PopupWindow* w = f.show(Fixture::message(true));
        QLineEdit* field = fieldOf(w);
        typeInto(field, {});
        QTest::keyClick(field, Qt::Key_Return);
        // Three spaces count as no text, just like the empty field tried with Enter before.
        QTest::keyClicks(field, QStringLiteral("   "));
        QTest::mouseClick(sendOf(w), Qt::LeftButton);
        QVERIFY(f.replied.isEmpty());
        QVERIFY(f.closed.isEmpty());
    }

    // Esc leaves the field, not the popup: the keyboard goes back and the text stays.
    void escLeavesTheField() {
        Fixture f(PopupStyle::Card);
        PopupWindow* w = f.show(Fixture::message(true, false, 5000));
        QLineEdit* field = fieldOf(w);
        typeInto(field, QStringLiteral("half a th"));
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(f.window());
        QVERIFY(f.closed.isEmpty());
        QCOMPARE(field->text(), QStringLiteral("half a th"));
        QVERIFY(!field->hasFocus());
        // The window refuses focus again once the field is left, so the keyboard can return to the
        // program that had it.
        QVERIFY(w->windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(w->timeline()->paused()); // the text still holds it
        // Back in, the text goes on where it was.
        typeInto(field, QStringLiteral("ought"));
        // Key_Enter is the keypad's key; the other tests send with Key_Return, so both are
        // covered.
        QTest::keyClick(field, Qt::Key_Enter);
        // value() gives an empty default when no signal came, so the comparison fails instead of
        // reading past the end of the list.
        QCOMPARE(f.replied.value(0).value(2).toString(), QStringLiteral("half a thought"));
    }

    void textHoldsTheCountdown() {
        Fixture f(PopupStyle::Card);
        PopupWindow* w = f.show(Fixture::message(true, false, 5000));
        QLineEdit* field = fieldOf(w);
        typeInto(field, QStringLiteral("x"));
        // Focus and text each hold the countdown. Giving up the focus first leaves the text as the
        // one reason for the pause.
        QTest::keyClick(field, Qt::Key_Escape); // the keyboard no longer holds it
        QVERIFY(w->timeline()->paused());
        // Emptied by a call, because deleting by keys would mean taking the focus again.
        field->clear();
        QVERIFY(!w->timeline()->paused());
    }

    // An update keeps what is typed; dropActions() takes the field away.
    void updateKeepsTextDropActionsTakesTheField() {
        Fixture f(PopupStyle::Card);
        PopupWindow* w = f.show(Fixture::message(true, false, 5000));
        typeInto(fieldOf(w), QStringLiteral("draft"));
        // Still asks for a reply and differs only in its text, so the field has a reason to
        // survive the update.
        PopupMessage m = Fixture::message(true, false, 5000);
        m.messageText = QStringLiteral("Lunch at two?");
        QVERIFY(f.control.update(f.key, m));
        QCoreApplication::processEvents();
        QCOMPARE(fieldOf(f.window())->text(), QStringLiteral("draft"));
        QVERIFY(f.control.dropActions(f.key));
        QCoreApplication::processEvents();
        // Hidden or gone are both accepted, and the check is repeated because the field may be
        // removed a little later.
        QTRY_VERIFY(!fieldOf(f.window()) || !fieldOf(f.window())->isVisible());
        // The draft went with the field and must not hold the countdown any longer. A pointer
        // resting on the popup may still do so, hence the second condition.
        QVERIFY(!f.window()->timeline()->paused() || f.window()->underMouse());
    }

    void boundedPlainText() {
        Fixture f(PopupStyle::Card);
        PopupWindow* w = f.show(Fixture::message(true));
        QLineEdit* field = fieldOf(w);
        typeInto(field, {});
        // Inserting is limited by maxLength: of the MaxLength + 50 characters offered, the last 50
        // are dropped.
        field->insert(QString(PopupReply::MaxLength + 50, u'a'));
        QCOMPARE(field->text().size(), PopupReply::MaxLength);
        // Markup is sent as the characters typed, not interpreted. The NUL and the escape
        // character each arrive as one space, which gives the two spaces before "[2Jx".
        field->setText(QStringLiteral("<b>bold</b> &amp;") + QChar(0) + QStringLiteral("\x1b[2Jx"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(f.replied.value(0).value(2).toString(), QStringLiteral("<b>bold</b> &amp;  [2Jx"));
    }
};

// Makes a full QApplication, which the widgets in these tests need.
QTEST_MAIN(TestPopupReply)
#include "tst_popup_reply.moc"
