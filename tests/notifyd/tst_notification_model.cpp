// SPDX-License-Identifier: MIT
// The centre's model over the real presenter and history, with a recording stand-in for the
// popup control; Qt's model tester checks every change it makes. And the age label.
#include "strict_test.h"
#include "notifyd/age_label.h"
#include "notifyd/notification_model.h"
#include "notifyd/service.h"
#include "service_fixture.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <map>

using namespace notifyd;
using popup::CloseReason;
using Model = NotificationModel;

// These tests drive a real service through its Notify call, let a recording control end the
// popups, and compare the resulting tree, roles and close signals with expected values. Tests that
// need a service build their own Fixture, so nothing carries over between them. Its layout()
// condenses the tree to one line, and closes() does the same for the close signals. Dismissing an
// open entry takes two steps: the model asks for the close, then closeAsked() plays the control's
// answer. The enum is registered as a metatype so that it can travel through a test data column.
Q_DECLARE_METATYPE(notifyd::Markup)

namespace {

// Member order matters. The base builds the service first, model then binds to the service's own
// model, and the tester attaches to that before a test sends anything. Destruction runs the other
// way, so the tester goes before the model it watches. In QtTest mode a broken model rule counts
// as a failure of the running test.
struct Fixture : ServiceFixture {
    Model& model = service.model();
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};

    // Both settings have to be ready before the base is constructed, so they are fixed for the
    // life of the Fixture.
    explicit Fixture(int historyLimit = 100, Markup markup = Markup::Full)
        : ServiceFixture(with(historyLimit, markup)) {}
    // Static because it runs while the base's arguments are being built, when no member of the
    // Fixture exists yet.
    static ServerSettings with(int limit, Markup markup) {
        ServerSettings s;
        s.historyLimit = limit;
        s.markup = markup;
        return s;
    }

    // Each a millisecond after the one before, so that arrival orders them.
    uint notify(const QString& app, const QString& summary, const QString& desktopEntry = {},
                const QStringList& actions = {}, uint replaces = 0) {
        // Two milliseconds keep successive sends apart even when times are cut to whole
        // milliseconds: sends at 10.9 and 12.9 become 10 and 12. With equal times the newest-first
        // order that the tests compare would no longer be settled by arrival.
        QThread::msleep(2);
        // The hint is left out altogether when no entry is given, so that grouping goes by the
        // application name.
        QVariantMap hints;
        if (!desktopEntry.isEmpty())
            hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
        // The body is derived from the summary, so a test can predict it: "open one" gives "body
        // of open one". With replaces at 0 a new notification is made; the returned id is what
        // end() and the close checks work with.
        return server.Notify(app, replaces, {}, summary, QStringLiteral("body of ") + summary, actions, hints, -1);
    }
    // The control ends its popup.
    void end(uint id, CloseReason reason = CloseReason::Expired) { popups.end(popups.keyOf(id), reason); }
    // Those the presenter asked to close go, as the control reports once their fades end.
    void closeAsked() {
        // The list is swapped for an empty one before the loop, so a request recorded while a
        // popup is ending cannot disturb the iteration, and a second call does not replay old
        // requests. Keys whose popup has already gone are skipped.
        for (popup::PopupKey key : std::exchange(popups.closeRequests, {}))
            if (popups.shown.contains(key))
                popups.end(key, CloseReason::Closed);
    }
    // The tree as a line: a group is "key{child, child}", a lone entry its summary; past
    // entries end in "~".
    QString layout() const {
        // Only the top rows are walked here; text() descends into groups. The string keeps row
        // order, so comparing it checks both the sorting and the grouping.
        QStringList rows;
        for (int r = 0; r < model.rowCount(); ++r)
            rows << text(model.index(r, 0));
        return rows.join(QLatin1Char(' '));
    }
    // Calls itself for the children of a group. The group is written by its key, not its display
    // name, which is why a desktop entry shows up in the expected layouts.
    QString text(const QModelIndex& i) const {
        if (i.data(Model::KindRole).toInt() == Model::Group) {
            QStringList children;
            for (int c = 0; c < model.rowCount(i); ++c)
                children << text(model.index(c, 0, i));
            return i.data(Model::GroupKeyRole).toString() + QLatin1Char('{') + children.join(QLatin1Char(',')) +
                   QLatin1Char('}');
        }
        return i.data(Model::SummaryRole).toString() +
               (i.data(Model::KindRole).toInt() == Model::Past ? QStringLiteral("~") : QString());
    }
    // The first row anywhere with this summary.
    QModelIndex find(const QString& summary) const {
        // The search goes down into groups and stops at the first hit. It compares the bare
        // summary without the "~" of layout(), so the same call finds an entry before and after it
        // closes.
        const QModelIndexList hits =
            model.match(model.index(0, 0), Model::SummaryRole, summary, 1, Qt::MatchExactly | Qt::MatchRecursive);
        // With no hit, value(0) gives an invalid index instead of reading past the end, so a
        // missing entry shows up as a failed comparison in the caller.
        return hits.value(0);
    }
    // What the clients heard, "id reason", by id.
    QStringList closes() const {
        // The map sorts by id, so the result does not depend on the order in which popups ended.
        // If an id were signalled twice, its last reason would be the one listed.
        std::map<uint, uint> byId;
        for (const QVariantList& s : closedSpy)
            byId[s.at(0).toUInt()] = s.at(1).toUInt();
        QStringList out;
        for (const auto& [id, reason] : byId)
            out << QStringLiteral("%1 %2").arg(id).arg(reason);
        return out;
    }
};

// A notification in the program's own terms: app, summary, desktop entry; "~" after the
// summary closes it at once into history.
using Sent = QStringList;

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data, which supply the rows
// for the slot of the same name.
class TstNotificationModel : public StrictTest {
    Q_OBJECT
private slots:
    void grouping_data();
    void grouping();
    void rolesOfEachKind();
    void picturesLetGo();
    void groupName_data();
    void groupName();
    void bodyAsThePopupShowsIt_data();
    void bodyAsThePopupShowsIt();
    void replaceUpdatesInPlace();
    void closeMovesToPast_data();
    void closeMovesToPast();
    void groupOfOneShownAlone();
    void clearGroup();
    void clearAll();
    void activate_data();
    void activate();
    void popFromThePast();
    void listedWhileTheCenterIsOpen();
    void thousandEntries();
    void ageLabel_data();
    void ageLabel();
};

// Each row lists the sends in order and the layout() they must lead to. A send of only two strings
// has no desktop entry.
void TstNotificationModel::grouping_data() {
    QTest::addColumn<QList<Sent>>("sent");
    QTest::addColumn<QString>("layout");
    QTest::newRow("one alone") << QList<Sent>{{"Mail", "m1"}} << QStringLiteral("m1");
    QTest::newRow("two of one app: a group, newest first")
        << QList<Sent>{{"Mail", "m1"}, {"Mail", "m2"}} << QStringLiteral("Mail{m2,m1}");
    QTest::newRow("two apps, newest first") << QList<Sent>{{"Mail", "m1"}, {"Chat", "c1"}} << QStringLiteral("c1 m1");
    // The second Mail entry arrives after c1, so the whole group passes Chat and takes m1 up with
    // it.
    QTest::newRow("a group moves up with its newest")
        << QList<Sent>{{"Mail", "m1"}, {"Chat", "c1"}, {"Mail", "m2"}} << QStringLiteral("Mail{m2,m1} c1");
    QTest::newRow("a group stays where its newest is")
        << QList<Sent>{{"Mail", "m1"}, {"Mail", "m2"}, {"Chat", "c1"}} << QStringLiteral("c1 Mail{m2,m1}");
    QTest::newRow("the desktop entry joins two names")
        << QList<Sent>{{"Thunderbird", "t1", "org.mozilla.Thunderbird"},
                       {"Thunderbird Daily", "t2", "org.mozilla.Thunderbird"}}
        << QStringLiteral("org.mozilla.Thunderbird{t2,t1}");
    // The name "tool" is the same, but the two entries differ, so these stay two lone rows with no
    // braces.
    QTest::newRow("the desktop entry parts one name")
        << QList<Sent>{{"tool", "a", "one.desktop"}, {"tool", "b", "two.desktop"}} << QStringLiteral("b a");
    // m1 and m3 are closed and m2 is still open, yet m2 stays between them: arrival decides the
    // place, not the state.
    QTest::newRow("open and past in one group, by arrival")
        << QList<Sent>{{"Mail", "m1~"}, {"Mail", "m2"}, {"Mail", "m3~"}} << QStringLiteral("Mail{m3~,m2,m1~}");
    QTest::newRow("past alone") << QList<Sent>{{"Mail", "m1~"}, {"Chat", "c1"}} << QStringLiteral("c1 m1~");
}

void TstNotificationModel::grouping() {
    QFETCH(QList<Sent>, sent);
    QFETCH(QString, layout);
    Fixture f;
    for (const Sent& s : sent) {
        QString summary = s.value(1);
        const bool close = summary.endsWith(QLatin1Char('~'));
        // Takes off the "~" before sending; it is an instruction to this test and not part of the
        // summary.
        summary.chop(close ? 1 : 0);
        const uint id = f.notify(s.value(0), summary, s.value(2));
        // Ending happens before the next send, so history and open notifications are mixed in the
        // order of the row.
        if (close)
            f.end(id);
    }
    QCOMPARE(f.layout(), layout);
    // Counts notifications, not rows: "Mail{m2,m1} c1" has two top rows but a total of three.
    QCOMPARE(f.model.totalCount(), int(sent.size()));
    // Read afresh (a restart), history gives the same tree.
    Model again(f.server, f.service.presenter(), &f.service.history());
    QAbstractItemModelTester tester(&again, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Compares the number of top rows only; the constructor must have picked up both the open
    // notifications and the kept ones.
    QCOMPARE(again.rowCount(), f.model.rowCount());
}

void TstNotificationModel::rolesOfEachKind() {
    Fixture f;
    // Actions come as a flat list of key and label pairs, here "default"/"Open" and
    // "later"/"Later".
    const uint id = f.notify(QStringLiteral("Mail"), QStringLiteral("open one"), {},
                             {QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("later"),
                              QStringLiteral("Later")});
    // The same application as the open one, so that the two form the group at row 0.
    f.end(f.notify(QStringLiteral("Mail"), QStringLiteral("past one")));
    const QModelIndex group = f.model.index(0, 0);
    QCOMPARE(group.data(Model::KindRole).toInt(), int(Model::Group));
    QCOMPARE(group.data(Qt::DisplayRole).toString(), QStringLiteral("Mail"));
    QCOMPARE(group.data(Model::CountRole).toInt(), 2);
    // A group stands for no single notification, so its id is 0, a value Notify does not hand out.
    QCOMPARE(group.data(Model::IdRole).toUInt(), 0u);
    QCOMPARE(group.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Mail, 2 notifications"));

    const QModelIndex open = f.find(QStringLiteral("open one"));
    QCOMPARE(open.parent(), group);
    QCOMPARE(open.data(Model::KindRole).toInt(), int(Model::Open));
    QCOMPARE(open.data(Model::IdRole).toUInt(), id);
    QCOMPARE(open.data(Model::BodyRole).toString(), QStringLiteral("body of open one"));
    QCOMPARE(open.data(Model::HasDefaultActionRole).toBool(), true);
    const QVariantList actions = open.data(Model::ActionsRole).toList();
    // Two pairs were sent but one is listed: the default action is reported by
    // HasDefaultActionRole and left out of the buttons.
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.first().toMap().value("key").toString(), QStringLiteral("later"));
    QCOMPARE(actions.first().toMap().value("label").toString(), QStringLiteral("Later"));
    QCOMPARE(open.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Mail: open one"));
    QVERIFY(open.data(Model::TimeRole).toDateTime().isValid());

    const QModelIndex past = f.find(QStringLiteral("past one"));
    QCOMPARE(past.data(Model::KindRole).toInt(), int(Model::Past));
    // A past entry is identified by its history id, not by the id the client was given. Code that
    // reads IdRole must look at KindRole first.
    QCOMPARE(past.data(Model::IdRole).toUInt(), f.service.history().list().first().hid);
    QCOMPARE(f.model.invokeAction(past, QStringLiteral("later")), false);
}

void TstNotificationModel::bodyAsThePopupShowsIt_data() {
    QTest::addColumn<Markup>("markup");
    QTest::addColumn<QString>("body");    // BodyRole, markup for the view
    QTest::addColumn<QString>("spoken");  // its text, for a screen reader
    // Holds a real tag and an escaped one, so the three settings give three different bodies.
    const QString sent = QStringLiteral("<b>bold</b> &lt;img src=x&gt;");
    QTest::newRow("markup: as sent") << Markup::Full << sent << QStringLiteral("bold <img src=x>");
    // Shown as text, so a view reading markup must not read a tag out of what was an entity.
    QTest::newRow("stripped: its text, escaped")
        << Markup::Strip << QStringLiteral("bold &lt;img src=x&gt;") << QStringLiteral("bold <img src=x>");
    // Everything sent is plain text here, so the entities are escaped once more, "&lt;" becoming
    // "&amp;lt;", and the spoken text is the sent string unchanged.
    QTest::newRow("none: the tags as text")
        << Markup::None << sent.toHtmlEscaped() << sent;
}

void TstNotificationModel::bodyAsThePopupShowsIt() {
    QFETCH(Markup, markup);
    QFETCH(QString, body);
    QFETCH(QString, spoken);
    Fixture f(100, markup);
    // Calls the server directly because notify() writes a body of its own.
    const uint id = f.server.Notify(QStringLiteral("Mail"), 0, {}, QStringLiteral("one"),
                                    QStringLiteral("<b>bold</b> &lt;img src=x&gt;"), {}, {}, -1);
    QCOMPARE(f.find(QStringLiteral("one")).data(Model::BodyRole).toString(), body);
    QCOMPARE(f.find(QStringLiteral("one")).data(Qt::AccessibleDescriptionRole).toString(), spoken);
    // Past, the same.
    f.end(id);
    QCOMPARE(f.find(QStringLiteral("one")).data(Model::BodyRole).toString(), body);
}

void TstNotificationModel::replaceUpdatesInPlace() {
    Fixture f;
    const uint id = f.notify(QStringLiteral("Mail"), QStringLiteral("one"));
    f.notify(QStringLiteral("Mail"), QStringLiteral("two"));
    f.notify(QStringLiteral("Chat"), QStringLiteral("chat"));
    // A persistent index follows its row through changes, and would turn invalid if the
    // replacement were done by removing and inserting.
    const QPersistentModelIndex one = f.find(QStringLiteral("one"));
    const QDateTime arrived = one.data(Model::TimeRole).toDateTime();
    // The spies start after the three sends, so the insertions of the setup are not counted.
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    QCOMPARE(f.notify(QStringLiteral("Mail"), QStringLiteral("one again"), {}, {}, id), id);
    QVERIFY(one.isValid());
    QCOMPARE(one.data(Model::SummaryRole).toString(), QStringLiteral("one again"));
    // The arrival time is kept on replacement. That is what leaves "one again" below "two" in the
    // layout checked at the end, although its text is newer.
    QCOMPARE(one.data(Model::TimeRole).toDateTime(), arrived);
    QVERIFY(!changed.isEmpty());
    // The first argument of dataChanged is the top left index, so this pins the change to the
    // replaced row itself.
    QCOMPARE(changed.first().at(0).value<QModelIndex>(), QModelIndex(one));
    QVERIFY(inserted.isEmpty() && removed.isEmpty() && reset.isEmpty());
    QCOMPARE(f.layout(), QStringLiteral("chat Mail{two,one again}"));
}

void TstNotificationModel::closeMovesToPast_data() {
    QTest::addColumn<bool>("transient");
    QTest::addColumn<QString>("layout");
    QTest::newRow("kept: the same row, now past") << false << QStringLiteral("Mail{two,one~}");
    // With the transient entry gone only one is left, so the group's braces go as well.
    QTest::newRow("transient: gone") << true << QStringLiteral("two");
}

void TstNotificationModel::closeMovesToPast() {
    QFETCH(bool, transient);
    QFETCH(QString, layout);
    Fixture f;
    const uint id = f.server.Notify(QStringLiteral("Mail"), 0, {}, QStringLiteral("one"), {}, {},
                                    {{QStringLiteral("transient"), transient}}, -1);
    f.notify(QStringLiteral("Mail"), QStringLiteral("two"));
    const QPersistentModelIndex one = f.find(QStringLiteral("one"));
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    f.end(id);
    QCOMPARE(f.layout(), layout);
    // A kept entry changes from open to past and still counts; a transient one leaves the total.
    QCOMPARE(f.model.totalCount(), transient ? 1 : 2);
    QVERIFY(reset.isEmpty());
    if (!transient) {
        QVERIFY(one.isValid());
        QCOMPARE(one.data(Model::KindRole).toInt(), int(Model::Past));
        // The row stays, but its id changes from the client's to the history's at the moment of
        // closing.
        QCOMPARE(one.data(Model::IdRole).toUInt(), f.service.history().list().first().hid);
    }
}

void TstNotificationModel::groupOfOneShownAlone() {
    Fixture f;
    f.end(f.notify(QStringLiteral("Mail"), QStringLiteral("one")));
    const uint two = f.notify(QStringLiteral("Mail"), QStringLiteral("two"));
    f.notify(QStringLiteral("Chat"), QStringLiteral("chat"));
    QCOMPARE(f.layout(), QStringLiteral("chat Mail{two,one~}"));
    // A past entry has no popup to wait for, so it goes at once, without closeAsked().
    QVERIFY(f.model.dismiss(f.find(QStringLiteral("one"))));
    QCOMPARE(f.layout(), QStringLiteral("chat two"));
    // Row 0 is the newer chat. Row 1 was the Mail group and is now its last member, with that
    // member's kind and id and no children.
    const QModelIndex alone = f.model.index(1, 0);
    QCOMPARE(alone.data(Model::KindRole).toInt(), int(Model::Open));
    QCOMPARE(alone.data(Model::IdRole).toUInt(), two);
    QCOMPARE(f.model.rowCount(alone), 0);
    QCOMPARE(f.service.history().count(), 0);
}

void TstNotificationModel::clearGroup() {
    Fixture f;
    const uint m1 = f.notify(QStringLiteral("Mail"), QStringLiteral("m1"));
    f.end(m1);
    const uint m2 = f.notify(QStringLiteral("Mail"), QStringLiteral("m2"));
    const uint chat = f.notify(QStringLiteral("Chat"), QStringLiteral("c1"));
    f.end(chat);
    const uint m3 = f.notify(QStringLiteral("Mail"), QStringLiteral("m3"));
    QCOMPARE(f.layout(), QStringLiteral("Mail{m3,m2,m1~} c1~"));
    QVERIFY(f.model.clearGroup(f.model.index(0, 0)));
    // The control reports these popups as Closed, which clients would otherwise hear as 3. They
    // must hear 2, because the user's dismissal takes precedence over how the popup went. The 1
    // for m1 and chat comes from their earlier expiry.
    f.closeAsked();
    QCOMPARE(f.layout(), QStringLiteral("c1~"));
    // Dismissed for the user, and not kept: the centre was told to forget them.
    QCOMPARE(f.closes(), (QStringList{QStringLiteral("%1 1").arg(m1), QStringLiteral("%1 2").arg(m2),
                                      QStringLiteral("%1 1").arg(chat), QStringLiteral("%1 2").arg(m3)}));
    // Only c1 remains. m1 was erased from history, and m2 and m3 were not added to it when they
    // closed.
    QCOMPARE(f.service.history().count(), 1);
    QCOMPARE(f.model.totalCount(), 1);
    // A lone entry is a group of one.
    QVERIFY(f.model.clearGroup(f.model.index(0, 0)));
    QCOMPARE(f.layout(), QString());
    // The model is empty, so index(0, 0) is invalid and the call must refuse it.
    QCOMPARE(f.model.clearGroup(f.model.index(0, 0)), false);
}

void TstNotificationModel::clearAll() {
    Fixture f;
    f.end(f.notify(QStringLiteral("Mail"), QStringLiteral("m1")));
    const uint m2 = f.notify(QStringLiteral("Mail"), QStringLiteral("m2"));
    f.end(f.notify(QStringLiteral("Chat"), QStringLiteral("c1")));
    const uint c2 = f.notify(QStringLiteral("Chat"), QStringLiteral("c2"));
    QSignalSpy total(&f.model, &Model::totalCountChanged);
    // Drops the two expiries of the setup, so that closes() lists only what clearAll() brought
    // about.
    f.closedSpy.clear();
    // The result counts open and past entries together: m2 and c2 open, m1 and c1 past.
    QCOMPARE(f.model.clearAll(), 4);
    f.closeAsked();
    QCOMPARE(f.layout(), QString());
    QCOMPARE(f.model.totalCount(), 0);
    // Only the last signal is checked, so the total may pass through other values on its way to 0.
    QCOMPARE(total.last().at(0).toInt(), 0);
    QCOMPARE(f.closes(), (QStringList{QStringLiteral("%1 2").arg(m2), QStringLiteral("%1 2").arg(c2)}));
    QCOMPARE(f.service.history().count(), 0);
    QCOMPARE(f.model.clearAll(), 0);
}

void TstNotificationModel::activate_data() {
    QTest::addColumn<bool>("withDefault");
    QTest::addColumn<QString>("heard"); // the ActionInvoked the sender hears, empty: none
    QTest::addColumn<QString>("closed");
    QTest::newRow("its default action, as a click") << true << QStringLiteral("default") << QStringLiteral("2");
    QTest::newRow("none: dismissed") << false << QString() << QStringLiteral("2");
}

void TstNotificationModel::activate() {
    QFETCH(bool, withDefault);
    QFETCH(QString, heard);
    QFETCH(QString, closed);
    Fixture f;
    const QStringList actions = withDefault ? QStringList{QStringLiteral("default"), QStringLiteral("Open")}
                                            : QStringList{};
    const uint id = f.notify(QStringLiteral("Mail"), QStringLiteral("one"), {}, actions);
    // Activating an open entry also asks for its popup to close, so the close is heard only after
    // closeAsked().
    QVERIFY(f.model.activate(f.find(QStringLiteral("one"))));
    f.closeAsked();
    QCOMPARE(f.actionSpy.size(), heard.isEmpty() ? 0 : 1);
    if (!heard.isEmpty())
        QCOMPARE(f.actionSpy.first(), (QVariantList{id, heard}));
    QCOMPARE(f.closes(), QStringList{QStringLiteral("%1 %2").arg(id).arg(closed)});
    // As after a click on its popup, it is kept.
    QCOMPARE(f.layout(), QStringLiteral("one~"));

    // A button's action reports to the sender the same way.
    const uint other = f.notify(QStringLiteral("Chat"), QStringLiteral("two"), {},
                                {QStringLiteral("reply"), QStringLiteral("Reply")});
    // A key the notification does not offer is refused, and the check on the last signal below
    // shows that "reply" was the one reported.
    QVERIFY(!f.model.invokeAction(f.find(QStringLiteral("two")), QStringLiteral("nothing such")));
    QVERIFY(f.model.invokeAction(f.find(QStringLiteral("two")), QStringLiteral("reply")));
    QCOMPARE(f.actionSpy.last(), (QVariantList{other, QStringLiteral("reply")}));
    QVERIFY(!f.model.activate(QModelIndex()));
}

void TstNotificationModel::popFromThePast() {
    Fixture f;
    f.end(f.notify(QStringLiteral("Mail"), QStringLiteral("old")));
    f.notify(QStringLiteral("Chat"), QStringLiteral("chat"));
    QCOMPARE(f.layout(), QStringLiteral("chat old~"));
    const std::size_t before = f.popups.shown.size();
    QVERIFY(f.model.activate(f.find(QStringLiteral("old"))));
    // Shown again as a new notification, and no longer in the past.
    QCOMPARE(f.popups.shown.size(), before + 1);
    QCOMPARE(f.popups.last().activeText, QStringLiteral("old"));
    QCOMPARE(f.service.history().count(), 0);
    QCOMPARE(f.layout().count(QLatin1Char('~')), 0);
    // The entry moved from past to open, so the total is the same as before.
    QCOMPARE(f.model.totalCount(), 2);
    const QModelIndex popped = f.find(QStringLiteral("old"));
    QCOMPARE(popped.data(Model::KindRole).toInt(), int(Model::Open));
    QCOMPARE(popped.data(Model::IdRole).toUInt(), uint(f.popups.last().id));
    // The control interface pops through the same code.
    f.end(uint(f.popups.last().id));
    // "old" has just been closed again and is the only entry in history, so it is the one brought
    // back. A result other than 0 means that something was popped.
    QVERIFY(f.service.control().HistoryPop(0) != 0);
    QCOMPARE(f.find(QStringLiteral("old")).data(Model::KindRole).toInt(), int(Model::Open));
    QCOMPARE(f.model.totalCount(), 2);
}

void TstNotificationModel::listedWhileTheCenterIsOpen() {
    Fixture f;
    const uint shown = f.notify(QStringLiteral("Mail"), QStringLiteral("shown"));
    f.service.center().setOpen(true);
    const uint held = f.notify(QStringLiteral("Mail"), QStringLiteral("held"));
    // Key 0 means that there is no popup: what arrives while the centre is open is listed in the
    // model only.
    QCOMPARE(f.popups.keyOf(held), 0u);
    QCOMPARE(f.layout(), QStringLiteral("Mail{held,shown}"));
    QCOMPARE(f.find(QStringLiteral("held")).data(Model::IdRole).toUInt(), held);
    QVERIFY(f.model.dismiss(f.find(QStringLiteral("held"))));
    // The held notification has no popup for the control to end, yet its client must still hear
    // that it was dismissed.
    f.closeAsked();
    QCOMPARE(f.closes(), QStringList{QStringLiteral("%1 2").arg(held)});
    QCOMPARE(f.layout(), QStringLiteral("shown"));
    f.service.center().setOpen(false);
    // Checked only once the centre has shut; nothing is asserted about this popup while it was
    // open.
    QVERIFY(f.popups.keyOf(shown) != 0);
}

// A long history is read once, and one more entry costs no second reading of it.
void TstNotificationModel::thousandEntries() {
    // The limit equals the number of entries added, so history is exactly full and one more must
    // push the oldest out.
    Fixture f(1000);
    History& history = f.service.history();
    QElapsedTimer written;
    written.start();
    // Entries go straight into history, past notify() and its sleep, with i % 7 spreading them
    // over seven applications.
    for (int i = 0; i < 1000; ++i) {
        Notification n;
        n.appName = QStringLiteral("app %1").arg(i % 7);
        n.summary = QStringLiteral("entry %1").arg(i);
        n.iconName = QStringLiteral("/nonexistent/picture-%1.png").arg(i);
        // Times run from 1000 seconds ago for entry 0 to one second ago for entry 999, so the
        // notification sent later is newer than all of them.
        n.received = QDateTime::currentDateTimeUtc().addSecs(i - 1000);
        history.add(n);
    }
    QCOMPARE(history.count(), 1000);
    qInfo("1000 entries written in %lld ms", written.elapsed());

    QElapsedTimer timer;
    timer.start();
    // A second model over the filled history, so the timer covers nothing but its construction.
    Model model(f.server, f.service.presenter(), &history);
    const qint64 loadMs = timer.elapsed();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.totalCount(), 1000);
    QCOMPARE(model.rowCount(), 7);
    // The members of app 5 are 5, 12, 19 and so on up to 999, which is (999 - 5) / 7 + 1 = 143.
    QCOMPARE(model.index(0, 0).data(Model::CountRole).toInt(), 143); // 999 % 7 == 5: app 5, 0..999
    QCOMPARE(model.index(0, 0).data(Model::GroupKeyRole).toString(), QStringLiteral("app 5"));

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    timer.restart();
    // The time covers the arrival, the sleep inside notify() and the closing that moves the entry
    // into history.
    f.end(f.notify(QStringLiteral("app 5"), QStringLiteral("newest")));
    const qint64 changeMs = timer.elapsed();
    QCOMPARE(model.totalCount(), 1000); // the limit: the oldest went
    // The group gains the new entry and loses none: the one pushed out is entry 0, which belongs
    // to app 0.
    QCOMPARE(model.index(0, 0).data(Model::CountRole).toInt(), 144);
    QVERIFY(reset.isEmpty());
    qInfo("1000 entries: read in %lld ms, one closing in %lld ms", loadMs, changeMs);
    // The bounds are wide, to catch a change in the order of cost and not small slowdowns; on
    // failure the measured time is printed.
    QVERIFY2(loadMs < 2000, qPrintable(QString::number(loadMs)));
    QVERIFY2(changeMs < 500, qPrintable(QString::number(changeMs)));
    // Asked for, a past entry's picture is looked up: nothing there, an empty icon.
    QVERIFY(model.index(0, 0, model.index(1, 0)).data(Model::IconRole).value<QIcon>().isNull());
}

// A past entry's picture is read from its file when a view first asks, kept while it shows,
// and let go on dropPictures(): the next ask reads the file again.
void TstNotificationModel::picturesLetGo() {
    Fixture f;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("face.png"));
    QImage face(16, 16, QImage::Format_ARGB32);
    face.fill(Qt::red);
    QVERIFY(face.save(file));
    const uint id = f.server.Notify(QStringLiteral("Chat"), 0, file, QStringLiteral("pic"), {}, {}, {}, -1);
    f.end(id);
    // Looked up after the close, so the index is that of the past row. It is a plain index and
    // stays usable because no row changes from here on.
    const QModelIndex past = f.find(QStringLiteral("pic"));
    QCOMPARE(past.data(Model::KindRole).toInt(), int(Model::Past));
    // This first ask is what loads the picture. It has to come before the file is removed, or
    // there would be nothing to keep.
    QVERIFY(!past.data(Model::IconRole).value<QIcon>().isNull());
    QVERIFY(QFile::remove(file));
    QVERIFY2(!past.data(Model::IconRole).value<QIcon>().isNull(), "kept while shown");
    f.model.dropPictures();
    // An empty icon shows that the held picture is gone: the file no longer exists, so reading it
    // again finds nothing.
    QVERIFY2(past.data(Model::IconRole).value<QIcon>().isNull(), "still held after it was let go");
}

void TstNotificationModel::groupName_data() {
    QTest::addColumn<QString>("app");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("name");
    QTest::newRow("one") << QStringLiteral("Mail") << 1 << QStringLiteral("Mail, 1 notification");
    QTest::newRow("two") << QStringLiteral("Mail") << 2 << QStringLiteral("Mail, 2 notifications");
    QTest::newRow("eleven") << QStringLiteral("Mail") << 11 << QStringLiteral("Mail, 11 notifications");
    // The name must be inserted literally. If the count were substituted into text that already
    // held the name, its "%1" would be replaced too.
    QTest::newRow("placeholders in the name stay") << QStringLiteral("%2 %1 %n") << 3
                                                   << QStringLiteral("%2 %1 %n, 3 notifications");
}

void TstNotificationModel::groupName() {
    QFETCH(QString, app);
    QFETCH(int, count);
    QFETCH(QString, name);
    QCOMPARE(Model::groupName(app, count), name);
}

// The rows cover both sides of each change of wording: below a minute, minutes, hours of the same
// day, the day before, and a date for anything older.
void TstNotificationModel::ageLabel_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("label");
    // A fixed moment, so the results do not depend on when the test runs. ageLabel() below repeats
    // it, and the two must stay equal.
    const QDateTime now(QDate(2026, 6, 15), QTime(14, 30));
    QTest::newRow("just now") << now.addSecs(-5) << QStringLiteral("now");
    QTest::newRow("59 s") << now.addSecs(-59) << QStringLiteral("now");
    QTest::newRow("ahead of the clock") << now.addSecs(300) << QStringLiteral("now");
    QTest::newRow("1 min") << now.addSecs(-60) << QStringLiteral("1 min");
    // 59 minutes and 59 seconds are cut down to whole minutes, not rounded up to an hour.
    QTest::newRow("59 min") << now.addSecs(-59 * 60 - 59) << QStringLiteral("59 min");
    QTest::newRow("1 h") << now.addSecs(-3600) << QStringLiteral("1 h");
    // 00:10 to 14:30 is 14 hours 20 minutes, and the same date, so hours are shown.
    QTest::newRow("this morning") << QDateTime(now.date(), QTime(0, 10)) << QStringLiteral("14 h");
    // Only 14 hours 40 minutes back, about as long as the row above, but across midnight: the
    // calendar day decides, not the hours passed.
    QTest::newRow("late yesterday") << QDateTime(now.date().addDays(-1), QTime(23, 50)) << QStringLiteral("Yesterday");
    QTest::newRow("early yesterday") << QDateTime(now.date().addDays(-1), QTime(0, 5)) << QStringLiteral("Yesterday");
    // The expected date is formatted with the default locale, so the row holds whatever locale the
    // test runs under.
    QTest::newRow("two days ago") << QDateTime(now.date().addDays(-2), QTime(12, 0))
                                  << QLocale().toString(now.date().addDays(-2), QLocale::ShortFormat);
    QTest::newRow("last year") << QDateTime(QDate(2025, 12, 31), QTime(9, 0))
                               << QLocale().toString(QDate(2025, 12, 31), QLocale::ShortFormat);
}

void TstNotificationModel::ageLabel() {
    QFETCH(QDateTime, when);
    QFETCH(QString, label);
    const QDateTime now(QDate(2026, 6, 15), QTime(14, 30));
    QCOMPARE(notifyd::ageLabel(when, now), label);
}

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// it.
QTEST_MAIN(TstNotificationModel)
#include "tst_notification_model.moc"
