// SPDX-License-Identifier: MIT
// The centre's list over the real model: what Tab reaches in a row (its action buttons, the
// links a popup would open, its close button) and what pressing them does.
#include "strict_test.h"
#include "notifyd/center_panel.h"
#include "notifyd/center_state.h"
#include "notifyd/center_view.h"
#include "notifyd/notification_model.h"
#include "notifyd/service.h"
#include "service_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace notifyd;

namespace {

struct Fixture : ServiceFixture {
    QSignalSpy repliedSpy{&server, &NotificationServer::NotificationReplied};
    CenterView view{service.model()};

    explicit Fixture(Markup markup)
        : ServiceFixture(withMarkup(markup)) {
        view.delegate().setLook(popup::themeInForce({}, {}, {}, popup::Urgency::Normal, view.palette(), view.font()));
        view.resize(400, 600);
        view.show();
    }
    static ServerSettings withMarkup(Markup m) {
        ServerSettings s;
        s.markup = m;
        return s;
    }
    QList<RowPart> partsOf(const QModelIndex& index) {
        return view.delegate().parts(view.visualRect(index), index);
    }
    // What the popups asked to close closes, as the popup control would.
    void endClosed() {
        for (popup::PopupKey key : std::exchange(popups.closeRequests, {}))
            if (popups.shown.contains(key))
                popups.end(key, popup::CloseReason::Closed);
    }
    static QString describe(const QList<RowPart>& parts) {
        QStringList out;
        for (const RowPart& p : parts)
            out << (p.kind == RowPart::Action ? QStringLiteral("action:") + p.key
                    : p.kind == RowPart::Link ? QStringLiteral("link:") + p.key
                                              : QStringLiteral("close"));
        return out.join(QLatin1Char(' '));
    }
};

} // namespace

class TstCenterView : public StrictTest {
    Q_OBJECT
private slots:
    void panel();
    void agesMoveOn();
    void partsInTabOrder_data() {
        QTest::addColumn<int>("markup"); // Markup
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("parts");
        QTest::newRow("buttons, then the close button")
            << int(Markup::Full) << QStringLiteral("plain") << QStringList{"yes", "Yes", "no", "No"}
            << QStringLiteral("action:yes action:no close");
        QTest::newRow("a one-letter label has its button")
            << int(Markup::Full) << QStringLiteral("plain") << QStringList{"a", "A"}
            << QStringLiteral("action:a close");
        QTest::newRow("the default action has no button")
            << int(Markup::Full) << QStringLiteral("plain") << QStringList{"default", "Open", "no", "No"}
            << QStringLiteral("action:no close");
        QTest::newRow("only the links a popup would open")
            << int(Markup::Full)
            << QStringLiteral("<a href=\"https://a.example/x\">one</a>, <a href=\"file:///etc/passwd\">two</a>, "
                              "<a href=\"javascript:alert(1)\">three</a>, <a href=\"mailto:b@example.com\">four</a>")
            << QStringList{} << QStringLiteral("link:https://a.example/x link:mailto:b@example.com close");
        QTest::newRow("no links where markup is shown as sent")
            << int(Markup::None) << QStringLiteral("<a href=\"https://a.example/x\">one</a>") << QStringList{}
            << QStringLiteral("close");
        QTest::newRow("none where markup is stripped")
            << int(Markup::Strip) << QStringLiteral("<a href=\"https://a.example/x\">one</a>") << QStringList{}
            << QStringLiteral("close");
    }
    void partsInTabOrder() {
        QFETCH(int, markup);
        QFETCH(QString, body);
        QFETCH(QStringList, actions);
        QFETCH(QString, parts);
        Fixture f{Markup(markup)};
        f.server.Notify(QStringLiteral("app"), 0, {}, QStringLiteral("summary"), body, actions, {}, -1);
        const QModelIndex row = f.service.model().index(0, 0);
        QVERIFY(row.isValid());
        QCOMPARE(Fixture::describe(f.partsOf(row)), parts);
    }

    // Pressed: an action reaches the client, the close button closes it as the user's doing
    // (2), a group's clear button takes all of its entries.
    void pressingParts() {
        Fixture f(Markup::Full);
        const uint id = f.server.Notify(QStringLiteral("app"), 0, {}, QStringLiteral("one"), {},
                                        {QStringLiteral("ship"), QStringLiteral("Ship")}, {}, -1);
        NotificationModel& model = f.service.model();
        QList<RowPart> parts = f.partsOf(model.index(0, 0));
        QCOMPARE(parts.size(), 2);
        f.view.press(model.index(0, 0), parts[0]);
        QCOMPARE(f.actionSpy.size(), 1);
        QCOMPARE(f.actionSpy[0], (QVariantList{id, QStringLiteral("ship")}));

        const uint other = f.server.Notify(QStringLiteral("chat"), 0, {}, QStringLiteral("two"), {}, {}, {}, -1);
        const QModelIndex two = model.index(0, 0);
        QCOMPARE(two.data(NotificationModel::IdRole).toUInt(), other);
        f.view.press(two, f.partsOf(two).last());
        for (popup::PopupKey key : std::exchange(f.popups.closeRequests, {}))
            if (f.popups.shown.contains(key))
                f.popups.end(key, popup::CloseReason::Closed);
        QTRY_VERIFY(std::any_of(f.closedSpy.begin(), f.closedSpy.end(), [&](const QVariantList& s) {
            return s.at(0).toUInt() == other && s.at(1).toUInt() == 2;
        }));

        for (const char* s : {"m1", "m2"})
            f.server.Notify(QStringLiteral("mail"), 0, {}, QString::fromLatin1(s), {}, {}, {}, -1);
        const QModelIndex group = model.index(0, 0);
        QCOMPARE(group.data(NotificationModel::KindRole).toInt(), int(NotificationModel::Group));
        QVERIFY2(f.view.isExpanded(group), "a new group comes closed");
        QCOMPARE(Fixture::describe(f.partsOf(group)), QStringLiteral("close"));
        const int before = model.totalCount();
        f.view.press(group, f.partsOf(group).last());
        for (popup::PopupKey key : std::exchange(f.popups.closeRequests, {}))
            if (f.popups.shown.contains(key))
                f.popups.end(key, popup::CloseReason::Closed);
        QTRY_COMPARE(model.totalCount(), before - 2);
    }

    // An open entry offering a reply has the popup's field and button on its row; what is
    // sent there reaches the client as from the popup, then the entry closes (2) unless
    // resident. A blank reply sends nothing; past entries and the rest have no field.
    void replyField_data() {
        QTest::addColumn<bool>("resident");
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Enter, then closed") << false << false;
        QTest::newRow("the button, then closed") << false << true;
        QTest::newRow("resident stays") << true << false;
    }
    void replyField() {
        QFETCH(bool, resident);
        QFETCH(bool, byButton);
        Fixture f(Markup::Full);
        NotificationModel& model = f.service.model();
        f.server.Notify(QStringLiteral("mail"), 0, {}, QStringLiteral("no reply"), {}, {}, {}, -1);
        QVariantMap hints{{QStringLiteral("x-kde-reply-placeholder-text"), QStringLiteral("Answer <b>Ann</b>")},
                          {QStringLiteral("x-kde-reply-submit-button-text"), QStringLiteral("Go")}};
        if (resident)
            hints.insert(QStringLiteral("resident"), true);
        const uint id = f.server.Notify(QStringLiteral("chat"), 0, {}, QStringLiteral("Ann"), QStringLiteral("lunch?"),
                                        {QStringLiteral("inline-reply"), QStringLiteral("Reply")}, hints, -1);
        const QModelIndex row = model.index(0, 0);
        QCOMPARE(row.data(NotificationModel::IdRole).toUInt(), id);
        QVERIFY2(!f.view.indexWidget(model.index(1, 0)), "a row without a reply has a field");
        QWidget* reply = f.view.indexWidget(row);
        QVERIFY(reply);
        auto* field = reply->findChild<QLineEdit*>();
        auto* send = reply->findChild<QPushButton*>();
        QVERIFY(field && send);
        QCOMPARE(field->placeholderText(), QStringLiteral("Answer <b>Ann</b>"));
        QCOMPARE(send->text(), QStringLiteral("Go"));
        QCOMPARE(field->maxLength(), popup::PopupReply::MaxLength);
        // Inside its row, below its text.
        QTRY_VERIFY(reply->isVisible());
        const QRect rowRect = f.view.visualRect(row);
        QVERIFY2(rowRect.contains(reply->geometry()), "the field is not on its row");
        QVERIFY(reply->geometry().top() > rowRect.top() + rowRect.height() / 3);

        // Tab from the row goes through its close button to the field.
        f.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.view));
        f.view.setFocus();
        f.view.setCurrentIndex(row);
        QTest::keyClick(&f.view, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), &f.view);
        QTest::keyClick(&f.view, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, QStringLiteral("   "));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(f.repliedSpy.size(), 0);
        field->clear();
        QTest::keyClicks(field, QStringLiteral("on my way"));
        if (byButton)
            send->click();
        else
            QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(f.repliedSpy.size(), 1);
        QCOMPARE(f.repliedSpy[0], (QVariantList{id, QStringLiteral("on my way")}));
        f.endClosed();
        if (resident) {
            QTest::qWait(50);
            QVERIFY(f.closedSpy.isEmpty());
            QVERIFY(f.view.indexWidget(model.index(0, 0)));
            return;
        }
        QTRY_COMPARE(f.closedSpy.size(), 1);
        QCOMPARE(f.closedSpy[0], (QVariantList{id, 2u}));
        // Kept in history, where no client hears a reply: no field there.
        QTRY_VERIFY(model.repliable().isEmpty());
        for (int r = 0; r < model.rowCount(); ++r)
            QVERIFY(!f.view.indexWidget(model.index(r, 0)));
        QVERIFY(!model.reply(model.index(0, 0), QStringLiteral("late")));
        QCOMPARE(f.repliedSpy.size(), 1);
    }
};

// The panel itself: shown and hidden with the centre's state, Tab from the list's row parts
// on to the switch and "Clear all", Esc closing it, the switch and the count following the
// server, the empty word when there is nothing.
void TstCenterView::panel() {
    Fixture f(Markup::Full);
    CenterState& state = f.service.center();
    ServerSettings settings;
    CenterPanel panel(state, f.service.model(), f.service.dnd(), settings);
    const auto shown = [&](const char* name) {
        auto* w = panel.findChild<QWidget*>(QLatin1String(name));
        return w && w->isVisibleTo(&panel);
    };
    QVERIFY(!panel.isVisible());
    QVERIFY(shown("centerEmpty"));
    f.server.Notify(QStringLiteral("app"), 0, {}, QStringLiteral("one"), {},
                    {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("B")}, {}, -1);
    QVERIFY(!shown("centerEmpty"));
    QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("centerCount"))->text(), QStringLiteral("1"));
    state.setOpen(true);
    QVERIFY(panel.isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    QCOMPARE(QApplication::focusWidget(), &panel.view());
    // Two buttons and the close button, then out of the list.
    QStringList path;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        path << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(path, (QStringList{"centerList", "centerList", "centerList", "centerDnd", "centerClearAll"}));
    // The switch is do-not-disturb, both ways.
    auto* dnd = panel.findChild<QCheckBox*>(QStringLiteral("centerDnd"));
    QVERIFY(!dnd->isChecked());
    dnd->click();
    QVERIFY(f.service.dnd().isOn());
    f.service.dnd().set(false);
    QVERIFY(!dnd->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!state.isOpen());
    QVERIFY(!panel.isVisible());
    // Opened again, it is the same panel, on the newest.
    state.setOpen(true);
    QVERIFY(panel.isVisible());
    QCOMPARE(panel.view().currentIndex(), f.service.model().index(0, 0));
    state.setOpen(false);
    QVERIFY(!panel.isVisible());
}

// While the panel is open its rows' ages move on by themselves: "now" becomes "1 min" once
// the clock passes a minute, on the panel's next look, with the panel left as it was.
void TstCenterView::agesMoveOn() {
    Fixture f(Markup::Full);
    CenterState& state = f.service.center();
    CenterPanel panel(state, f.service.model(), f.service.dnd(), ServerSettings());
    qint64 ahead = 0;
    panel.setClock([&] { return QDateTime::currentDateTime().addSecs(ahead); }, 20);
    f.server.Notify(QStringLiteral("app"), 0, {}, QStringLiteral("one"), {}, {}, {}, -1);
    const QModelIndex row = f.service.model().index(0, 0);
    state.setOpen(true);
    QVERIFY(panel.isVisible());
    QCOMPARE(panel.view().delegate().ageOf(row), QStringLiteral("now"));
    ahead = 61;
    QTRY_COMPARE_WITH_TIMEOUT(panel.view().delegate().ageOf(row), QStringLiteral("1 min"), 2000);
    ahead = 2 * 60 + 5;
    QTRY_COMPARE_WITH_TIMEOUT(panel.view().delegate().ageOf(row), QStringLiteral("2 min"), 2000);
    state.setOpen(false);
    // Closed, it looks no more; opened again, it reads the clock at once.
    ahead = 10 * 60;
    QTest::qWait(100);
    QCOMPARE(panel.view().delegate().ageOf(row), QStringLiteral("2 min"));
    state.setOpen(true);
    QCOMPARE(panel.view().delegate().ageOf(row), QStringLiteral("10 min"));
    state.setOpen(false);
}

QTEST_MAIN(TstCenterView)
#include "tst_center_view.moc"
