// SPDX-License-Identifier: MIT
// Closing the window during a pacing wait: the wait ends at once, no run in progress shows
// another popup, and the application's loop ends with 0. Runs the real event loop, so it
// has its own executable. Timer1 ticks as fast as the loop turns; the nested click and the
// close come at a given tick.

#include "strict_test.h"
#include "burst_harness.h"

#include "reported_errors.h"

#include <QCoreApplication>
#include <QTest>

class TestMultipleClose : public StrictTest {
    Q_OBJECT

  private slots:
    void closeDuringWait_data();
    void closeDuringWait();
};

void TestMultipleClose::closeDuringWait_data() {
    // clicked at tick 4 of the outer run's second wait; empty for none
    QTest::addColumn<QString>("nested");
    // tick of the innermost run's second wait; 0 is its first pass
    QTest::addColumn<int>("closeAt");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QString>("showTicks"); // the tick count at every popup

    QTest::newRow("while counting") << "" << 4 << "1 2" << "0 15";
    QTest::newRow("during the first pass") << "" << 0 << "1 2" << "0 15";
    QTest::newRow("in a nested Show Multiple") << "Command5" << 4 << "1 2 1 2" << "0 15 19 35";
    QTest::newRow("in a nested Multiple Styles") << "Command6" << 4 << "1 2 1 2" << "0 15 19 35";
}

void TestMultipleClose::closeDuringWait() {
    QFETCH(QString, nested);
    QFETCH(int, closeAt);
    QFETCH(QString, ids);
    QFETCH(QString, showTicks);

    QStringList reported;
    ReportedErrors reporting(reported);

    auto h = std::make_unique<BurstHarness>();
    Form& f = h->form();
    h->window().show();

    int secondPopups = 0;
    int ticksAtClose = -1;
    h->onShow([&](qint32 id) {
        if (id != 2)
            return;
        ++secondPopups;
        const bool innermost = nested.isEmpty() || secondPopups == 2;
        if (!innermost) {
            h->afterTicks(4, [&] { h->button(nested)->click(); });
            return;
        }
        h->afterTicks(closeAt, [&] {
            ticksAtClose = h->ticks;
            h->window().close();
        });
    });

    QTimer::singleShot(0, f.MainFrm, [&] { h->button(QStringLiteral("Command5"))->click(); });
    const int code = QCoreApplication::exec();

    QCOMPARE(code, 0);
    QCOMPARE(h->shownIds(), idList(ids));
    QCOMPARE(h->showTicks, idList(showTicks));
    QCOMPARE(ticksAtClose, h->showTicks.last() + closeAt);
    // A tick already due may be handled in the same pass as the close, none after it.
    QVERIFY2(h->ticks - ticksAtClose <= 1, qPrintable(QString::number(h->ticks - ticksAtClose)));
    QVERIFY(!f.Timer1->isActive());
    QVERIFY(f.closing);
    QVERIFY(reported.isEmpty());

    // Nothing of a finished run may touch the window once it is gone.
    h.reset();
    QCoreApplication::processEvents();
}

QTEST_MAIN(TestMultipleClose)
#include "tst_multiple_close.moc"
