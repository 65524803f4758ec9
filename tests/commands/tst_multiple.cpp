// SPDX-License-Identifier: MIT
// "Show &Multiple" and "Multiple Styles" with the recording stand-in: the call sequences, the
// pacing wait, re-entry during a wait, and errors. Timer1 ticks as fast as the loop turns and
// nested commands come at a given tick, so every wait is checked by its exact count of ticks;
// one real-time smoke test runs a burst on the real 25 ms ticks.

#include "strict_test.h"
#include "burst_harness.h"

#include "app/error_boundary.h"
#include "commands/pacing.h"
#include "commands/show_commands.h"
#include "dispatch/properties.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QPointer>
#include <QTest>

#include <ctime>

using popup::DispId;
using popup::Variant;
using Kind = popup::RecordingDispatch::Kind;

namespace {

// The properties each burst assigns before its turns, in their order.
// clang-format off
const QStringList kShowMultiplePrelude = {
    "SpeedAdjust",     "RememberDragLocation", "FadeInStyle",         "PopupWidth",
    "PopupHeight",     "AutoSize",             "FadeInSpeed",         "FadeOutSpeed",
    "PopupDelay",      "TextAlignment",        "PopupPicture",        "PictureSize",
    "ShowCloseButton", "ShowLockButton",       "ShowArrowButton",     "PreventOverlay",
    "LockOnClick",     "HighlightActiveText",  "PopupLocation",       "PopupTop",
    "PopupLeft",       "AllowDrag",            "ProcessMouseOverEvents", "PopupStyle"};

const QStringList kMultipleStylesPrelude = {
    "SpeedAdjust",     "RememberDragLocation", "PopupWidth",          "PopupHeight",
    "AutoSize",        "FadeInStyle",          "FadeInSpeed",         "FadeOutSpeed",
    "PopupDelay",      "TextAlignment",        "PopupPicture",        "PictureSize",
    "ShowCloseButton", "ShowLockButton",       "ShowArrowButton",     "PreventOverlay",
    "LockOnClick",     "HighlightActiveText",  "PopupLocation",       "PopupTop",
    "PopupLeft",       "AllowDrag",            "ProcessMouseOverEvents"};
// clang-format on

QString nameOf(const popup::RecordingDispatch::Record& r) {
    return popup::describeDispId(r.id);
}

struct Reported {
    QString handler;
    QString message;
};

} // namespace

class TestMultiple : public StrictTest {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void tickSaturates_data();
    void tickSaturates();

    void fullRun_data();
    void fullRun();

    void realTimeSmoke();

    void nestedRun_data();
    void nestedRun();

    void heldWaitEndsAtNextCheck();

    void errorEndsRun_data();
    void errorEndsRun();
    void errorInNestedRunEndsOnlyIt();

  private:
    QList<Reported> m_reported;
};

void TestMultiple::init() {
    StrictTest::init();
    m_reported.clear();
    boundary::setReporter([this](const QString& handler, const QString& message) {
        m_reported.append({handler, message});
    });
}

void TestMultiple::cleanup() {
    boundary::setReporter({});
}

void TestMultiple::tickSaturates_data() {
    QTest::addColumn<qint16>("before");
    QTest::addColumn<qint16>("after");
    QTest::newRow("first tick") << qint16(0) << qint16(1);
    QTest::newRow("fifteenth tick") << qint16(14) << qint16(15);
    QTest::newRow("reaches the top") << qint16(32766) << qint16(32767);
    QTest::newRow("stays at the top") << qint16(32767) << qint16(32767);
}

void TestMultiple::tickSaturates() {
    QFETCH(qint16, before);
    QFETCH(qint16, after);
    BurstHarness h;
    h.form().tickCounter = before;
    commands::countTick(h.form());
    QCOMPARE(h.form().tickCounter, after);
}

void TestMultiple::fullRun_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("customChoices"); // "Custom - 99" colours and "Custom = 99" picture
    QTest::addColumn<int>("style");          // Combo10's position
    QTest::addColumn<QStringList>("prelude");
    QTest::addColumn<bool>("alternates");

    QStringList customMultiple = kShowMultiplePrelude;
    customMultiple.insert(2, "CustomPicture");
    QStringList customStyles = kMultipleStylesPrelude;
    customStyles.insert(2, "CustomPicture");

    QTest::newRow("Show Multiple") << "Command5" << false << 0 << kShowMultiplePrelude << false;
    QTest::newRow("Show Multiple, custom choices, second style")
        << "Command5" << true << 1 << customMultiple << false;
    QTest::newRow("Multiple Styles") << "Command6" << false << 0 << kMultipleStylesPrelude << true;
    QTest::newRow("Multiple Styles, custom choices, second style")
        << "Command6" << true << 1 << customStyles << true;
}

void TestMultiple::fullRun() {
    QFETCH(QString, button);
    QFETCH(bool, customChoices);
    QFETCH(int, style);
    QFETCH(QStringList, prelude);
    QFETCH(bool, alternates);

    BurstHarness h;
    Form& f = h.form();
    if (customChoices) {
        f.Combo1->setListIndex(f.Combo1->listCount() - 1);
        f.Combo2->setListIndex(7);
    }
    f.Combo10->setListIndex(style);
    f.List1->addItem(QStringLiteral("from an earlier run"));
    const QString firstText = f.Text1->text();
    h.control().clear();

    struct AtShow {
        int ticks;
        qint16 counter;
        bool timerActive;
        int logLines;
    };
    QList<AtShow> atShow;
    h.onShow([&](qint32 id) {
        atShow.append({h.ticks, f.tickCounter, f.Timer1->isActive(), f.List1->count()});
        // Earlier popups report during the wait and the log takes their events.
        if (id == 1)
            h.afterTicks(0, [&h] { h.control().raise(popup::ControlEvent::PopupWindowClose, 1); });
        // Edited while the second popup's wait counts: the later popups take the new text.
        if (id == 2)
            h.afterTicks(7, [&f] { f.Text1->setText(QStringLiteral("Edited")); });
    });

    h.button(button)->click();

    // The whole sequence: the transfer rows, then per turn the style pair (Multiple Styles),
    // ColorScheme and ShowPopup.
    QStringList expected = prelude;
    for (int k = 1; k <= 5; ++k) {
        if (alternates)
            expected << "PopupStyle"
                     << "StyleFlag";
        expected << "ColorScheme"
                 << "ShowPopup";
    }
    const auto& records = h.control().records();
    QStringList names;
    for (const auto& r : records)
        names << nameOf(r);
    QCOMPARE(names, expected);

    if (!alternates)
        QCOMPARE(records.at(prelude.indexOf("PopupStyle")).args.at(0), Variant::i4(style));
    if (customChoices)
        QCOMPARE(h.control().settings().popupPicture, 7);

    int turn = 0;
    for (qsizetype i = prelude.size(); i < records.size(); ++i) {
        const auto& r = records.at(i);
        if (r.id == DispId::PopupStyle)
            QCOMPARE(r.args.at(0), Variant::i4((turn + 1) % 2 == 0 ? 1 : 0));
        if (r.id == DispId::StyleFlag)
            QCOMPARE(r.args.at(0), Variant::boolean((turn + 1) % 2 != 0));
        if (r.id == DispId::ColorScheme)
            QCOMPARE(r.args.at(0), Variant::i4(turn + 1));
        if (r.id == DispId::ShowPopup) {
            ++turn;
            QCOMPARE(r.kind, Kind::Call);
            QCOMPARE(r.args.at(0), Variant::i4(turn));
            QCOMPARE(r.args.at(1), Variant::bstr(turn <= 2 ? firstText : QStringLiteral("Edited")));
            QCOMPARE(r.args.at(2), Variant::bstr(f.Text2->text()));
        }
    }

    // Each popup after the first comes after a wait of exactly 15 ticks, with Timer1 off;
    // the last wait counts its 15 too before the click returns.
    QCOMPARE(atShow.size(), 5);
    for (int k = 0; k < 5; ++k) {
        QCOMPARE(atShow[k].ticks, 15 * k);
        QCOMPARE(atShow[k].counter, qint16(k == 0 ? 0 : 15));
        QVERIFY(!atShow[k].timerActive);
    }
    QCOMPARE(atShow[0].logLines, 0);
    QCOMPARE(f.List1->count(), 1);
    QCOMPARE(f.List1->item(0)->text(), QStringLiteral("Popup Window Close: 1"));
    QCOMPARE(h.ticks, 75);
    QCOMPARE(f.tickCounter, qint16(15));
    QVERIFY(!f.Timer1->isActive());
    QVERIFY(m_reported.isEmpty());
}

// Real-time smoke test, the only one here on the real 25 ms Timer1 (about 2 s): the popups
// come paced, 15 ticks and at least 375 ms apart. Between ticks the wait sleeps: a burst
// costs a small part of its time in processor time, where a polling loop would use all of
// it. The burst runs inside an event loop, as a click does, and asks for a deferred deletion
// during a wait, as a closing popup does; a pending deletion must not keep the wait awake.
void TestMultiple::realTimeSmoke() {
    BurstHarness h(BurstHarness::Ticks::Real);
    QCOMPARE(h.form().Timer1->interval(), 25);
    constexpr qint64 kWaitMs = 15 * 25;
    QPointer<QObject> doomed = new QObject;
    QElapsedTimer clock;
    QList<qint64> msAtShow;
    h.onShow([&](qint32 id) {
        msAtShow << clock.elapsed();
        if (id == 1)
            QTimer::singleShot(10, h.form().MainFrm, [&] { doomed->deleteLater(); });
    });
    std::clock_t cpuBefore = 0;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        cpuBefore = std::clock();
        clock.start();
        h.button(QStringLiteral("Command5"))->click();
        loop.quit();
    });
    loop.exec();
    const double wallMs = double(clock.elapsed());
    const double cpuMs = 1000.0 * double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    QCOMPARE(h.shownIds(), idList("1 2 3 4 5"));
    QCOMPARE(h.showTicks, (QList<int>{0, 15, 30, 45, 60}));
    QCOMPARE(h.ticks, 75);
    // Loose bounds: a tick never comes early, but a busy machine may hold it up.
    for (int k = 1; k < 5; ++k)
        QVERIFY2(msAtShow[k] - msAtShow[k - 1] >= kWaitMs - 5,
                 qPrintable(QStringLiteral("popup %1 after %2 ms")
                                .arg(k + 1)
                                .arg(msAtShow[k] - msAtShow[k - 1])));
    QVERIFY2(wallMs >= 5 * kWaitMs - 5 && wallMs < 4 * 5 * kWaitMs,
             qPrintable(QStringLiteral("burst took %1 ms").arg(wallMs)));
    QVERIFY2(cpuMs < 0.25 * wallMs,
             qPrintable(QStringLiteral("%1 ms of processor time in %2 ms").arg(cpuMs).arg(wallMs)));
    QTRY_VERIFY(doomed.isNull());
}

void TestMultiple::nestedRun_data() {
    QTest::addColumn<QString>("outer");
    QTest::addColumn<QString>("nested");
    QTest::addColumn<int>("atTick"); // of the outer run's second wait; 0 is its first pass
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QString>("showTicks"); // the tick count at every popup
    QTest::addColumn<int>("endTicks");      // when the outer run returns
    QTest::addColumn<bool>("resumes");      // the interrupted wait goes on counting
    QTest::addColumn<int>("styleAfter");    // PopupStyle of the outer run's later popups

    // The nested burst takes its own five waits of 15 and leaves the counter full, so the
    // outer wait ends at its next check; Show Message has no wait and the outer one resumes.
    // The first pass of the nested burst's first wait still takes a tick of the outer wait's
    // Timer1 (20), then resets the counter. Started in the first pass, before the outer wait
    // resets the counter, the nested burst leaves the outer wait all its 15 ticks.
    const QString nestedBurst = "0 15 19 35 50 65 80 95 110 125";
    QTest::newRow("Show Multiple during counting")
        << "Command5"
        << "Command5" << 4 << "1 2 1 2 3 4 5 3 4 5" << nestedBurst << 140 << false << 1;
    QTest::newRow("Show Multiple during the first pass")
        << "Command5"
        << "Command5" << 0 << "1 2 1 2 3 4 5 3 4 5" << "0 15 15 30 45 60 75 105 120 135" << 150
        << true << 1;
    QTest::newRow("Multiple Styles in Show Multiple")
        << "Command5"
        << "Command6" << 4 << "1 2 1 2 3 4 5 3 4 5" << nestedBurst << 140 << false << 0;
    QTest::newRow("Show Multiple in Multiple Styles")
        << "Command6"
        << "Command5" << 4 << "1 2 1 2 3 4 5 3 4 5" << nestedBurst << 140 << false << -1;
    QTest::newRow("Show Message during counting")
        << "Command5"
        << "Command4" << 4 << "1 2 0 3 4 5" << "0 15 19 30 45 60" << 75 << true << 1;
}

void TestMultiple::nestedRun() {
    QFETCH(QString, outer);
    QFETCH(QString, nested);
    QFETCH(int, atTick);
    QFETCH(QString, ids);
    QFETCH(QString, showTicks);
    QFETCH(int, endTicks);
    QFETCH(bool, resumes);
    QFETCH(int, styleAfter);

    BurstHarness h;
    Form& f = h.form();
    f.Combo10->setListIndex(1);
    h.control().clear();

    enum class Phase { Outer, Nested, OuterAgain } phase = Phase::Outer;
    int ticksAtOuterSecond = -1, ticksAtClick = -1, ticksAtNestedReturn = -1,
        ticksAtOuterThird = -1;
    bool logEmptiedByNested = false;
    QList<qint32> outerStylesAfter;

    QObject::connect(h.button(nested), &QPushButton::clicked, &h.window(), [&] {
        if (phase == Phase::Nested) {
            phase = Phase::OuterAgain;
            ticksAtNestedReturn = h.ticks;
        }
    });
    h.onShow([&](qint32 id) {
        switch (phase) {
        case Phase::Outer:
            if (id == 2 && ticksAtOuterSecond < 0) {
                ticksAtOuterSecond = h.ticks;
                h.afterTicks(atTick, [&] {
                    ticksAtClick = h.ticks;
                    f.List1->addItem(QStringLiteral("before the nested run"));
                    phase = Phase::Nested;
                    h.button(nested)->click();
                });
            }
            break;
        case Phase::Nested:
            if (f.List1->count() == 0)
                logEmptiedByNested = true;
            break;
        case Phase::OuterAgain:
            if (ticksAtOuterThird < 0)
                ticksAtOuterThird = h.ticks;
            outerStylesAfter << h.control().settings().popupStyle;
            break;
        }
    });

    h.button(outer)->click();

    QCOMPARE(h.shownIds(), idList(ids));
    QCOMPARE(h.showTicks, idList(showTicks));
    QCOMPARE(h.ticks, endTicks);
    QVERIFY(logEmptiedByNested);
    QVERIFY(ticksAtNestedReturn >= 0 && ticksAtOuterThird >= 0);
    const int countedBeforeNested = ticksAtClick - ticksAtOuterSecond;
    const int countedAfterNested = ticksAtOuterThird - ticksAtNestedReturn;
    QCOMPARE(countedBeforeNested, atTick);
    QCOMPARE(countedAfterNested, resumes ? 15 - atTick : 0);
    if (styleAfter >= 0)
        QCOMPARE(outerStylesAfter, QList<qint32>(3, styleAfter));
    QCOMPARE(f.tickCounter, qint16(15));
    QVERIFY(!f.Timer1->isActive());
    QVERIFY(m_reported.isEmpty());
}

// A nested handler that holds the wait in a loop of its own (a modal dialog does) lets the
// ticks run past 15; the wait then ends at its first check, counting no further tick.
void TestMultiple::heldWaitEndsAtNextCheck() {
    BurstHarness h;
    Form& f = h.form();
    int ticksAtRelease = -1;
    QList<int> ticksAtShow;
    QList<qint16> counterAtShow;
    h.onShow([&](qint32 id) {
        ticksAtShow << h.ticks;
        counterAtShow << f.tickCounter;
        if (id != 1)
            return;
        h.afterTicks(2, [&] {
            QEventLoop held;
            QObject::connect(f.Timer1, &QTimer::timeout, &held, [&] {
                if (f.tickCounter >= 40)
                    held.quit();
            });
            held.exec();
            ticksAtRelease = h.ticks;
        });
    });

    h.button(QStringLiteral("Command5"))->click();

    QCOMPARE(ticksAtShow.size(), 5);
    QCOMPARE(ticksAtRelease, 40);
    QCOMPARE(ticksAtShow[1], ticksAtRelease);
    QCOMPARE(counterAtShow[1], qint16(40));
    QCOMPARE(ticksAtShow, (QList<int>{0, 40, 55, 70, 85}));
    QCOMPARE(h.ticks, 100);
}

void TestMultiple::errorEndsRun_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("width"); // Text3
    QTest::addColumn<int>("refused");   // dispatch identifier refused, 0 for none
    QTest::addColumn<int>("refusedValue");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QStringList>("lastRecords");

    const int showPopup = int(DispId::ShowPopup);
    const int colorScheme = int(DispId::ColorScheme);
    QTest::newRow("Show Multiple, third ShowPopup refused")
        << "Command5"
        << "0" << showPopup << 3 << "1 2" << QStringList{"put ColorScheme VT_I4 3"};
    QTest::newRow("Multiple Styles, fourth ColorScheme refused")
        << "Command6"
        << "0" << colorScheme << 4 << "1 2 3"
        << QStringList{"put PopupStyle VT_I4 1", "put StyleFlag VT_BOOL false"};
    QTest::newRow("Show Multiple, width overflows")
        << "Command5"
        << "2147483648" << 0 << 0 << "" << QStringList{"put FadeInStyle VT_I4 0"};
    QTest::newRow("Multiple Styles, width overflows")
        << "Command6"
        << "2147483648" << 0 << 0 << "" << QStringList{"put RememberDragLocation VT_BOOL false"};
}

void TestMultiple::errorEndsRun() {
    QFETCH(QString, button);
    QFETCH(QString, width);
    QFETCH(int, refused);
    QFETCH(int, refusedValue);
    QFETCH(QString, ids);
    QFETCH(QStringList, lastRecords);

    BurstHarness h;
    Form& f = h.form();
    f.Text3->setText(width);
    h.control().clear();
    h.control().refuseWhen([=](const popup::RecordingDispatch::Record& r) {
        return int(r.id) == refused && r.args.at(0).number == refusedValue;
    });

    h.button(button)->click();

    QCOMPARE(h.shownIds(), idList(ids));
    const QStringList lines = h.control().lines();
    QCOMPARE(lines.mid(lines.size() - lastRecords.size()), lastRecords);
    QVERIFY(!f.Timer1->isActive());
    QCOMPARE(m_reported.size(), 1);
    QCOMPARE(m_reported[0].handler, button == "Command5" ? "Show Multiple" : "Multiple Styles");
}

void TestMultiple::errorInNestedRunEndsOnlyIt() {
    BurstHarness h;
    Form& f = h.form();
    bool nestedStarted = false;
    h.onShow([&](qint32 id) {
        if (id == 2 && !nestedStarted) {
            h.afterTicks(4, [&] {
                nestedStarted = true;
                h.control().refuseWhen([](const popup::RecordingDispatch::Record& r) {
                    return r.id == DispId::ShowPopup && r.args.at(0).number == 2;
                });
                h.button(QStringLiteral("Command6"))->click();
                h.control().refuseWhen({});
            });
        }
    });

    h.button(QStringLiteral("Command5"))->click();

    QCOMPARE(h.shownIds(), idList("1 2 1 3 4 5"));
    // The nested run fails after its first wait (its first pass takes tick 20, then it counts
    // 15), which filled the counter: the outer wait ends at once and the outer run goes on
    // with its own waits of 15.
    QCOMPARE(h.showTicks, (QList<int>{0, 15, 19, 35, 50, 65}));
    QCOMPARE(h.ticks, 80);
    QCOMPARE(m_reported.size(), 1);
    QCOMPARE(m_reported[0].handler, QStringLiteral("Multiple Styles"));
    QVERIFY(!f.Timer1->isActive());
}

QTEST_MAIN(TestMultiple)
#include "tst_multiple.moc"
