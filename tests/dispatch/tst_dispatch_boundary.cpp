// SPDX-License-Identifier: MIT
// The dispatch boundary: identifiers, variant types, validation and the stand-in recorder.
#include "strict_test.h"
#include "dispatch/properties.h"
#include "dispatch/quorvel_message.h"
#include "popup/popup_timeline.h"
#include "popup/popup_window.h"
#include "recording_dispatch.h"

#include <QSignalSpy>
#include <QtTest>

using namespace popup;

// Holds the real control and the recorder to one contract at the Dispatch interface: the numbers
// behind names and types, the values they accept, and the errors they throw for everything else.
// The refusal test sends the same bad input through both, so tests that use the recorder meet the
// rules of the real control. Declaring the types as metatypes lets the data rows carry them in
// columns. Each test creates its own objects, so the order of the tests does not matter; only the
// last one needs the event loop to turn.
Q_DECLARE_METATYPE(popup::Variant)
Q_DECLARE_METATYPE(popup::DispId)

class TestDispatchBoundary : public StrictTest {
    Q_OBJECT
private slots:
    void identifiers() {
        // The 32 properties, each identifier once, and the two methods outside them.
        QCOMPARE(properties().size(), size_t(32));
        // A set drops duplicates, so finding 32 entries after inserting 32 properties proves that
        // no two share an identifier.
        QSet<qint32> ids;
        for (const PropertyInfo& p : properties())
            ids.insert(qint32(p.id));
        QCOMPARE(ids.size(), 32);
        // Pinned as plain numbers because callers bind to the number, not to the name; renumbering
        // an enum entry would otherwise go unnoticed.
        QCOMPARE(qint32(DispId::ShowPopup), 0x60030033);
        QCOMPARE(qint32(DispId::ResetDragLocations), 0x60030034);
        QCOMPARE(qint32(DispId::MainFormStartColor), 0x6803002C);
        QCOMPARE(QString::fromLatin1(findProperty(DispId::GrabBarButtonsColor)->name),
                 QStringLiteral("GrabBarButtonsColor"));
        QCOMPARE(int(ControlEvent::PopupActionTextClick), 10);
        QCOMPARE(int(ControlEvent::PopupWindowClose), 11);
        QCOMPARE(int(ControlEvent::PopupCloseButtonClick), 12);
    }

    void variants() {
        // These are the standard automation type codes: VT_I2 is 2, VT_I4 is 3, VT_BSTR is 8,
        // VT_DISPATCH is 9 and VT_BOOL is 11.
        QCOMPARE(quint16(Variant::i2(-3).type), quint16(2));
        QCOMPARE(quint16(Variant::i4(7).type), quint16(3));
        QCOMPARE(quint16(Variant::bstr({}).type), quint16(8));
        QCOMPARE(quint16(Variant::dispatch({}).type), quint16(9));
        QCOMPARE(quint16(Variant::boolean(true).type), quint16(11));
        // An automation Boolean has all bits set for true, so it is -1 and not 1.
        QCOMPARE(Variant::boolean(true).number, -1);
        QCOMPARE(Variant::boolean(false).number, 0);
        // Objects compare by identity.
        auto a = std::make_shared<const Picture>(QList<QImage>{QImage(4, 4, QImage::Format_ARGB32)});
        // Holds the same images in a second object, which must still compare as different.
        auto b = std::make_shared<const Picture>(a->images());
        QVERIFY(Variant::dispatch(a) == Variant::dispatch(a));
        QVERIFY(!(Variant::dispatch(a) == Variant::dispatch(b)));
    }

    // The control keeps the last value of each property, and a Long takes VT_I2 too.
    void keepsValues() {
        Quorvel_Message c;
        // Read before the first put, so this is the control's own default.
        QVERIFY(c.settings().autoSize);
        // The first value arrives as VT_I2 and the second as VT_I4. Both are accepted, and 9
        // replaces 3.
        c.put(DispId::PopupDelay, Variant::i2(3));
        c.put(DispId::PopupDelay, Variant::i4(9));
        c.put(DispId::StyleFlag, Variant::boolean(false));
        // The smallest 32-bit number is accepted as a position, whereas PopupDelay, for one, is
        // held to a range.
        c.put(DispId::PopupLeft, Variant::i4(std::numeric_limits<qint32>::min()));
        c.put(DispId::MainFormStartColor, Variant::i4(0x00FFC0C0));
        auto picture = std::make_shared<const Picture>(QList<QImage>{QImage(8, 8, QImage::Format_RGB32)});
        c.putRef(DispId::CustomPicture, Variant::dispatch(picture));
        QCOMPARE(c.settings().popupDelay, 9);
        QVERIFY(!c.settings().styleFlag);
        QCOMPARE(c.settings().popupLeft, std::numeric_limits<qint32>::min());
        QCOMPARE(c.settings().mainFormStartColor, 0x00FFC0C0);
        QCOMPARE(c.settings().customPicture.get(), picture.get()); // the object itself
    }

    // A row names the entry point, the identifier and the arguments, and a piece of the text that
    // the error must contain. That piece ties the failure to its cause, since an error thrown for
    // another reason would not mention it.
    void refusals_data() {
        QTest::addColumn<int>("kind"); // 0 put, 1 putRef, 2 call
        QTest::addColumn<DispId>("id");
        QTest::addColumn<QList<Variant>>("args");
        QTest::addColumn<QString>("mentions");
        auto unknown = DispId(0x68030099);
        QTest::newRow("unknown property") << 0 << unknown << QList<Variant>{Variant::i4(1)} << "0x68030099";
        // The range rows lie one step outside: 11 for 0 to 10, 0 for 1 to 250, 9 for 0 to 8.
        QTest::newRow("above range") << 0 << DispId::PopupDelay << QList<Variant>{Variant::i4(11)} << "PopupDelay cannot be 11: the allowed range is 0 to 10";
        QTest::newRow("below range") << 0 << DispId::SpeedAdjust << QList<Variant>{Variant::i2(0)} << "1 to 250";
        QTest::newRow("scheme 9") << 0 << DispId::ColorScheme << QList<Variant>{Variant::i4(9)} << "0 to 8";
        QTest::newRow("picture size 20") << 0 << DispId::PictureSize << QList<Variant>{Variant::i4(20)} << "16 or 32";
        // One above 0x00FFFFFF, the first value that needs the high byte.
        QTest::newRow("colour high byte") << 0 << DispId::GrabBarEndColor << QList<Variant>{Variant::i4(0x01000000)} << "0x00FFFFFF";
        QTest::newRow("string to Long") << 0 << DispId::PopupTop << QList<Variant>{Variant::bstr("5")} << "VT_BSTR";
        // There is no conversion between types: 1 is not taken as true, nor is the text "5" taken
        // as a number in the row above.
        QTest::newRow("Long to Boolean") << 0 << DispId::AllowDrag << QList<Variant>{Variant::i4(1)} << "VT_BOOL";
        QTest::newRow("Boolean to Long") << 0 << DispId::PopupStyle << QList<Variant>{Variant::boolean(true)} << "VT_I2 or VT_I4";
        // The null object is not what is refused here, as putRef accepts one in the recorder test;
        // it is the plain put.
        QTest::newRow("picture by value") << 0 << DispId::CustomPicture << QList<Variant>{Variant::dispatch({})} << "by reference";
        QTest::newRow("number by reference") << 1 << DispId::PopupTop << QList<Variant>{Variant::i4(1)} << "not an object";
        QTest::newRow("string as picture") << 1 << DispId::CustomPicture << QList<Variant>{Variant::bstr("x")} << "VT_DISPATCH";
        QTest::newRow("method assigned") << 0 << DispId::ShowPopup << QList<Variant>{Variant::i4(1)} << "method";
        QTest::newRow("property called") << 2 << DispId::PopupTop << QList<Variant>{} << "not a method";
        QTest::newRow("ShowPopup two args") << 2 << DispId::ShowPopup << QList<Variant>{Variant::i2(0), Variant::bstr("a")} << "3 arguments";
        QTest::newRow("ShowPopup text id") << 2 << DispId::ShowPopup << QList<Variant>{Variant::bstr("0"), Variant::bstr("a"), Variant::bstr("b")} << "PopupID";
        QTest::newRow("ShowPopup number text") << 2 << DispId::ShowPopup << QList<Variant>{Variant::i2(0), Variant::i4(1), Variant::bstr("b")} << "ActiveText";
        QTest::newRow("Reset with args") << 2 << DispId::ResetDragLocations << QList<Variant>{Variant::i4(1)} << "no arguments";
        QTest::newRow("unknown method") << 2 << DispId(0x60030099) << QList<Variant>{} << "no method";
    }
    void refusals() {
        QFETCH(int, kind);
        QFETCH(DispId, id);
        QFETCH(QList<Variant>, args);
        QFETCH(QString, mentions);
        Quorvel_Message control;
        RecordingDispatch recorder;
        // The element type is spelled out because the two addresses have different types and the
        // list could not be deduced from them.
        for (Dispatch* d : std::initializer_list<Dispatch*>{&control, &recorder}) {
            // A copy, not a reference, so that it still holds the old values after the attempt.
            const PopupSettings before = control.settings();
            QSignalSpy events(d, &Dispatch::controlEvent);
            try {
                // value(0) gives a default Variant for a row without arguments, where at(0) would
                // need an element.
                if (kind == 0)
                    d->put(id, args.value(0));
                else if (kind == 1)
                    d->putRef(id, args.value(0));
                else
                    d->call(id, args);
                // Reached only if the call returned normally; it records the failure and leaves
                // the test.
                QFAIL("no error raised");
            } catch (const DispatchError& e) {
                QVERIFY2(e.message().contains(mentions), qPrintable(e.message()));
            }
            // Nothing half-applied: the store is unchanged and no popup was shown.
            for (const PropertyInfo& p : properties())
                QVERIFY2(propertyValue(before, p) == propertyValue(control.settings(), p), p.name);
            QCOMPARE(events.size(), 0);
        }
        // A refused call must leave no trace in the recorder either, otherwise tests that compare
        // its lines would see calls that never took effect.
        QVERIFY(recorder.records().isEmpty());
        QVERIFY(control.popups().isEmpty());
    }

    void recorder() {
        RecordingDispatch r;
        r.put(DispId::ColorScheme, Variant::i4(8));
        r.putRef(DispId::CustomPicture, Variant::dispatch({}));
        r.call(DispId::ShowPopup, {Variant::i2(0), Variant::bstr("a\r\n"), Variant::bstr("b")});
        r.call(DispId::ResetDragLocations, {});
        // The text form of a record: a null object reads "Nothing", control characters are
        // escaped, and a call without arguments keeps the space after its name.
        QCOMPARE(r.lines(), (QStringList{"put ColorScheme VT_I4 8", "putref CustomPicture VT_DISPATCH Nothing",
                                         "call ShowPopup VT_I2 0, VT_BSTR \"a\\r\\n\", VT_BSTR \"b\"",
                                         "call ResetDragLocations "}));
        // The value 1 is valid for PopupTop, so the error can come only from this condition. The
        // count stays at the four earlier records.
        r.refuseWhen([](const RecordingDispatch::Record& rec) { return rec.id == DispId::PopupTop; });
        QVERIFY_THROWS_EXCEPTION(DispatchError, r.put(DispId::PopupTop, Variant::i4(1)));
        QCOMPARE(r.records().size(), 4);

        // Events: the named signal and the general one, with the PopupID.
        QSignalSpy named(&r, &Dispatch::PopupCloseButtonClick);
        QSignalSpy general(&r, &Dispatch::controlEvent);
        // One event comes out twice, through its own signal and through the general one, which
        // puts the event's number 12 before the id. The negative id shows that the sign survives.
        r.raise(ControlEvent::PopupCloseButtonClick, -7);
        QCOMPARE(named.size(), 1);
        QCOMPARE(named[0][0].toInt(), -7);
        QCOMPARE(general[0][0].toInt(), 12);
        QCOMPARE(general[0][1].toInt(), -7);
    }

    // ShowPopup returns at once with a visible window; when it goes, PopupWindowClose comes
    // once with its PopupID.
    void showPopupRaisesClose() {
        Quorvel_Message c;
        c.put(DispId::PopupDelay, Variant::i4(1));
        // Connected before the popup exists, so a close that came too early would be counted as
        // well.
        QSignalSpy closed(&c, &Dispatch::PopupWindowClose);
        c.call(DispId::ShowPopup, {Variant::i4(42), Variant::bstr("<b>x</b>"), Variant::bstr("m")});
        QCOMPARE(c.popups().size(), 1);
        // The control keeps the popup and removes it from its list after closing, so this pointer
        // is used only before that.
        PopupWindow* p = c.popups()[0];
        QVERIFY(p->isVisible());
        QVERIFY(closed.isEmpty());
        PopupTimeline* t = p->timeline();
        // Jumps to the end of the popup's time instead of waiting for it. The close is then
        // awaited while the event loop turns.
        t->seek(t->currentTime() + t->remainingMs()); // its time is up
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed[0][0].toInt(), 42);
        QTRY_VERIFY(c.popups().isEmpty());
        // Counted again once the list is empty, to catch a second close signal sent while the
        // popup was being removed.
        QCOMPARE(closed.size(), 1);
    }
};

// Provides the application object that the popup window and the event loop of the last test need.
QTEST_MAIN(TestDispatchBoundary)
#include "tst_dispatch_boundary.moc"
