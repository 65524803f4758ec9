// SPDX-License-Identifier: MIT
// The reply field a notification offers with an inline-reply action: what its hints make of
// it, when it is left out, and what the client hears of a reply.
#include "strict_test.h"
#include "notifyd/service.h"
#include "service_fixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace notifyd;
using popup::CloseReason;
using popup::PopupKey;

// Checks how an inline-reply action becomes a reply field and how text sent from that field
// reaches the client. The first two tests call readNotification and popupMessage directly, with no
// server. The others build a Fixture, send through server.Notify, then play the popup control by
// emitting popups.replied and ending the popup. What the client hears is read from the signal
// spies. The metatype declaration lets the optional field travel as a test data column.
Q_DECLARE_METATYPE(std::optional<popup::PopupReply>)

namespace {

const QString kPlaceholderHint = QStringLiteral("x-kde-reply-placeholder-text");
const QString kButtonHint = QStringLiteral("x-kde-reply-submit-button-text");
// Actions are a flat list of key and label pairs. The key makes the field; the label "Reply" does
// not become the button text, which defaults to "Send".
const QStringList kReplyAction{QStringLiteral("inline-reply"), QStringLiteral("Reply")};

// Returns the optional, not a bare PopupReply, because a value streamed into a test row must have
// exactly the column's type.
std::optional<popup::PopupReply> field(const QString& placeholder, const QString& button) {
    return popup::PopupReply{placeholder, button};
}

struct Fixture : ServiceFixture {
    Presenter& presenter = service.presenter();
    // Connected when the fixture is built, before a notification can be sent, so no reply is
    // missed.
    QSignalSpy repliedSpy{&server, &NotificationServer::NotificationReplied};

    uint notify(const QVariantMap& hints = {}, const QStringList& actions = kReplyAction) {
        // Replaces id 0, so each call opens a new notification; timeout -1 leaves the time to the
        // server.
        return server.Notify(QStringLiteral("chat"), 0, {}, QStringLiteral("Ann"), QStringLiteral("lunch?"),
                             actions, hints, -1);
    }
    // The user sends `text` from the popup's field; the control then closes it unless it
    // is resident, as PopupControl does.
    void reply(uint id, const QString& text) {
        const PopupKey key = popups.keyOf(id);
        // Read before the emit, because the slots run inside it and could change the shown
        // message. The popup must still be shown here, or at() throws.
        const bool resident = popups.shown.at(key).resident;
        emit popups.replied(key, text);
        if (!resident)
            popups.end(key, CloseReason::Dismissed);
    }
    QStringList closes() const {
        QStringList out;
        for (const QVariantList& s : closedSpy)
            out << QStringLiteral("%1 %2").arg(s.at(0).toUInt()).arg(s.at(1).toUInt());
        return out;
    }
};

} // namespace

class TstNotifydInlineReply : public StrictTest {
    Q_OBJECT
private slots:
    void hintsMakeTheField_data() {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QVariantMap>("hints");
        QTest::addColumn<std::optional<popup::PopupReply>>("expected");
        QTest::addColumn<QStringList>("buttons"); // the action keys left as buttons

        // Must be longer than both limits: left() returns a shorter string whole, and the row for
        // long hints would then prove nothing.
        const QString longText(500, u'x');
        // A placeholder hint alone makes no field; the action is what asks for one.
        QTest::newRow("no inline-reply action")
            << QStringList{QStringLiteral("open"), QStringLiteral("Open")}
            << QVariantMap{{kPlaceholderHint, QStringLiteral("Say")}} << std::optional<popup::PopupReply>()
            << QStringList{QStringLiteral("open")};
        QTest::newRow("defaults") << kReplyAction << QVariantMap{} << field(QStringLiteral("Reply…"), QStringLiteral("Send"))
                                  << QStringList{};
        QTest::newRow("both hints")
            << kReplyAction << QVariantMap{{kPlaceholderHint, QStringLiteral("Answer Ann")}, {kButtonHint, QStringLiteral("Go")}}
            << field(QStringLiteral("Answer Ann"), QStringLiteral("Go")) << QStringList{};
        // Three pairs go in and one button comes out: "inline-reply" becomes the field, and
        // "default" is not a button either.
        QTest::newRow("beside other actions, not a button itself")
            << QStringList{QStringLiteral("mute"), QStringLiteral("Mute"), QStringLiteral("inline-reply"),
                           QStringLiteral("Reply"), QStringLiteral("default"), QString()}
            << QVariantMap{} << field(QStringLiteral("Reply…"), QStringLiteral("Send"))
            << QStringList{QStringLiteral("mute")};
        // Three blanks count as empty, so the button text falls back to "Send".
        QTest::newRow("empty hints keep the defaults")
            << kReplyAction << QVariantMap{{kPlaceholderHint, QString()}, {kButtonHint, QStringLiteral("   ")}}
            << field(QStringLiteral("Reply…"), QStringLiteral("Send")) << QStringList{};
        // QVariant would turn these into "7" and "true", so the row shows that the type is checked
        // before the text is taken.
        QTest::newRow("hints of another type are left out")
            << kReplyAction << QVariantMap{{kPlaceholderHint, 7}, {kButtonHint, true}}
            << field(QStringLiteral("Reply…"), QStringLiteral("Send")) << QStringList{};
        QTest::newRow("long hints are cut")
            << kReplyAction << QVariantMap{{kPlaceholderHint, longText}, {kButtonHint, longText}}
            << field(longText.left(kMaxReplyPlaceholderChars), longText.left(kMaxReplyButtonChars))
            << QStringList{};
        // A line break or U+2028 becomes one space, "\r\n" becomes one space and not two, and the
        // leading tab goes. The tags stay as plain characters.
        QTest::newRow("one line, markup as written")
            << kReplyAction
            << QVariantMap{{kPlaceholderHint, QStringLiteral("<b>Say</b>\nsomething\u2028nice")},
                           {kButtonHint, QStringLiteral("\tSend\r\n<i>now</i>")}}
            << field(QStringLiteral("<b>Say</b> something nice"), QStringLiteral("Send <i>now</i>")) << QStringList{};
    }
    void hintsMakeTheField() {
        QFETCH(QStringList, actions);
        QFETCH(QVariantMap, hints);
        QFETCH(std::optional<popup::PopupReply>, expected);
        QFETCH(QStringList, buttons);
        const Notification n = readNotification(QStringLiteral("chat"), {}, QStringLiteral("Ann"), {}, actions, hints, -1);
        QCOMPARE(n.reply, expected);
        QStringList keys;
        for (const popup::PopupAction& a : n.actions)
            keys << a.key;
        QCOMPARE(keys, buttons);
        // The field must also pass unchanged from the notification into the message the popup
        // gets.
        QCOMPARE(popupMessage(1, n, {}).reply, expected);
    }

    // A reply must reach the program that asked: none from history, none once it left.
    void leftOutWithoutItsClient_data() {
        QTest::addColumn<bool>("fromHistory");
        QTest::addColumn<bool>("senderGone");
        QTest::newRow("from history") << true << false;
        QTest::newRow("sender gone") << false << true;
    }
    void leftOutWithoutItsClient() {
        QFETCH(bool, fromHistory);
        QFETCH(bool, senderGone);
        Notification n = readNotification(QStringLiteral("chat"), {}, QStringLiteral("Ann"), {}, kReplyAction, {}, -1);
        // Without this check the last one would pass even if the action had made no field at all.
        QVERIFY(n.reply);
        n.fromHistory = fromHistory;
        n.senderGone = senderGone;
        QVERIFY(!popupMessage(1, n, {}).reply);
    }

    void replyReachesTheClientThenCloses_data() {
        QTest::addColumn<bool>("resident");
        QTest::addColumn<bool>("closes");
        QTest::newRow("closes with reason 2") << false << true;
        QTest::newRow("resident stays") << true << false;
    }
    void replyReachesTheClientThenCloses() {
        QFETCH(bool, resident);
        QFETCH(bool, closes);
        Fixture f;
        const uint id = f.notify({{QStringLiteral("resident"), resident}});
        // The resident hint must not cost the popup its field.
        QVERIFY(f.popups.shown.at(f.popups.keyOf(id)).reply);
        f.reply(id, QStringLiteral("yes, at one"));
        QCOMPARE(f.repliedSpy.size(), 1);
        QCOMPARE(f.repliedSpy.at(0).at(0).toUInt(), id);
        QCOMPARE(f.repliedSpy.at(0).at(1).toString(), QStringLiteral("yes, at one"));
        QVERIFY(f.actionSpy.isEmpty()); // a reply is not also an action
        // Reason 2 is the user's dismissal. Comparing the whole list also catches a second close
        // of the same id.
        QCOMPARE(f.closes(), closes ? QStringList{QStringLiteral("%1 2").arg(id)} : QStringList{});
        QCOMPARE(f.server.isOpen(id), !closes);
    }

    void senderLeftTakesTheFieldAway() {
        Fixture f;
        const uint id = f.notify();
        const PopupKey key = f.popups.keyOf(id);
        // Acts on a popup already on screen, so its message has to be changed there and not just
        // for later ones.
        f.presenter.senderLeft(id);
        QVERIFY(!f.popups.shown.at(key).reply);
        // A send already under way when it left is heard by no one.
        emit f.popups.replied(key, QStringLiteral("late"));
        // A reply that is passed on is in the spy as soon as the emit returns, so an empty spy
        // means it was dropped, not that it is late.
        QVERIFY(f.repliedSpy.isEmpty());
    }

    void noReplyWithoutTheAction() {
        Fixture f;
        const uint id = f.notify({}, {QStringLiteral("open"), QStringLiteral("Open")});
        const PopupKey key = f.popups.keyOf(id);
        QVERIFY(!f.popups.shown.at(key).reply);
        // The notification is open and its sender is there; the missing field alone must stop this
        // reply.
        emit f.popups.replied(key, QStringLiteral("stray"));
        QVERIFY(f.repliedSpy.isEmpty());
    }
};

QTEST_MAIN(TstNotifydInlineReply)
#include "tst_notifyd_inline_reply.moc"
