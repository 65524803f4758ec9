// SPDX-License-Identifier: MIT
// The typed control and the dispatch interface over it: one control, seen two ways.
#include "strict_test.h"
#include "dispatch/properties.h"
#include "dispatch/quorvel_message.h"
#include "popup/popup_control.h"
#include "popup/popup_control_p.h"
#include "popup/popup_window.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace popup;

namespace {

// The value expected when pixels multiplied by 15 no longer fit in 32 bits: the dispatch side then
// holds the largest qint32 instead of a wrapped number.
constexpr qint32 kMax = std::numeric_limits<qint32>::max();

// One typed change and what the dispatch side holds afterwards. Rows that bring a value
// into range do not read back the same way.
struct Row {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing. Each
    // one edits options already read from a control, so fields it leaves alone keep that control's
    // values.
    void (*change)(PopupOptions&);
    DispId id;
    Variant value;
    // False ends the test after the typed-to-dispatch half, so the expected value is not assigned
    // back through dispatch.
    bool readsBack;
};

// Expected values are in dispatch units. Positions and sizes count 15 per pixel: a left of 10
// reads 150, a top of -4 reads -60. Colours keep red in the lowest byte, so QColor(0x12, 0x34,
// 0x56) reads 0x00563412. The last five rows are pulled into range: pace 0 becomes 1, delay 11
// becomes 10, style 9 becomes 4 and picture size 20 becomes 32.
const Row kRows[] = {
    {"fade-in style", [](PopupOptions& o) { o.fadeInStyle = FadeInStyle::ScrollBottomToTop; },
     DispId::FadeInStyle, Variant::i4(4), true},
    {"location", [](PopupOptions& o) { o.location = PopupLocation::RightMiddle; },
     DispId::PopupLocation, Variant::i4(9), true},
    {"prevent overlay", [](PopupOptions& o) { o.preventOverlay = PreventOverlay::Horizontal; },
     DispId::PreventOverlay, Variant::i4(1), true},
    {"style", [](PopupOptions& o) { o.style = PopupStyle::WindowsMessenger; },
     DispId::PopupStyle, Variant::i4(1), true},
    {"colour scheme", [](PopupOptions& o) { o.colorScheme = ColorScheme::Custom; },
     DispId::ColorScheme, Variant::i4(8), true},
    {"picture", [](PopupOptions& o) { o.picture = PopupPicture::Envelope; },
     DispId::PopupPicture, Variant::i4(6), true},
    {"body start colour", [](PopupOptions& o) { o.customColors.bodyStart = QColor(255, 0, 0); },
     DispId::MainFormStartColor, Variant::i4(0x000000FF), true},
    {"buttons colour", [](PopupOptions& o) { o.customColors.buttons = QColor(0x12, 0x34, 0x56); },
     DispId::GrabBarButtonsColor, Variant::i4(0x00563412), true},
    {"centred text", [](PopupOptions& o) { o.textAlignment = Qt::AlignHCenter; },
     DispId::TextAlignment, Variant::i4(2), true},
    {"right-aligned text", [](PopupOptions& o) { o.textAlignment = Qt::AlignRight | Qt::AlignTop; },
     DispId::TextAlignment, Variant::i4(1), true},
    {"left in pixels", [](PopupOptions& o) { o.position = {10, -4}; }, DispId::PopupLeft,
     Variant::i4(150), true},
    {"top in pixels", [](PopupOptions& o) { o.position = {10, -4}; }, DispId::PopupTop,
     Variant::i4(-60), true},
    {"height in pixels", [](PopupOptions& o) { o.size = {20, -2}; }, DispId::PopupHeight,
     Variant::i4(-30), true},
    {"delay", [](PopupOptions& o) { o.delay = 0; }, DispId::PopupDelay, Variant::i4(0), true},
    {"slowest pace", [](PopupOptions& o) { o.speedAdjust = 250; }, DispId::SpeedAdjust,
     Variant::i4(250), true},
    {"small picture", [](PopupOptions& o) { o.pictureSize = 16; }, DispId::PictureSize,
     Variant::i4(16), true},
    {"lock button", [](PopupOptions& o) { o.showLockButton = true; }, DispId::ShowLockButton,
     Variant::boolean(true), true},
    {"no auto size", [](PopupOptions& o) { o.autoSize = false; }, DispId::AutoSize,
     Variant::boolean(false), true},
    {"pace below range", [](PopupOptions& o) { o.speedAdjust = 0; }, DispId::SpeedAdjust,
     Variant::i4(1), false},
    {"delay above range", [](PopupOptions& o) { o.delay = 11; }, DispId::PopupDelay,
     Variant::i4(10), false},
    {"style out of the enum", [](PopupOptions& o) { o.fadeInStyle = FadeInStyle(9); },
     DispId::FadeInStyle, Variant::i4(4), false},
    {"picture size between", [](PopupOptions& o) { o.pictureSize = 20; }, DispId::PictureSize,
     Variant::i4(32), false},
    {"left beyond twips", [](PopupOptions& o) { o.position.setX(std::numeric_limits<int>::max()); },
     DispId::PopupLeft, Variant::i4(kMax), false},
};

// Reads one value from the settings the object holds now. The lookup result is dereferenced
// unchecked, so the id must be one that findProperty knows.
Variant held(const Quorvel_Message& m, DispId id) {
    return propertyValue(m.settings(), *findProperty(id));
}

// A new pixmap's pixels are undefined until filled. One solid colour per size lets a test tell
// from a single pixel which image it was given.
QPixmap filled(int side, Qt::GlobalColor colour) {
    QPixmap p(side, side);
    p.fill(colour);
    return p;
}

} // namespace

class TestPopupControl : public StrictTest {
    Q_OBJECT
private slots:
    // The typed options start where the control starts.
    void startsWithTheControlDefaults() {
        // A default PopupSettings is the reference for both sides, so a default changed in the
        // options alone or in the control alone fails here.
        const PopupSettings fromOptions = settingsFrom(PopupOptions{});
        Quorvel_Message m;
        const PopupSettings fromControl = settingsFrom(m.control().options());
        // Walking the property table means a property added to it is checked without touching this
        // test; its name is the failure message.
        for (const PropertyInfo& p : properties()) {
            QVERIFY2(propertyValue(fromOptions, p) == propertyValue(PopupSettings{}, p), p.name);
            QVERIFY2(propertyValue(fromControl, p) == propertyValue(PopupSettings{}, p), p.name);
        }
    }

    void typedAndDispatchAreOneControl_data() {
        // The column carries an index into kRows, since a Row is not a type registered with Qt's
        // meta-type system.
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(kRows)); ++i)
            QTest::newRow(kRows[i].name) << i;
    }
    void typedAndDispatchAreOneControl() {
        QFETCH(int, row);
        const Row& r = kRows[row];
        Quorvel_Message m;
        PopupOptions o = m.control().options();
        r.change(o);
        m.control().setOptions(o);
        // First half: the typed change must show in the settings behind the dispatch interface,
        // already brought into range.
        QCOMPARE(held(m, r.id).describe(), r.value.describe());
        if (!r.readsBack)
            return;
        // The other way: a dispatch assignment shows in the typed options.
        Quorvel_Message other;
        // A fresh object starts from the defaults, so the value seen below can only come from this
        // assignment and not from the typed change above.
        other.put(r.id, r.value);
        const PopupSettings typed = settingsFrom(other.control().options());
        QCOMPARE(propertyValue(typed, *findProperty(r.id)).describe(), r.value.describe());
    }

    // Every event arrives as its typed signal and, in the same order, as the dispatch event.
    void eventsReachBothSides() {
        Quorvel_Message m;
        PopupOptions o = m.control().options();
        // With a delay of 0 the popup stays until closed, so the close() below is what ends it,
        // not a timer.
        o.fadeInSpeed = o.fadeOutSpeed = 0;
        o.delay = 0;
        // Without the button, the findChild lookup below would return null and the click would
        // dereference it.
        o.showLockButton = true;
        m.control().setOptions(o);
        QList<int> typed;
        // Signals are connected by event number, and i is captured by value so each handler
        // records its own number after the loop has moved on.
        for (int i = 0; i < ControlEventCount; ++i)
            connect(&m.control(), signalFor(ControlEvent(i)), this, [&typed, i](qint32 id) {
                // A failed comparison returns from the lambda only: the test is marked failed, and
                // that event is left out of the list.
                QCOMPARE(id, 7);
                typed.append(i);
            });
        // The spy has to exist before show(), or it would miss the first events.
        QSignalSpy dispatched(&m, &Dispatch::controlEvent);

        m.control().show(7, QStringLiteral("Active"), QStringLiteral("Message"));
        // Spins the event loop until the fade-in is reported, so the lock click lands on a popup
        // that is fully shown.
        QTRY_VERIFY(typed.contains(int(ControlEvent::PopupFadeInComplete)));
        m.popups().last()->findChild<QAbstractButton*>(QStringLiteral("lockButton"))->click();
        m.popups().last()->close();
        QTRY_VERIFY(typed.contains(int(ControlEvent::PopupWindowClose)));

        QList<int> positions;
        for (const QList<QVariant>& args : dispatched) {
            // Dispatch events carry the event number first and the popup's id second.
            QCOMPARE(args.at(1).toInt(), 7);
            positions.append(args.at(0).toInt());
        }
        // Comparing whole lists catches a missing, repeated or reordered event on either side.
        QCOMPARE(positions, typed);
        QCOMPARE(typed.first(), int(ControlEvent::PopupWindowShow));
        QVERIFY(typed.contains(int(ControlEvent::PopupLockChange)));
        QCOMPARE(typed.count(int(ControlEvent::PopupWindowClose)), 1);
        QCOMPARE(typed.last(), int(ControlEvent::PopupWindowClose));
    }

    // An icon keeps its sizes; the picture the dispatch side shares stays that very object
    // when the typed options are read and written back.
    void customPicture() {
        Quorvel_Message m;
        QIcon icon;
        icon.addPixmap(filled(16, Qt::red));
        icon.addPixmap(filled(32, Qt::blue));
        PopupOptions o = m.control().options();
        o.customPicture = icon;
        m.control().setOptions(o);
        QVERIFY(m.settings().customPicture);
        QCOMPARE(m.settings().customPicture->nearest(16).size(), QSize(16, 16));
        // Blue shows that the 32-pixel image itself came back, not the red 16-pixel one scaled up.
        QCOMPARE(m.settings().customPicture->nearest(32).pixelColor(0, 0), QColor(Qt::blue));
        // Equal cache keys mean the caller's icon is handed back, not one rebuilt from its images.
        QCOMPARE(m.control().options().customPicture.cacheKey(), icon.cacheKey());

        auto shared = std::make_shared<const Picture>(
            QList<QImage>{filled(48, Qt::green).toImage(), filled(24, Qt::yellow).toImage()});
        m.putRef(DispId::CustomPicture, Variant::dispatch(shared));
        const PopupOptions back = m.control().options();
        QCOMPARE(back.customPicture.availableSizes().size(), 2);
        m.control().setOptions(back);
        // Compares addresses, not contents: an identical copy made during the round trip through
        // QIcon would fail.
        QCOMPARE(m.settings().customPicture.get(), shared.get());

        // An empty icon clears the picture, leaving a null pointer in the settings rather than a
        // picture without images.
        o.customPicture = QIcon();
        m.control().setOptions(o);
        QVERIFY(!m.settings().customPicture);
    }
};

QTEST_MAIN(TestPopupControl)
#include "tst_popup_control.moc"
