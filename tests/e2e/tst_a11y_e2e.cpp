// SPDX-License-Identifier: MIT
// Popups as assistive technology reads them: a program that shows popups with the control runs
// under Xvfb and openbox with the accessibility bus of a private D-Bus session; this test
// reads the popups over AT-SPI, as a screen reader or magnifier would, and compares what it
// is told with what the X server shows.
#include "strict_test.h"
#include "popup/popup_options.h"
#include "atspi_reader.h"
#include "xsession.h"

#include <QtTest>

namespace {

// The control's locations and fade-in styles, as numbers for the host program's commands.
constexpr int loc(popup::PopupLocation l) { return int(l); }
using L = popup::PopupLocation;
using S = popup::FadeInStyle;

QString describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The host program (a11y_host.cpp): popups on command, what the control signals as lines.
class Host {
public:
    bool start(const QProcessEnvironment& env, QString* error) {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QUORVEL_A11Y_HOST_PATH), {});
        if (!m_process.waitForStarted(10000)) {
            *error = QStringLiteral("the host program did not start");
            return false;
        }
        return true;
    }

    ~Host() { stop(); }

    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    qint64 pid() const { return m_process.processId(); }

    void send(const QString& line) {
        m_process.write(line.toUtf8() + '\n');
        m_process.waitForBytesWritten(1000);
    }

    // Whether the program has said `line` so far.
    bool said(const QString& line) {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output.split(QLatin1Char('\n')).contains(line);
    }

private:
    OwnedProcess m_process;
    QString m_output;
};

} // namespace

class TestPopupAccessibility : public StrictTest {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_x.start(&error), qPrintable(error));
        QVERIFY2(m_atspi.start(m_x.env(), &error), qPrintable(error));
    }

    // Each row is a run of its own of a program that shows several popups. In every run,
    // each popup is where the X server has it; its active text is a link named by its
    // text, focusable, inside the popup, and pressing it is a click on it.
    void popupsAreReadAsShown_data() {
        QTest::addColumn<QList<int>>("locations");
        QTest::addColumn<int>("style");
        QTest::newRow("bottom left, stacked")
            << QList<int>{loc(L::BottomLeft), loc(L::BottomLeft), loc(L::BottomRight)}
            << int(S::Fade);
        QTest::newRow("corners") << QList<int>{loc(L::TopLeft), loc(L::TopRight),
                                               loc(L::BottomLeft), loc(L::BottomRight)}
                                 << int(S::Fade);
        QTest::newRow("middles, scrolling in")
            << QList<int>{loc(L::TopMiddle), loc(L::BottomMiddle), loc(L::LeftMiddle),
                          loc(L::RightMiddle)}
            << int(S::ScrollRightToLeft);
        QTest::newRow("centre, scrolling down")
            << QList<int>{loc(L::CenterScreen), loc(L::BottomLeft)} << int(S::ScrollTopToBottom);
    }

    void popupsAreReadAsShown() {
        QFETCH(QList<int>, locations);
        QFETCH(int, style);

        Host host;
        QString error;
        QVERIFY2(host.start(m_atspi.programEnvironment(m_x.env()), &error), qPrintable(error));
        std::optional<AtspiObject> app;
        QVERIFY2(XSession::waitFor(
                     [&] { return (app = m_atspi.application(host.pid())).has_value(); }, 10000),
                 "the program did not join the accessibility bus");

        // One after another, as notifications come, each while the ones before it stay. (Shown
        // all at once, the program handles its windows' events before the window manager
        // takes them in, and a wrong place would seldom show.)
        for (int id = 1; id <= locations.size(); ++id) {
            const QString text = QStringLiteral("Popup %1").arg(id);
            host.send(QStringLiteral("show %1 %2 %3 %4")
                          .arg(id)
                          .arg(locations.at(id - 1))
                          .arg(style)
                          .arg(text));
            std::optional<AtspiObject> link;
            readPopup(*app, host.pid(), text, &link);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(pressLink(*link));
            QTRY_VERIFY2_WITH_TIMEOUT(
                host.said(QStringLiteral("activeTextClicked %1").arg(id)),
                qPrintable(text + QStringLiteral(": pressing the link was no click")), 3000);
        }
    }

    // The demo's own welcome popup, read the same way; pressing its link is logged in the
    // demo's event list, which a screen reader reads too.
    void demoWelcomePopup() {
        OwnedProcess demo;
        demo.setProcessEnvironment(m_atspi.programEnvironment(m_x.env()));
        demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        demo.start(QStringLiteral(QUORVEL_DEMO_PATH), {});
        QVERIFY2(demo.waitForStarted(10000), "the demo did not start");
        const auto end = qScopeGuard([&] {
            demo.kill();
            demo.waitForFinished(5000);
        });
        std::optional<AtspiObject> app;
        QVERIFY2(
            XSession::waitFor(
                [&] { return (app = m_atspi.application(demo.processId())).has_value(); }, 10000),
            "the demo did not join the accessibility bus");
        std::optional<AtspiObject> link;
        readPopup(*app, demo.processId(),
                  QStringLiteral("Welcome to the Quorvel Popup Message Demo"), &link);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(pressLink(*link));
        const QString logged = QStringLiteral("PopupActionTextClick: 0");
        QVERIFY2(XSession::waitFor(
                     [&] {
                         return m_atspi
                             .find(
                                 *app,
                                 [&](const AtspiObject& o) { return m_atspi.name(o) == logged; }, 8)
                             .has_value();
                     },
                     3000),
                 "the click is not in the event list");
    }

    void cleanupTestCase() { m_atspi.stop(); }

private:
    // Reads one popup of process `pid` over AT-SPI and compares it with the X server: its
    // extents, and its active text, a focusable link named `text` inside it. Gives the link.
    void readPopup(const AtspiObject& app, qint64 pid, const QString& text,
                   std::optional<AtspiObject>* found) {
        // On the X server: the popup's own window in root coordinates, whether a window
        // manager keeps it in a frame or not.
        QString window;
        QVERIFY2(XSession::waitFor(
                     [&] {
                         window = m_x.run(QStringLiteral("xdotool"),
                                          {QStringLiteral("search"), QStringLiteral("--all"),
                                           QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                           QString::number(pid), QStringLiteral("--name"),
                                           QLatin1Char('^') + text + QLatin1Char('$')})
                                      .trimmed();
                         return !window.isEmpty();
                     },
                     10000),
                 qPrintable(text + QStringLiteral(" did not appear")));
        const QRect onScreen = m_x.clientRect(window);

        // Over AT-SPI: the popup's window, named by its active text, where X has it.
        std::optional<AtspiObject> popup;
        QVERIFY2(XSession::waitFor(
                     [&] {
                         for (const AtspiObject& o : m_atspi.children(app))
                             if (m_atspi.name(o) == text)
                                 popup = o;
                         return popup.has_value();
                     },
                     5000),
                 qPrintable(text + QStringLiteral(" is not on the accessibility bus")));
        QRect extents;
        const bool same = XSession::waitFor(
            [&] {
                extents = m_atspi.screenExtents(*popup);
                return extents == onScreen;
            },
            2000);
        QVERIFY2(same, qPrintable(QStringLiteral("%1: AT-SPI %2, X server %3")
                                      .arg(text, describe(extents), describe(onScreen))));

        // Its active text: a focusable link with its text as name, inside the popup once
        // it is in full view.
        const std::optional<AtspiObject> link = m_atspi.find(*popup, [&](const AtspiObject& o) {
            return m_atspi.role(o) == AtspiReader::kRoleLink;
        });
        QVERIFY2(link, qPrintable(text + QStringLiteral(": no link")));
        QCOMPARE(m_atspi.name(*link), text);
        QVERIFY(m_atspi.hasState(*link, AtspiReader::kStateFocusable));
        QRect linkExtents;
        QVERIFY2(XSession::waitFor(
                     [&] {
                         linkExtents = m_atspi.screenExtents(*link);
                         return !linkExtents.isEmpty() && onScreen.contains(linkExtents);
                     },
                     3000),
                 qPrintable(QStringLiteral("%1: link %2, popup %3")
                                .arg(text, describe(linkExtents), describe(onScreen))));

        *found = link;
    }

    // Presses a link by its "Press" action, as a screen reader's user does.
    bool pressLink(const AtspiObject& link) {
        const int press = int(m_atspi.actionNames(link).indexOf(QStringLiteral("Press")));
        return press >= 0 && m_atspi.doAction(link, press);
    }

    XSession m_x;
    AtspiReader m_atspi;
};

QTEST_GUILESS_MAIN(TestPopupAccessibility)
#include "tst_a11y_e2e.moc"
