// SPDX-License-Identifier: MIT
// With no screen at all, popups wait for one instead of being placed on an invented screen.
#include "strict_test.h"
#include "popup/popup_control.h"

#include <QApplication>
#include <QTemporaryFile>
#include <QTest>

using namespace popup;

// Starts the application on an offscreen platform whose layout lists no screens, shows two popups
// and checks that both are queued, none is visible and none has been reported closed. Leaving the
// inner scope destroys the control, and with it each waiting popup must be reported as Dropped, in
// the order shown. The list of closes lives outside that scope because the reports arrive during
// destruction.
class TestPopupNoScreen : public StrictTest {
    Q_OBJECT
private slots:
    void popupsWaitAndAreDroppedWithTheControl() {
        QVERIFY(!QGuiApplication::primaryScreen());
        QList<std::pair<qint32, CloseReason>> closes;
        {
            PopupControl control;
            QObject::connect(&control, &PopupControl::closed,
                             [&closes](PopupKey, qint32 id, CloseReason r) { closes.append({id, r}); });
            QTest::ignoreMessage(QtWarningMsg, "no screen: popups wait until one appears");
            control.show(1, QStringLiteral("Saved"), QString());
            QCoreApplication::processEvents();
            control.show(2, QStringLiteral("Sent"), QString()); // said once only
            QCoreApplication::processEvents();
            QCOMPARE(control.visibleCount(), 0);
            QCOMPARE(control.queuedCount(), 2);
            QVERIFY(closes.isEmpty());
        }
        QCOMPARE(closes, (QList<std::pair<qint32, CloseReason>>{{1, CloseReason::Dropped},
                                                                {2, CloseReason::Dropped}}));
    }
};

int main(int argc, char* argv[]) {
    QTemporaryFile layout;
    if (!layout.open())
        return 1;
    layout.write(R"({"screens": []})");
    layout.close();
    // Must be set before QApplication is constructed, since that is when Qt loads its platform
    // plugin and hands it these arguments.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + layout.fileName().toLocal8Bit());
    QApplication app(argc, argv);
    TestPopupNoScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_popup_noscreen.moc"
