// SPDX-License-Identifier: MIT
// Action buttons drawn as icons by the notification server: notify-send asks for them with
// the action-icons hint, the screen shows the icon where the label would be, a screen reader
// still reads the label, the pointer resting on the icon brings up the label as a tooltip,
// and a click on the icon reaches notify-send. Under Xvfb and openbox,
// on the D-Bus session of an accessibility reader, so one bus carries both.
#include "strict_test.h"
#include "atspi_reader.h"
#include "frame_watch.h"
#include "icon_theme_fixture.h"
#include "xsession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr quint32 kRolePushButton = 43; // AtspiRole
constexpr quint32 kRoleToolTip = 64;
// The icon's colour: in no style's palette, so each pixel of it is the icon's.
constexpr QRgb kIconColour = 0xFFE0107A;
const QString kIconName = QStringLiteral("media-playback-start");

int pixelsOf(const std::vector<quint32>& pixels, QRgb colour) {
    return int(std::count(pixels.begin(), pixels.end(), quint32(colour & 0xFFFFFF)));
}

} // namespace

class TestActionIconsOnScreen : public StrictTest {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_x.start(&error), qPrintable(error));
        QVERIFY2(m_atspi.start(m_x.env(), &error), qPrintable(error));
        QVERIFY2(m_watch.start(m_x.display().toLatin1(), &error), qPrintable(error));
        QVERIFY(m_home.isValid());
        QVERIFY(writeFixtureIconTheme(m_home.filePath(QStringLiteral("data/icons")), kIconName, kIconColour));
    }
    void cleanup() { endProcess(m_server); }
    void cleanupTestCase() {
        m_watch.stop();
        m_atspi.stop();
    }

    // The same notification with and without the hint: with it, the button shows the icon
    // (and no longer the label), is still named by the label, and a click on it answers the
    // client with the action's key.
    void iconButtonReachesTheClient_data() {
        QTest::addColumn<QByteArray>("style");
        QTest::newRow("card") << QByteArray("card");
        QTest::newRow("office2003") << QByteArray("office2003");
    }

    void iconButtonReachesTheClient() {
        QFETCH(QByteArray, style);
        startServer("style=" + style + "\nicon-theme=Fixture\n");
        if (QTest::currentTestFailed())
            return;

        std::vector<quint32> label, icon;
        QRect labelArea, iconArea;
        showAndClick({}, QStringLiteral("Track one"), &label, &labelArea);
        if (QTest::currentTestFailed())
            return;
        showAndClick({QStringLiteral("-h"), QStringLiteral("boolean:action-icons:true")}, QStringLiteral("Track two"),
                     &icon, &iconArea);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(pixelsOf(label, kIconColour), 0);
        // The icon whole (16 px at the least), and nothing else of its colour.
        QVERIFY2(pixelsOf(icon, kIconColour) >= 16 * 16, qPrintable(QString::number(pixelsOf(icon, kIconColour))));
        QVERIFY2(pixelsOf(icon, kIconColour) <= 32 * 32, qPrintable(QString::number(pixelsOf(icon, kIconColour))));
        QVERIFY(!iconArea.isEmpty() && !labelArea.isEmpty());
        QVERIFY(icon != label);
    }

private:
    void startServer(const QByteArray& settings) {
        const QString conf = m_home.filePath(QStringLiteral("config/quorvel/notifyd.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(conf).absolutePath()));
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A stray press on the body would dismiss the popup rather than reach the button.
        f.write(settings + "on-button-left=none\n");
        f.close();
        m_server.setProcessEnvironment(env());
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral(QUORVEL_NOTIFYD_PATH), {QStringLiteral("--normal-time"), QStringLiteral("30000")});
        QVERIFY2(m_server.waitForStarted(10000), "the server did not start");
        QVERIFY2(XSession::waitFor([&] { return (m_app = m_atspi.application(m_server.processId())).has_value(); }, 15000),
                 "the server did not join the accessibility bus");
    }

    QProcessEnvironment env() const {
        QProcessEnvironment e = m_atspi.programEnvironment(m_x.env());
        e.insert(QStringLiteral("HOME"), m_home.path());
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        e.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        e.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        return e;
    }

    // notify-send with a Play action and `extra`, waiting for it: the button as a screen
    // reader finds it (a push button named Play), its pixels on the screen, and a click on
    // its middle, which notify-send must answer with the key.
    void showAndClick(const QStringList& extra, const QString& summary, std::vector<quint32>* pixels, QRect* area) {
        OwnedProcess client;
        client.setProcessEnvironment(env());
        client.start(QStringLiteral("notify-send"), QStringList{QStringLiteral("-A"), kIconName + QStringLiteral("=Play"),
                                                                QStringLiteral("-t"), QStringLiteral("0")} +
                                                        extra + QStringList{summary, QStringLiteral("Now playing")});
        QVERIFY2(client.waitForStarted(10000), "notify-send did not start");
        std::optional<AtspiObject> button;
        QVERIFY2(XSession::waitFor(
                     [&] {
                         for (const AtspiObject& popup : m_atspi.children(*m_app)) {
                             if (m_atspi.name(popup) != summary)
                                 continue;
                             button = m_atspi.find(popup, [&](const AtspiObject& o) {
                                 return m_atspi.role(o) == kRolePushButton && m_atspi.name(o) == QLatin1String("Play");
                             });
                         }
                         return button.has_value() && !m_atspi.screenExtents(*button).isEmpty();
                     },
                     15000),
                 qPrintable(summary + QStringLiteral(": no push button named Play\n") + m_x.describe()));
        *area = m_atspi.screenExtents(*button);
        // Its pixels once the popup has faded in and stands still.
        QVERIFY(XSession::waitFor(
            [&] {
                const std::vector<quint32> now = m_watch.rootPixels(*area);
                QThread::msleep(150);
                const bool still = now == m_watch.rootPixels(*area);
                *pixels = now;
                return still;
            },
            10000));
        if (!extra.isEmpty()) {
            // The pointer resting on the icon brings up its label as a tooltip, though the
            // popup never is the active window.
            m_x.pointAt(area->center() + QPoint(1, 1));
            m_x.pointAt(area->center());
            QString tip;
            const bool shown = XSession::waitFor(
                [&] {
                    for (const QString& w : m_x.viewableWindows(m_server.processId()))
                        if (m_x.property(w, "_NET_WM_WINDOW_TYPE").contains(QLatin1String("_NET_WM_WINDOW_TYPE_TOOLTIP")))
                            tip = w;
                    return !tip.isEmpty();
                },
                5000);
            QVERIFY2(shown, "no tooltip over the icon");
            // And what it says, as a screen reader reads it.
            QVERIFY2(XSession::waitFor(
                         [&] {
                             for (const AtspiObject& o : m_atspi.children(*m_app))
                                 if (m_atspi.role(o) == kRoleToolTip && m_atspi.name(o) == QLatin1String("Play"))
                                     return true;
                             return false;
                         },
                         5000),
                     "the tooltip does not say Play");
        }
        m_x.pointAt(area->center(), true);
        QVERIFY2(client.waitForFinished(10000), qPrintable(summary + QStringLiteral(": the click did not reach notify-send")));
        QCOMPARE(QString::fromLocal8Bit(client.readAllStandardOutput()).trimmed(), kIconName);
        // Gone before the next one comes, which then takes the same place.
        QVERIFY(XSession::waitFor([&] { return m_x.popupWindows(m_server.processId()).isEmpty(); }, 10000));
    }

    XSession m_x;
    AtspiReader m_atspi;
    FrameWatch m_watch;
    QTemporaryDir m_home;
    OwnedProcess m_server;
    std::optional<AtspiObject> m_app;
};

QTEST_GUILESS_MAIN(TestActionIconsOnScreen)
#include "tst_action_icons_e2e.moc"
