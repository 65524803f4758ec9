// SPDX-License-Identifier: MIT
// "Show Message" against the recording stand-in: the recorded calls are compared with the
// option transfer, row by row, for the cases where the rows differ.
#include "strict_test.h"
#include "commands/transfer.h"
#include "recording_dispatch.h"
#include "window_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using popup::DispId;
using popup::RecordingDispatch;
using popup::Variant;
using Setup = std::function<void(Form&)>;
// Drives the form the way a user would, with widget changes followed by a click on Command4, and
// reads the result from the recorder, the fixture's error list and List1. Each test and each data
// row starts from a new fixture whose start-up records are dropped, so nothing carries over
// between them. The expected lists are built from one default list by replacing, inserting or
// cutting lines, which means that the order of the calls is tested along with their values. The
// event tests go the other way: the recorder raises an event and the test looks at what reached
// List1.
Q_DECLARE_METATYPE(Setup)

namespace {

// What one click sends after start-up, before ShowPopup.
QStringList defaultTransfer() {
    // The order matters as much as the values, because whole lists are compared. A row that moves
    // in the transfer has to move here too, and the tests that cut this list at a failing row then
    // follow by themselves.
    return {
        "put SpeedAdjust VT_I4 1",
        "put ColorScheme VT_I4 0",
        "put RememberDragLocation VT_BOOL false",
        "put FadeInStyle VT_I4 0",
        "put PopupWidth VT_I4 0",
        "put PopupHeight VT_I4 0",
        "put AutoSize VT_BOOL true",
        "put FadeInSpeed VT_I4 9",
        "put FadeOutSpeed VT_I4 9",
        "put PopupDelay VT_I4 4",
        "put TextAlignment VT_I4 0",
        "put PopupPicture VT_I4 4",
        "put PictureSize VT_I4 16",
        "put ShowCloseButton VT_BOOL false",
        "put ShowLockButton VT_BOOL false",
        "put ShowArrowButton VT_BOOL false",
        "put PreventOverlay VT_I4 2",
        "put LockOnClick VT_BOOL false",
        "put HighlightActiveText VT_BOOL false",
        "put AllowDrag VT_BOOL true",
        "put ProcessMouseOverEvents VT_BOOL true",
        "put PopupLocation VT_I4 5",
        "put PopupTop VT_I4 0",
        "put PopupLeft VT_I4 0",
        "put PopupStyle VT_I4 0",
    };
}

// Compares the second word of each line, so it finds "put X ..." and "putref X ..." alike: "put
// PopupWidth VT_I4 0" matches PopupWidth. The first match wins.
qsizetype indexOf(const QStringList& lines, const QString& property) {
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].section(u' ', 1, 1) == property)
            return i;
    // The callers do not test for this value, so a misspelt property name shows up in them as a
    // bad index or a wrong list.
    return -1;
}

// Works on its own copy of the list, so the caller's list keeps its line. The property must be
// present, since -1 is no valid index for the assignment.
QStringList with(QStringList lines, const QString& property, const QString& line) {
    lines[indexOf(lines, property)] = line;
    return lines;
}

// Leaves out the named row itself: for PopupWidth in the default list the result is the first four
// lines, up to FadeInStyle. With a name that is not in the list, mid(0, -1) returns the whole
// list.
QStringList upTo(const QStringList& lines, const QString& property) {
    return lines.mid(0, indexOf(lines, property));
}

} // namespace

class TestShowMessage : public StrictTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void transfer_data();
    void transfer();
    void showPopupTakesTheTextsWithCrLf();
    void customPictureIsImage1sObject();
    void everyClickUsesPopupIdZero();

    void numberOverflowEndsTheCommand_data();
    void numberOverflowEndsTheCommand();
    void largestAfterRounding();
    void refusedAssignmentEndsTheCommand();
    void refusedShowPopupKeepsTheAssignments();

    void otherOrdersRunTheSameRows();
    void customColoursAreTestedOncePerGroup();

    void eventsAreLogged_data();
    void eventsAreLogged();
    void otherEventsAreNotLogged();
    void olderPopupsLogIntoTheEmptiedLog();

private:
    Form& form() { return m_fx->window->form(); }
    // The press and release are handled before this returns, so the tests can read the recorder
    // directly afterwards without turning the event loop.
    void click() { QTest::mouseClick(form().Command4, Qt::LeftButton); }
    // Removes the popup call only if it is the last line. A run that ended early therefore comes
    // back whole, and a test that also needs the popup has to ask showed().
    QStringList puts() const {
        QStringList lines = m_fx->recorder->lines();
        if (!lines.isEmpty() && lines.last().startsWith("call ShowPopup"))
            lines.removeLast();
        return lines;
    }
    // True only if the popup call is the very last record, so a call made after it would count as
    // a failure. The empty check has to come first because last() needs an element.
    bool showed() const {
        return !m_fx->recorder->records().isEmpty() &&
               m_fx->recorder->records().last().id == DispId::ShowPopup;
    }

    // Owns the window, the recorder and the collected errors of the current test; init() fills it
    // and cleanup() empties it.
    std::unique_ptr<WindowFixture> m_fx;
};

void TestShowMessage::init() {
    // This init() takes the place of the base class's, so the base's own preparation runs only
    // through this call.
    StrictTest::init();
    m_fx = std::make_unique<WindowFixture>();
    // Drops whatever was recorded while the window was being built, so that the first record
    // belongs to the test.
    m_fx->recorder->clear();
}

void TestShowMessage::cleanup() { m_fx.reset(); }

// A row is a function that changes widgets and the complete list of assignments expected after it,
// so an unwanted extra call fails a row just as a missing one does.
void TestShowMessage::transfer_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("expected");
    const QStringList defaults = defaultTransfer();

    QTest::newRow("defaults after start-up") << Setup([](Form&) {}) << defaults;

    QStringList colours = with(defaults, "ColorScheme", "put ColorScheme VT_I4 8");
    // These are the decimal forms of the colours set below: 0x000201 is 2 * 256 + 1 = 513, and
    // 0x030201 is 3 * 65536 + 513 = 197121. The three different bytes would expose a swapped
    // order, which would give 66051.
    const QStringList swatches = {"put MainFormStartColor VT_I4 1",
                                  "put MainFormEndColor VT_I4 513",
                                  "put GrabBarStartColor VT_I4 197121",
                                  "put GrabBarEndColor VT_I4 16777215",
                                  "put GrabBarButtonsColor VT_I4 0"};
    // The group belongs directly after RememberDragLocation. Adding i to the position keeps the
    // swatches in their own order instead of reversing them.
    for (qsizetype i = 0; i < swatches.size(); ++i)
        colours.insert(indexOf(colours, "RememberDragLocation") + 1 + i, swatches[i]);
    QTest::newRow("Custom - 99 sends the five swatches")
        << Setup([](Form& f) {
               f.Combo1->setListIndex(8);
               f.Picture2->setBackColor(0x000001);
               f.Picture3->setBackColor(0x000201);
               f.Picture4->setBackColor(0x030201);
               f.Picture5->setBackColor(0xFFFFFF);
               f.Picture6->setBackColor(0x000000);
           })
        << colours;
    // The neighbour of the custom entry: index 7 must send the scheme alone, so the swatches
    // depend on index 8 exactly.
    QTest::newRow("Rust - 7 sends no colour")
        << Setup([](Form& f) { f.Combo1->setListIndex(7); })
        << with(defaults, "ColorScheme", "put ColorScheme VT_I4 7");

    QStringList picture = with(defaults, "PopupPicture", "put PopupPicture VT_I4 7");
    // Inserting at the index of FadeInStyle pushes that row down by one, which puts the picture
    // between RememberDragLocation and FadeInStyle, far ahead of the PopupPicture row that selects
    // it.
    picture.insert(indexOf(picture, "FadeInStyle"), "putref CustomPicture VT_DISPATCH picture");
    QTest::newRow("Custom = 99 sends the picture before FadeInStyle")
        << Setup([](Form& f) { f.Combo2->setListIndex(7); }) << picture;

    QTest::newRow("Option2 gives 32")
        << Setup([](Form& f) { f.Option2->setChecked(true); })
        << with(defaults, "PictureSize", "put PictureSize VT_I4 32");
    QTest::newRow("grey check box counts as checked")
        << Setup([](Form& f) {
               f.Check3->setTristate(true);
               f.Check3->setCheckState(Qt::PartiallyChecked);
           })
        << with(defaults, "ShowCloseButton", "put ShowCloseButton VT_BOOL true");
    QTest::newRow("Autosize reaches AutoSize")
        << Setup([](Form& f) { f.Check1->setChecked(false); })
        << with(defaults, "AutoSize", "put AutoSize VT_BOOL false");

    // Replaces rows by name, so the sequence of the default list is kept although the values
    // change.
    QStringList others = defaults;
    for (const char* line :
         {"put SpeedAdjust VT_I4 250", "put RememberDragLocation VT_BOOL true",
          "put FadeInStyle VT_I4 4", "put PopupWidth VT_I4 120", "put PopupHeight VT_I4 31",
          "put FadeInSpeed VT_I4 0", "put FadeOutSpeed VT_I4 10", "put PopupDelay VT_I4 10",
          "put TextAlignment VT_I4 2", "put PopupPicture VT_I4 0",
          "put ShowLockButton VT_BOOL true", "put ShowArrowButton VT_BOOL true",
          "put PreventOverlay VT_I4 0", "put LockOnClick VT_BOOL true",
          "put HighlightActiveText VT_BOOL true", "put AllowDrag VT_BOOL false",
          "put ProcessMouseOverEvents VT_BOOL false", "put PopupLocation VT_I4 9",
          "put PopupTop VT_I4 -4", "put PopupLeft VT_I4 1000", "put PopupStyle VT_I4 1"})
        others = with(others, QString::fromLatin1(line).section(u' ', 1, 1), line);
    QTest::newRow("every other widget")
        << Setup([](Form& f) {
               // The expected SpeedAdjust is 250, one more than the index. The other lists in this
               // row are expected to send their index unchanged.
               f.Combo11->setListIndex(249);
               f.Check7->setChecked(true);
               f.Combo9->setListIndex(4);
               // The text boxes are read leniently: "120 px" gives 120, "&H1F" is hexadecimal for
               // 31, "1 000" gives 1000 despite the space, and "-3.5" becomes -4, not -3.
               f.Text3->setText("120 px");
               f.Text4->setText("&H1F");
               f.Combo4->setListIndex(0);
               f.Combo6->setListIndex(10);
               f.Combo5->setListIndex(10);
               f.Combo3->setListIndex(2);
               f.Combo2->setListIndex(0);
               f.Check2->setChecked(true);
               f.Check4->setChecked(true);
               f.Combo7->setListIndex(0);
               f.Check5->setChecked(true);
               f.Check6->setChecked(true);
               f.Check9->setChecked(false);
               f.Check8->setChecked(false);
               f.Combo8->setListIndex(9);
               f.Text6->setText("-3.5");
               f.Text5->setText("1 000");
               f.Combo10->setListIndex(1);
           })
        << others;
}

void TestShowMessage::transfer() {
    QFETCH(Setup, setup);
    QFETCH(QStringList, expected);
    setup(form());
    // Separates the click from the setup, so that only calls made by the click are compared.
    m_fx->recorder->clear();
    // Without an entry to remove, the later check for an empty log would pass even if the click
    // never emptied it.
    form().List1->addItem("earlier event");

    click();

    QCOMPARE(m_fx->errors, QStringList());
    QCOMPARE(form().List1->count(), 0);
    QCOMPARE(puts(), expected);
    QVERIFY(showed());
    // One record more than the assignments, the popup call itself: 26 for the 25 default rows.
    QCOMPARE(m_fx->recorder->records().size(), expected.size() + 1);
}

void TestShowMessage::showPopupTakesTheTextsWithCrLf() {
    form().Text1->setText("Active\nline");
    form().Text2->setText("First\nSecond\n");
    click();
    const RecordingDispatch::Record& call = m_fx->recorder->records().last();
    QCOMPARE(call.kind, RecordingDispatch::Kind::Call);
    QCOMPARE(call.id, DispId::ShowPopup);
    // Each line feed becomes a carriage return and line feed, including the one that ends the
    // second text.
    QCOMPARE(call.args, (QList<Variant>{Variant::i2(0), Variant::bstr("Active\r\nline"),
                                        Variant::bstr("First\r\nSecond\r\n")}));
}

void TestShowMessage::customPictureIsImage1sObject() {
    form().Combo2->setListIndex(7);
    click();
    const auto& records = m_fx->recorder->records();
    const auto it = std::find_if(records.begin(), records.end(), [](const auto& r) {
        return r.id == DispId::CustomPicture;
    });
    // Ends the test if no such record exists, before the iterator is dereferenced.
    QVERIFY(it != records.end());
    QCOMPARE(it->kind, RecordingDispatch::Kind::PutRef);
    // Rules out a match between two null pointers in the comparisons that follow.
    QVERIFY(form().Image1->picture());
    // Compares addresses, since an equal copy of the picture would not do: the control must get
    // the very object that Image1 holds.
    QCOMPARE(it->args.value(0).object.get(), form().Image1->picture().get());
    QCOMPARE(m_fx->recorder->settings().customPicture.get(), form().Image1->picture().get());
}

void TestShowMessage::everyClickUsesPopupIdZero() {
    for (int i = 0; i < 3; ++i)
        click();
    QStringList ids;
    for (const auto& r : m_fx->recorder->records())
        if (r.id == DispId::ShowPopup)
            ids << r.args.value(0).describe();
    // Checks the number of popups and the type of the id together; a second click that sent 1, or
    // 0 as VT_I4, would differ.
    QCOMPARE(ids, QStringList(3, "VT_I2 0"));
}

// Each row sits just beyond a limit or far outside. 2147483647.5 is within reach until it is
// rounded up to 2147483648, and 1E400 is too large even for a double.
void TestShowMessage::numberOverflowEndsTheCommand_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("property");
    QTest::newRow("Width, one too large") << "Text3" << "2147483648" << "Width:" << "PopupWidth";
    QTest::newRow("Height, rounds out of range")
        << "Text4" << "2147483647.5" << "Height:" << "PopupHeight";
    QTest::newRow("Top, below the range") << "Text6" << "-2147483649" << "Top:" << "PopupTop";
    QTest::newRow("Left, huge exponent") << "Text5" << "1E400" << "Left:" << "PopupLeft";
}

void TestShowMessage::numberOverflowEndsTheCommand() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, label);
    QFETCH(QString, property);
    m_fx->get<QLineEdit>(box)->setText(text);
    form().List1->addItem("earlier event");

    click();

    // Earlier rows stay assigned, nothing after the failing row runs, no popup, log emptied.
    QCOMPARE(m_fx->recorder->lines(), upTo(defaultTransfer(), property));
    QCOMPARE(form().List1->count(), 0);
    QCOMPARE(m_fx->errors.size(), 1);
    // The message repeats the text as it was typed, not a converted number, which would not exist
    // for these inputs.
    QCOMPARE(m_fx->errors[0], QStringLiteral("Show Message: The value in \"%1\" (%2) does not fit a "
                                         "whole number from -2147483648 to 2147483647.")
                              .arg(label, text));

    // The program goes on: the next click with a good value shows its popup.
    m_fx->get<QLineEdit>(box)->setText("7");
    // Without this the records of the failed click would still be there, and the check would not
    // be about the second click alone.
    m_fx->recorder->clear();
    click();
    QVERIFY(showed());
}

// The counterpart of the 2147483647.5 row: here .4 rounds down to the largest value that fits, so
// the command runs to its end.
void TestShowMessage::largestAfterRounding() {
    form().Text3->setText("2147483647.4");
    click();
    QCOMPARE(puts(), with(defaultTransfer(), "PopupWidth", "put PopupWidth VT_I4 2147483647"));
    QVERIFY(showed());
}

void TestShowMessage::refusedAssignmentEndsTheCommand() {
    // The recorder throws for a matching record and does not store it, so the refused row is
    // absent from lines().
    m_fx->recorder->refuseWhen([](const RecordingDispatch::Record& r) { return r.id == DispId::PopupDelay; });
    form().List1->addItem("earlier event");
    click();
    // Nine lines remain, SpeedAdjust to FadeOutSpeed. The log is emptied all the same, so that
    // happens whether or not the transfer succeeds.
    QCOMPARE(m_fx->recorder->lines(), upTo(defaultTransfer(), "PopupDelay"));
    QCOMPARE(form().List1->count(), 0);
    QCOMPARE(m_fx->errors.size(), 1);
    QVERIFY2(m_fx->errors[0].startsWith("Show Message: ") && m_fx->errors[0].contains("PopupDelay"),
             qPrintable(m_fx->errors[0]));
}

void TestShowMessage::refusedShowPopupKeepsTheAssignments() {
    m_fx->recorder->refuseWhen([](const RecordingDispatch::Record& r) { return r.id == DispId::ShowPopup; });
    click();
    // The assignments made before the refusal are not taken back, and the refused popup call
    // leaves no line of its own.
    QCOMPARE(m_fx->recorder->lines(), defaultTransfer());
    QCOMPARE(m_fx->errors.size(), 1);
}

void TestShowMessage::otherOrdersRunTheSameRows() {
    using commands::Row;
    // With index 8 a click would also send the scheme and the swatches. They are missing below
    // because runTransfer runs the rows it is given and no others.
    form().Combo1->setListIndex(8);
    form().Combo2->setListIndex(7);
    form().Check1->setChecked(false);
    const Row order[] = {Row::SpeedAdjust, Row::CustomPicture, Row::PopupWidth,
                         Row::PopupHeight, Row::AutoSize,      Row::FadeInStyle,
                         Row::AllowDrag};
    commands::runTransfer(form(), order);
    // The recorder was not cleared after the widget changes, so this exact match also shows that
    // changing a widget sends nothing by itself.
    QCOMPARE(m_fx->recorder->lines(),
             (QStringList{"put SpeedAdjust VT_I4 1", "putref CustomPicture VT_DISPATCH picture",
                          "put PopupWidth VT_I4 0", "put PopupHeight VT_I4 0",
                          "put AutoSize VT_BOOL false", "put FadeInStyle VT_I4 0",
                          "put AllowDrag VT_BOOL true"}));
}

void TestShowMessage::customColoursAreTestedOncePerGroup() {
    // The condition is read once, before the first colour: changing the list in the middle
    // of the group does not cut it short.
    form().Combo1->setListIndex(8);
    // Runs in the middle of the transfer, as the first swatch is recorded, and moves the list away
    // from the custom entry.
    m_fx->recorder->onRecord([this](const RecordingDispatch::Record& r) {
        if (r.id == DispId::MainFormStartColor)
            form().Combo1->setListIndex(0);
    });
    click();
    const QStringList lines = puts();
    // A distance of 4 means the three swatches between the first and the last were sent as well.
    // If both were missing, -1 and 3 would differ and the test would still fail.
    QCOMPARE(indexOf(lines, "GrabBarButtonsColor"), indexOf(lines, "MainFormStartColor") + 4);
}

// The texts are exact, and "Popup Window Close" is written with spaces while the other two are
// single words.
void TestShowMessage::eventsAreLogged_data() {
    QTest::addColumn<popup::ControlEvent>("event");
    QTest::addColumn<QString>("line");
    QTest::newRow("active text") << popup::ControlEvent::PopupActionTextClick
                                 << "PopupActionTextClick: 0";
    QTest::newRow("window close") << popup::ControlEvent::PopupWindowClose
                                  << "Popup Window Close: 0";
    QTest::newRow("close button") << popup::ControlEvent::PopupCloseButtonClick
                                  << "PopupCloseButtonClick: 0";
}

void TestShowMessage::eventsAreLogged() {
    QFETCH(popup::ControlEvent, event);
    QFETCH(QString, line);
    click();
    // Raised after the click because the click empties the log; the 0 is the popup id that ends
    // the line.
    m_fx->recorder->raise(event, 0);
    QCOMPARE(form().List1->count(), 1);
    QCOMPARE(form().List1->item(0)->text(), line);
    // The new entry is also the current row, which is how the log follows its latest line.
    QCOMPARE(form().List1->currentRow(), 0);
    // The handler makes no call to the control.
    QCOMPARE(m_fx->recorder->records().size(), defaultTransfer().size() + 1);
}

// Uses id 1 and no click, so the log is still as start-up left it and a single unwanted line would
// show.
void TestShowMessage::otherEventsAreNotLogged() {
    using popup::ControlEvent;
    for (ControlEvent e : {ControlEvent::PopupWindowShow, ControlEvent::PopupClick,
                           ControlEvent::PopupLockButtonClick, ControlEvent::PopupLockChange})
        m_fx->recorder->raise(e, 1);
    QCOMPARE(form().List1->count(), 0);
}

void TestShowMessage::olderPopupsLogIntoTheEmptiedLog() {
    // Puts a line into the log before the click, so the click has something to empty.
    m_fx->recorder->raise(popup::ControlEvent::PopupActionTextClick, 3);
    click();
    QCOMPARE(form().List1->count(), 0);
    // A close button click on the older popup, then its closing, as the control reports them.
    m_fx->recorder->raise(popup::ControlEvent::PopupCloseButtonClick, 3);
    m_fx->recorder->raise(popup::ControlEvent::PopupWindowClose, 3);
    QCOMPARE(form().List1->count(), 2);
    QCOMPARE(form().List1->item(0)->text(), "PopupCloseButtonClick: 3");
    QCOMPARE(form().List1->item(1)->text(), "Popup Window Close: 3");
    // With two entries the current row is 1, so the selection moves on with each event and does
    // not stay on the first.
    QCOMPARE(form().List1->currentRow(), 1);
}

QTEST_MAIN(TestShowMessage)
#include "tst_show_message.moc"
