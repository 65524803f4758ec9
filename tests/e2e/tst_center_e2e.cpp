// SPDX-License-Identifier: MIT
// The notification centre as a user meets it: the real server under Xvfb and openbox on a
// private bus, opened with quorvel-notifyctl, driven with xdotool, looked at with xprop and
// xwininfo, and read over AT-SPI as a screen reader would; notify-send and another X client
// (xmessage) play the user's programs.
#include "strict_test.h"
#include "atspi_reader.h"
#include "line_program.h"
#include "xsession.h"

#include <QtTest>

namespace {

// AT-SPI's numbers (AtspiRole, AtspiStateType).
constexpr quint32 kRoleLabel = 29;
constexpr quint32 kRoleColumnHeader = 57; // the list's one column, whose header is hidden
constexpr int kStateChecked = 4;

} // namespace

class TstCenterE2e : public StrictTest {
    Q_OBJECT

    XSession m_x;
    AtspiReader m_atspi;
    std::unique_ptr<QTemporaryDir> m_home;
    OwnedProcess m_server;

    QProcessEnvironment env() const {
        QProcessEnvironment e = m_atspi.programEnvironment(m_x.env());
        e.insert(QStringLiteral("XDG_STATE_HOME"), m_home->filePath(QStringLiteral("state")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral("config")));
        return e;
    }

    QString run(const QString& program, const QStringList& args, int* code = nullptr) const {
        OwnedProcess p;
        p.setProcessEnvironment(env());
        p.start(program, args);
        p.waitForFinished(15000);
        if (code)
            *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    QString ctl(const QStringList& args, int* code = nullptr) const {
        return run(QStringLiteral(QUORVEL_NOTIFYCTL_PATH), args, code);
    }
    uint notifySend(const QStringList& args) const {
        return run(QStringLiteral("notify-send"), QStringList{QStringLiteral("-p")} + args).trimmed().toUInt();
    }
    void key(const QString& keys) const {
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    }

    bool startServer(const QStringList& args = {}) {
        m_server.setProcessEnvironment(env());
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral(QUORVEL_NOTIFYD_PATH), args);
        if (!m_server.waitForStarted(10000))
            return false;
        // Serving once the control interface answers.
        return XSession::waitFor([&] {
            int code = -1;
            ctl({QStringLiteral("count")}, &code);
            return code == 0 || m_server.state() != QProcess::Running;
        }) && m_server.state() == QProcess::Running;
    }
    void stopServer() {
        if (m_server.state() == QProcess::Running) {
            m_server.terminate();
            if (!m_server.waitForFinished(10000))
                endProcess(m_server);
        }
    }

    bool centerOpen() const { return ctl({QStringLiteral("count")}).contains(QLatin1String("center open")); }

    // The panel's X window while it is shown; empty when it is not.
    QString panel() const {
        for (const QString& w : m_x.viewableWindows(m_server.processId()))
            if (m_x.property(w, "_NET_WM_WINDOW_TYPE").contains(QLatin1String("_NET_WM_WINDOW_TYPE_DOCK")))
                return w;
        return {};
    }
    QString waitForPanel() const {
        QString found;
        XSession::waitFor([&] { return !(found = panel()).isEmpty(); }, 10000);
        return found;
    }

    std::optional<AtspiObject> app() const {
        std::optional<AtspiObject> a;
        XSession::waitFor([&] { return (a = m_atspi.application(m_server.processId())).has_value(); }, 10000);
        return a;
    }
    // The object of that name; a label only when asked for (the title says "Notifications"
    // as the list does).
    std::optional<AtspiObject> named(const QString& name, bool label = false, bool onScreen = false) const {
        const std::optional<AtspiObject> a = app();
        if (!a)
            return {};
        return m_atspi.find(*a, [&](const AtspiObject& o) {
            return m_atspi.name(o) == name && (label || m_atspi.role(o) != kRoleLabel) &&
                   (!onScreen || !m_atspi.screenExtents(o).isEmpty());
        }, 8);
    }
    // What a screen reader hears of the list's rows, top to bottom.
    QStringList rows() const {
        const std::optional<AtspiObject> list = named(QStringLiteral("Notifications"));
        QStringList out;
        if (!list)
            return {QStringLiteral("(no list)")};
        for (const AtspiObject& row : m_atspi.children(*list))
            if (const QString name = m_atspi.name(row); !name.isEmpty() && m_atspi.role(row) != kRoleColumnHeader)
                out << name;
        return out;
    }
    // Clicks the middle of an object the panel shows, as a user's pointer would.
    void click(const QString& name) const {
        // One on screen: a popup shown before the panel opened may keep one of that name.
        const std::optional<AtspiObject> o = named(name, false, true);
        QVERIFY2(o, qPrintable(name));
        const QRect r = m_atspi.screenExtents(*o);
        QVERIFY2(!r.isEmpty(), qPrintable(name));
        m_x.pointAt(r.center(), true);
    }
    bool openPanel() {
        ctl({QStringLiteral("center"), QStringLiteral("open")});
        return !waitForPanel().isEmpty();
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_x.start(&error), qPrintable(error));
        QVERIFY2(m_atspi.start(m_x.env(), &error), qPrintable(error));
    }

    void init() {
        StrictTest::init();
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(startServer());
    }

    void cleanup() {
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        stopServer();
        m_home.reset();
    }

    void cleanupTestCase() {
        m_atspi.stop();
    }

    // Opened and closed by the command and by Esc; it stands at the edge the settings name,
    // at the work area's height less the margin, above other windows, on no taskbar.
    void openAndClose_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QRect>("expected"); // on the 1280x1024 screen
        QTest::newRow("right, 400 px, 8 px margin") << QStringList{} << QRect(872, 8, 400, 1008);
        QTest::newRow("left, 520 px, 20 px margin")
            << QStringList{"--center-position", "left", "--center-width", "520", "--margin", "20"}
            << QRect(20, 20, 520, 984);
    }
    void openAndClose() {
        QFETCH(QStringList, args);
        QFETCH(QRect, expected);
        if (!args.isEmpty()) {
            stopServer();
            QVERIFY(startServer(args));
        }
        QVERIFY(panel().isEmpty());
        ctl({QStringLiteral("center"), QStringLiteral("open")});
        const QString w = waitForPanel();
        QVERIFY2(!w.isEmpty(), "the panel did not show");
        QCOMPARE(m_x.clientRect(w), expected);
        const QString state = m_x.property(w, "_NET_WM_STATE");
        for (const char* s : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
            QVERIFY2(state.contains(QLatin1String(s)), qPrintable(state));
        // It has the keyboard.
        QVERIFY(XSession::waitFor([&] { return m_x.focusWindow() == w.toULongLong(nullptr, 0); }, 5000));
        QVERIFY(centerOpen());
        ctl({QStringLiteral("center"), QStringLiteral("close")});
        QVERIFY(XSession::waitFor([&] { return panel().isEmpty(); }, 5000));

        // toggle opens it; Esc closes it, and the control interface hears of that.
        ctl({QStringLiteral("center")});
        QVERIFY(!waitForPanel().isEmpty());
        QVERIFY(XSession::waitFor([&] { return m_x.focusWindow() == panel().toULongLong(nullptr, 0); }, 5000));
        key(QStringLiteral("Escape"));
        QVERIFY(XSession::waitFor([&] { return panel().isEmpty(); }, 5000));
        QVERIFY(XSession::waitFor([&] { return !centerOpen(); }, 5000));
    }

    // History kept from before a restart is listed, grouped by application, newest first;
    // with nothing at all the panel says so.
    void historyFromBeforeRestart() {
        QVERIFY(openPanel());
        QVERIFY2(named(QStringLiteral("No notifications"), true), "no word that there are none");
        ctl({QStringLiteral("center"), QStringLiteral("close")});
        notifySend({QStringLiteral("-a"), QStringLiteral("Mail"), QStringLiteral("First mail")});
        notifySend({QStringLiteral("-a"), QStringLiteral("Chat"), QStringLiteral("Hello")});
        notifySend({QStringLiteral("-a"), QStringLiteral("Mail"), QStringLiteral("Second mail"),
                    QStringLiteral("<b>urgent</b>")});
        stopServer(); // what is open goes to history
        QVERIFY(startServer());
        QVERIFY(openPanel());
        const QStringList entries{QStringLiteral("Mail: Second mail"), QStringLiteral("Mail: First mail"),
                                  QStringLiteral("Chat: Hello")};
        QVERIFY2(XSession::waitFor([&] {
            const QStringList r = rows();
            return r.size() == 4 && r[0].startsWith(QLatin1String("Mail, 2 notification")) && r.mid(1) == entries;
        }, 10000), qPrintable(rows().join(" | ")));
        const std::optional<AtspiObject> count = named(QStringLiteral("3 notifications"), true);
        QVERIFY2(count, "the header does not say how many");
    }

    // An action button in the panel reaches the client, as a popup's does: notify-send waits
    // and prints the key.
    void actionReachesTheClient() {
        OwnedProcess client;
        client.setProcessEnvironment(env());
        client.start(QStringLiteral("notify-send"), {QStringLiteral("-a"), QStringLiteral("Build"),
                                                     QStringLiteral("-A"), QStringLiteral("ship=Ship it"),
                                                     QStringLiteral("-A"), QStringLiteral("wait=Wait"),
                                                     QStringLiteral("Deploy?")});
        QVERIFY(client.waitForStarted(5000));
        QVERIFY(XSession::waitFor([&] { return ctl({QStringLiteral("count")}).contains(QLatin1String("shown 1")); }));
        QVERIFY(openPanel());
        QVERIFY(XSession::waitFor([&] { return rows().contains(QStringLiteral("Build: Deploy?")); }));
        QVERIFY(XSession::waitFor([&] { return m_x.focusWindow() == panel().toULongLong(nullptr, 0); }, 5000));
        // The open one is first and current: Tab reaches its first button, Tab again the second.
        key(QStringLiteral("Tab"));
        key(QStringLiteral("Tab"));
        key(QStringLiteral("Return"));
        QVERIFY(client.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(client.readAllStandardOutput()).trimmed(), QStringLiteral("wait"));
    }

    // A chat program's notification offering a reply has the field in the panel too: typed
    // into there, Enter sends it to the program, which then hears it closed (2).
    void replyFromThePanel() {
        LineProgram chat;
        QVERIFY2(chat.start(env(), QStringLiteral(QUORVEL_REPLY_CLIENT_PATH),
                            {QStringLiteral("Answer Ann"), QStringLiteral("Go")}),
                 "the chat program did not start");
        chat.send(QStringLiteral("notify"));
        const uint id = chat.wait(QStringLiteral("sent ")).section(QLatin1Char(' '), 2, 2).toUInt();
        QVERIFY(id);
        QVERIFY(openPanel());
        QVERIFY(XSession::waitFor([&] { return m_x.focusWindow() == panel().toULongLong(nullptr, 0); }, 5000));
        // The field is the row's last line, with its button at the right.
        std::optional<AtspiObject> row;
        QVERIFY(XSession::waitFor([&] { return (row = named(QStringLiteral("Chat: Ann"), false, true)).has_value(); },
                                  5000));
        const QRect r = m_atspi.screenExtents(*row);
        m_x.pointAt({r.left() + r.width() / 2, r.bottom() - 31}, true);
        run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"),
                                        QStringLiteral("on my way")});
        key(QStringLiteral("Return"));
        QCOMPARE(chat.wait(QStringLiteral("replied ")), QStringLiteral("replied %1 on my way").arg(id));
        QCOMPARE(chat.wait(QStringLiteral("closed ")), QStringLiteral("closed %1 2").arg(id));
        QVERIFY2(centerOpen(), "sending the reply closed the panel");
    }

    // A screen reader reaches the parts of a row, not only its name: an entry's action
    // buttons, the links in its body and its close button, a group's clear button, the reply
    // field; pressing a button over AT-SPI does what a click does.
    void partsForScreenReaders() {
        notifySend({QStringLiteral("-a"), QStringLiteral("Mail"), QStringLiteral("m1")});
        notifySend({QStringLiteral("-a"), QStringLiteral("Mail"), QStringLiteral("m2")});
        OwnedProcess client;
        client.setProcessEnvironment(env());
        client.start(QStringLiteral("notify-send"),
                     {QStringLiteral("-a"), QStringLiteral("Build"), QStringLiteral("-A"), QStringLiteral("ship=Ship it"),
                      QStringLiteral("-A"), QStringLiteral("wait=Wait"), QStringLiteral("Deploy?"),
                      QStringLiteral("See <a href=\"https://example.com/log\">the log</a>")});
        QVERIFY(client.waitForStarted(5000));
        QVERIFY(XSession::waitFor([&] { return ctl({QStringLiteral("count")}).contains(QLatin1String("shown 3")); }));
        QVERIFY(openPanel());
        const auto childNames = [&](const QString& rowName) {
            QStringList out;
            if (const std::optional<AtspiObject> row = named(rowName, false, true))
                for (const AtspiObject& c : m_atspi.children(*row))
                    out << m_atspi.name(c);
            return out;
        };
        QStringList parts;
        QVERIFY2(XSession::waitFor([&] {
            return (parts = childNames(QStringLiteral("Build: Deploy?"))).size() == 4;
        }, 5000), qPrintable(parts.join(QLatin1String(" | "))));
        QCOMPARE(parts, (QStringList{"Ship it", "Wait", "https://example.com/log", "Close"}));
        QCOMPARE(childNames(QStringLiteral("Mail, 2 notifications")), QStringList{QStringLiteral("Clear")});
        const std::optional<AtspiObject> wait = named(QStringLiteral("Wait"), false, true);
        QVERIFY(wait);
        QVERIFY(!m_atspi.screenExtents(*wait).isEmpty());
        QVERIFY(m_atspi.doAction(*wait, 0));
        QVERIFY(client.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(client.readAllStandardOutput()).trimmed(), QStringLiteral("wait"));
    }

    // The reply field is there for a screen reader too, by its placeholder.
    void replyFieldForScreenReaders() {
        LineProgram chat;
        QVERIFY(chat.start(env(), QStringLiteral(QUORVEL_REPLY_CLIENT_PATH),
                           {QStringLiteral("Answer Ann"), QStringLiteral("Go")}));
        chat.send(QStringLiteral("notify"));
        QVERIFY(!chat.wait(QStringLiteral("sent ")).isEmpty());
        QVERIFY(openPanel());
        QVERIFY(XSession::waitFor([&] { return named(QStringLiteral("Answer Ann"), false, true).has_value(); }, 5000));
        click(QStringLiteral("Answer Ann"));
        run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("ok")});
        click(QStringLiteral("Go"));
        QVERIFY(chat.wait(QStringLiteral("replied ")).endsWith(QLatin1String(" ok")));
    }

    // The switch is do-not-disturb itself: a click turns it on as quorvel-notifyctl dnd shows,
    // and the command's change shows on the switch.
    void switchIsDoNotDisturb() {
        QVERIFY(openPanel());
        click(QStringLiteral("Do not disturb"));
        QVERIFY(XSession::waitFor([&] {
            return ctl({QStringLiteral("dnd"), QStringLiteral("status")}).trimmed() == QLatin1String("on");
        }, 5000));
        const std::optional<AtspiObject> sw = named(QStringLiteral("Do not disturb"));
        QVERIFY(sw);
        QVERIFY(m_atspi.hasState(*sw, kStateChecked));
        ctl({QStringLiteral("dnd"), QStringLiteral("off")});
        QVERIFY(XSession::waitFor([&] { return !m_atspi.hasState(*sw, kStateChecked); }, 5000));
    }

    // A group's own clear button, then Clear all, which also closes what is open.
    void clearGroupAndAll() {
        for (const char* summary : {"a", "b"})
            notifySend({QStringLiteral("-a"), QStringLiteral("Mail"), QString::fromLatin1(summary)});
        notifySend({QStringLiteral("-a"), QStringLiteral("Chat"), QStringLiteral("c")});
        // Past ones, from before a restart, and one open.
        stopServer();
        QVERIFY(startServer());
        notifySend({QStringLiteral("-a"), QStringLiteral("Build"), QStringLiteral("open")});
        QVERIFY(openPanel());
        QVERIFY2(XSession::waitFor([&] { return rows().size() == 5; }), qPrintable(rows().join(" | ")));
        // The open one, then Chat's lone entry; Down twice reaches Mail's header, Tab its clear
        // button.
        QVERIFY(XSession::waitFor([&] { return m_x.focusWindow() == panel().toULongLong(nullptr, 0); }, 5000));
        key(QStringLiteral("Down"));
        key(QStringLiteral("Down"));
        key(QStringLiteral("Tab"));
        key(QStringLiteral("Return"));
        const QStringList left{QStringLiteral("Build: open"), QStringLiteral("Chat: c")};
        QVERIFY2(XSession::waitFor([&] { return rows() == left; }), qPrintable(rows().join(" | ")));
        click(QStringLiteral("Clear all"));
        QVERIFY(XSession::waitFor([&] { return named(QStringLiteral("No notifications"), true).has_value(); }));
        QVERIFY(XSession::waitFor([&] {
            const QString c = ctl({QStringLiteral("count")});
            return c.contains(QLatin1String("shown 0")) && c.contains(QLatin1String("history 0"));
        }));
    }

    // The keyboard: Down to an entry, Delete takes it out of history; Left on a group's entry
    // goes to its header and Left again closes the group, Right opens it; Enter on a past
    // entry shows it again.
    void keyboardOnTheList() {
        notifySend({QStringLiteral("-a"), QStringLiteral("Mail"), QStringLiteral("old")});
        notifySend({QStringLiteral("-a"), QStringLiteral("Mail"), QStringLiteral("new")});
        notifySend({QStringLiteral("-a"), QStringLiteral("Mail"), QStringLiteral("newest")});
        stopServer();
        QVERIFY(startServer());
        QVERIFY(openPanel());
        QVERIFY(XSession::waitFor([&] { return rows().size() == 4; }));
        QVERIFY(XSession::waitFor([&] { return m_x.focusWindow() == panel().toULongLong(nullptr, 0); }, 5000));
        key(QStringLiteral("Down"));
        key(QStringLiteral("Down"));
        key(QStringLiteral("Delete"));
        QVERIFY2(XSession::waitFor([&] { return rows().mid(1) == QStringList{"Mail: newest", "Mail: old"}; }),
                 qPrintable(rows().join(" | ")));
        key(QStringLiteral("Left"));
        key(QStringLiteral("Left"));
        QVERIFY2(XSession::waitFor([&] { return rows().size() == 1; }), qPrintable(rows().join(" | ")));
        key(QStringLiteral("Right"));
        QVERIFY2(XSession::waitFor([&] { return rows().size() == 3; }), qPrintable(rows().join(" | ")));
        // Enter on a past one shows it again (a history pop): open now, and held while the
        // centre is open.
        key(QStringLiteral("Down"));
        key(QStringLiteral("Return"));
        QVERIFY2(XSession::waitFor([&] {
            const QString c = ctl({QStringLiteral("count")});
            return c.contains(QLatin1String("history 1")) && !c.contains(QLatin1String("shown 0\nwaiting 0"));
        }), qPrintable(ctl({QStringLiteral("count")})));
        QVERIFY(m_x.popupWindows(m_server.processId()).isEmpty());
    }

    // No popup while the centre is open: a new one is listed there; it shows once it closes.
    void noPopupWhileOpen() {
        QVERIFY(openPanel());
        notifySend({QStringLiteral("-a"), QStringLiteral("Chat"), QStringLiteral("Quiet please")});
        QVERIFY(XSession::waitFor([&] { return rows().contains(QStringLiteral("Chat: Quiet please")); }));
        QTest::qWait(500);
        QVERIFY(m_x.popupWindows(m_server.processId()).isEmpty());
        ctl({QStringLiteral("center"), QStringLiteral("close")});
        QVERIFY(XSession::waitFor([&] { return !m_x.popupWindows(m_server.processId()).isEmpty(); }, 5000));
    }

    // The keyboard goes back to the window that had it; a click on another window closes it.
    void focusComesBack() {
        OwnedProcess other;
        other.setProcessEnvironment(env());
        other.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("300x100+50+50"),
                                                 QStringLiteral("-title"), QStringLiteral("editor"),
                                                 QStringLiteral("an editor")});
        QVERIFY(other.waitForStarted(5000));
        quint64 editor = 0;
        QVERIFY(XSession::waitFor([&] {
            const QString id = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                               QStringLiteral("--name"), QStringLiteral("^editor$")})
                                   .trimmed();
            editor = id.section(QLatin1Char('\n'), 0, 0).toULongLong();
            return editor != 0;
        }));
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                        QString::number(editor)});
        const auto focusIsIn = [&](quint64 window) {
            // xmessage's focus may be on a child of its top-level.
            const quint64 f = m_x.focusWindow();
            return f == window ||
                   run(QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-id"),
                                                    QString::number(window)})
                       .contains(QStringLiteral("0x%1 ").arg(f, 0, 16));
        };
        QVERIFY2(XSession::waitFor([&] { return focusIsIn(editor); }, 5000), "the editor did not get the keyboard");
        QVERIFY(openPanel());
        QVERIFY(XSession::waitFor([&] { return m_x.focusWindow() == panel().toULongLong(nullptr, 0); }, 5000));
        key(QStringLiteral("Escape"));
        QVERIFY(XSession::waitFor([&] { return panel().isEmpty(); }, 5000));
        QVERIFY2(XSession::waitFor([&] { return focusIsIn(editor); }, 5000),
                 qPrintable(QString::number(m_x.focusWindow())));

        // A click on another window closes it, and that window keeps the keyboard.
        OwnedProcess notes;
        notes.setProcessEnvironment(env());
        notes.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("300x100+50+400"),
                                                 QStringLiteral("-title"), QStringLiteral("notes"),
                                                 QStringLiteral("some notes")});
        QVERIFY(notes.waitForStarted(5000));
        quint64 notesWindow = 0;
        QVERIFY(XSession::waitFor([&] {
            notesWindow = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                          QStringLiteral("--name"), QStringLiteral("^notes$")})
                              .trimmed()
                              .section(QLatin1Char('\n'), 0, 0)
                              .toULongLong();
            return notesWindow != 0;
        }));
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                        QString::number(editor)});
        QVERIFY(XSession::waitFor([&] { return focusIsIn(editor); }, 5000));
        QVERIFY(openPanel());
        QVERIFY(XSession::waitFor([&] { return m_x.focusWindow() == panel().toULongLong(nullptr, 0); }, 5000));
        const QRect notesRect = m_x.clientRect(QString::number(notesWindow));
        m_x.pointAt(notesRect.center(), true);
        QVERIFY(XSession::waitFor([&] { return panel().isEmpty(); }, 5000));
        QVERIFY(XSession::waitFor([&] { return !centerOpen(); }, 5000));
        QTest::qWait(300);
        QVERIFY2(focusIsIn(notesWindow), qPrintable(QString::number(m_x.focusWindow())));
        endProcess(notes);
        endProcess(other);
    }
};

QTEST_GUILESS_MAIN(TstCenterE2e)
#include "tst_center_e2e.moc"
