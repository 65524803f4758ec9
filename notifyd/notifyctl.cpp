// SPDX-License-Identifier: MIT
#include "notifyctl.h"

#include "duration.h"

#include "rule_text.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdio>
#include <functional>
#include <optional>

namespace notifyctl {

namespace {

// Runs one command against the notification server on the session bus and turns the outcome into
// an exit status. Control starts in run, which parses the words, finds the verb in the table from
// verbs, and checks the word count and --json before the verb's function runs. That function makes
// blocking calls through Client, prints answers to stdout and complaints to stderr, and returns a
// status; after a failed call this comes from Client::failure. Counts carries the figures shared
// by the count and subscribe verbs. Subscribe alone enters the event loop and goes on printing as
// signals arrive.
const QString kService = QStringLiteral("com.quorvel.Notifyd");
const QString kPath = QStringLiteral("/com/quorvel/Notifyd");
const QString kInterface = QStringLiteral("com.quorvel.Notifyd1");

// Adds the line end itself, so callers pass text without one. With `flush` false the line may stay
// in stdio's buffer; the listing code does this for many lines and flushes once at the end.
void say(const QString& text, bool flush = true) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    if (flush)
        std::fflush(stdout); // a status bar reads each line as it comes
}

// Each line its own, so that a list of problems reads as one.
void complain(const QString& text) {
    // Splitting here lets a caller hand over several problems joined by newlines, as the reload
    // verb does, and still have the program's name in front of each.
    for (const QString& line : text.split(QLatin1Char('\n')))
        std::fputs(qPrintable(QStringLiteral("quorvel-notifyctl: ") + line + QLatin1Char('\n')), stderr);
}

// Qt writes a local time in ISO form without its offset. Converting to a fixed offset first makes
// the zone part of the text, as in 2024-05-01T09:30:00+02:00, so a reader in another zone gets the
// same instant.
QString isoTime(const QDateTime& t) {
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate);
}

// The state that count prints once and subscribe prints again and again. Both go through text(),
// so a key added there appears in both outputs.
struct Counts {
    uint shown = 0, waiting = 0, history = 0;
    bool dnd = false, locked = false;
    // Whether the centre is open; unknown from a server without one.
    std::optional<bool> center;

    // Takes the reply of Count by position: shown, waiting, history, dnd, locked. A value absent
    // from a shorter reply reads as 0 or false, since QList::value gives an empty QVariant past
    // the end. The centre is not part of that reply and has to be filled in by the caller.
    static Counts from(const QVariantList& a) {
        return {a.value(0).toUInt(), a.value(1).toUInt(), a.value(2).toUInt(), a.value(3).toBool(),
                a.value(4).toBool(), std::nullopt};
    }
    // One object on one line for JSON, otherwise one "name value" pair a line. Subscriber relies
    // on the newlines being the sole separators when it folds the plain form into one line.
    QString text(bool json) const {
        if (json) {
            QJsonObject o{{"shown", int(shown)}, {"waiting", int(waiting)}, {"history", int(history)},
                          {"dnd", dnd}, {"locked", locked}};
            // An unknown centre is left out instead of being given as closed, so a script can tell
            // the two apart.
            if (center)
                o.insert(QStringLiteral("center"), *center);
            return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
        }
        // Each arg() call fills the lowest-numbered marker still present, so the order of the
        // chain decides which figure lands where. With 2 shown, 0 waiting and 5 in history, the
        // first three calls use up %1 to %3 and the last one fills %4 and %5 together.
        QString out = QStringLiteral("shown %1\nwaiting %2\nhistory %3\ndnd %4\nlocked %5")
                          .arg(shown).arg(waiting).arg(history)
                          .arg(dnd ? QLatin1String("on") : QLatin1String("off"),
                               locked ? QLatin1String("yes") : QLatin1String("no"));
        if (center)
            out += QStringLiteral("\ncenter %1").arg(*center ? QLatin1String("open") : QLatin1String("closed"));
        return out;
    }
};

// A list of maps as it arrives (aa{sv}).
QList<QVariantMap> maps(const QVariant& v) {
    QList<QVariantMap> out;
    // Qt D-Bus hands over a nested container still marshalled, as a QDBusArgument, which has to be
    // streamed out. A value of another type, including the empty one from a short reply, gives an
    // empty list.
    if (v.metaType() == QMetaType::fromType<QDBusArgument>())
        v.value<QDBusArgument>() >> out;
    return out;
}

// The connection and the options that the verbs share, with the status of the last failed call.
// The contract with a verb: when call() returns none, return `failure`, except where `older` was
// passed and came back true, since `failure` is not set in that case.
class Client {
public:
    QDBusConnection bus = QDBusConnection::sessionBus();
    bool json = false;

    // The reply, or none when the call failed; the failure is said and its exit code kept.
    // With `older`, a server from before `method` was added is no failure: it is noted there.
    std::optional<QVariantList> call(const QString& method, const QVariantList& args = {}, bool* older = nullptr) {
        // Checked first because without a bus there is no one to ask, and the connection's own
        // error tells more than a failed call would.
        if (!bus.isConnected()) {
            complain(QStringLiteral("no session bus: ") + bus.lastError().message());
            failure = NoServer;
            return std::nullopt;
        }
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        m.setArguments(args);
        // Never start a server for this: another one's service file could start some other
        // program in its place.
        m.setAutoStartService(false);
        // Blocks for up to 15 seconds. No event loop is needed for this, so the one-shot verbs can
        // run before any is started.
        const QDBusMessage reply = bus.call(m, QDBus::Block, 15000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return reply.arguments();
        // Tested before the other errors so that nothing is printed: the caller decides whether to
        // ask in another way, do without the answer, or complain in its own words.
        if (older && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
            *older = true;
            return std::nullopt;
        }
        // The error names that count as having no server to talk to and lead to status 3. An error
        // outside this list is taken as the server's answer: its message is shown and the status
        // is 1.
        static const QStringList gone{QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                                      QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
                                      QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                                      QStringLiteral("org.freedesktop.DBus.Error.Disconnected")};
        if (gone.contains(reply.errorName())) {
            complain(QStringLiteral("no notification server is running (nothing owns %1 on the session bus)")
                         .arg(kService));
            failure = NoServer;
        } else {
            complain(reply.errorMessage());
            failure = NothingToDo;
        }
        return std::nullopt;
    }
    int failure = Done;
};

// Accepts a positive decimal number that fits in a uint. A typed 0 is refused because the verbs
// send 0 themselves to mean the newest: "close 0" is a usage error, while "close" alone sends 0.
std::optional<uint> idArgument(const QString& text) {
    bool ok = false;
    const uint id = text.toUInt(&ok);
    return ok && id > 0 ? std::optional<uint>(id) : std::nullopt;
}

// Each verb: its name, what it takes (for the usage text), how many words follow it, whether
// it answers in JSON, and what it does.
struct Verb {
    const char* name;
    const char* args;
    const char* help;
    // Bounds on the words after the verb, both inclusive. They are checked in run before the
    // function is called, so a function may read its first `least` words without looking at the
    // size.
    int least;
    int most;
    bool json;
    // Returns the exit status. On UsageError, run prints the verb's usage line, so the function
    // need add a message only when it has something more exact to say.
    std::function<int(Client&, const QStringList&)> run;
};

// For a command that reached the server but had nothing to act on: says why and gives the status
// to return, so that callers can do both in one expression.
int nothing(const QString& why) {
    complain(why);
    return NothingToDo;
}

// Declared ahead because the code that uses them stands above their definitions; subscribe also
// needs the Subscriber class, which comes after the table.
int subscribe(Client& c);
void printHistory(Client& c, const QList<QVariantMap>& page, QJsonArray& all);

// The word count from the table (one or two) is looser than most forms here allow, since "until"
// alone takes a second word; the exact count is checked below for the forms that change the
// setting.
int dnd(Client& c, const QStringList& a) {
    const QString what = a.value(0);
    if (what == QLatin1String("status")) {
        const auto r = c.call(QStringLiteral("GetDoNotDisturb"));
        if (!r)
            return c.failure;
        // The reply holds the switch, its end in seconds since the epoch, and whether a
        // full-screen window is silencing notifications. The last is separate from the switch: the
        // switch can be off while the effect is on.
        const bool on = r->value(0).toBool(), fullscreen = r->value(2).toBool();
        const qlonglong until = r->value(1).toLongLong();
        // An end of 0 or less means no end. The date then stays invalid, which the output below
        // turns into null in JSON or a plain "on".
        const QDateTime end = until > 0 ? QDateTime::fromSecsSinceEpoch(until) : QDateTime();
        if (c.json) {
            // "dnd" tells the effect, not the switch. With the switch off and a full-screen window
            // active this gives "dnd" true, "fullscreen" true and "until" null.
            say(QString::fromUtf8(QJsonDocument(QJsonObject{{"dnd", on || fullscreen},
                                                            {"until", end.isValid() ? QJsonValue(isoTime(end))
                                                                                    : QJsonValue()},
                                                            {"fullscreen", fullscreen}})
                                      .toJson(QJsonDocument::Compact)));
        } else if (on) {
            say(end.isValid() ? QStringLiteral("on until ") + end.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                              : QStringLiteral("on"));
        } else {
            say(fullscreen ? QStringLiteral("on while a full-screen window is active") : QStringLiteral("off"));
        }
        return Done;
    }
    bool on = what == QLatin1String("on");
    // Stays 0, no end, for on, off and toggle. It is a qlonglong so that it goes out as a 64-bit
    // integer on the bus.
    qlonglong until = 0;
    if (what == QLatin1String("toggle")) {
        const auto r = c.call(QStringLiteral("GetDoNotDisturb"));
        if (!r)
            return c.failure;
        // Turns the switch over and leaves the full-screen state out of it: with the switch off
        // during a full-screen window, toggle turns the switch on.
        on = !r->value(0).toBool();
    } else if (what == QLatin1String("until")) {
        if (a.size() != 2)
            return UsageError;
        const QDateTime end = parseUntil(a.at(1), QDateTime::currentDateTime());
        if (!end.isValid()) {
            complain(QStringLiteral("\"%1\" is not a time: give HH:MM or a duration such as 30m, 2h, 1h30m")
                         .arg(a.at(1)));
            return UsageError;
        }
        on = true;
        // Sent as an absolute time, so a duration is counted from when the command was given and
        // not from when the server handles it.
        until = end.toSecsSinceEpoch();
    } else if (what != QLatin1String("on") && what != QLatin1String("off")) {
        return UsageError;
    }
    // Refuses a spare word, as in "dnd on 30m", which would otherwise be dropped in silence and
    // leave do-not-disturb on without an end.
    if (what != QLatin1String("until") && a.size() != 1)
        return UsageError;
    return c.call(QStringLiteral("SetDoNotDisturb"), {on, until}) ? Done : c.failure;
}

// In plain form each page is printed as it arrives, so a failure on a later page leaves the
// earlier lines written. In JSON nothing is printed until the last page is in, since the output
// has to be one array.
int history(Client& c, const QStringList&) {
    QJsonArray all;
    uint listed = 0;
    // Page by page: a long history does not fit in one message of the bus.
    for (uint offset = 0;;) {
        bool older = false;
        // Both arguments are unsigned on purpose: QVariant keeps the C++ type, and a plain 0 would
        // go out as a signed integer with another D-Bus signature.
        auto r = c.call(QStringLiteral("HistoryPage"), {offset, 0u}, &older);
        if (older) // a server started before an upgrade: all it gives in one reply
            r = c.call(QStringLiteral("History"));
        if (!r)
            return c.failure;
        const QList<QVariantMap> page = maps(r->value(0));
        // Moves on by what was received and not by an assumed page size. If a first page holds 100
        // entries and a second 40, the offsets asked for are 0, 100 and, if more is announced,
        // 140.
        offset += uint(page.size());
        listed += uint(page.size());
        printHistory(c, page, all);
        // The second value says whether more follows. The reply of the older History method is not
        // paged, so this ends the loop after it when no true value stands there. The test for an
        // empty page is needed as well: the offset would not move and the same page would be asked
        // for without end.
        if (!r->value(1).toBool() || page.isEmpty())
            break;
    }
    std::fflush(stdout);
    if (c.json)
        say(QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
    // The JSON form has already printed an empty array by now, so a script still gets valid output
    // along with status 1.
    return listed > 0 ? int(Done) : nothing(QStringLiteral("history is empty"));
}

// One line each, tab-separated as history is: id, shown or waiting, urgency, app, summary.
int list(Client& c, const QStringList&) {
    bool older = false;
    const auto r = c.call(QStringLiteral("List"), {}, &older);
    if (older)
        return nothing(QStringLiteral("the server running is older than this command and cannot list; restart it"));
    if (!r)
        return c.failure;
    const QList<QVariantMap> open = maps(r->value(0));
    QJsonArray all;
    // Tabs separate the fields and a newline ends the entry, so either one inside a summary would
    // break the columns. Each such character becomes a space. The JSON branch keeps the text as it
    // is, since JSON escapes them.
    static const QRegularExpression breaks(QStringLiteral("[\\t\\r\\n]"));
    for (const QVariantMap& n : open) {
        const auto field = [&n](const char* name) { return n.value(QLatin1String(name)).toString(); };
        if (c.json) {
            // Widened to 64 bits because an id is a uint, and one above 2147483647 would turn
            // negative as an int.
            all.append(QJsonObject{{"id", qint64(n.value(QStringLiteral("id")).toUInt())},
                                   {"app", field("app")},
                                   {"summary", field("summary")},
                                   {"urgency", field("urgency")},
                                   {"state", field("state")}});
            continue;
        }
        say(QStringList{field("id"), field("state"), field("urgency"), field("app"), field("summary")}
                .replaceInStrings(breaks, QStringLiteral(" "))
                .join(QLatin1Char('\t')),
            false);
    }
    if (c.json)
        say(QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)), false);
    std::fflush(stdout);
    return open.isEmpty() ? nothing(QStringLiteral("no notification is open")) : int(Done);
}

int historyClear(Client& c) {
    const auto r = c.call(QStringLiteral("HistoryClear"));
    if (!r)
        return c.failure;
    // The server answers with a number of entries; zero is status 1, so a script can tell clearing
    // from finding nothing to clear.
    return r->value(0).toUInt() > 0 ? int(Done) : nothing(QStringLiteral("history is already empty"));
}

// Whether the centre is open, as the server says; none from a server without a centre.
std::optional<bool> centerState(Client& c) {
    bool older = false;
    const auto r = c.call(QStringLiteral("Center"), {QString()}, &older);
    if (!r) {
        // Two ways to have no answer. A server without the method left `failure` alone. Any other
        // error set it, and it is put back to Done because callers go on to print the counts; a
        // stale status must not outlive that.
        if (!older)
            c.failure = Done; // said already; the counts stand without it
        return std::nullopt;
    }
    return r->value(0).toBool();
}

// Gathers up to three answers before printing: the counts, which are required, the centre, which
// may be unknown, and whether history is written to its file. Nothing is printed if the first or
// the last fails, save when the last is merely not known to the server.
int count(Client& c) {
    const auto r = c.call(QStringLiteral("Count"));
    if (!r)
        return c.failure;
    Counts counts = Counts::from(*r);
    counts.center = centerState(c);
    bool older = false;
    const auto state = c.call(QStringLiteral("HistoryState"), {}, &older);
    if (!state && !older)
        return c.failure;
    // A server from before the question is taken at its word that all is written.
    const bool saved = !state || state->value(0).toBool();
    if (c.json) {
        // Parses the text form back into an object so that the shared keys are built in one place,
        // in Counts::text, and the two history keys are added here alone.
        QJsonObject o = QJsonDocument::fromJson(counts.text(true).toUtf8()).object();
        o.insert(QStringLiteral("history_saved"), saved);
        // `state` can be read here without a test: `saved` is true when there is no state, so
        // being false means that the reply exists.
        if (!saved)
            o.insert(QStringLiteral("history_problem"), state->value(1).toString());
        say(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    } else {
        say(counts.text(false));
        if (!saved)
            say(QStringLiteral("history not saved: ") + state->value(1).toString());
    }
    return Done;
}

// Writes a page in plain form, or adds it to `all` in JSON and leaves the printing to the caller.
// The caller also has to flush, as the lines go out unflushed.
void printHistory(Client& c, const QList<QVariantMap>& page, QJsonArray& all) {
    for (const QVariantMap& e : page) {
        // History times are in milliseconds since the epoch, unlike the end of do-not-disturb,
        // which is in seconds.
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(e.value(QStringLiteral("time")).toLongLong());
        if (c.json) {
            all.append(QJsonObject{{"id", qint64(e.value(QStringLiteral("id")).toUInt())},
                                   {"app", e.value(QStringLiteral("app")).toString()},
                                   {"summary", e.value(QStringLiteral("summary")).toString()},
                                   {"body", e.value(QStringLiteral("body")).toString()},
                                   {"urgency", e.value(QStringLiteral("urgency")).toString()},
                                   {"time", isoTime(time)}});
            continue;
        }
        // One line each, tab-separated, so that cut and awk can take it apart.
        const auto field = [&e](const char* name) {
            static const QRegularExpression breaks(QStringLiteral("[\\t\\r\\n]"));
            return e.value(QLatin1String(name)).toString().replace(breaks, QStringLiteral(" "));
        };
        // A long history is written in blocks, not a system call a line.
        say(QStringList{field("id"), time.toString(QStringLiteral("yyyy-MM-dd HH:mm")), field("urgency"),
                        field("app"), field("summary"), field("body")}
                .join(QLatin1Char('\t')),
            false);
    }
}

// Built on the first call and kept for the life of the program, so references and iterators into
// it stay valid while a verb runs. Its order is the order in the usage text.
const std::vector<Verb>& verbs() {
    static const std::vector<Verb> table{
        {"list", "", "List the notifications shown and waiting, oldest first, with their ids", 0, 0, true, list},
        {"close", "[ID]", "Close a notification (the newest without an ID)", 0, 1, false,
         [](Client& c, const QStringList& a) {
             const auto id = a.isEmpty() ? std::optional<uint>(0) : idArgument(a.at(0));
             // Written as int here and in the lambdas below because a lambda with no stated return
             // type must give the same type from every return, and Client::failure is an int.
             if (!id)
                 return int(UsageError);
             const auto r = c.call(QStringLiteral("Close"), {*id});
             if (!r)
                 return c.failure;
             return r->value(0).toBool() ? int(Done)
                                         : nothing(*id ? QStringLiteral("no notification %1 is open").arg(*id)
                                                       : QStringLiteral("no notification is open"));
         }},
        {"close-all", "", "Close every notification shown or waiting", 0, 0, false,
         [](Client& c, const QStringList&) {
             const auto r = c.call(QStringLiteral("CloseAll"));
             if (!r)
                 return c.failure;
             return r->value(0).toUInt() > 0 ? int(Done) : nothing(QStringLiteral("no notification is open"));
         }},
        {"history", "", "List closed notifications, newest first", 0, 0, true, history},
        {"history-pop", "[HID]", "Show a history entry again (the newest without an HID)", 0, 1, false,
         [](Client& c, const QStringList& a) {
             const auto hid = a.isEmpty() ? std::optional<uint>(0) : idArgument(a.at(0));
             if (!hid)
                 return int(UsageError);
             const auto r = c.call(QStringLiteral("HistoryPop"), {*hid});
             if (!r)
                 return c.failure;
             return r->value(0).toUInt() > 0 ? int(Done)
                                             : nothing(*hid ? QStringLiteral("no history entry %1").arg(*hid)
                                                            : QStringLiteral("history is empty"));
         }},
        {"history-rm", "HID", "Remove a history entry", 1, 1, false,
         [](Client& c, const QStringList& a) {
             // Taken without a test for emptiness: the table asks for exactly one word, and run
             // has checked that. Removal has no newest-entry default as close and history-pop do.
             const auto hid = idArgument(a.at(0));
             if (!hid)
                 return int(UsageError);
             const auto r = c.call(QStringLiteral("HistoryRemove"), {*hid});
             if (!r)
                 return c.failure;
             return r->value(0).toBool() ? int(Done) : nothing(QStringLiteral("no history entry %1").arg(*hid));
         }},
        {"history-clear", "", "Empty history", 0, 0, false, [](Client& c, const QStringList&) { return historyClear(c); }},
        {"dnd", "on|off|toggle|status|until TIME", "Do not disturb: only critical notifications are shown", 1, 2,
         true, dnd},
        {"count", "", "Notifications shown, waiting and in history; do-not-disturb and the lock", 0, 0, true,
         [](Client& c, const QStringList&) { return count(c); }},
        {"action", "[ID [KEY]]", "Invoke an action (the newest notification's default action without them)", 0, 2,
         false,
         [](Client& c, const QStringList& a) {
             const auto id = a.isEmpty() ? std::optional<uint>(0) : idArgument(a.at(0));
             if (!id)
                 return int(UsageError);
             // Without a KEY this is empty, and the message below then speaks of the default
             // action instead of naming one. "action 7 open" asks for "open" on notification 7.
             const QString key = a.value(1);
             const auto r = c.call(QStringLiteral("InvokeAction"), {*id, key});
             if (!r)
                 return c.failure;
             return r->value(0).toBool()
                        ? int(Done)
                        : nothing(QStringLiteral("no such notification, or it has no %1")
                                      .arg(key.isEmpty() ? QStringLiteral("default action")
                                                         : QStringLiteral("action \"%1\"").arg(key)));
         }},
        {"reload", "", "Read the settings file again; say each line it did not understand", 0, 0, false,
         [](Client& c, const QStringList&) {
             const auto r = c.call(QStringLiteral("Reload"));
             if (!r)
                 return c.failure;
             // The list holds what the server could not read. Any problem gives status 1, although
             // the call itself succeeded.
             const QStringList problems = r->value(0).toStringList();
             if (problems.isEmpty())
                 return int(Done);
             return nothing(problems.join(QLatin1Char('\n')));
         }},
        {"rules", "", "List the rules as the server read them", 0, 0, false,
         [](Client& c, const QStringList&) {
             const auto r = c.call(QStringLiteral("Rules"));
             if (!r)
                 return c.failure;
             for (const QVariantMap& rule : maps(r->value(0)))
                 say(notifyd::ruleText(rule));
             return int(Done);
         }},
        {"center", "[toggle|open|close]", "Open or close the notification centre (toggle without a word)", 0, 1,
         false,
         [](Client& c, const QStringList& a) {
             const QString action = a.value(0, QStringLiteral("toggle"));
             static const QStringList known{QStringLiteral("toggle"), QStringLiteral("open"), QStringLiteral("close")};
             // Checked before the bus is touched, so a misspelt word is a usage error even when no
             // server is running.
             if (!known.contains(action))
                 return int(UsageError);
             const auto r = c.call(QStringLiteral("Center"), {action});
             return r ? int(Done) : c.failure;
         }},
        {"subscribe", "", "Print the counts and the centre's state now and on every change, one line each", 0, 0,
         true,
         [](Client& c, const QStringList&) { return subscribe(c); }},
    };
    return table;
}

// Receives the server's Changed signal by name, as Qt D-Bus delivers bus signals.
class Subscriber : public QObject {
    Q_OBJECT
public:
    explicit Subscriber(bool json) : m_json(json) {}
    // Remembers before it prints, because the two signals each carry part of the state and the
    // next one is completed from m_last. Folding newlines into spaces keeps each report on one
    // line; the compact JSON form has none to fold.
    void show(const Counts& counts) {
        m_last = counts;
        say(counts.text(m_json).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
public slots:
    // This signal says nothing of the centre, so the last known state is carried over. After
    // centerChanged(true), changed(2, 0, 5, false, false) prints "shown 2 waiting 0 history 5 dnd
    // off locked no center open".
    void changed(uint shown, uint waiting, uint history, bool dnd, bool locked) {
        const Counts now{shown, waiting, history, dnd, locked, m_last.center};
        show(now);
    }
    void centerChanged(bool open) {
        Counts now = m_last;
        now.center = open;
        show(now);
    }

private:
    bool m_json;
    Counts m_last;
};

// Needs a server at the start and gives up with its status if there is none. Once past that, it
// stays in the event loop, through restarts of the server too, until the application quits.
int subscribe(Client& c) {
    Subscriber out(c.json);
    const auto first = c.call(QStringLiteral("Count"));
    if (!first)
        return c.failure;
    // The slots are named as text and matched when the program runs. Renaming changed or
    // centerChanged, or altering their parameter types, still compiles but leaves the signal
    // unconnected.
    c.bus.connect(kService, kPath, kInterface, QStringLiteral("Changed"), &out,
                  SLOT(changed(uint,uint,uint,bool,bool)));
    c.bus.connect(kService, kPath, kInterface, QStringLiteral("CenterChanged"), &out, SLOT(centerChanged(bool)));
    Counts now = Counts::from(*first);
    now.center = centerState(c);
    out.show(now);
    // A server that comes back (a restart) is asked afresh; meanwhile there is nothing to say.
    QDBusServiceWatcher watcher(kService, c.bus, QDBusServiceWatcher::WatchForRegistration);
    // `c` and `out` are captured by reference, which holds because exec() below keeps this
    // function's frame alive. If the call fails here, the complaint goes to stderr, no line is
    // printed, and the loop goes on waiting.
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &out, [&c, &out] {
        if (const auto r = c.call(QStringLiteral("Count"))) {
            Counts n = Counts::from(*r);
            n.center = centerState(c);
            out.show(n);
        }
    });
    return QCoreApplication::exec();
}

QString usage(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    text += QStringLiteral("\nCommands:\n");
    for (const Verb& v : verbs())
        text += QStringLiteral("  %1 %2\n      %3%4\n")
                    .arg(QLatin1String(v.name), QLatin1String(v.args), QLatin1String(v.help),
                         v.json ? QStringLiteral(" (--json)") : QString());
    text += QStringLiteral("\nExit status: 0 done, 1 nothing to do, 2 usage error, 3 no server running.");
    return text;
}

} // namespace

// Turns a clock time or a duration into a moment after `now`; an invalid QDateTime means the text
// was neither. `now` is a parameter, so the result depends on the arguments alone and not on the
// clock.
QDateTime parseUntil(const QString& text, const QDateTime& now) {
    static const QRegularExpression clock(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const QString t = text.trimmed().toLower();
    if (const auto m = clock.match(t); m.hasMatch()) {
        const QTime at(m.captured(1).toInt(), m.captured(2).toInt());
        // The pattern checks the shape alone: "24:00" and "12:75" match it and are refused here,
        // while "9:5" never matches, as minutes need two digits.
        if (!at.isValid())
            return {};
        QDateTime end(now.date(), at, now.timeSpec());
        // A time already reached today means tomorrow. At 14:00, "14:30" ends in half an hour,
        // while "14:00" and "13:30" both end the next day; equality counts as past, so the end is
        // never `now` itself.
        if (end <= now)
            end = QDateTime(now.date().addDays(1), at, now.timeSpec());
        return end;
    }
    // A duration as the server's settings read one, but never a bare number here.
    const std::optional<qint64> ms = notifyd::parseDuration(t, 0);
    if (!ms)
        return {};
    // Whole seconds, rounded down: 1500 ms becomes 1 second, and 999 ms becomes 0 and is refused
    // below. The upper limit is 366 days, or 31622400 seconds, with the limit itself allowed. A
    // duration of 1h30m gives 5400, so 14:00 leads to 15:30.
    const qint64 seconds = *ms / 1000;
    if (seconds <= 0 || seconds > 366 * 86400)
        return {};
    return now.addSecs(seconds);
}

int run(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Controls the running quorvel-notifyd: closes notifications, shows history, sets\n"
                       "do-not-disturb, reports counts. Never starts a server."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Answer in JSON (list, count, history, dnd status, subscribe)"));
    parser.addOption(json);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do; see Commands below."),
                                 QStringLiteral("command [arguments]"));
    // parse() and not process(): the latter ends the program by itself on an error or on --help,
    // and with its own exit status. For the same reason help and version are handled by hand
    // below, ahead of the check for a command, so that they work without one.
    if (!parser.parse(arguments)) {
        complain(parser.errorText() + QStringLiteral(" (see --help)"));
        return UsageError;
    }
    if (parser.isSet(help)) {
        say(usage(parser));
        return Done;
    }
    if (parser.isSet(version)) {
        say(QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion());
        return Done;
    }
    const QStringList words = parser.positionalArguments();
    if (words.isEmpty()) {
        complain(QStringLiteral("no command given (see --help)"));
        return UsageError;
    }
    const auto& table = verbs();
    const auto verb = std::find_if(table.begin(), table.end(),
                                   [&](const Verb& v) { return words.first() == QLatin1String(v.name); });
    if (verb == table.end()) {
        complain(QStringLiteral("unknown command \"%1\" (see --help)").arg(words.first()));
        return UsageError;
    }
    const QStringList rest = words.mid(1);
    // The table marks dnd as answering in JSON, but that holds for its status form alone: "dnd
    // status --json" passes and "dnd on --json" is refused.
    const bool jsonAllowed = verb->json && (words.first() != QLatin1String("dnd") || rest.value(0) == QLatin1String("status"));
    // This check keeps the promise that the verbs rely on when they index their words:
    // "history-rm" alone has 0 words where 1 is the least, so its function is not called.
    if (rest.size() < verb->least || rest.size() > verb->most || (parser.isSet(json) && !jsonAllowed)) {
        complain(QStringLiteral("usage: quorvel-notifyctl %1%2 %3")
                     .arg(jsonAllowed ? QStringLiteral("[--json] ") : QString(), QLatin1String(verb->name),
                          QLatin1String(verb->args)));
        return UsageError;
    }
    qDBusRegisterMetaType<QList<QVariantMap>>();
    Client client;
    client.json = parser.isSet(json);
    const int code = verb->run(client, rest);
    // The verb found a fault in the words that their number could not show, such as an id that is
    // not a number. A message the verb printed itself stands above this line.
    if (code == UsageError)
        complain(QStringLiteral("usage: quorvel-notifyctl %1 %2").arg(QLatin1String(verb->name), QLatin1String(verb->args)));
    return code;
}

} // namespace notifyctl

#include "notifyctl.moc"
