// SPDX-License-Identifier: MIT
// The presenter's rules over a recording stand-in for the popup control: do-not-disturb, the
// screen lock, what reaches history, and what a client hears of each.
#include "strict_test.h"
#include "notifyd/service.h"
#include "service_fixture.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace notifyd;
using popup::CloseReason;
using popup::PopupKey;

// Drives the presenter through the notification server and a recording popup control, then reads
// back what was shown, closed and kept. Each test builds its own Fixture, sends with notify,
// notifyFrom or server.Notify, and plays the control itself: a close request is just recorded, and
// the client hears of it once the test calls popups.end. Closes of held and taken-over
// notifications come later from the event loop, so they are awaited with QTRY_COMPARE. Rules go
// through a temporary settings file, so the settings reader takes part as well.
Q_DECLARE_METATYPE(notifyd::Disposition)

namespace {

struct Fixture : ServiceFixture {
    Presenter& presenter = service.presenter();

    // The settings are handed over at construction, so a test has to finish changing them before
    // it builds its Fixture.
    explicit Fixture(const ServerSettings& settings = {}) : ServiceFixture(settings) {}

    uint notify(const QString& summary, int urgency = 1, uint replaces = 0, const QVariantMap& extra = {},
                const QStringList& actions = {}) {
        QVariantMap hints = extra;
        // Inserted after the caller's hints, so the urgency argument wins over an "urgency" in
        // extra. It is sent as a byte, the type this hint has on the bus, and not as an int.
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(urgency)));
        return server.Notify(QStringLiteral("app"), replaces, {}, summary, QStringLiteral("body"), actions, hints, -1);
    }
    // From another program, with its own hints and timeout.
    uint notifyFrom(const QString& app, const QString& summary, const QVariantMap& hints = {}, int timeout = -1,
                    const QStringList& actions = {}) {
        // Adds no urgency hint of its own; a caller that wants a critical notification puts one in
        // hints.
        return server.Notify(app, 0, {}, summary, QStringLiteral("body"), actions, hints, timeout);
    }
    // Goes through the control's popups by key, and keys grow, so the order is that in which they
    // were shown. Popups hidden by the lock or the centre stay in the map and are listed too.
    QStringList summariesShown() const {
        QStringList out;
        for (const auto& [key, m] : popups.shown)
            out << m.activeText;
        return out;
    }
    // Keeps the order of the history list, which is newest first: after "low" and then "normal" it
    // gives normal, low.
    QStringList historySummaries() {
        QStringList out;
        for (const HistoryEntry& e : service.history().list())
            out << e.n.summary;
        return out;
    }
    // What the client has heard so far, as "id reason".
    QStringList closes() const {
        // One string per close in the order heard, such as "5 2" for id 5 dismissed. Tests compare
        // the whole list, so a close reported twice or for the wrong id fails as well.
        QStringList out;
        for (const QVariantList& s : closedSpy)
            out << QStringLiteral("%1 %2").arg(s.at(0).toUInt()).arg(s.at(1).toUInt());
        return out;
    }
};

// Settings with the rules of these lines.
ServerSettings withRules(const QByteArray& rules) {
    // The directory and its file are deleted when this function returns, so the settings have to
    // be read before that.
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("notifyd.conf")));
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(rules);
    // QFile buffers what is written; without the close the reader could find the file still empty.
    f.close();
    // The arguments are laid out as a command line, with the program's name first.
    const SettingsResult r = readSettings({QStringLiteral("quorvel-notifyd"), QStringLiteral("--config"), f.fileName()});
    return r.settings;
}

} // namespace

// For a test with a _data function, Qt Test runs the test once for each row. Each Fixture is local
// to a test, so the picture folder and the cached path below are all that passes from one test to
// the next.
class TstNotifydPresenter : public StrictTest {
    Q_OBJECT
private slots:
    void disposition_data();
    void disposition();
    void heldIsClosedAtOnceAndKept_data();
    void heldIsClosedAtOnceAndKept();
    void dndOffShowsNoneOfTheHeld();
    void lockHidesAndCriticalWaits();
    void waitingForUnlockIsBounded();
    void popupStateFollows_data();
    void popupStateFollows();
    void whatHistoryKeeps_data();
    void whatHistoryKeeps();
    void userCloseAndActions();
    void poppedFromHistory();
    void counts();
    void centerHoldsPopups_data();
    void centerHoldsPopups();
    void rulesHoldOrForget_data();
    void rulesHoldOrForget();
    void rulesShapeEachPopup();
    void rulesAskForTheirProgram();
    void stackTagTakesThePopupOver();
    void stackTagsMatch_data();
    void stackTagsMatch();
    void stackTagWhileLocked();
    void markupAnnouncedAndSent_data();
    void markupAnnouncedAndSent();
    void endingClosesAndKeepsEveryOpenOne();
    void largePictureComesLater();
    void noStalePicture_data();
    void noStalePicture();
    void endsWithPicturesOnTheirWay();
    void waitingPixelsAreBounded();
    void clickOnTheBody_data();
    void clickOnTheBody();
    void clickBindingsOfRules();
    void clickOnTheActiveText_data();
    void clickOnTheActiveText();
    void clickOnOneClosing();

private:
    QString bigPicture() {
        // The picture is written on the first call and its path is reused, since making and saving
        // that many pixels for each notification would be slow.
        if (m_big.isEmpty()) {
            // Twice as wide as high, so that the size checked after scaling also shows that the
            // proportions were kept.
            QImage image(kMaxImageSide, kMaxImageSide / 2, QImage::Format_RGB32);
            image.fill(0xFFFF0000);
            m_big = m_dir.filePath(QStringLiteral("big.png"));
            image.save(m_big);
        }
        return m_big;
    }
    // Belongs to the test object and not to a Fixture, so the files are still there for a decode
    // that is running when a Fixture ends.
    QTemporaryDir m_dir;
    QString m_big;
};

namespace {

// A picture with no sizes gives an invalid QSize, which fails the comparison instead of reading
// past an empty list.
QSize pictureSize(const popup::PopupMessage& m) { return m.picture.availableSizes().value(0); }

} // namespace

void TstNotifydPresenter::disposition_data() {
    QTest::addColumn<bool>("dnd");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("urgency");
    QTest::addColumn<bool>("fromHistory");
    QTest::addColumn<Disposition>("expected");

    // Urgency is 0 for low, 1 for normal and 2 for critical. Hold closes a notification and keeps
    // it in history; WaitForUnlock leaves it open until the screen is unlocked.
    QTest::newRow("normal, nothing on") << false << false << 1 << false << Disposition::Show;
    QTest::newRow("low under do-not-disturb") << true << false << 0 << false << Disposition::Hold;
    QTest::newRow("normal under do-not-disturb") << true << false << 1 << false << Disposition::Hold;
    QTest::newRow("critical under do-not-disturb") << true << false << 2 << false << Disposition::Show;
    // The user asked for this one, so normal urgency is enough to pass do-not-disturb.
    QTest::newRow("asked back from history under do-not-disturb") << true << false << 1 << true << Disposition::Show;
    QTest::newRow("normal while locked") << false << true << 1 << false << Disposition::Hold;
    QTest::newRow("critical while locked") << false << true << 2 << false << Disposition::WaitForUnlock;
    // The lock is decisive here: do-not-disturb alone would show a critical one, but nothing new
    // may appear on a locked screen.
    QTest::newRow("critical, locked and do-not-disturb") << true << true << 2 << false << Disposition::WaitForUnlock;
    // Low urgency would be held if it were new; coming from history it waits, so that what the
    // user asked for is not lost.
    QTest::newRow("from history while locked") << false << true << 0 << true << Disposition::WaitForUnlock;
}

void TstNotifydPresenter::disposition() {
    QFETCH(bool, dnd);
    QFETCH(bool, locked);
    QFETCH(int, urgency);
    QFETCH(bool, fromHistory);
    QFETCH(Disposition, expected);
    Fixture f;
    // Both switches are set on the presenter itself, so a row can combine them without going
    // through the do-not-disturb and lock sources of the service.
    f.presenter.setDoNotDisturb(dnd);
    f.presenter.setLocked(locked);
    // Built by hand and never sent: dispositionOf is asked for its decision alone, and no popup or
    // close follows from it.
    Notification n;
    n.urgency = popup::Urgency(urgency);
    n.fromHistory = fromHistory;
    QCOMPARE(f.presenter.dispositionOf(n), expected);
}

void TstNotifydPresenter::heldIsClosedAtOnceAndKept_data() {
    QTest::addColumn<QString>("why");
    QTest::newRow("do-not-disturb set by the user") << QStringLiteral("dnd");
    QTest::newRow("do-not-disturb for a full-screen window") << QStringLiteral("fullscreen");
    QTest::newRow("the screen locked") << QStringLiteral("lock");
}

void TstNotifydPresenter::heldIsClosedAtOnceAndKept() {
    QFETCH(QString, why);
    ServerSettings settings;
    // Set for all three rows, before the Fixture takes the settings; the fullscreen row is the one
    // that then reports a full-screen window.
    settings.dndFullscreen = true;
    Fixture f(settings);
    if (why == QLatin1String("dnd"))
        QVERIFY(f.service.dnd().set(true));
    else if (why == QLatin1String("fullscreen"))
        f.service.dnd().setFullscreenActive(true);
    else
        f.service.lock().setLocked(ScreenLock::X11LockWindow, true);

    // Normal urgency, because a critical one would show under do-not-disturb or wait under the
    // lock instead of being held.
    const uint id = f.notify(QStringLiteral("held"), 1);
    QVERIFY(f.popups.shown.empty());
    // Reported after the reply that gave the client its id, so notify-send --wait returns.
    QVERIFY(f.closedSpy.isEmpty());
    // The check just above found no close yet, so this one needs the event loop; QTRY_COMPARE
    // spins it until the close arrives.
    QTRY_COMPARE(f.closes(), QStringList{QStringLiteral("%1 4").arg(id)});
    QCOMPARE(f.historySummaries(), QStringList{QStringLiteral("held")});
    // The id has gone like any closed one: replacing it makes a new notification, closing
    // it does nothing.
    QVERIFY(!f.server.isOpen(id));
    // Must report nothing. The total of two closes below proves it: one for the first id and one
    // for "again", which is held in its turn.
    f.server.CloseNotification(id);
    const uint next = f.notify(QStringLiteral("again"), 1, id);
    // Asking to replace an id that has gone gives a fresh id and does not bring the old one back.
    QVERIFY(next != id);
    QTRY_COMPARE(f.closedSpy.size(), 2);
}

void TstNotifydPresenter::dndOffShowsNoneOfTheHeld() {
    Fixture f;
    QVERIFY(f.service.dnd().set(true));
    f.notify(QStringLiteral("low"), 0);
    f.notify(QStringLiteral("normal"), 1);
    // Sent last, yet it is the one that shows, since critical urgency passes do-not-disturb.
    f.notify(QStringLiteral("critical"), 2);
    QCOMPARE(f.summariesShown(), QStringList{QStringLiteral("critical")});
    QVERIFY(f.service.dnd().set(false));
    // The same list as before the switch: turning do-not-disturb off must not bring a burst of old
    // popups.
    QCOMPARE(f.summariesShown(), QStringList{QStringLiteral("critical")});
    // The count says where they are.
    QCOMPARE(f.presenter.counts().history, 2);
    // Newest first. "critical" is missing because it is still open.
    QCOMPARE(f.historySummaries(), (QStringList{QStringLiteral("normal"), QStringLiteral("low")}));
    QCOMPARE(f.notify(QStringLiteral("after"), 1) > 0, true);
    // The critical popup and "after" make two, so new notifications show again.
    QCOMPARE(f.summariesShown().size(), 2);
}

void TstNotifydPresenter::lockHidesAndCriticalWaits() {
    Fixture f;
    const uint before = f.notify(QStringLiteral("before"), 1);
    f.service.lock().setLocked(ScreenLock::Logind, true);
    // Popups already shown are hidden, not closed.
    QCOMPARE(f.popups.suspensions, std::vector<bool>{true});
    QVERIFY(f.closedSpy.isEmpty());

    const uint normal = f.notify(QStringLiteral("normal"), 1);
    const uint critical = f.notify(QStringLiteral("critical"), 2);
    // Neither new one reached the control. "before" is listed because a hidden popup is still in
    // its map.
    QCOMPARE(f.summariesShown(), QStringList{QStringLiteral("before")});
    QTRY_COMPARE(f.closes(), QStringList{QStringLiteral("%1 4").arg(normal)});
    // The critical one stays open: replaced in place while it waits.
    QVERIFY(f.server.isOpen(critical));
    // Replacing one that waits keeps its id and its place, so the count of waiting ones stays at
    // 1.
    QCOMPARE(f.notify(QStringLiteral("critical, replaced"), 2, critical), critical);
    QCOMPARE(f.presenter.counts().waiting, 1);

    // Another source still says locked.
    f.service.lock().setLocked(ScreenLock::X11Saver, true);
    // One source has unlocked while another still says locked. The screen counts as locked until
    // the last source lets go.
    f.service.lock().setLocked(ScreenLock::Logind, false);
    QCOMPARE(f.summariesShown(), QStringList{QStringLiteral("before")});

    f.service.lock().setLocked(ScreenLock::X11Saver, false);
    // One hide and one show for the whole stretch; the second source did not cause another hide.
    QCOMPARE(f.popups.suspensions, (std::vector<bool>{true, false}));
    // The waiting notification appears with its replaced text, and the first text is not shown at
    // all.
    QCOMPARE(f.summariesShown(), (QStringList{QStringLiteral("before"), QStringLiteral("critical, replaced")}));
    QCOMPARE(f.popups.keyOf(critical) > 0, true);
    QCOMPARE(f.presenter.counts().waiting, 0);
    // This asks for the close. The client hears it after the control's report on the next line,
    // with reason 3 for a close by its own program.
    f.server.CloseNotification(before);
    f.popups.end(f.popups.keyOf(before), CloseReason::Closed);
    QCOMPARE(f.closes().last(), QStringLiteral("%1 3").arg(before));
}

void TstNotifydPresenter::waitingForUnlockIsBounded() {
    ServerSettings settings;
    // With room for two, the third critical notification pushes out the first.
    settings.queueLimit = 2;
    Fixture f(settings);
    // The three notifications are critical so that the lock makes them wait; normal ones would be
    // closed at once and not fill the queue.
    f.presenter.setLocked(true);
    const uint a = f.notify(QStringLiteral("a"), 2);
    const uint b = f.notify(QStringLiteral("b"), 2);
    const uint c = f.notify(QStringLiteral("c"), 2);
    // The oldest made room, as in a full queue; the client hears 4, and history has it.
    QTRY_COMPARE(f.closes(), QStringList{QStringLiteral("%1 4").arg(a)});
    QCOMPARE(f.historySummaries(), QStringList{QStringLiteral("a")});
    // Its own program closes one that waits: 3, and it is not kept.
    f.server.CloseNotification(b);
    // Compared without waiting: a notification that waits has no popup to take down, so its close
    // is reported inside the call.
    QCOMPARE(f.closes().last(), QStringLiteral("%1 3").arg(b));
    f.presenter.setLocked(false);
    // Of the three, "a" made room and "b" was closed by its program, which leaves "c" to be shown.
    QCOMPARE(f.summariesShown(), QStringList{QStringLiteral("c")});
    QVERIFY(f.server.isOpen(c));
}

void TstNotifydPresenter::popupStateFollows_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected"); // of the last notification sent; "none" once it has ended

    // Splits a row's script at the blanks: "lock critical unlock" becomes three steps, run in that
    // order.
    const auto steps = [](const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
    QTest::newRow("shown") << steps("normal") << "shown";
    QTest::newRow("critical under the lock") << steps("lock critical") << "held";
    QTest::newRow("shown at the unlock") << steps("lock critical unlock") << "shown";
    // A dismissal is a request to the control. The state stays closing until the control reports
    // the end of the popup.
    QTest::newRow("dismissed, until its popup goes") << steps("normal dismiss") << "closing";
    QTest::newRow("closed by its client") << steps("normal clientClose") << "closing";
    QTest::newRow("its popup gone") << steps("normal dismiss end") << "none";
    // The id is still open, so the replacement keeps it, but the popup is already on its way out
    // and the state does not go back to shown.
    QTest::newRow("replaced while closing") << steps("normal dismiss replace") << "closing";
    // With the popup gone from the control and no report yet, the replacement cannot change it in
    // place and gets a new popup.
    QTest::newRow("replaced once its popup went") << steps("normal gone replace") << "shown";
    QTest::newRow("replaced once its popup went, locked") << steps("critical lock gone replace") << "held";
    QTest::newRow("... and shown at the unlock") << steps("critical lock gone replace unlock") << "shown";
    // Held for the unlock means there is no popup, so the dismissal ends it at once and no closing
    // state is left.
    QTest::newRow("dismissed while held") << steps("lock critical dismiss") << "none";
    // The script installs the drop before it sends, because the drop has to happen while the
    // control is still inside its show call.
    QTest::newRow("dropped as it is shown") << steps("dropInShow normal") << "none";
}

void TstNotifydPresenter::popupStateFollows() {
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    Fixture f;
    uint id = 0;
    for (const QString& step : steps) {
        // Each word is one act on the latest id. "gone" removes the popup from the control without
        // reporting its end, while "end" also reports it. "replace" sends urgency 2, so that under
        // a lock it waits instead of being held. An unknown word fails the test, so a mistyped row
        // cannot pass unnoticed.
        if (step == QLatin1String("normal") || step == QLatin1String("critical"))
            id = f.notify(step, step == QLatin1String("critical") ? 2 : 1);
        else if (step == QLatin1String("replace"))
            QCOMPARE(f.notify(QStringLiteral("replaced"), 2, id), id);
        else if (step == QLatin1String("lock") || step == QLatin1String("unlock"))
            f.presenter.setLocked(step == QLatin1String("lock"));
        else if (step == QLatin1String("dismiss"))
            QVERIFY(f.presenter.dismiss(id));
        else if (step == QLatin1String("clientClose"))
            f.presenter.closeFromClient(id);
        else if (step == QLatin1String("end"))
            f.popups.end(f.popups.keyOf(id), CloseReason::Expired);
        else if (step == QLatin1String("gone")) // the control let it go; its word is still on its way
            f.popups.shown.erase(f.popups.keyOf(id));
        else if (step == QLatin1String("dropInShow"))
            f.popups.duringShow = [&f](PopupKey key) { f.popups.end(key, CloseReason::Dropped); };
        else
            QFAIL(qPrintable(step));
    }
    using State = Presenter::PopupState;
    // Read right after the last step with no event loop in between, so the state must be settled
    // inside the calls themselves.
    const std::optional<State> state = f.presenter.stateOf(id);
    // No row expects "showing"; a notification left halfway through its show call would turn up
    // here under that name.
    const QString name = !state                        ? QStringLiteral("none")
                         : *state == State::HeldForUnlock ? QStringLiteral("held")
                         : *state == State::Showing       ? QStringLiteral("showing")
                         : *state == State::Shown         ? QStringLiteral("shown")
                                                          : QStringLiteral("closing");
    QCOMPARE(name, expected);
    // What the client hears agrees: open while there is a state, and only then.
    QCOMPARE(f.server.isOpen(id), state.has_value());
    // A shown state must be backed by a popup in the control, including one made anew after the
    // old one had gone.
    if (state == State::Shown)
        QVERIFY(f.popups.keyOf(id) != 0);
}

void TstNotifydPresenter::whatHistoryKeeps_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QVariantMap>("hints");
    QTest::addColumn<uint>("reason");
    QTest::addColumn<bool>("kept");

    QTest::newRow("expired") << QStringLiteral("expire") << QVariantMap{} << 1u << true;
    QTest::newRow("dismissed on screen") << QStringLiteral("dismiss") << QVariantMap{} << 2u << true;
    QTest::newRow("closed by the control command") << QStringLiteral("user") << QVariantMap{} << 2u << true;
    // Pushed out unseen, so it is kept for the user although nobody closed it.
    QTest::newRow("dropped from a full queue") << QStringLiteral("drop") << QVariantMap{} << 4u << true;
    // The program took it back itself, so history does not keep it.
    QTest::newRow("closed by its program") << QStringLiteral("client") << QVariantMap{} << 3u << false;
    // Programs often close a notification when its action comes in. The user acted first, so the
    // reason stays 2 and it is kept.
    QTest::newRow("an action, then its program's close") << QStringLiteral("action") << QVariantMap{} << 2u << true;
    QTest::newRow("the control command, then its program's close") << QStringLiteral("user+client") << QVariantMap{}
                                                                   << 2u << true;
    // The same ending as the first row; the transient hint alone keeps it out of history.
    QTest::newRow("transient") << QStringLiteral("expire") << QVariantMap{{"transient", true}} << 1u << false;
}

void TstNotifydPresenter::whatHistoryKeeps() {
    QFETCH(QString, how);
    QFETCH(QVariantMap, hints);
    QFETCH(uint, reason);
    QFETCH(bool, kept);
    Fixture f;
    const uint id = f.notify(QStringLiteral("one"), 1, 0, hints);
    // Looked up while the popup is shown, because the steps below need the key to end it.
    const PopupKey key = f.popups.keyOf(id);
    if (how == QLatin1String("expire"))
        f.popups.end(key, CloseReason::Expired);
    else if (how == QLatin1String("dismiss"))
        f.popups.end(key, CloseReason::Dismissed);
    else if (how == QLatin1String("drop"))
        f.popups.end(key, CloseReason::Dropped);
    else if (how.startsWith(QLatin1String("user")))
        QVERIFY(f.presenter.dismiss(id));
    else if (how == QLatin1String("client"))
        f.server.CloseNotification(id);
    // Order matters here: action, then the program's close, then the control's dismissal, as when
    // a program answers a click while the popup is still fading.
    if (how == QLatin1String("action")) {
        // The client hears the action and closes the notification while the popup leaves.
        emit f.popups.actionInvoked(key, QStringLiteral("go"));
        f.server.CloseNotification(id);
        f.popups.end(key, CloseReason::Dismissed);
    }
    // The second request comes after the user's. Traced for this row: dismiss, CloseNotification,
    // end as Closed, and the client hears reason 2, not 3.
    if (how == QLatin1String("user+client"))
        f.server.CloseNotification(id);
    // The control reports a close asked of it as Closed; who asked first decides the reason.
    if (how.startsWith(QLatin1String("user")) || how == QLatin1String("client")) {
        // Confirms that the close was asked of the control first; the end below is then its answer
        // and not something the test made up.
        QCOMPARE(f.popups.closeRequests.front(), key);
        f.popups.end(key, CloseReason::Closed);
    }
    // The whole list is compared, so two requests for one notification must still lead to a single
    // close.
    QCOMPARE(f.closes(), QStringList{QStringLiteral("%1 %2").arg(id).arg(reason)});
    QCOMPARE(f.historySummaries(), kept ? QStringList{QStringLiteral("one")} : QStringList{});
}

void TstNotifydPresenter::userCloseAndActions() {
    Fixture f;
    // Two pairs: "default", invoked by an empty action key, and "reply", which has to be named.
    const QStringList actions{QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("reply"),
                              QStringLiteral("Reply")};
    const uint first = f.notify(QStringLiteral("first"), 1, 0, {}, actions);
    const uint resident = f.notify(QStringLiteral("resident"), 1, 0, {{"resident", true}}, actions);
    const uint newest = f.notify(QStringLiteral("newest"));

    // Id 0 is the newest; one with no default action has nothing to invoke.
    QVERIFY(!f.presenter.invoke(0, {}));
    // An action key the notification does not offer and, on the next line, an id that is not open
    // are both refused, and neither may reach the client.
    QVERIFY(!f.presenter.invoke(first, QStringLiteral("nonsense")));
    QVERIFY(!f.presenter.invoke(4242, {}));
    QVERIFY(f.presenter.invoke(first, {}));
    QVERIFY(f.presenter.invoke(resident, QStringLiteral("reply")));
    // Just the two accepted calls are reported, in order; the three refused ones left nothing.
    QCOMPARE(f.actionSpy, (QList<QVariantList>{{first, QStringLiteral("default")}, {resident, QStringLiteral("reply")}}));
    // As a click: the action closes the popup unless it is resident.
    QCOMPARE(f.popups.closeRequests, std::vector<PopupKey>{f.popups.keyOf(first)});

    // Id 0 stands for the newest open notification here too.
    QVERIFY(f.presenter.dismiss(0));
    QCOMPARE(f.popups.closeRequests.back(), f.popups.keyOf(newest));
    QVERIFY(!f.presenter.dismiss(4242));
    // Loops over a copy, because end takes the popup out of the map that would otherwise be
    // walked.
    for (const auto& [key, m] : std::map(f.popups.shown))
        f.popups.end(key, CloseReason::Closed);
    // The control reports Closed for all three, so the reasons come from who asked: 2 for the one
    // invoked and the one dismissed by the user, 3 for the resident one, which nobody asked to
    // close.
    QCOMPARE(f.closes(), (QStringList{QStringLiteral("%1 2").arg(first), QStringLiteral("%1 3").arg(resident),
                                      QStringLiteral("%1 2").arg(newest)}));
    // With nothing open, 0 finds no newest one and dismissAll counts none.
    QVERIFY(!f.presenter.dismiss(0));
    QCOMPARE(f.presenter.dismissAll(), 0);
}

void TstNotifydPresenter::poppedFromHistory() {
    Fixture f;
    const uint id = f.notify(QStringLiteral("missed"), 0, 0, {{"desktop-entry", QStringLiteral("org.example.Mail")}},
                             {QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("read"),
                              QStringLiteral("Mark read")});
    f.popups.end(f.popups.keyOf(id), CloseReason::Expired);
    // The history entry has an id of its own, apart from the notification's id; HistoryPop takes
    // this one.
    const uint hid = f.service.history().list().value(0).hid;
    QVERIFY(hid > 0);

    QVERIFY(f.service.dnd().set(true)); // the user asked for it: shown all the same
    // Returns the id of the new notification it opens. The old id has been closed and is not used
    // again.
    const uint again = f.service.control().HistoryPop(hid);
    QVERIFY(again > id);
    // Popping moves the entry out of history, so it is not listed twice while it is open.
    QCOMPARE(f.service.history().count(), 0);
    const popup::PopupMessage& shown = f.popups.shown.at(f.popups.keyOf(again));
    QCOMPARE(shown.activeText, QStringLiteral("missed"));
    // Of the two actions just "read" is a button; "default" belongs to the text and is left out of
    // the list.
    QCOMPARE(shown.actions, (QList<popup::PopupAction>{{QStringLiteral("read"), QStringLiteral("Mark read")}}));
    QCOMPARE(shown.urgency, popup::Urgency::Low);
    // Its sender may have gone: the actions report nothing.
    emit f.popups.actionInvoked(f.popups.keyOf(again), QStringLiteral("read"));
    // This signal carries the notification's id, while the other signals of the control carry the
    // popup's key.
    emit f.popups.activeTextClicked(qint32(again));
    QVERIFY(f.actionSpy.isEmpty());
    // Closed again, it goes back to history under a new entry id.
    f.popups.end(f.popups.keyOf(again), CloseReason::Dismissed);
    QCOMPARE(f.closes().last(), QStringLiteral("%1 2").arg(again));
    QCOMPARE(f.service.history().count(), 1);
    QVERIFY(f.service.history().list().value(0).hid > hid);
    // The desktop entry has made the trip from history to popup and back without loss.
    QCOMPARE(f.service.history().list().value(0).n.desktopEntry, QStringLiteral("org.example.Mail"));
    // The old entry id does not lead to the new entry, and 0 says that nothing was found.
    QCOMPARE(f.service.control().HistoryPop(hid), 0u);
}

void TstNotifydPresenter::centerHoldsPopups_data() {
    QTest::addColumn<bool>("before");   // sent before the centre opens, else while it is open
    QTest::addColumn<int>("urgency");
    QTest::addColumn<int>("timeout");   // as sent
    QTest::addColumn<int>("openMs");    // how long the centre stays open
    QTest::addColumn<bool>("comesBack"); // as a popup once it closes, else closed as expired
    // The times are real. 60000 ms cannot run out during the test, and an open time of 400 ms is
    // four times the 100 ms timeout, so those rows have surely expired when the centre closes.
    QTest::newRow("shown, time left") << true << 1 << 60000 << 0 << true;
    QTest::newRow("shown, time ran out") << true << 1 << 100 << 400 << false;
    QTest::newRow("new, time left") << false << 1 << 60000 << 0 << true;
    QTest::newRow("new, time ran out") << false << 1 << 100 << 400 << false;
    // Sent with -1, so the server picks the time, and a critical one is still there after 400 ms.
    QTest::newRow("critical stays") << false << 2 << -1 << 400 << true;
    // A timeout of 0 means that it does not expire, so the time the centre stays open does not
    // count against it.
    QTest::newRow("no timeout") << true << 1 << 0 << 400 << true;
}

// While the centre is open nothing shows; once it closes only those with time left come back.
void TstNotifydPresenter::centerHoldsPopups() {
    QFETCH(bool, before);
    QFETCH(int, urgency);
    QFETCH(int, timeout);
    QFETCH(int, openMs);
    QFETCH(bool, comesBack);
    Fixture f;
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(urgency))}};
    // In the rows for a new notification the id stays 0 until one is sent below, with the centre
    // open.
    uint id = before ? f.notifyFrom(QStringLiteral("Mail"), QStringLiteral("held"), hints, timeout) : 0;
    const PopupKey shownBefore = before ? f.popups.keyOf(id) : 0;
    QCOMPARE(shownBefore != 0, before);

    f.service.center().setOpen(true);
    // The centre hides popups through the same suspension that the lock uses.
    QCOMPARE(f.popups.suspensions, std::vector<bool>{true});
    if (!before)
        id = f.notifyFrom(QStringLiteral("Mail"), QStringLiteral("held"), hints, timeout);
    // One shown before stays in the control, hidden; one sent now is not handed to the control at
    // all.
    QCOMPARE(f.popups.shown.size(), std::size_t(before ? 1 : 0));
    // Either way it is still open and is listed, but not as on screen, and it counts as waiting.
    QCOMPARE(f.presenter.listOpen().size(), std::size_t(1));
    QCOMPARE(f.presenter.listOpen().front().onScreen, false);
    QCOMPARE(f.presenter.counts().shown, 0);
    QCOMPARE(f.presenter.counts().waiting, 1);
    QTest::qWait(openMs);
    // Even one whose time ran out in the meantime stays open until the centre closes, so it does
    // not vanish while the user may be reading it.
    QVERIFY(f.closes().isEmpty());

    f.service.center().setOpen(false);
    QCOMPARE(f.popups.suspensions, (std::vector<bool>{true, false}));
    if (comesBack) {
        QCOMPARE(f.closes(), QStringList());
        QCOMPARE(f.popups.shown.size(), std::size_t(1));
        QCOMPARE(f.popups.keyOf(id) != 0, true);
        // One shown before is the same popup, brought back rather than shown again.
        if (before)
            QCOMPARE(f.popups.keyOf(id), shownBefore);
        // A popup that comes back must not also have been asked to close.
        QVERIFY(f.popups.closeRequests.empty());
        return;
    }
    if (before) {
        // Its hidden popup is asked to go; the client hears once the control says it has.
        QCOMPARE(f.popups.closeRequests, std::vector<PopupKey>{shownBefore});
        QVERIFY(f.closes().isEmpty());
        f.popups.end(shownBefore, CloseReason::Closed);
    }
    // Reason 1, expired: the time ran out as it would have on screen, so it is also kept in
    // history.
    QCOMPARE(f.closes(), QStringList{QStringLiteral("%1 1").arg(id)});
    QVERIFY(f.popups.shown.empty());
    QCOMPARE(f.historySummaries(), QStringList{QStringLiteral("held")});
}

void TstNotifydPresenter::counts() {
    Fixture f;
    // Connected before the first notification, so that the signal is counted from the start.
    QSignalSpy changed(&f.service.control(), &ControlInterface::Changed);
    // One of each kind: shown before the lock, critical and waiting under it, normal and held,
    // which puts it into history.
    f.notify(QStringLiteral("shown"));
    f.presenter.setLocked(true);
    f.notify(QStringLiteral("waits"), 2);
    f.notify(QStringLiteral("held"), 1);
    const Counts c = f.presenter.counts();
    QCOMPARE(c.shown, 1);
    QCOMPARE(c.waiting, 1);
    QCOMPARE(c.history, 1);
    QVERIFY(c.locked);
    QVERIFY(!c.dnd);
    // Many changes in one pass make one signal, with the counts as they are then.
    QTRY_COMPARE(changed.size(), 1);
    // The arguments are shown, waiting, history, do-not-disturb and locked, so this reads one of
    // each, do-not-disturb off and locked.
    QCOMPARE(changed.first(), (QVariantList{1u, 1u, 1u, false, true}));
    // Each variable starts with a value other than the one expected, so a result that Count fails
    // to fill in shows up as a failure.
    uint waiting = 0, history = 0;
    bool dnd = true, locked = false;
    // The number shown is the return value; the other counts and both switches come back through
    // the arguments.
    QCOMPARE(f.service.control().Count(waiting, history, dnd, locked), 1u);
    QCOMPARE(waiting, 1u);
    QCOMPARE(history, 1u);
    QVERIFY(locked && !dnd);
}

void TstNotifydPresenter::rulesHoldOrForget_data() {
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("kept");

    QTest::newRow("suppress: closed at once, kept") << QByteArray("suppress=on\n") << false << true;
    // Neither shown nor kept: the close with reason 4 is all that is left of it.
    QTest::newRow("suppress, no history") << QByteArray("suppress=on\nhistory=off\n") << false << false;
    QTest::newRow("no history: shown, then forgotten") << QByteArray("history=off\n") << true << false;
}

void TstNotifydPresenter::rulesHoldOrForget() {
    QFETCH(QByteArray, rule);
    QFETCH(bool, shown);
    QFETCH(bool, kept);
    // The row's lines continue the rule's section, so they apply to the program "spammer" alone;
    // "mail" is there to show that others are left untouched.
    Fixture f(withRules("[rule spam]\napp-name=spammer\n" + rule));
    const uint spam = f.notifyFrom(QStringLiteral("spammer"), QStringLiteral("Buy now"));
    const uint mail = f.notifyFrom(QStringLiteral("mail"), QStringLiteral("Hello"));
    const QStringList expected = shown ? QStringList{QStringLiteral("Buy now"), QStringLiteral("Hello")}
                                       : QStringList{QStringLiteral("Hello")};
    QCOMPARE(f.summariesShown(), expected);
    if (shown) {
        QVERIFY(f.closedSpy.isEmpty());
        f.popups.end(f.popups.keyOf(spam), CloseReason::Expired);
        // Shown as usual and closed by its popup, with reason 1 rather than 4. The rule changes
        // what history keeps, not what the client hears.
        QCOMPARE(f.closes(), QStringList{QStringLiteral("%1 1").arg(spam)});
    } else {
        // As one held by do-not-disturb: after the reply, with 4.
        QVERIFY(f.closedSpy.isEmpty());
        QTRY_COMPARE(f.closes(), QStringList{QStringLiteral("%1 4").arg(spam)});
    }
    // "mail" is still open here, so it cannot appear in history yet.
    QCOMPARE(f.historySummaries(), kept ? QStringList{QStringLiteral("Buy now")} : QStringList{});
    QVERIFY(f.server.isOpen(mail));
}

void TstNotifydPresenter::rulesShapeEachPopup() {
    // The volume rule sets place, look and time but no screen. The pager rule changes the urgency
    // alone.
    ServerSettings settings = withRules("[rule volume]\napp-name=pamixer\nlocation=top-left\nstyle=messenger\n"
                                        "color-scheme=rust\nfade-speed=0\ntime=1500\n"
                                        "[rule pager]\napp-name=pager\nurgency=critical\n");
    // Set after the file was read and different from the rule's top-left, so the checks can tell
    // the rule's values from the general ones.
    settings.style.location = popup::PopupLocation::BottomRight;
    settings.screen = popup::ScreenChoice::Pointer;
    Fixture f(settings);
    QVERIFY(f.service.dnd().set(true));
    // The client's own timeout gives way to the rule's; other programs keep the settings.
    const uint volume = f.notifyFrom(QStringLiteral("pamixer"), QStringLiteral("Volume"), {{"urgency", uchar(2)}}, 60000);
    const uint mail = f.notifyFrom(QStringLiteral("mail"), QStringLiteral("Mail"), {{"urgency", uchar(2)}}, 60000);
    // Made critical, so do-not-disturb lets it through.
    const uint pager = f.notifyFrom(QStringLiteral("pager"), QStringLiteral("Paged"));
    QCOMPARE(f.summariesShown(), (QStringList{QStringLiteral("Volume"), QStringLiteral("Mail"), QStringLiteral("Paged")}));

    const popup::PopupOptions& v = f.popups.shownWith.at(f.popups.keyOf(volume));
    QCOMPARE(v.location, popup::PopupLocation::TopLeft);
    QCOMPARE(v.style, popup::PopupStyle::WindowsMessenger);
    QCOMPARE(v.colorScheme, popup::ColorScheme::Rust);
    // The single fade-speed line sets both directions.
    QCOMPARE(v.fadeInSpeed, 0);
    QCOMPARE(v.fadeOutSpeed, 0);
    // The rule names no screen, so the general setting shows through.
    QCOMPARE(v.screen, popup::ScreenChoice::Pointer);
    QCOMPARE(f.popups.shown.at(f.popups.keyOf(volume)).displayMs, 1500);

    const popup::PopupOptions& m = f.popups.shownWith.at(f.popups.keyOf(mail));
    // No rule matches "mail", so its options must equal the settings as a whole, with nothing left
    // over from the volume rule.
    QCOMPARE(m, settings.popupOptions());
    QCOMPARE(f.popups.shown.at(f.popups.keyOf(mail)).displayMs, 60000);
    QCOMPARE(f.popups.shown.at(f.popups.keyOf(pager)).urgency, popup::Urgency::Critical);

    // A replacement is matched again and keeps the rule's time.
    f.server.Notify(QStringLiteral("pamixer"), volume, {}, QStringLiteral("Volume 2"), {}, {}, {}, 60000);
    QCOMPARE(f.popups.updated, std::vector<PopupKey>{f.popups.keyOf(volume)});
    QCOMPARE(f.popups.shown.at(f.popups.keyOf(volume)).displayMs, 1500);
}

void TstNotifydPresenter::rulesAskForTheirProgram() {
    // "quiet done" from "backup" matches both rules, so it is suppressed by one and still runs the
    // program of the other.
    Fixture f(withRules("[rule log]\napp-name=backup\nrun=logger -t backup\n"
                        "[rule quiet]\nsummary=*quiet*\nsuppress=on\n"));
    // Watches the request to run a command; the test checks what is asked for and not what a
    // command does.
    QSignalSpy runs(&f.presenter, &Presenter::runRequested);
    QVERIFY(f.service.dnd().set(true));
    // Held, suppressed or shown alike; never for other programs.
    const uint held = f.notifyFrom(QStringLiteral("backup"), QStringLiteral("done"));
    const uint suppressed = f.notifyFrom(QStringLiteral("backup"), QStringLiteral("quiet done"));
    QVERIFY(f.service.dnd().set(false));
    const uint shown = f.notifyFrom(QStringLiteral("backup"), QStringLiteral("failed"));
    f.notifyFrom(QStringLiteral("mail"), QStringLiteral("other"));
    // Three of the four sent: the one from "mail" matches no rule with a run line.
    QCOMPARE(runs.size(), 3);
    // The run line arrives split at its blanks into a program and its arguments.
    const QStringList command{QStringLiteral("logger"), QStringLiteral("-t"), QStringLiteral("backup")};
    QList<uint> ids;
    // Each request carries the notification's id, the notification itself and the command, in that
    // order.
    for (const QVariantList& run : runs) {
        QCOMPARE(run.at(2).toStringList(), command);
        ids << run.at(0).toUInt();
    }
    QCOMPARE(ids, (QList<uint>{held, suppressed, shown}));
    QCOMPARE(runs.at(2).at(1).value<Notification>().summary, QStringLiteral("failed"));
}

void TstNotifydPresenter::stackTagTakesThePopupOver() {
    Fixture f;
    // The tag is the one link between the two notifications: both are sent with replaces id 0.
    const QVariantMap tag{{"x-canonical-private-synchronous", QStringLiteral("volume")}};
    const QStringList open{QStringLiteral("default"), QStringLiteral("Open mixer")};
    const uint first = f.notifyFrom(QStringLiteral("volume.sh"), QStringLiteral("Volume 10%"), tag, -1, open);
    const PopupKey key = f.popups.keyOf(first);
    const uint second = f.notifyFrom(QStringLiteral("volume.sh"), QStringLiteral("Volume 20%"), tag, 5000, open);
    // A new id, the same popup changed in place (its countdown starts again with the new time).
    QVERIFY(second > first);
    // One popup, updated once, now with the second text and the second timeout.
    QCOMPARE(f.popups.shown.size(), std::size_t(1));
    QCOMPARE(f.popups.updated, std::vector<PopupKey>{key});
    QCOMPARE(f.popups.shown.at(key).activeText, QStringLiteral("Volume 20%"));
    QCOMPARE(f.popups.shown.at(key).displayMs, 5000);
    // The old id is closed with 4, once, after the reply; it is not kept.
    QVERIFY(f.closedSpy.isEmpty());
    QTRY_COMPARE(f.closes(), QStringList{QStringLiteral("%1 4").arg(first)});
    QVERIFY(!f.server.isOpen(first));
    // The old id has been closed, so this must not reach the popup, which now belongs to the
    // second notification.
    f.server.CloseNotification(first);
    QCOMPARE(f.popups.closeRequests, std::vector<PopupKey>{});
    // The popup still carries the first id; a click on it is the new one's.
    emit f.popups.activeTextClicked(qint32(first));
    QCOMPARE(f.actionSpy, (QList<QVariantList>{{second, QStringLiteral("default")}}));
    // Ends the same key, but the client hears it under the second id. With the first id's 4 before
    // it, each id is closed once.
    f.popups.end(key, CloseReason::Dismissed);
    QCOMPARE(f.closes(), (QStringList{QStringLiteral("%1 4").arg(first), QStringLiteral("%1 2").arg(second)}));
    // The first one lived on as the second, so history has the last text alone.
    QCOMPARE(f.historySummaries(), QStringList{QStringLiteral("Volume 20%")});
    // Its tag is free again: the next one has a popup of its own.
    const uint third = f.notifyFrom(QStringLiteral("volume.sh"), QStringLiteral("Volume 30%"), tag);
    // Keys grow, so a larger one means a new popup and not the old one used again.
    QVERIFY(f.popups.keyOf(third) > key);
}

void TstNotifydPresenter::stackTagsMatch_data() {
    QTest::addColumn<QString>("firstApp");
    QTest::addColumn<QVariantMap>("firstHints");
    QTest::addColumn<QString>("secondApp");
    QTest::addColumn<QVariantMap>("secondHints");
    QTest::addColumn<bool>("takenOver");

    const QVariantMap canonical{{"x-canonical-private-synchronous", QStringLiteral("volume")}};
    const QVariantMap dunst{{"x-dunst-stack-tag", QStringLiteral("volume")}};
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    QTest::newRow("same program, same tag") << a << dunst << a << dunst << true;
    // Both hint names lead to the same tag, so a program may change from one to the other and
    // still take over its popup.
    QTest::newRow("either hint names the same tag") << a << canonical << a << dunst << true;
    // Tags belong to a program: two programs that both use "volume" do not take each other's
    // popup.
    QTest::newRow("another program's tag") << a << dunst << b << dunst << false;
    QTest::newRow("another tag") << a << dunst << a << QVariantMap{{"x-dunst-stack-tag", QStringLiteral("bright")}}
                                 << false;
    // Having no tag is not a match, or each plain notification would take over the one before it.
    QTest::newRow("no tag") << a << QVariantMap{} << a << QVariantMap{} << false;
    // Both sides hold the same number, yet a hint that is not a string is treated as no tag.
    QTest::newRow("a tag that is no string") << a << QVariantMap{{"x-dunst-stack-tag", 5}} << a
                                             << QVariantMap{{"x-dunst-stack-tag", 5}} << false;
}

void TstNotifydPresenter::stackTagsMatch() {
    QFETCH(QString, firstApp);
    QFETCH(QVariantMap, firstHints);
    QFETCH(QString, secondApp);
    QFETCH(QVariantMap, secondHints);
    QFETCH(bool, takenOver);
    Fixture f;
    const uint first = f.notifyFrom(firstApp, QStringLiteral("one"), firstHints);
    f.notifyFrom(secondApp, QStringLiteral("two"), secondHints);
    // Taken over means one popup and the first id closed; otherwise there are two popups and both
    // ids stay open.
    QCOMPARE(f.popups.shown.size(), std::size_t(takenOver ? 1 : 2));
    QCOMPARE(f.server.isOpen(first), !takenOver);
}

void TstNotifydPresenter::stackTagWhileLocked() {
    Fixture f;
    // Critical, so the lock makes both wait; held ones would be closed at once and leave nothing
    // to take over.
    const QVariantMap tag{{"x-dunst-stack-tag", QStringLiteral("alarm")}, {"urgency", uchar(2)}};
    f.presenter.setLocked(true);
    const uint first = f.notifyFrom(QStringLiteral("alarm"), QStringLiteral("Alarm 1"), tag);
    // Takes over a notification that has no popup yet, so the change has to happen among the
    // waiting ones.
    const uint second = f.notifyFrom(QStringLiteral("alarm"), QStringLiteral("Alarm 2"), tag);
    QTRY_COMPARE(f.closes(), QStringList{QStringLiteral("%1 4").arg(first)});
    // One and not two: the second stands in the first one's place.
    QCOMPARE(f.presenter.counts().waiting, 1);
    f.presenter.setLocked(false);
    // The first text has gone before the unlock and is not shown.
    QCOMPARE(f.summariesShown(), QStringList{QStringLiteral("Alarm 2")});
    QVERIFY(f.popups.keyOf(second) > 0);
}

void TstNotifydPresenter::markupAnnouncedAndSent_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("capabilities"); // the markup ones
    QTest::addColumn<bool>("simpleMarkup");
    QTest::addColumn<QString>("text");

    // Holds a bare ampersand, an entity, a tag and a link. Stripped, it reads "R&B & link": the
    // bare ampersand stays, the entity is decoded, and the tag and the link's address go.
    const QString sent = QStringLiteral("<b>R&B</b> &amp; <a href=\"https://example.org\">link</a>");
    const QByteArray rule = "[rule raw]\napp-name=raw\nmarkup=none\n";
    QTest::newRow("full: as sent, read as markup") << QByteArray("markup=full\n") << QStringLiteral("app")
                                                   << QStringLiteral("body-markup body-hyperlinks") << true << sent;
    QTest::newRow("strip: the text without tags or links")
        << QByteArray("markup=strip\n") << QStringLiteral("app") << QStringLiteral("body-markup") << false
        << QStringLiteral("R&B & link");
    QTest::newRow("none: shown as sent") << QByteArray("markup=none\n") << QStringLiteral("app") << QString() << false
                                         << sent;
    // Capabilities are announced once for all programs, so a rule for one of them can change how
    // its body is shown but not this list.
    QTest::newRow("a rule's markup: how that program's bodies show, not what is announced")
        << QByteArray("markup=full\n") + rule << QStringLiteral("raw") << QStringLiteral("body-markup body-hyperlinks")
        << false << sent;
    QTest::newRow("a rule for another program") << QByteArray("markup=strip\n") + rule << QStringLiteral("app")
                                                << QStringLiteral("body-markup") << false << QStringLiteral("R&B & link");
    // A tag that is not closed cannot be read as markup. The text is then shown whole, so no part
    // of it is lost.
    QTest::newRow("malformed, stripped: as sent")
        << QByteArray("markup=strip\n") << QStringLiteral("app") << QStringLiteral("body-markup") << false
        << QStringLiteral("<b>unclosed");
}

void TstNotifydPresenter::markupAnnouncedAndSent() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, app);
    QFETCH(QString, capabilities);
    QFETCH(bool, simpleMarkup);
    QFETCH(QString, text);
    Fixture f(withRules(settings));
    // The filter matches the dash, so the plain "body" capability drops out and just the markup
    // ones are compared.
    const QStringList caps = f.server.GetCapabilities().filter(QStringLiteral("body-"));
    QCOMPARE(caps.join(QLatin1Char(' ')), capabilities);
    // One row sends the malformed text. The rest send the same body, so their differences come
    // from the settings alone.
    const QString body = text == QLatin1String("<b>unclosed")
                             ? text
                             : QStringLiteral("<b>R&B</b> &amp; <a href=\"https://example.org\">link</a>");
    const uint id = f.server.Notify(app, 0, {}, QStringLiteral("Summary <b>stays</b>"), body, {}, {}, -1);
    const popup::PopupMessage& m = f.popups.shown.at(f.popups.keyOf(id));
    QCOMPARE(m.textFormat == popup::TextFormat::SimpleMarkup, simpleMarkup);
    // With markup=none the tags are still in this text; the plain text format checked above is
    // what makes them show as characters.
    QCOMPARE(m.messageText, text);
    // Summaries are plain text whatever the setting.
    QCOMPARE(m.activeText, QStringLiteral("Summary <b>stays</b>"));
    // History keeps the body as sent.
    f.popups.end(f.popups.keyOf(id), CloseReason::Expired);
    QCOMPARE(f.service.history().list().value(0).n.body, body);
}

// Shown, replaced while open, waiting for the unlock: each is in history from when it
// arrived, and when the server ends it is reported closed once (4) and kept.
void TstNotifydPresenter::endingClosesAndKeepsEveryOpenOne() {
    Fixture f;
    const uint shown = f.notify(QStringLiteral("shown"));
    const uint queued = f.notify(QStringLiteral("first"));
    // Goes by id, so the earlier one stays a single open notification with new text, and "first"
    // is not kept anywhere.
    f.notify(QStringLiteral("replaced"), 1, queued);
    const uint taken = f.notify(QStringLiteral("taken back"));
    // The control has been asked but has not reported the end, so this one still counts as open
    // when the server ends.
    f.server.CloseNotification(taken);
    f.presenter.setLocked(true);
    const uint critical = f.notify(QStringLiteral("critical"), 2);
    const uint held = f.notify(QStringLiteral("held"));
    QTRY_COMPARE(f.closes(), QStringList{QStringLiteral("%1 4").arg(held)});
    QCOMPARE(f.historySummaries(), QStringList{QStringLiteral("held")});
    // The four are shown, queued, taken and critical; "held" was closed and moved to history by
    // the wait above.
    QCOMPARE(f.service.history().openCount(), 4); // the one its program closed is on its way out

    // Has to be set before the message is logged. Qt Test fails the test if this exact text does
    // not come, so the number 4 in it is checked too.
    QTest::ignoreMessage(QtInfoMsg, "quorvel-notifyd: ending, test; 4 open notification(s) closed and kept in history");
    // A connection name that was not registered gives a disconnected bus object, so the ending
    // touches no real bus.
    f.service.end(QStringLiteral("test"), QDBusConnection(QStringLiteral("no bus")));
    // A second ending must do nothing, or closes would be reported twice and the message logged
    // again.
    f.service.end(QStringLiteral("again"), QDBusConnection(QStringLiteral("no bus")));
    QStringList expected{QStringLiteral("%1 4").arg(held)};
    // The closes are expected in the order of the ids, with the earlier close of "held" before
    // them.
    for (uint id : {shown, queued, taken, critical})
        expected << QStringLiteral("%1 4").arg(id);
    QCOMPARE(f.closes(), expected);
    QCOMPARE(f.server.openCount(), 0);
    QCOMPARE(f.service.history().openCount(), 0);
    // "taken back" is missing: its program had closed it, and ending the server first does not
    // change that. "held" is last because it went into history first.
    QCOMPARE(f.historySummaries(), (QStringList{"critical", "replaced", "shown", "held"}));
}

// A picture of many pixels: the popup shows at once without it, and gets it, at the size
// shown, when it has been read.
void TstNotifydPresenter::largePictureComesLater() {
    Fixture f;
    const uint id = f.notify(QStringLiteral("Big"), 1, 0, {{"image-path", bigPicture()}});
    const PopupKey key = f.popups.keyOf(id);
    QVERIFY(key != 0);
    // Checked with no event loop in between, so the popup was shown before the decoding came back.
    QVERIFY(f.popups.shown.at(key).picture.isNull());
    QTRY_VERIFY(!f.popups.shown.at(key).picture.isNull());
    // The longer side is brought down to kPictureSide and the other follows, so the picture stays
    // twice as wide as high.
    QCOMPARE(pictureSize(f.popups.shown.at(key)), QSize(kPictureSide, kPictureSide / 2));
    QCOMPARE(f.popups.shown.at(key).activeText, QStringLiteral("Big"));
    // The picture alone: its countdown goes on.
    QCOMPARE(f.popups.pictured, std::vector<PopupKey>{key});
    QVERIFY(f.popups.updated.empty());
    QCOMPARE(f.presenter.picturesDecoding(), 0);
}

void TstNotifydPresenter::noStalePicture_data() {
    QTest::addColumn<QString>("next");
    QTest::newRow("replaced without a picture") << QStringLiteral("replace");
    QTest::newRow("replaced with a small picture") << QStringLiteral("replace small");
    QTest::newRow("taken over by its stack tag") << QStringLiteral("stack");
    QTest::newRow("closed by its client") << QStringLiteral("close");
}

// What a notification's picture brings once it has been replaced, taken over or closed is
// dropped: the popup keeps what it shows now.
void TstNotifydPresenter::noStalePicture() {
    QFETCH(QString, next);
    Fixture f;
    // Sent with the first notification in each row, but just the "stack" row sends it again to
    // take the popup over.
    const QVariantMap tag{{"x-dunst-stack-tag", QStringLiteral("t")}};
    QVariantMap hints = tag;
    hints.insert(QStringLiteral("image-path"), bigPicture());
    const uint id = f.notify(QStringLiteral("First"), 1, 0, hints);
    const PopupKey key = f.popups.keyOf(id);
    // The decode must still be under way here, or there would be no late result for the steps
    // below to drop.
    QCOMPARE(f.presenter.picturesDecoding(), 1);
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(0xFF0000FF);
    const QString smallPath = m_dir.filePath(QStringLiteral("small.png"));
    QVERIFY(small.save(smallPath));

    bool picture = false;
    if (next == QLatin1String("replace")) {
        f.notify(QStringLiteral("Second"), 1, id);
    } else if (next == QLatin1String("replace small")) {
        // Small enough to come with the message itself, so it needs no later call, and the empty
        // list of pictured popups below holds for this row too.
        f.notify(QStringLiteral("Second"), 1, id, {{"image-path", smallPath}});
        picture = true;
    } else if (next == QLatin1String("stack")) {
        f.notify(QStringLiteral("Second"), 1, 0, tag);
    } else {
        f.server.CloseNotification(id);
        QCOMPARE(f.popups.closeRequests, std::vector<PopupKey>{key});
        f.popups.end(key, CloseReason::Closed);
    }
    // The replacement's own update is already in this list. From here on the list must stay as it
    // is.
    const std::vector<PopupKey> updatedBefore = f.popups.updated;
    // Waits until the old decode has finished, and then lets posted events run, so that a late
    // result would have had its chance to show.
    QTRY_COMPARE(f.presenter.picturesDecoding(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(f.popups.updated, updatedBefore);
    QVERIFY(f.popups.pictured.empty());
    if (next == QLatin1String("close")) {
        // A late picture must not bring a closed popup back either.
        QVERIFY(!f.popups.shown.contains(key));
        return;
    }
    const popup::PopupMessage& m = f.popups.shown.at(key);
    QCOMPARE(m.activeText, QStringLiteral("Second"));
    // Expects a picture in the one row whose replacement has its own. Its size of 8 by 8 below
    // tells it from the large one.
    QCOMPARE(m.picture.isNull(), !picture);
    if (picture)
        QCOMPARE(pictureSize(m), QSize(8, 8));
}

// The server may end while pictures are still being read: nothing of them is left to run.
void TstNotifydPresenter::endsWithPicturesOnTheirWay() {
    {
        // The inner block destroys the Fixture while its decodes are unfinished, which is the case
        // under test.
        Fixture f;
        for (int i = 0; i < 6; ++i)
            f.notify(QStringLiteral("Big %1").arg(i), 1, 0, {{"image-path", bigPicture()}});
        // The event loop has not run since the first was sent, so all six still count, even if
        // some have been read by now.
        QCOMPARE(f.presenter.picturesDecoding(), 6);
    }
    // Whatever they had posted finds nobody.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Pixels sent with the call wait for their decode in memory: past the limit, a picture is
// left out rather than held; one is always let through.
void TstNotifydPresenter::waitingPixelsAreBounded() {
    Fixture f;
    // Ten MiB is 10485760 bytes. One picture of 6000000 bytes fits, but two make 12000000 and do
    // not.
    f.presenter.setPendingPictureLimit(10 * 1024 * 1024);
    ImageData d;
    d.width = 1000;
    d.height = 2000;
    // Three bytes for each of the 1000 pixels in a row, with no padding.
    d.rowstride = 3000;
    d.bitsPerSample = 8;
    d.channels = 3;
    d.data = QByteArray(qsizetype(d.rowstride) * d.height, char(0x80)); // 6 MB
    const QVariantMap hints{{"image-data", QVariant::fromValue(d)}};
    const PopupKey first = f.popups.keyOf(f.notify(QStringLiteral("First"), 1, 0, hints));
    const PopupKey second = f.popups.keyOf(f.notify(QStringLiteral("Second"), 1, 0, hints));
    // Just the first is being read. The second was left out when it was sent, not put in a queue
    // for later.
    QCOMPARE(f.presenter.picturesDecoding(), 1);
    QTRY_COMPARE(f.presenter.picturesDecoding(), 0);
    // The source is twice as high as wide, so here the height takes the full side and the width
    // half of it.
    QCOMPARE(pictureSize(f.popups.shown.at(first)), QSize(kPictureSide / 2, kPictureSide));
    QVERIFY(f.popups.shown.at(second).picture.isNull());
    // Room again once it has been read.
    const PopupKey third = f.popups.keyOf(f.notify(QStringLiteral("Third"), 1, 0, hints));
    QTRY_VERIFY(!f.popups.shown.at(third).picture.isNull());
    // Room that becomes free later does not bring back a picture that was left out.
    QVERIFY(f.popups.shown.at(second).picture.isNull());
}

namespace {

// What a click on `id`'s popup led to: "invoked" for ActionInvoked "default", then each close
// the client heard as "clicked 2" or "other 2" (the notification beside it). The control ends
// each popup it was asked to close, as it would.
QString afterClick(Fixture& f, uint id, uint other) {
    // Works on a copy and skips popups already gone, so the list may change during the loop and a
    // popup asked twice is ended once.
    for (PopupKey key : std::vector(f.popups.closeRequests))
        if (f.popups.shown.contains(key))
            f.popups.end(key, CloseReason::Closed);
    QStringList out;
    // Actions are listed before closes whatever their real order was, so the result says what
    // happened but not which came first.
    for (const QVariantList& a : f.actionSpy)
        out << (a.at(0).toUInt() == id && a.at(1).toString() == QLatin1String("default")
                    ? QStringLiteral("invoked")
                    : QStringLiteral("invoked %1 %2").arg(a.at(0).toUInt()).arg(a.at(1).toString()));
    // An id that is neither of the two is written as its number, so an unexpected close shows up
    // in the failed comparison.
    for (const QVariantList& c : f.closedSpy)
        out << QStringLiteral("%1 %2").arg(c.at(0).toUInt() == id      ? QStringLiteral("clicked")
                                           : c.at(0).toUInt() == other ? QStringLiteral("other")
                                                                       : QString::number(c.at(0).toUInt()))
                   .arg(c.at(1).toUInt());
    return out.join(QStringLiteral(", "));
}

// Two pairs. Taking mid(2) drops the first, which leaves a notification with a button but no
// default action.
const QStringList kWithDefault{QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("later"),
                               QStringLiteral("Later")};

} // namespace

void TstNotifydPresenter::clickOnTheBody_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("touch");
    QTest::addColumn<QString>("setting"); // a line of the settings file, or none
    QTest::addColumn<bool>("hasDefault");
    QTest::addColumn<bool>("resident");
    QTest::addColumn<QString>("expected");
    const int left = Qt::LeftButton, middle = Qt::MiddleButton, right = Qt::RightButton;

    // The defaults, as mako's.
    QTest::newRow("left, default action") << left << false << "" << true << false << "invoked, clicked 2";
    QTest::newRow("left, no default action") << left << false << "" << false << false << "clicked 2";
    // A resident one stays after its action, so no close follows.
    QTest::newRow("left, resident") << left << false << "" << true << true << "invoked";
    QTest::newRow("middle does nothing") << middle << false << "" << true << false << "";
    QTest::newRow("right dismisses") << right << false << "" << true << false << "clicked 2";
    // Being resident guards against the action's close, not against the user dismissing it.
    QTest::newRow("right dismisses a resident one") << right << false << "" << true << true << "clicked 2";
    QTest::newRow("touch as left") << left << true << "" << true << false << "invoked, clicked 2";
    QTest::newRow("touch as left, no default action") << left << true << "" << false << false << "clicked 2";
    QTest::newRow("a button bound to nothing") << int(Qt::BackButton) << false << "" << true << false << "";

    // Each binding, with and without a default action.
    QTest::newRow("none") << left << false << "on-button-left=none" << true << false << "";
    QTest::newRow("dismiss, default action") << left << false << "on-button-left=dismiss" << true << false
                                             << "clicked 2";
    // The closes come in the order the notifications were sent, so the one beside it is first.
    QTest::newRow("dismiss-all") << middle << false << "on-button-middle=dismiss-all" << false << false
                                 << "other 2, clicked 2";
    QTest::newRow("invoke-default-action") << right << false << "on-button-right=invoke-default-action" << true
                                           << false << "invoked, clicked 2";
    // This binding has no fallback: without a default action the click does nothing. The
    // or-dismiss binding below closes the popup instead.
    QTest::newRow("invoke-default-action, none there")
        << right << false << "on-button-right=invoke-default-action" << false << false << "";
    QTest::newRow("invoke-default-action, resident")
        << right << false << "on-button-right=invoke-default-action" << true << true << "invoked";
    QTest::newRow("or-dismiss, none there") << middle << false << "on-button-middle=invoke-default-action-or-dismiss"
                                            << false << false << "clicked 2";
    // Touch follows the left button until it has a binding of its own; these two rows set it and
    // show that each then goes its own way.
    QTest::newRow("touch bound apart from left") << left << true << "on-touch=none" << true << false << "";
    QTest::newRow("left bound apart from touch") << left << false << "on-touch=none" << true << false
                                                 << "invoked, clicked 2";
}

void TstNotifydPresenter::clickOnTheBody() {
    QFETCH(int, button);
    QFETCH(bool, touch);
    QFETCH(QString, setting);
    QFETCH(bool, hasDefault);
    QFETCH(bool, resident);
    QFETCH(QString, expected);
    // An empty setting gives a file with nothing but a line break, which leaves the default
    // bindings.
    Fixture f(withRules(setting.toUtf8() + '\n'));
    const uint other = f.notify(QStringLiteral("beside"));
    QVariantMap hints;
    if (resident)
        hints.insert(QStringLiteral("resident"), true);
    const uint id = f.notify(QStringLiteral("clicked"), 1, 0, hints,
                             hasDefault ? kWithDefault : QStringList{kWithDefault.mid(2)});
    // A touch is sent with a button value as well; the flag tells the two apart.
    emit f.popups.bodyClicked(f.popups.keyOf(id), Qt::MouseButton(button), touch);
    QCOMPARE(afterClick(f, id, other), expected);
}

// A rule's bindings over the settings', for the notifications it matches only.
void TstNotifydPresenter::clickBindingsOfRules() {
    // The first line stands before the sections and applies to all programs; each rule then
    // overrides single buttons for its own.
    Fixture f(withRules("on-button-middle=dismiss\n"
                        "[rule pager]\napp-name=pager\non-button-right=none\non-button-left=dismiss\n"
                        "[rule player]\napp-name=player\non-touch=invoke-default-action\n"
                        "on-button-middle=invoke-default-action\n"));
    const uint paged = f.notifyFrom(QStringLiteral("pager"), QStringLiteral("Paged"), {}, -1, kWithDefault);
    const uint mail = f.notifyFrom(QStringLiteral("mail"), QStringLiteral("Mail"));
    const uint song = f.notifyFrom(QStringLiteral("player"), QStringLiteral("Song"));
    // The rule's "none" hides the default for the right button, which would dismiss.
    emit f.popups.bodyClicked(f.popups.keyOf(paged), Qt::RightButton, false);
    emit f.popups.bodyClicked(f.popups.keyOf(song), Qt::LeftButton, true);  // no default action to invoke
    // The rule's binding wins over the general dismiss, and with no default action there is
    // nothing to do. So none of these three clicks asks for a close.
    emit f.popups.bodyClicked(f.popups.keyOf(song), Qt::MiddleButton, false);
    QVERIFY(f.popups.closeRequests.empty());
    // No rule matches "mail", so here the general binding for the middle button applies.
    emit f.popups.bodyClicked(f.popups.keyOf(mail), Qt::MiddleButton, false);
    QCOMPARE(f.popups.closeRequests, std::vector<PopupKey>{f.popups.keyOf(mail)});
    emit f.popups.bodyClicked(f.popups.keyOf(paged), Qt::LeftButton, false);
    // The mail was asked to close first, so it is first here. The pager's left click dismissed it
    // without invoking the default action it has.
    QCOMPARE(afterClick(f, paged, mail), QStringLiteral("other 2, clicked 2"));
    QVERIFY(f.actionSpy.isEmpty());
    QVERIFY(f.popups.shown.contains(f.popups.keyOf(song)));

    // A rule that cannot be read binds nothing.
    const ServerSettings bad = withRules("[rule odd]\napp-name=odd\non-button-right=close\n");
    // One bad value drops the whole rule and not just its line, so a rule is not applied in part.
    QCOMPARE(bad.rules.rules().size(), 0);
    QVERIFY2(bad.rules.problems().value(0).contains(QLatin1String("on-button-right: \"close\" is not valid")),
             qPrintable(bad.rules.problems().join(QLatin1Char('\n'))));
}

void TstNotifydPresenter::clickOnTheActiveText_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("hasDefault");
    QTest::addColumn<QString>("expected");
    // With a default action it is invoked whatever the binding; the popup closes itself then.
    QTest::newRow("default action") << "" << true << "invoked";
    QTest::newRow("default action, left bound to nothing") << "on-button-left=none" << true << "invoked";
    // Without, the text is no link: a left click on it is one beside it.
    QTest::newRow("no default action") << "" << false << "clicked 2";
    // The click passes through the binding of the left button, so "none" makes it do nothing.
    QTest::newRow("no default action, left bound to nothing") << "on-button-left=none" << false << "";
    QTest::newRow("no default action, left invokes only") << "on-button-left=invoke-default-action" << false << "";
}

void TstNotifydPresenter::clickOnTheActiveText() {
    QFETCH(QString, setting);
    QFETCH(bool, hasDefault);
    QFETCH(QString, expected);
    Fixture f(withRules(setting.toUtf8() + '\n'));
    const uint other = f.notify(QStringLiteral("beside"));
    const uint id = f.notify(QStringLiteral("clicked"), 1, 0, {}, hasDefault ? kWithDefault : QStringList{});
    // Tells the popup whether it has to close itself after such a click, which it does just when
    // there is a default action.
    QCOMPARE(f.popups.shown.at(f.popups.keyOf(id)).activeTextCloses, hasDefault);
    emit f.popups.activeTextClicked(qint32(id));
    QCOMPARE(afterClick(f, id, other), expected);
}

// A popup already asked to close has had its answer; a second click changes nothing.
void TstNotifydPresenter::clickOnOneClosing() {
    Fixture f;
    const uint id = f.notify(QStringLiteral("twice"), 1, 0, {}, kWithDefault);
    const PopupKey key = f.popups.keyOf(id);
    // Dismisses, and the popup stays in the control until it is ended below, so the next click
    // reaches one that is closing.
    emit f.popups.bodyClicked(key, Qt::RightButton, false);
    // On an open popup this would invoke the default action; the expected result below has no
    // "invoked".
    emit f.popups.bodyClicked(key, Qt::LeftButton, false);
    QCOMPARE(f.popups.closeRequests, std::vector<PopupKey>{key});
    // There is no second notification in this test, so 0 is passed for the one beside it.
    QCOMPARE(afterClick(f, id, 0), QStringLiteral("clicked 2"));
    emit f.popups.bodyClicked(key, Qt::RightButton, false); // gone
    // The key no longer leads to a notification, and the click adds no second close.
    QCOMPARE(f.closedSpy.size(), 1);
}

// Creates the application object whose event loop the waiting checks depend on, then runs the
// tests.
QTEST_MAIN(TstNotifydPresenter)
#include "tst_notifyd_presenter.moc"
