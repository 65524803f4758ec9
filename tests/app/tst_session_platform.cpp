// SPDX-License-Identifier: MIT
// Which platform the program asks Qt for, from the session it starts in.
#include "strict_test.h"
#include "app/session_platform.h"

#include <QtTest>

// Checks sessionplatform::choose against a table of sessions. Each row gives the platform the user
// chose, the session type and the Wayland display, then the expected answer. The three inputs are
// passed as arguments, so the session the test itself runs in does not matter.
class TestSessionPlatform : public StrictTest {
    Q_OBJECT
private slots:
    void choice_data() {
        QTest::addColumn<QByteArray>("chosen");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("expected");

        // Qt tries the platforms of such a list from left to right, so wayland is used only if xcb
        // cannot be started.
        const QByteArray xcbFirst = "xcb;wayland";
        QTest::newRow("X11 session")
            << QByteArray() << QByteArray("x11") << QByteArray() << QByteArray();
        QTest::newRow("no session type, no Wayland")
            << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("Wayland session")
            << QByteArray() << QByteArray("wayland") << QByteArray("wayland-0") << xcbFirst;
        // Either sign of Wayland is enough alone: the session type here, the display name in the
        // next row.
        QTest::newRow("Wayland session type alone")
            << QByteArray() << QByteArray("wayland") << QByteArray() << xcbFirst;
        QTest::newRow("Wayland display alone")
            << QByteArray() << QByteArray() << QByteArray("wayland-1") << xcbFirst;
        // A choice by the user wins over both signs of Wayland, and the result stays empty.
        QTest::newRow("user chose wayland") << QByteArray("wayland") << QByteArray("wayland")
                                            << QByteArray("wayland-0") << QByteArray();
        QTest::newRow("user chose offscreen")
            << QByteArray("offscreen") << QByteArray("wayland") << QByteArray() << QByteArray();
        QTest::newRow("user chose xcb in X11")
            << QByteArray("xcb") << QByteArray("x11") << QByteArray() << QByteArray();
    }

    void choice() {
        QFETCH(QByteArray, chosen);
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, expected);
        QCOMPARE(sessionplatform::choose(chosen, sessionType, waylandDisplay), expected);
    }
};

QTEST_GUILESS_MAIN(TestSessionPlatform)
#include "tst_session_platform.moc"
