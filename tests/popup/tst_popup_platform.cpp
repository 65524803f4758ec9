// SPDX-License-Identifier: MIT
// The Qt platform a program whose only windows are popups starts on, decided before its
// application object exists from what the user chose and what the compositor offers.
#include "strict_test.h"
#include "popup/popup_surface.h"

#include <QTest>

using namespace popup;

Q_DECLARE_METATYPE(popup::LayerShell)

namespace {

// What the compositor is said to offer, and how often it was asked.
LayerShell g_offered = LayerShell::NoCompositor;
int g_asked = 0;
LayerShell ask() {
    ++g_asked;
    return g_offered;
}

} // namespace

class TestPopupPlatform : public StrictTest {
    Q_OBJECT
private slots:
    void popupOnlyPlatform_data() {
        QTest::addColumn<QByteArray>("chosen");
        QTest::addColumn<bool>("waylandSession");
        QTest::addColumn<LayerShell>("offered");
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<bool>("asks");   // whether the compositor is asked at all
        QTest::addColumn<QString>("says"); // a word of the log line; empty: none

        QTest::newRow("the user's choice") << QByteArray("xcb") << true << LayerShell::Offered << QByteArray() << false << QString();
        QTest::newRow("an X11 session") << QByteArray() << false << LayerShell::Offered << QByteArray() << false << QString();
        QTest::newRow("layer surfaces") << QByteArray() << true << LayerShell::Offered << QByteArray("wayland;xcb") << true << QString();
        QTest::newRow("none offered: XWayland, else ordinary windows")
            << QByteArray() << true << LayerShell::Absent << QByteArray("xcb;wayland") << true << QStringLiteral("zwlr_layer_shell_v1");
        QTest::newRow("built without Wayland") << QByteArray() << true << LayerShell::NotBuilt << QByteArray("xcb;wayland") << true << QStringLiteral("without Wayland");
        QTest::newRow("no compositor answers") << QByteArray() << true << LayerShell::NoCompositor << QByteArray("xcb") << true << QStringLiteral("no Wayland compositor");
    }

    void popupOnlyPlatform() {
        QFETCH(QByteArray, chosen);
        QFETCH(bool, waylandSession);
        QFETCH(LayerShell, offered);
        QFETCH(QByteArray, platform);
        QFETCH(bool, asks);
        QFETCH(QString, says);
        g_offered = offered;
        g_asked = 0;
        QString why;
        QCOMPARE(popup::popupOnlyPlatform(chosen, waylandSession, ask, &why), platform);
        // Asking opens a connection to the compositor: only when the answer matters.
        QCOMPARE(g_asked, asks ? 1 : 0);
        if (says.isEmpty())
            QVERIFY2(why.isEmpty(), qPrintable(why));
        else
            QVERIFY2(why.contains(says), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(TestPopupPlatform)
#include "tst_popup_platform.moc"
