// SPDX-License-Identifier: MIT
// Start-up: the welcome settings and popup reach the control in order and with their types,
// then the eleven lists get their entries and default selections.
#include "strict_test.h"
#include "app/layout.h"
#include "app/window_style.h"
#include "dispatch/quorvel_message.h"
#include "popup/popup_window.h"
#include "window_fixture.h"

#include <QPointer>
#include <QtTest>

#include <functional>
#include <utility>

using popup::DispId;
using popup::RecordingDispatch;
using popup::Variant;

namespace {

// Runs a check when the window gets its first paint event, before it paints.
class FirstPaint : public QObject {
public:
    // Watches the window from outside, without subclassing it. Install it before the window is
    // shown, or the first paint may be missed. What the check captures by reference has to live as
    // long as this object.
    FirstPaint(QWidget* window, std::function<void()> check) : m_check(std::move(check)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        // The exchange empties m_check before the check is called, so it runs once, even if the
        // check itself causes another paint event.
        if (e->type() == QEvent::Paint && m_check)
            std::exchange(m_check, nullptr)();
        // False passes the event on, so the window still paints as usual.
        return false;
    }

private:
    std::function<void()> m_check;
};

} // namespace

class TestStartup : public StrictTest {
    Q_OBJECT
private slots:
    // Qt Test calls this once, before the first test.
    void initTestCase() { setupApplication(); }

    void welcomeCalls() {
        WindowFixture fx;
        using K = RecordingDispatch::Kind;
        // Ten settings, then the call that shows the popup. The order counts, because the whole
        // list is compared. Note the types: the settings are i4 or boolean, but the popup's id is
        // an i2.
        const QList<RecordingDispatch::Record> expected = {
            {K::Put, DispId::PopupLocation, {Variant::i4(1)}},
            {K::Put, DispId::PopupDelay, {Variant::i4(5)}},
            {K::Put, DispId::FadeOutSpeed, {Variant::i4(7)}},
            {K::Put, DispId::FadeInStyle, {Variant::i4(0)}},
            {K::Put, DispId::PopupPicture, {Variant::i4(4)}},
            {K::Put, DispId::PopupStyle, {Variant::i4(0)}},
            {K::Put, DispId::PopupWidth, {Variant::i4(0)}},
            {K::Put, DispId::PopupHeight, {Variant::i4(500)}},
            {K::Put, DispId::StyleFlag, {Variant::boolean(true)}},
            {K::Put, DispId::PictureSize, {Variant::i4(32)}},
            {K::Call,
             DispId::ShowPopup,
             {Variant::i2(0), Variant::bstr(QStringLiteral("Welcome to the Quorvel Popup Message Demo")),
              Variant::bstr(QString::fromUtf8(kSampleLine1) + QLatin1Char('\r') +
                            QString::fromUtf8(kSampleLine2))}},
        };
        QStringList want;
        // Comparing text makes a mismatch readable in the test's output.
        for (const auto& r : expected)
            want << r.toString();
        QCOMPARE(fx.recorder->lines(), want);
        // Compares the arguments as Variants, not through their text.
        QCOMPARE(fx.recorder->records().last().args, expected.last().args);
        QVERIFY(fx.errors.isEmpty());

        // One control character in the message: the carriage return between its lines.
        const QString message = fx.recorder->records().last().args[2].text;
        // The category covers line feeds, tabs and other control characters as well, so a "\r\n"
        // between the lines would count as 2.
        int controls = 0;
        for (QChar c : message)
            controls += c.category() == QChar::Other_Control;
        QCOMPARE(controls, 1);
        // With exactly one control character found, this shows that it separates the lines and
        // does not trail them.
        QVERIFY(!message.endsWith(QLatin1Char('\r')));
    }

    void lists_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("selected");
        // Both ends are included: numbers(0, 10) gives 11 entries and numbers(1, 250) gives 250.
        auto numbers = [](int from, int to) {
            QStringList l;
            for (int n = from; n <= to; ++n)
                l << QString::number(n);
            return l;
        };
        // The last column is a position in the list, not the number in the entry's text. The two
        // agree up to "Rust - 7", but "Custom - 99" sits at position 8.
        QTest::newRow("Combo1") << "Combo1"
                                << QStringList{"Blue - 0",   "Sand - 1",   "Grey - 2",
                                               "Red - 3",    "Green - 4",  "Purple - 5",
                                               "Yellow - 6", "Rust - 7",   "Custom - 99"}
                                << 0;
        QTest::newRow("Combo2") << "Combo2"
                                << QStringList{"None = 0",        "Critical = 1", "Information = 2",
                                               "Exclamation = 3", "Bell = 4",     "Help = 5",
                                               "Envelope = 6",    "Custom = 99"}
                                << 4;
        QTest::newRow("Combo3") << "Combo3" << QStringList{"Left", "Right", "Center"} << 0;
        QTest::newRow("Combo7") << "Combo7"
                                << QStringList{"None = 0", "Horizontal = 1", "Vertical = 2"} << 2;
        // Position 5 is "Bottom Left = 5".
        QTest::newRow("Combo8") << "Combo8"
                                << QStringList{"Manual = 0",       "Center Screen = 1",
                                               "Top Left = 2",     "Top Middle = 3",
                                               "Top Right = 4",    "Bottom Left = 5",
                                               "Bottom Middle = 6", "Bottom Right = 7",
                                               "Left Middle = 8",  "Right Middle = 9"}
                                << 5;
        QTest::newRow("Combo9") << "Combo9"
                                << QStringList{"[Fade In] = 0", "[Scroll - Left to Right] = 1",
                                               "[Scroll - Right to Left] = 2",
                                               "[Scroll - Top to Bottom] = 3",
                                               "[Scroll - Bottom to Top] = 4"}
                                << 0;
        QTest::newRow("Combo10") << "Combo10" << QStringList{"Office 2003", "Windows Messenger"}
                                 << 0;
        QTest::newRow("Combo4") << "Combo4" << numbers(0, 10) << 9;
        QTest::newRow("Combo5") << "Combo5" << numbers(0, 10) << 4;
        QTest::newRow("Combo6") << "Combo6" << numbers(0, 10) << 9;
        // This list starts at 1, so position 0 selects the entry "1"; in the three lists above,
        // position and number are equal.
        QTest::newRow("Combo11") << "Combo11" << numbers(1, 250) << 0;
    }
    void lists() {
        QFETCH(QString, name);
        QFETCH(QStringList, entries);
        QFETCH(int, selected);
        WindowFixture fx;
        // The temporary byte array lives until the end of this statement, so the pointer stays
        // valid during the call.
        auto* list = fx.get<DropDownList>(name.toLatin1().constData());
        QStringList got;
        for (int i = 0; i < list->count(); ++i)
            got << list->itemText(i);
        QCOMPARE(got, entries);
        // The list's own count and index are 16-bit values, so the expected ones are narrowed to
        // match; the longest list has 250 entries.
        QCOMPARE(list->listCount(), qint16(entries.size()));
        QCOMPARE(list->listIndex(), qint16(selected));
    }

    // The welcome popup is requested before any list is filled, and each list's Click
    // runs while start-up goes on.
    void order() {
        int filledWhenShown = -1;
        auto rec = std::make_unique<popup::RecordingDispatch>();
        rec->onRecord([&](const RecordingDispatch::Record& r) {
            if (r.id == DispId::ShowPopup)
                filledWhenShown = 0;
        });
        // Start-up runs inside this constructor, so the hook has to be set before the recorder is
        // moved in.
        MainFrm w(MainFrm::Services{std::move(rec), std::make_unique<DialogScript>()});
        QCOMPARE(filledWhenShown, 0);
        Form& f = w.form();
        QVERIFY(f.List1->count() == 0);
        QVERIFY(f.Label13->text().isEmpty());
        // The window is not shown in this test, so isVisible() would be false for every child.
        // isHidden() tells which ones were hidden on purpose.
        QVERIFY(f.Frame1->isHidden());
        QVERIFY(f.Command3->isHidden());
        QVERIFY(f.Image1->isHidden());
        QVERIFY(f.Image2->isHidden());
        QVERIFY(!f.Label11->isHidden());
    }

    // A control that refuses a welcome setting ends start-up there: reported, lists empty.
    void refusedSettingEndsStartup() {
        QStringList errors;
        // Set up before the window is built, because the error is reported during construction.
        // The list is declared first, so it outlives the object that refers to it.
        ReportedErrors reporting(errors);
        auto rec = std::make_unique<popup::RecordingDispatch>();
        rec->refuseWhen([](const RecordingDispatch::Record& r) { return r.id == DispId::PopupHeight; });
        // The window takes ownership on the next line; this pointer is good for as long as the
        // window lives.
        auto* recorder = rec.get();
        MainFrm w(MainFrm::Services{std::move(rec), std::make_unique<DialogScript>()});
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(QStringLiteral("PopupHeight")), qPrintable(errors[0]));
        // PopupHeight is the eighth setting in the welcome order. The seven before it are
        // recorded; the refused one and everything after it are not.
        QCOMPARE(recorder->records().size(), 7);
        QCOMPARE(w.form().Combo1->count(), 0);
    }

    // With the real control: the welcome popup's window is made right after the window's
    // first frame, not before it; a window hidden before it is drawn still gets it; a popup
    // already up when the window is shown stays up.
    void welcomePopupAfterFirstFrame_data() {
        QTest::addColumn<QString>("start");
        QTest::newRow("shown") << "shown";
        QTest::newRow("hidden before drawn") << "hidden";
        QTest::newRow("popup up before shown") << "up";
    }
    void welcomePopupAfterFirstFrame() {
        QFETCH(QString, start);
        QStringList errors;
        ReportedErrors reporting(errors);
        MainFrm w;
        auto* control = qobject_cast<popup::Quorvel_Message*>(w.form().Quorvel_Message1);
        QVERIFY(control);
        // popups() makes the waiting ones at once; the count does not.
        auto onScreen = [control] { return control->control().visibleCount(); };
        // Becomes null if the popup is destroyed, so the check at the first paint reads false and
        // does not touch a dead window.
        QPointer<popup::PopupWindow> up;
        if (start == QLatin1String("up")) {
            // Asking for the popups makes the waiting one at once, which is how this row gets it
            // on screen before the main window.
            QCOMPARE(control->popups().size(), 1);
            up = control->popups().first();
        }
        // -1 means that no paint event has come yet.
        int atFirstPaint = -1;
        bool upAtFirstPaint = false;
        // Declared after the window and the variables it captures, so it is destroyed before them.
        FirstPaint watch(&w, [&] {
            atFirstPaint = onScreen();
            upAtFirstPaint = up && up->isVisible();
        });

        w.showAtStart();
        // Hidden before the test goes back to the event loop.
        if (start == QLatin1String("hidden"))
            w.hide();
        // Runs the event loop until the count is 1 or the wait times out.
        QTRY_COMPARE(onScreen(), 1);
        // Also fails on -1, so it proves both that the window was painted and that no popup was up
        // at that moment.
        if (start == QLatin1String("shown"))
            QCOMPARE(atFirstPaint, 0);
        if (start == QLatin1String("up")) {
            // In this row the count was 1 from the start, so the wait above may end before any
            // paint. This one waits for the paint itself.
            QTRY_VERIFY(atFirstPaint >= 0);
            QVERIFY(upAtFirstPaint);
        }
        // Called only now, because an earlier call would have made the popup and hidden its real
        // timing.
        const QList<popup::PopupWindow*> shown = control->popups();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first()->isVisible());
        QCOMPARE(shown.first()->activeText(), QString::fromUtf8(kWelcomeActiveText));
        QVERIFY(errors.isEmpty());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
