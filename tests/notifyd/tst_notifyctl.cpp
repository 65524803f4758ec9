// SPDX-License-Identifier: MIT
// quorvel-notifyctl: when `dnd until` ends, and the built command against the server's
// control interface on a private bus (the server over a recording stand-in for the popups):
// what each verb prints and its exit status.
#include "strict_test.h"
#include "process_end.h"
#include "notifyd/bus_name.h"
#include "notifyd/notifyctl.h"
#include "notifyd/service.h"
#include "recording_sink.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace notifyd;

namespace {

// The control interface as a server from before paging and HistoryState answers it.
class OlderControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quorvel.Notifyd1")
public slots:
    // QtDBus exports each public slot as a method, so this one takes no arguments. The entry's id
    // 7, app "Old" and summary "kept" are what olderServer() looks for in the command's output.
    QList<QVariantMap> History() {
        return {{{QStringLiteral("id"), 7u}, {QStringLiteral("app"), QStringLiteral("Old")},
                 {QStringLiteral("summary"), QStringLiteral("kept")}, {QStringLiteral("body"), QString()},
                 {QStringLiteral("urgency"), QStringLiteral("normal")}, {QStringLiteral("time"), qint64(0)}}};
    }
    // QtDBus sends the return value first and then each non-const reference parameter as a further
    // output, so the reply reads shown 0, waiting 0, history 1, dnd false, locked false. It
    // carries nothing about the centre or about saved history.
    uint Count(uint& waiting, uint& history, bool& dnd, bool& locked) {
        waiting = 0;
        history = 1;
        dnd = locked = false;
        return 0;
    }
};

// What one finished process left behind. The code stays -1 when the program did not start, did not
// finish in time or crashed, so none of those can pass for an exit status the tests compare with.
struct Result {
    int code = -1;
    QString out;
    QString err;
};

} // namespace

// One service and one recording sink serve every test function, so popups, history, do-not-disturb
// and the loaded settings carry over from one to the next. Qt Test runs the slots in the order
// they are declared, and some tests count on that order: closeAndAction() compares absolute
// numbers of close requests, and reloadSaysWhatIsWrong() expects the limit that initTestCase()
// wrote.
class TstNotifyctl : public StrictTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void until_data();
    void until();
    void usageErrors_data();
    void usageErrors();
    void closeAndAction();
    void listGivesTheIds();
    void historyVerbs();
    void dndVerbs();
    void dndRefusesBadEnds_data();
    void dndRefusesBadEnds();
    void countJson();
    void subscribeFollowsChanges();
    void centerVerb_data();
    void centerVerb();
    void centerOverGdbus();
    void reloadSaysWhatIsWrong();
    void olderServer();
    void noServer();
    void manualAsRendered_data();
    void manualAsRendered();

private:
    // Runs the command while the event loop turns, so the server in this process answers.
    Result ctl(const QStringList& args) { return run(QStringLiteral(QUORVEL_NOTIFYCTL_PATH), args); }
    Result run(const QString& program, const QStringList& args);
    // Calls the server object directly, not over the bus, and returns the id that close and action
    // take. Urgency runs 0 low, 1 normal, 2 critical.
    uint notify(const QString& summary, const QStringList& actions = {}, int urgency = 1);

    QTemporaryDir m_dir;
    // Declared before the service, which delivers to it, so that it is destroyed after the
    // service.
    RecordingSink m_popups;
    std::unique_ptr<NotifyService> m_service;
    // QDBusConnection has no default constructor, so the member starts as an unconnected handle;
    // initTestCase() assigns the real connection.
    QDBusConnection m_bus{QString()};
};

// Builds the server in this process and puts both its interfaces on the bus. When a check here
// fails, Qt Test runs none of the test functions, so they can take a published service for
// granted.
void TstNotifyctl::initTestCase() {
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run under dbus-run-session");
    QFile conf(m_dir.filePath(QStringLiteral("notifyd.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // The limit of 3 matters later: reloadSaysWhatIsWrong() expects it still in force after a
    // refused file that asks for 2.
    conf.write("visible-limit=3\n");
    conf.close();
    // The same argument list goes to the service, whose later reload reads this same file. Tests
    // change the settings by rewriting it.
    const QStringList argv{QStringLiteral("quorvel-notifyd"), QStringLiteral("--config"), conf.fileName()};
    ServerSettings settings = readSettings(argv).settings;
    // Small enough to reach in a test: subscribeFollowsChanges() holds ten notifications and
    // expects a history of 5.
    settings.historyLimit = 5;
    m_service = std::make_unique<NotifyService>(m_popups, settings, argv,
                                                StatePaths{m_dir.filePath("history.sqlite"), m_dir.filePath("dnd")});
    m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("server"));
    QString error;
    QVERIFY2(publish(m_service->protocol(), m_bus, false, &error), qPrintable(error));
    QVERIFY2(publishControl(m_service->control(), m_bus, &error), qPrintable(error));
}

// disconnectFromBus() drops only Qt's reference by name; m_bus keeps its own until the member is
// destroyed. The service goes while the sink and the directory with its state files are still
// there.
void TstNotifyctl::cleanupTestCase() {
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    m_service.reset();
}

// Starts the program, waits for its end and collects the exit status and both streams. A failed
// start or a timeout returns the untouched Result with code -1 and empty output.
Result TstNotifyctl::run(const QString& program, const QStringList& args) {
    OwnedProcess p;
    p.start(program, args);
    Result r;
    if (!p.waitForStarted(10000))
        return r;
    // QSignalSpy::wait() runs the event loop, which the server needs to answer the command.
    // QProcess::waitForFinished() would block this thread, and the command would wait for a reply
    // that cannot come.
    QSignalSpy finished(&p, &QProcess::finished);
    if (!finished.wait(15000))
        return r;
    // After a crash exitCode() has no meaning, so a crash is recorded as -1.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Replaces id 0 asks for a new notification and a timeout of -1 leaves the time to the server. The
// urgency goes in as an unsigned char because the notification specification defines that hint as
// a byte. The fixed "Mail" and "body" reappear in the expected list and history output.
uint TstNotifyctl::notify(const QString& summary, const QStringList& actions, int urgency) {
    return m_service->protocol().Notify(QStringLiteral("Mail"), 0, {}, summary, QStringLiteral("body"), actions,
                                        {{"urgency", QVariant::fromValue(uchar(urgency))}}, -1);
}

void TstNotifyctl::until_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // yyyy-MM-dd HH:mm:ss, empty: refused

    // From 2025-03-10 14:20:00.
    QTest::newRow("later today") << QStringLiteral("18:05") << QStringLiteral("2025-03-10 18:05:00");
    // A clock time that is not later than now means the next day: 9:30 has passed at 14:20, so it
    // gives the 11th. The next row fixes the boundary, where a time equal to now also moves on a
    // day instead of ending at once.
    QTest::newRow("passed today: tomorrow") << QStringLiteral("9:30") << QStringLiteral("2025-03-11 09:30:00");
    QTest::newRow("now: tomorrow") << QStringLiteral("14:20") << QStringLiteral("2025-03-11 14:20:00");
    QTest::newRow("midnight") << QStringLiteral("00:00") << QStringLiteral("2025-03-11 00:00:00");
    QTest::newRow("minutes") << QStringLiteral("30m") << QStringLiteral("2025-03-10 14:50:00");
    QTest::newRow("hours") << QStringLiteral("2h") << QStringLiteral("2025-03-10 16:20:00");
    // Units add up from the largest down: 14:20 plus 1 hour and 30 minutes is 15:50. The same
    // parts the other way round, as in 30m2h, are refused by the last row.
    QTest::newRow("hours and minutes") << QStringLiteral("1h30m") << QStringLiteral("2025-03-10 15:50:00");
    QTest::newRow("a day, upper case") << QStringLiteral("1D") << QStringLiteral("2025-03-11 14:20:00");
    QTest::newRow("seconds") << QStringLiteral("90s") << QStringLiteral("2025-03-10 14:21:30");
    QTest::newRow("no hour 24") << QStringLiteral("24:00") << QString();
    QTest::newRow("no minute 60") << QStringLiteral("12:60") << QString();
    // Without a colon or a unit, 30 could be an hour or a length of time, so it is refused.
    QTest::newRow("a bare number") << QStringLiteral("30") << QString();
    QTest::newRow("nothing") << QStringLiteral("0m") << QString();
    QTest::newRow("more than a year") << QStringLiteral("400d") << QString();
    QTest::newRow("words") << QStringLiteral("soon") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("units out of order") << QStringLiteral("30m2h") << QString();
}

void TstNotifyctl::until() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // A fixed start makes the rows independent of the clock. Seconds are 0, so the row 90s ends at
    // exactly 14:21:30.
    const QDateTime now(QDate(2025, 3, 10), QTime(14, 20));
    const QDateTime end = notifyctl::parseUntil(text, now);
    // An invalid result is turned into an empty string, which is how the rows mark refused text.
    QCOMPARE(end.isValid() ? end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(), expected);
}

// Each row is a command line that must be turned down as wrong usage. Words that are valid in
// themselves are refused in the wrong place too, such as --json with a verb that prints no data.
void TstNotifyctl::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"silence"};
    QTest::newRow("id not a number") << QStringList{"close", "newest"};
    QTest::newRow("id 0") << QStringList{"history-rm", "0"};
    QTest::newRow("too many words") << QStringList{"close", "1", "2"};
    QTest::newRow("history-rm without an id") << QStringList{"history-rm"};
    QTest::newRow("dnd without a state") << QStringList{"dnd"};
    QTest::newRow("dnd sometimes") << QStringList{"dnd", "sometimes"};
    QTest::newRow("dnd until without a time") << QStringList{"dnd", "until"};
    QTest::newRow("dnd until a bad time") << QStringList{"dnd", "until", "25:00"};
    QTest::newRow("--json where it says nothing") << QStringList{"--json", "close"};
    QTest::newRow("--json on dnd on") << QStringList{"--json", "dnd", "on"};
    QTest::newRow("unknown option") << QStringList{"--loud", "count"};
    QTest::newRow("center sideways") << QStringList{"center", "sideways"};
    QTest::newRow("center twice") << QStringList{"center", "open", "close"};
}

void TstNotifyctl::usageErrors() {
    QFETCH(QStringList, args);
    const Result r = ctl(args);
    // The tests tell four exit statuses apart: 0 for done, 1 for nothing to act on or a request
    // the server turned down, 2 for wrong usage and 3 for no server on the bus.
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.startsWith(QLatin1String("quorvel-notifyctl: ")), qPrintable(r.err));
    // The complaint goes to standard error alone, so a script that reads the output does not take
    // it for data.
    QVERIFY(r.out.isEmpty());
}

// list gives the ids close and action take, with what the user sees of each.
void TstNotifyctl::listGivesTheIds() {
    // The loop walks a copy, because end() takes popups out of shown and would otherwise change
    // the map under the iterator. It clears away whatever earlier tests left open.
    for (const auto& [key, m] : std::map(m_popups.shown))
        m_popups.end(key, popup::CloseReason::Closed);
    const Result none = ctl({"list"});
    QCOMPARE(none.code, 1);
    QCOMPARE(none.out, QString());
    QCOMPARE(none.err, QStringLiteral("quorvel-notifyctl: no notification is open\n"));
    // Plain output stays empty when nothing is open, but JSON still prints an array, so a parser
    // has something valid to read.
    QCOMPARE(ctl({"--json", "list"}).out, QStringLiteral("[]\n"));

    // The tab and the newline in the summary must come out as spaces, since a tab separates the
    // fields of a line and a newline ends it.
    const uint first = notify(QStringLiteral("Two\tlines\nhere"), {}, 0);
    Result r = ctl({"list"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("%1\tshown\tlow\tMail\tTwo lines here\n").arg(first));

    // Under the lock nothing is on screen; a critical one waits for the unlock.
    m_service->lock().setLocked(ScreenLock::Logind, true);
    const uint urgent = notify(QStringLiteral("Urgent"), {}, 2);
    r = ctl({"--json", "list"});
    QCOMPARE(r.code, 0);
    const QJsonArray listed = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(listed.size(), 2);
    // The whole object is compared, so a key added to the output or dropped from it fails here as
    // well as a wrong value.
    QCOMPARE(listed.at(1).toObject(), (QJsonObject{{"id", qint64(urgent)},
                                                   {"app", "Mail"},
                                                   {"summary", "Urgent"},
                                                   {"urgency", "critical"},
                                                   {"state", "waiting"}}));
    // The first popup was open before the lock came, yet it is listed as waiting for as long as
    // the lock holds. After the unlock both lines say shown again, the older one first.
    QCOMPARE(listed.at(0).toObject().value("state").toString(), QStringLiteral("waiting"));
    m_service->lock().setLocked(ScreenLock::Logind, false);
    QCOMPARE(ctl({"list"}).out, QStringLiteral("%1\tshown\tlow\tMail\tTwo lines here\n%2\tshown\tcritical\tMail\tUrgent\n")
                                    .arg(first).arg(urgent));

    // The listed id closes that one.
    QCOMPARE(ctl({"close", QString::number(urgent)}).code, 0);
    // Closing only asks the popup to go. The popup stays in shown until the sink reports its end,
    // which the loop below does for every popup left.
    QCOMPARE(m_popups.closeRequests.back(), m_popups.keyOf(urgent));
    for (const auto& [key, m] : std::map(m_popups.shown))
        m_popups.end(key, popup::CloseReason::Closed);
    QCOMPARE(ctl({"list"}).code, 1);
    // Leaves the history empty for the tests that follow.
    m_service->history().clear();
}

// Must run before any other test that closes popups, because the numbers of close requests below
// are absolute and the sink does not reset its list between tests.
void TstNotifyctl::closeAndAction() {
    RecordingSink& popups = m_popups;
    const uint older = notify(QStringLiteral("older"), {QStringLiteral("default"), QStringLiteral("Open")});
    const uint newer = notify(QStringLiteral("newer"), {QStringLiteral("yes"), QStringLiteral("Yes")});
    QSignalSpy actions(&m_service->protocol(), &NotificationServer::ActionInvoked);

    // The newest has no default action; another key or id does.
    QCOMPARE(ctl({"action"}).code, 1);
    // A key the notification did not offer is refused with status 1, and the spy below confirms
    // that no signal went out for it.
    QCOMPARE(ctl({"action", QString::number(newer), "no"}).code, 1);
    QCOMPARE(ctl({"action", QString::number(newer), "yes"}).code, 0);
    QCOMPARE(ctl({"action", QString::number(older)}).code, 0);
    // Just the two accepted calls are signalled, in the order they were made. Without a key, the
    // call for the older one falls back to its "default" action.
    QCOMPARE(actions, (QList<QVariantList>{{newer, QStringLiteral("yes")}, {older, QStringLiteral("default")}}));
    // Each action that was carried out also asks its popup to close, so two succeeded calls make
    // two requests. The two refused calls add none.
    QCOMPARE(popups.closeRequests.size(), std::size_t(2));
    for (const auto& [key, m] : std::map(popups.shown))
        popups.end(key, popup::CloseReason::Closed);

    const uint a = notify(QStringLiteral("a"));
    // A second, newer notification shows that close with an id picks that one and not simply the
    // newest.
    notify(QStringLiteral("b"));
    QCOMPARE(ctl({"close", QString::number(a)}).code, 0);
    QCOMPARE(popups.closeRequests.back(), popups.keyOf(a));
    const Result unknown = ctl({"close", "4242"});
    // An unknown id fails and sends no close request. The count therefore goes from 2 to 3 with
    // the close of a, and to 5 when close-all asks for a and b.
    QCOMPARE(unknown.code, 1);
    QVERIFY2(unknown.err.contains(QLatin1String("no notification 4242 is open")), qPrintable(unknown.err));
    QCOMPARE(ctl({"close-all"}).code, 0);
    QCOMPARE(popups.closeRequests.size(), std::size_t(5)); // a (again: it waits for its fade) and b
    for (const auto& [key, m] : std::map(popups.shown))
        popups.end(key, popup::CloseReason::Closed);
    QCOMPARE(ctl({"close"}).code, 1);
    QCOMPARE(ctl({"close-all"}).code, 1);
    m_service->history().clear();
}

void TstNotifyctl::historyVerbs() {
    History& history = m_service->history();
    history.clear();
    // An empty history is nothing to do, as the manual says; JSON still has its array.
    const Result empty = ctl({"history"});
    QCOMPARE(empty.code, 1);
    QCOMPARE(empty.out, QString());
    QCOMPARE(empty.err, QStringLiteral("quorvel-notifyctl: history is empty\n"));
    const Result emptyJson = ctl({"--json", "history"});
    // JSON output changes what is printed but not the status: an empty history is still 1.
    QCOMPARE(emptyJson.code, 1);
    QCOMPARE(emptyJson.out.trimmed(), QStringLiteral("[]"));
    QCOMPARE(ctl({"history-pop"}).code, 1);
    QCOMPARE(ctl({"history-clear"}).code, 1);

    // While do-not-disturb is on, notifications go to history without a popup, which fills it with
    // two known entries. The list is newest first, so entries.first() is "second".
    QVERIFY(m_service->dnd().set(true));
    notify(QStringLiteral("first\twith a tab"));
    notify(QStringLiteral("second"), {}, 0);
    QVERIFY(m_service->dnd().set(false));
    const QList<HistoryEntry> entries = history.list();
    QCOMPARE(entries.size(), 2);

    const Result plain = ctl({"history"});
    QCOMPARE(plain.code, 0);
    const QStringList lines = plain.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    const QStringList fields = lines.first().split(QLatin1Char('\t'));
    // Six tab-separated fields make a line. The first is the history id, and mid(2) compares the
    // last four: urgency, app, summary and body.
    QCOMPARE(fields.size(), 6);
    QCOMPARE(fields.at(0), QString::number(entries.first().hid));
    QCOMPARE(fields.mid(2), (QStringList{"low", "Mail", "second", "body"}));

    const Result json = ctl({"--json", "history"});
    QCOMPARE(json.code, 0);
    const QJsonArray array = QJsonDocument::fromJson(json.out.toUtf8()).array();
    QCOMPARE(array.size(), 2);
    const QJsonObject newest = array.first().toObject();
    // QJsonObject keeps its keys sorted, so the expected list is alphabetical whatever order they
    // were put in.
    QCOMPARE(newest.keys(), (QStringList{"app", "body", "id", "summary", "time", "urgency"}));
    QCOMPARE(newest.value("id").toInteger(), qint64(entries.first().hid));
    QCOMPARE(newest.value("summary").toString(), QStringLiteral("second"));
    QCOMPARE(newest.value("urgency").toString(), QStringLiteral("low"));
    const QDateTime time = QDateTime::fromString(newest.value("time").toString(), Qt::ISODate);
    // The printed time has whole seconds while the stored one may hold a fraction, so the two may
    // differ by up to a second.
    QVERIFY2(time.isValid() && qAbs(time.secsTo(entries.first().n.received)) <= 1,
             qPrintable(newest.value("time").toString()));
    // JSON escapes the tab, so the summary comes through unchanged here, where the plain output of
    // list turns one into a space.
    QCOMPARE(array.last().toObject().value("summary").toString(), QStringLiteral("first\twith a tab"));

    // Pop the oldest by its id: a new notification on screen, gone from history.
    const uint oldest = entries.last().hid;
    const std::size_t before = m_popups.shown.size();
    QCOMPARE(ctl({"history-pop", QString::number(oldest)}).code, 0);
    QCOMPARE(m_popups.shown.size(), before + 1);
    QCOMPARE(m_popups.last().activeText, QStringLiteral("first\twith a tab"));
    // A popped entry has left the history, so a second pop and a removal by the same id both find
    // nothing.
    QCOMPARE(ctl({"history-pop", QString::number(oldest)}).code, 1);
    QCOMPARE(ctl({"history-rm", QString::number(oldest)}).code, 1);
    QCOMPARE(ctl({"history-rm", QString::number(entries.first().hid)}).code, 0);
    QCOMPARE(history.count(), 0);
    // The popup that came out of history expires unread and is put back, so the count goes from 0
    // to 1. That also gives history-clear something to clear.
    m_popups.end(m_popups.lastKey, popup::CloseReason::Expired);
    QCOMPARE(history.count(), 1);
    QCOMPARE(ctl({"history-clear"}).code, 0);
    QCOMPARE(history.count(), 0);
}

void TstNotifyctl::dndVerbs() {
    DoNotDisturb& dnd = m_service->dnd();
    QCOMPARE(ctl({"dnd", "on"}).code, 0);
    QVERIFY(dnd.isOn());
    QCOMPARE(ctl({"dnd", "status"}).out, QStringLiteral("on\n"));
    QCOMPARE(ctl({"dnd", "toggle"}).code, 0);
    QVERIFY(!dnd.isOn());
    QCOMPARE(ctl({"dnd", "status"}).out, QStringLiteral("off\n"));
    QCOMPARE(ctl({"dnd", "toggle"}).code, 0);
    QVERIFY(dnd.isOn());
    QCOMPARE(ctl({"dnd", "off"}).code, 0);
    QVERIFY(!dnd.isOn());

    const QDateTime before = QDateTime::currentDateTime();
    QCOMPARE(ctl({"dnd", "until", "2h"}).code, 0);
    QVERIFY(dnd.isOn());
    // The command works out the end from its own clock after it has started, slightly later than
    // the time taken here, so a few seconds are allowed.
    QVERIFY(qAbs(dnd.until().secsTo(before.addSecs(7200))) <= 5);
    const Result status = ctl({"dnd", "status"});
    QCOMPARE(status.out, QStringLiteral("on until %1\n").arg(dnd.until().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    const QJsonObject json = QJsonDocument::fromJson(ctl({"--json", "dnd", "status"}).out.toUtf8()).object();
    QCOMPARE(json.value("dnd").toBool(), true);
    // Compares moments in whole seconds and not texts, since the ISO form may drop the fraction.
    QCOMPARE(QDateTime::fromString(json.value("until").toString(), Qt::ISODate).toSecsSinceEpoch(),
             dnd.until().toSecsSinceEpoch());
    QCOMPARE(ctl({"dnd", "off"}).code, 0);
    // The key must be present and hold null. QJsonValue::isNull() is false for a missing key, so
    // leaving it out would fail this check.
    QVERIFY(QJsonDocument::fromJson(ctl({"--json", "dnd", "status"}).out.toUtf8()).object().value("until").isNull());
}

// Only 0 means "no end"; an end before 1970, already past or past any calendar is refused
// with the reason, and the state stays as it was.
void TstNotifyctl::dndRefusesBadEnds_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<qlonglong>("until");
    QTest::addColumn<QString>("reason"); // empty: accepted
    // Taken once when the rows are built. The hour on either side leaves room for the time the
    // earlier rows need, so no row changes its meaning while the test runs.
    const qlonglong now = QDateTime::currentSecsSinceEpoch();
    QTest::newRow("no end") << true << 0LL << QString();
    QTest::newRow("in an hour") << true << now + 3600 << QString();
    QTest::newRow("below 0") << true << -1LL << QStringLiteral("before 1970");
    QTest::newRow("far below 0") << true << std::numeric_limits<qlonglong>::min() << QStringLiteral("before 1970");
    QTest::newRow("an hour ago") << true << now - 3600 << QStringLiteral("already passed");
    QTest::newRow("1970") << true << 1LL << QStringLiteral("already passed");
    // QDateTime counts in 64-bit milliseconds, and this many seconds times 1000 does not fit in
    // them.
    QTest::newRow("past any calendar") << true << std::numeric_limits<qlonglong>::max() << QStringLiteral("out of range");
    // The end is checked even when the call turns the state off, where no end is needed.
    QTest::newRow("off, below 0") << false << -1LL << QStringLiteral("before 1970");
    QTest::newRow("off, no end") << false << 0LL << QString();
}

void TstNotifyctl::dndRefusesBadEnds() {
    QFETCH(bool, on);
    QFETCH(qlonglong, until);
    QFETCH(QString, reason);
    DoNotDisturb& dnd = m_service->dnd();
    // Starts from the opposite state, so an accepted call shows as a change and a refused one as
    // none.
    QVERIFY(dnd.set(!on));
    // gdbus passes the raw number of seconds to the server's method, with none of the command's
    // own parsing in between. The "--" ends the options; otherwise gdbus would read -1 as one.
    const Result r = run(QStringLiteral("gdbus"),
                         {"call", "--session", "--dest", "com.quorvel.Notifyd", "--object-path",
                          "/com/quorvel/Notifyd", "--method", "com.quorvel.Notifyd1.SetDoNotDisturb",
                          on ? "true" : "false", "--", QString::number(until)});
    if (reason.isEmpty()) {
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(dnd.isOn(), on);
        // An end of 0 must leave no valid end time, while a positive one must set it.
        QCOMPARE(dnd.until().isValid(), until > 0);
    } else {
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(u"org.freedesktop.DBus.Error.InvalidArgs") && r.err.contains(reason),
                 qPrintable(r.err));
        QCOMPARE(dnd.isOn(), !on);
    }
    // The tests that follow expect do-not-disturb to be off.
    QVERIFY(dnd.set(false));
}

void TstNotifyctl::countJson() {
    for (const auto& [key, m] : std::map(m_popups.shown))
        m_popups.end(key, popup::CloseReason::Closed);
    m_service->history().clear();
    notify(QStringLiteral("shown"));
    m_service->lock().setLocked(ScreenLock::Logind, true);
    // Under the lock the critical notification waits for the unlock and the normal one goes
    // straight to history. With the popup opened before the lock, that makes 1 shown, 1 waiting
    // and 1 in history.
    notify(QStringLiteral("waits"), {}, 2);
    notify(QStringLiteral("held"));
    const Result r = ctl({"--json", "count"});
    QCOMPARE(r.code, 0);
    // The exact text is compared: one compact line with sorted keys, ended by a newline.
    QCOMPARE(r.out, QStringLiteral("{\"center\":false,\"dnd\":false,\"history\":1,\"history_saved\":true,"
                                   "\"locked\":true,\"shown\":1,\"waiting\":1}\n"));
    QCOMPARE(ctl({"count"}).out, QStringLiteral("shown 1\nwaiting 1\nhistory 1\ndnd off\nlocked yes\ncenter closed\n"));
    m_service->lock().setLocked(ScreenLock::Logind, false);
    // The unlock brings the waiting critical one on screen beside the first. The one held in
    // history stays there.
    QCOMPARE(m_popups.shown.size(), std::size_t(2));
}

// Runs subscribe beside the server and counts its lines after each change. Every number below
// includes the lines before it, so an extra or missing line shows at the next step.
void TstNotifyctl::subscribeFollowsChanges() {
    OwnedProcess sub;
    sub.start(QStringLiteral(QUORVEL_NOTIFYCTL_PATH), {QStringLiteral("subscribe"), QStringLiteral("--json")});
    QVERIFY(sub.waitForStarted(10000));
    QStringList lines;
    // Reads what has arrived since the last call and adds it to lines, so the list only grows.
    // QTRY_COMPARE calls it again and again while the event loop turns, which also lets the server
    // send.
    auto heard = [&] {
        lines += QString::fromUtf8(sub.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return lines;
    };
    const Counts now = m_service->presenter().counts();
    // The first line comes without any change: a subscriber is told the present state at once.
    QTRY_COMPARE(heard().size(), 1);
    QCOMPARE(QJsonDocument::fromJson(lines.first().toUtf8()).object().value("shown").toInt(), now.shown);
    m_service->dnd().set(true);
    QTRY_COMPARE(heard().size(), 2);
    QCOMPARE(QJsonDocument::fromJson(lines.last().toUtf8()).object().value("dnd").toBool(), true);
    // Ten held in one pass: one line, with the count at the end of it.
    for (int i = 0; i < 10; ++i)
        notify(QStringLiteral("held %1").arg(i));
    QTRY_COMPARE(heard().size(), 3);
    QCOMPARE(QJsonDocument::fromJson(lines.last().toUtf8()).object().value("history").toInt(), 5); // the limit
    m_service->dnd().set(false);
    QTRY_COMPARE(heard().size(), 4);
    QCOMPARE(QJsonDocument::fromJson(lines.first().toUtf8()).object().value("center"), QJsonValue(false));
    // The centre's state is on every line, the counts with it.
    const auto last = [&] { return QJsonDocument::fromJson(lines.last().toUtf8()).object(); };
    // Its own line at once, and one for the counts it changes (none shown behind it).
    m_service->center().setOpen(true);
    QTRY_COMPARE(heard().size(), 6);
    QCOMPARE(QJsonDocument::fromJson(lines.at(4).toUtf8()).object().value("center"), QJsonValue(true));
    QCOMPARE(last().value("center"), QJsonValue(true));
    QCOMPARE(last().value("history").toInt(), 5);
    QCOMPARE(last().value("shown").toInt(), 0);
    notify(QStringLiteral("while the centre is open"));
    QTRY_COMPARE(heard().size(), 7);
    QCOMPARE(last().value("center"), QJsonValue(true));
    // Closing may bring a line for the state and another for the counts, so the test waits for
    // more than before and reads the last, not an exact number.
    const qsizetype before = lines.size();
    m_service->center().setOpen(false);
    QTRY_VERIFY(heard().size() > before);
    QCOMPARE(QJsonDocument::fromJson(lines.last().toUtf8()).object().value("center"), QJsonValue(false));
    sub.terminate();
    QVERIFY(sub.waitForFinished(5000));
}

void TstNotifyctl::centerVerb_data() {
    QTest::addColumn<bool>("before");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("after");
    QTest::newRow("no word opens a closed one") << false << QStringList{"center"} << true;
    QTest::newRow("no word closes an open one") << true << QStringList{"center"} << false;
    QTest::newRow("toggle") << false << QStringList{"center", "toggle"} << true;
    QTest::newRow("open") << false << QStringList{"center", "open"} << true;
    QTest::newRow("open when open") << true << QStringList{"center", "open"} << true;
    QTest::newRow("close") << true << QStringList{"center", "close"} << false;
    QTest::newRow("close when closed") << false << QStringList{"center", "close"} << false;
}

void TstNotifyctl::centerVerb() {
    QFETCH(bool, before);
    QFETCH(QStringList, args);
    QFETCH(bool, after);
    // Set before the spy is made, so the spy counts only what the command itself changes.
    m_service->center().setOpen(before);
    QSignalSpy changed(&m_service->control(), &ControlInterface::CenterChanged);
    const Result r = ctl(args);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QString());
    QCOMPARE(m_service->center().isOpen(), after);
    // Asking for the state the centre already has succeeds but sends no signal: open on an open
    // centre gives 0, open on a closed one gives 1.
    QCOMPARE(changed.size(), before == after ? 0 : 1);
    QCOMPARE(QJsonDocument::fromJson(ctl({"--json", "count"}).out.toUtf8()).object().value("center"),
             QJsonValue(after));
    QVERIFY(ctl({"count"}).out.endsWith(after ? QLatin1String("\ncenter open\n") : QLatin1String("\ncenter closed\n")));
    // Leaves the centre closed for the next row and for the tests after it.
    m_service->center().setOpen(false);
}

// Another client on the bus: an action the interface does not know is refused, and changes
// nothing.
void TstNotifyctl::centerOverGdbus() {
    if (QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty())
        QSKIP("gdbus is not installed");
    const auto gdbus = [this](const QString& action) {
        return run(QStringLiteral("gdbus"),
                   {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                    QString::fromLatin1(kControlService), QStringLiteral("--object-path"),
                    QString::fromLatin1(kControlPath), QStringLiteral("--method"),
                    QStringLiteral("%1.Center").arg(QLatin1String(kControlInterface)), action});
    };
    Result r = gdbus(QStringLiteral("open"));
    QCOMPARE(r.code, 0);
    // gdbus prints the reply as a tuple with one value, which is whether the centre is open after
    // the call.
    QCOMPARE(r.out.trimmed(), QStringLiteral("(true,)"));
    QVERIFY(m_service->center().isOpen());
    // An empty action leaves the centre open and answers true. It does not toggle, unlike the
    // command's center without a word.
    r = gdbus(QString());
    QCOMPARE(r.out.trimmed(), QStringLiteral("(true,)"));
    r = gdbus(QStringLiteral("sideways"));
    QVERIFY(r.code != 0);
    QVERIFY2(r.err.contains(QLatin1String("InvalidArgs")), qPrintable(r.err));
    // The refused action has left the centre as it was.
    QVERIFY(m_service->center().isOpen());
    r = gdbus(QStringLiteral("close"));
    QCOMPARE(r.out.trimmed(), QStringLiteral("(false,)"));
    QVERIFY(!m_service->center().isOpen());
}

// Rewrites the configuration three times and reloads it: a wrong setting refuses the whole file, a
// correct file is taken, and a wrong rule is left out by itself.
void TstNotifyctl::reloadSaysWhatIsWrong() {
    const QString path = m_dir.filePath(QStringLiteral("notifyd.conf"));
    QFile conf(path);
    QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write("visible-limit=2\nstyle=fancy\n");
    conf.close();
    // Each message announced here must really be logged, as Qt Test fails a function whose ignored
    // message never comes. The errors are thus checked in the server's log as well as in the
    // command's output.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(":2: style: ")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(": none of the file is taken")));
    const Result bad = ctl({"reload"});
    QCOMPARE(bad.code, 1);
    QVERIFY2(bad.err.contains(QStringLiteral("quorvel-notifyctl: ") + path +
                              QStringLiteral(":2: style: \"fancy\" is not valid")),
             qPrintable(bad.err));
    QVERIFY2(bad.err.contains(QStringLiteral("quorvel-notifyctl: ") + path +
                              QStringLiteral(": none of the file is taken for the errors above; the settings in force stay")),
             qPrintable(bad.err));
    // The first line of the file was valid and asked for 2, but the error on the second keeps all
    // of it out, so the limit from initTestCase() stands.
    QCOMPARE(m_service->presenter().settings().visibleLimit, 3);
    QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write("visible-limit=2\n");
    conf.close();
    QCOMPARE(ctl({"reload"}).code, 0);
    // The new limit has also reached the sink, not only the stored settings.
    QCOMPARE(m_popups.options.visibleLimit, 2);
    // No rules: an empty list.
    const Result none = ctl({"rules"});
    QCOMPARE(none.code, 0);
    QCOMPARE(none.out, QString());

    // A rule that cannot be read is named in the log and the answer, and left out; the rest
    // load.
    QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write("visible-limit=2\n[rule volume]\napp-name=pamixer\ntime=1500\n[rule loud]\nurgency=loud\n");
    conf.close();
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("quorvel-notifyd: %1:6: rule \"loud\": urgency: "
                                                                 "\"loud\" is not valid; expected low, normal or "
                                                                 "critical; the rule is left out")
                                                      .arg(path)));
    const Result partly = ctl({"reload"});
    // The valid rule is loaded, but the status is still 1, so a script notices that part of the
    // file was left out.
    QCOMPARE(partly.code, 1);
    QCOMPARE(partly.err, QStringLiteral("quorvel-notifyctl: %1:6: rule \"loud\": urgency: \"loud\" is not valid; expected "
                                        "low, normal or critical; the rule is left out\n")
                             .arg(path));
    const Result rules = ctl({"rules"});
    QCOMPARE(rules.code, 0);
    // A rule that was left out stays in the list with its reason, so the output accounts for both
    // rules in the file.
    QCOMPARE(rules.out, QStringLiteral("volume (line 2): app-name=pamixer -> time=1500\n"
                                       "loud (line 5): left out: line 6: urgency: \"loud\" is not valid; expected "
                                       "low, normal or critical\n"));
}

// A server started before an upgrade of the command still answers count and history.
void TstNotifyctl::olderServer() {
    OlderControl older;
    // A connection of its own gives the older server a bus identity apart from the real one, so
    // the name can pass between them.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("older"));
    QVERIFY(bus.registerObject(QString::fromLatin1(kControlPath), &older, QDBusConnection::ExportAllSlots));
    // Takes the name from the running server, which the bus grants only if the present owner
    // allowed replacement.
    QVERIFY(bus.interface()->registerService(QString::fromLatin1(kControlService),
                                             QDBusConnectionInterface::ReplaceExistingService).isValid());
    // The command finds its server by this name, so it must not start until the bus reports the
    // new owner.
    QTRY_COMPARE(bus.interface()->serviceOwner(QString::fromLatin1(kControlService)).value(), bus.baseService());
    const Result count = ctl({"--json", "count"});
    QCOMPARE(count.code, 0);
    QCOMPARE(QJsonDocument::fromJson(count.out.toUtf8()).object().value("history").toInt(), 1);
    // list needs more than this server offers, so it fails with a reason, while count and history
    // still get their answers.
    const Result list = ctl({"list"});
    QCOMPARE(list.code, 1);
    QVERIFY2(list.err.contains(QLatin1String("older than this command")), qPrintable(list.err));
    const Result history = ctl({"history"});
    QCOMPARE(history.code, 0);
    QVERIFY2(history.out.startsWith(QStringLiteral("7\t")) && history.out.contains(QStringLiteral("\tOld\tkept\t")),
             qPrintable(history.out));
    const QString name = QString::fromLatin1(kControlService);
    QVERIFY(bus.unregisterService(name));
    bus.unregisterObject(QString::fromLatin1(kControlPath));
    QDBusConnection::disconnectFromBus(QStringLiteral("older"));
    // The bus may hand the name back to the real server by itself if that one was queued for it;
    // if not, the right side of the condition asks for it. Allowing replacement again lets another
    // owner take over as before.
    QTRY_VERIFY(m_bus.interface()->serviceOwner(name).value() == m_bus.baseService() ||
                m_bus.interface()->registerService(name, QDBusConnectionInterface::ReplaceExistingService,
                                                   QDBusConnectionInterface::AllowReplacement).value() ==
                    QDBusConnectionInterface::ServiceRegistered);
    // Six lines are the full plain output of count, from shown to center, so the name has a
    // working server behind it again.
    QCOMPARE(ctl({"count"}).out.count(QLatin1Char('\n')), 6);
}

void TstNotifyctl::noServer() {
    // Gives up only the name. The objects stay registered on the connection, so taking the name
    // back below is enough to restore the service.
    QVERIFY(m_bus.unregisterService(QString::fromLatin1(kControlService)));
    // subscribe is among them because it must end with status 3 too, and not sit waiting for a
    // server to appear.
    for (const QStringList& args : {QStringList{"count"}, QStringList{"subscribe"}, QStringList{"dnd", "on"}}) {
        const Result r = ctl(args);
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.contains(QLatin1String("no notification server is running")), qPrintable(r.err));
    }
    // The failed dnd on must have had no effect on the service, which is still alive in this
    // process.
    QVERIFY(!m_service->dnd().isOn());
    QVERIFY(m_bus.registerService(QString::fromLatin1(kControlService)));
    QCOMPARE(ctl({"count"}).code, 0);
}

void TstNotifyctl::manualAsRendered_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("count and subscribe")
        << QStringLiteral("{\"shown\": N, \"waiting\": N, \"history\": N, \"dnd\": true|false, \"locked\": true|false, \"center\": true|false}");
    QTest::newRow("history") << QStringLiteral("{\"id\", \"app\", \"summary\", \"body\", \"urgency\", \"time\"}");
    QTest::newRow("list") << QStringLiteral("{\"id\", \"app\", \"summary\", \"urgency\", \"state\"}");
    // The first rows are texts the rendered page must contain character for character, quotes and
    // spaces included.
    QTest::newRow("count's history fields") << QStringLiteral("\"history_saved\"");
    // Every command the usage text lists has its paragraph.
    OwnedProcess help;
    help.start(QStringLiteral(QUORVEL_NOTIFYCTL_PATH), {QStringLiteral("--help")});
    // This wait blocks the event loop, so the help text must come without an answer from the
    // server.
    QVERIFY(help.waitForFinished(10000));
    const QString usage = QString::fromUtf8(help.readAllStandardOutput());
    // A command stands two spaces in at the start of a line. The search begins at "Commands:", so
    // that lines higher up in the usage text are not taken for commands.
    static const QRegularExpression command(QStringLiteral("^  ([a-z-]+)"), QRegularExpression::MultilineOption);
    int commands = 0;
    for (auto m = command.globalMatch(usage.mid(usage.indexOf(QLatin1String("Commands:")))); m.hasNext(); ++commands) {
        const QString name = m.next().captured(1);
        // In the rendered page a paragraph's heading starts a line seven spaces in, so a mere
        // mention of the command within a sentence does not count.
        QTest::addRow("command %s", qPrintable(name)) << QStringLiteral("\n       ") + name;
    }
    // Guards the rows themselves: if the usage text changed its layout and nothing matched, the
    // check of the commands would otherwise vanish without a failure.
    QVERIFY(commands > 0);
}

// The manual as man shows it: the JSON shapes keep their quotes through roff, and every
// command is described.
void TstNotifyctl::manualAsRendered() {
    QFETCH(QString, text);
    OwnedProcess groff;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed UTF-8 locale keeps the result independent of the machine's language settings.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    groff.setProcessEnvironment(env);
    // The -P options make the terminal driver leave out colour codes and overstruck bold and
    // underline, which would break up the words. The line length of 200 keeps the long JSON shapes
    // from being wrapped, so contains() can find them whole.
    groff.start(QStringLiteral("groff"), {QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-P-cbou"),
                                          QStringLiteral("-rLL=200n"), QStringLiteral(QUORVEL_NOTIFYCTL_MANUAL)});
    QVERIFY(groff.waitForFinished(10000));
    QCOMPARE(groff.exitCode(), 0);
    const QString page = QString::fromUtf8(groff.readAllStandardOutput());
    QVERIFY2(page.contains(text), qPrintable(page));
}

// The moc file is included below because classes with Q_OBJECT are defined in this source file and
// not in a header.
QTEST_MAIN(TstNotifyctl)
#include "tst_notifyctl.moc"
