// SPDX-License-Identifier: MIT
#include "strict_test.h"
#include "app/help_panel.h"
#include "app/window_style.h"
#include "window_fixture.h"

#include <QAccessible>
#include <QtTest>

#include <memory>

// The help panel as a user meets it: the pointer moved over the shown window.
class TestHelpPanel : public StrictTest {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void describedWidgetShowsItsText_data();
    void describedWidgetShowsItsText();
    void textsKeepTheirWording_data();
    void textsKeepTheirWording();
    void widgetWithoutDescriptionLeavesPanel_data();
    void widgetWithoutDescriptionLeavesPanel();
    void stripBetweenLabelAndListIsBare();
    void hiddenWidgetLeavesItsAreaBare_data();
    void hiddenWidgetLeavesItsAreaBare();
    void buttonsAndKeysDoNotMatter();

    void assistiveTechnologyReadsTheSameHelp_data();
    void assistiveTechnologyReadsTheSameHelp();
    void noTooltips();

private:
    MainFrm* window() const { return m_fx->window.get(); }
    Form& f() { return window()->form(); }
    QWidget* widget(const QString& name) { return m_fx->get(name); }
    // Label13 is the panel itself, so each check reads the text a user would see.
    QString panel() const { return window()->form().Label13->text(); }
    // The pointer to `local` in `w` (a point of the window, whatever covers it).
    void moveTo(QWidget* w, QPoint local);
    void moveToBare();
    QString helpOf(QWidget* w);

    // Set only between init() and cleanup(). The helpers above dereference it without a check, so
    // the _data functions must not call them.
    std::unique_ptr<WindowFixture> m_fx;
    // The test object outlives each row, so this keeps counting across windows; only its parity
    // matters.
    int m_bareTurn = 0;
};

// Runs once, ahead of the first init(), so the fonts are in place before any window is built.
void TestHelpPanel::initTestCase() {
    setupApplication(); // the fonts the window is measured in
}

// Runs before every data row, so each one starts with a new window and a panel no earlier row has
// written to. The base class's init() is hidden by this one and has to be called by hand. Waiting
// for exposure matters because the tests work by pointer moves over a window that is on screen.
void TestHelpPanel::init() {
    StrictTest::init();
    m_fx = std::make_unique<WindowFixture>();
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
}

// Destroying the fixture also clears the error reporter, so nothing of this row's window is left
// for the next init().
void TestHelpPanel::cleanup() { m_fx.reset(); }

// The move is given to the window in its own coordinates, not to w, so a hidden or covered widget
// can be aimed at too. For a widget at (100, 40) in the window, local (2, 2) becomes (102, 42).
void TestHelpPanel::moveTo(QWidget* w, QPoint local) {
    const QPoint inWindow = w->mapTo(window(), local);
    QVERIFY2(window()->rect().contains(inWindow), "point outside the window");
    QTest::mouseMove(window(), inWindow);
}

void TestHelpPanel::moveToBare() {
    // The window's top-left corner, two points in turn so every call is a real move.
    moveTo(window(), QPoint(2 + (m_bareTurn++ % 2), 2));
}

// Looks the widget up in the program's own help table and returns the first entry that resolves to
// it on this form. Comparing the panel with this result proves the right entry was chosen, not
// that its wording is right; the literal texts in the data tables cover that.
QString TestHelpPanel::helpOf(QWidget* w) {
    for (const helppanel::HelpText& h : helppanel::helpTexts())
        if (h.widget(f()) == w)
            return QString::fromUtf8(h.text);
    // A widget without an entry gives an empty string, which equals an empty panel. Callers that
    // rely on a real text check for that first.
    return {};
}

// One row for each widget expected to have help of its own: seven check boxes and twelve labels.
// Each fragment is a phrase that identifies the text, so two swapped entries would fail.
void TestHelpPanel::describedWidgetShowsItsText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fragment"); // part of the text it shows

    QTest::newRow("Check1") << "Check1" << "This option will Autosize the popup form.";
    QTest::newRow("Check2") << "Check2" << "display a Lock Button (Pin)";
    QTest::newRow("Check3") << "Check3" << "display a Close Button (X)";
    QTest::newRow("Check4") << "Check4" << "display a Arrow Button (Down Arrow)";
    QTest::newRow("Check5") << "Check5" << "click on the popup message and Lock it";
    QTest::newRow("Check6") << "Check6" << "highlight the active text line";
    QTest::newRow("Check7") << "Check7" << "remember the users last location";
    QTest::newRow("Label1") << "Label1" << "8 built in color schemes";
    QTest::newRow("Label4") << "Label4" << "16x16 and 32x32 Pictures";
    QTest::newRow("Label22") << "Label22" << "four corners of the screen";
    QTest::newRow("Label12") << "Label12" << "prevent multiple windows from overlaying";
    QTest::newRow("Label5") << "Label5" << "aligned using the standard Left";
    QTest::newRow("Label25") << "Label25" << "Fade in or Scroll into view.";
    QTest::newRow("Label26") << "Label26" << "Office 2003 style";
    QTest::newRow("Label9") << "Label9" << "This setting will set the Width";
    QTest::newRow("Label10") << "Label10" << "This setting will set the Height";
    // The texts of Label8 and Label7 are close in wording, so their fragments take in the part
    // that differs: "into view" against "out of view".
    QTest::newRow("Label8") << "Label8" << "fade into view (NOTE:";
    QTest::newRow("Label6") << "Label6" << "stay into view before beginning its fade.";
    QTest::newRow("Label7") << "Label7" << "fade out of view (NOTE:";
}

void TestHelpPanel::describedWidgetShowsItsText() {
    QFETCH(QString, name);
    QFETCH(QString, fragment);
    QWidget* w = widget(name);
    QVERIFY(w);
    const QString text = helpOf(w);
    // Also rules out a missing entry, since an empty text contains no fragment. The panel
    // comparisons below therefore never compare empty with empty.
    QVERIFY2(text.contains(fragment), qPrintable(text));

    // Anywhere in its rectangle, also where a label draws no text.
    const QRect r = w->rect();
    // QRect's right and bottom are the last pixels inside, so all four points belong to the
    // widget: a 100x20 label is tried at (0, 0), (99, 19) and (0, 19) besides its centre.
    for (const QPoint p : {r.topLeft(), r.center(), r.bottomRight(), r.bottomLeft()}) {
        // The panel is emptied before every point. Otherwise the text left by the previous point
        // would pass even if the next move did nothing.
        moveToBare();
        QCOMPARE(panel(), QString());
        moveTo(w, p);
        QCOMPARE(panel(), text);
    }
    // Moving on inside it sets the same text again.
    moveTo(w, r.topRight());
    QCOMPARE(panel(), text);
}

// Whole texts, compared character by character, because a fragment would miss a change in spacing
// or punctuation. The oddities that the row names point out are part of the expected text.
void TestHelpPanel::textsKeepTheirWording_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("Label6: two spaces between sentences")
        << "Label6"
        << "The speed at which the popup message window stay into view before beginning its "
           "fade.  Setting this to Zero will cause the message window to stay visible until the "
           "close button is clicked. (NOTE: These are NOT seconds, merely a numeric identifier "
           "to allow None, Slow, Medium and Fast type settings)";
    QTest::newRow("Label5: no full stop")
        << "Label5"
        << "The text within the popup message window can be aligned using the standard Left, "
           "Center and Right options";
    QTest::newRow("Label22: a a")
        << "Label22"
        << "Unlike other popup message controls, This option will display a a message in any of "
           "the four corners of the screen, taking into account task bars.";
}

// Compares the panel with the literal text and leaves helpOf() out, so a change in the help table
// cannot alter both sides at once.
void TestHelpPanel::textsKeepTheirWording() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    moveToBare();
    moveTo(widget(name), widget(name)->rect().center());
    QCOMPARE(panel(), text);
}

// Widgets with no help of their own, which must neither set nor clear the panel. Label13 is among
// them: moving onto the panel to read it must not empty it.
void TestHelpPanel::widgetWithoutDescriptionLeavesPanel_data() {
    QTest::addColumn<QString>("name");
    for (const char* name :
         {"Combo1", "Combo2", "Combo3", "Combo4", "Combo5", "Combo6", "Combo7", "Combo8", "Combo9",
          "Combo10", "Combo11", "Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Check8",
          "Check9", "Option1", "Option2", "Command1", "Command4", "Command5", "Command6", "List1",
          "Picture1", "Label13", "Label2", "Label3", "Label11", "Label18", "Label23", "Label24",
          "Label27"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestHelpPanel::widgetWithoutDescriptionLeavesPanel() {
    QFETCH(QString, name);
    QWidget* w = widget(name);
    // Visibility is a precondition: a hidden widget leaves bare window at its place, and that
    // would clear the panel.
    QVERIFY(w && w->isVisible());
    moveToBare();
    // Puts a known text in the panel first, as "left alone" can only be told from "cleared" when
    // there is something to lose.
    moveTo(f().Label4, f().Label4->rect().center());
    const QString shown = panel();
    QVERIFY(!shown.isEmpty());

    const QRect r = w->rect();
    // The corner points are moved one pixel inwards, which keeps them clear of the widget's outer
    // edge.
    for (const QPoint p : {r.center(), r.topLeft() + QPoint(1, 1), r.bottomRight() - QPoint(1, 1)}) {
        moveTo(w, p);
        QCOMPARE(panel(), shown);
    }
    // Then bare window empties it.
    moveToBare();
    QCOMPARE(panel(), QString());
}

// Checks the boundary to the pixel: the label's last row shows its help, the row below it is bare
// window, and the list beneath leaves the panel as it was.
void TestHelpPanel::stripBetweenLabelAndListIsBare() {
    QLabel* label = f().Label1;
    QWidget* list = f().Combo1;
    const int x = label->x() + 4;
    // QRect::bottom() is the last row inside the label, hence the + 1. A label at y 10 with height
    // 13 has its bottom at 22, so the strip starts at 23 and the list must start at 24 or lower.
    const int stripTop = label->geometry().bottom() + 1;
    QVERIFY2(stripTop < list->y(), "no bare strip between the label and its list");
    // Confirms that no child widget covers the point, so the move further down really lands on the
    // window.
    QCOMPARE(window()->childAt(x, stripTop), nullptr);

    moveTo(label, QPoint(4, label->height() - 1));
    QCOMPARE(panel(), helpOf(label));
    moveTo(window(), QPoint(x, stripTop));
    QCOMPARE(panel(), QString());

    // Straight from the label onto the list: the label's text stays.
    moveTo(label, QPoint(4, label->height() - 1));
    moveTo(window(), QPoint(x, list->y()));
    QCOMPARE(panel(), helpOf(label));
}

// Widgets that the form shows or hides depending on its settings. Frame1 is tried on its body, on
// its caption and through two widgets inside it, since hiding the frame must bare all of that
// area.
void TestHelpPanel::hiddenWidgetLeavesItsAreaBare_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("inside"); // a point of it, from its top-left corner

    QTest::newRow("Frame1") << "Frame1" << QPoint(50, 90);
    QTest::newRow("Frame1's caption") << "Frame1" << QPoint(30, 3);
    QTest::newRow("swatch in Frame1") << "Picture2" << QPoint(8, 8);
    QTest::newRow("label in Frame1") << "Label21" << QPoint(3, 3);
    QTest::newRow("Image1") << "Image1" << QPoint(2, 2);
    QTest::newRow("Image2") << "Image2" << QPoint(8, 8);
    QTest::newRow("Command3") << "Command3" << QPoint(60, 14);
    QTest::newRow("Label11") << "Label11" << QPoint(3, 3);
}

void TestHelpPanel::hiddenWidgetLeavesItsAreaBare() {
    QFETCH(QString, name);
    QFETCH(QPoint, inside);
    QWidget* w = widget(name);
    // Worked out once, before anything is hidden, so both halves of the test aim at the same
    // window point.
    const QPoint point = w->mapTo(window(), inside);

    // Switches visibility through the form's own controls, as a user would, instead of calling
    // setVisible(). Which control does it depends on the widget: Check1 for Label11, an option
    // button with Combo2 for the images and Command3, and Combo1 for Frame1 and its contents.
    auto showIt = [this, &name](bool show) {
        if (name == QLatin1String("Label11")) {
            // click() toggles the box, so it is pressed only when its state differs from the one
            // wanted.
            if (f().Check1->isChecked() != show)
                f().Check1->click();
        } else if (name == QLatin1String("Image1") || name == QLatin1String("Image2") ||
                   name == QLatin1String("Command3")) {
            (name == QLatin1String("Image1") ? f().Option2 : f().Option1)->click();
            // With the matching option chosen, entry 7 brings the widget up and entry 4 hides it.
            f().Combo2->setListIndex(show ? 7 : 4);
        } else {
            // Entry 8 shows Frame1 with the swatches and labels in it; entry 0 hides them
            // together.
            f().Combo1->setListIndex(show ? 8 : 0);
        }
    };

    showIt(false);
    QVERIFY(!w->isVisible());
    // Label9 has help, so its text tells the two outcomes apart: bare window clears it, while a
    // visible widget without help leaves it standing.
    moveTo(f().Label9, QPoint(2, 2));
    QCOMPARE(panel(), helpOf(f().Label9));
    moveTo(window(), point);
    QCOMPARE(panel(), QString());

    showIt(true);
    QVERIFY(w->isVisible());
    moveTo(f().Label9, QPoint(3, 3));
    moveTo(window(), point);
    // The same point as before now keeps the text, because the widget is back and has no help of
    // its own.
    QCOMPARE(panel(), helpOf(f().Label9));
}

// Moves with a button held and a modifier down must act like plain moves. The events go straight
// to the label here, not through moveTo(), and start from an empty panel so the text can only come
// from them.
void TestHelpPanel::buttonsAndKeysDoNotMatter() {
    QLabel* label = f().Label26;
    moveToBare();
    QTest::mousePress(label, Qt::LeftButton, Qt::ShiftModifier, QPoint(2, 2));
    QTest::mouseMove(label, QPoint(5, 4));
    QTest::mouseRelease(label, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 4));
    QCOMPARE(panel(), helpOf(label));

    // The same on bare window with the other button and modifier; Label26's text is still in the
    // panel and has to go.
    QTest::mousePress(window(), Qt::RightButton, Qt::ControlModifier, QPoint(3, 3));
    QTest::mouseMove(window(), QPoint(4, 4));
    QTest::mouseRelease(window(), Qt::RightButton, Qt::ControlModifier, QPoint(4, 4));
    QCOMPARE(panel(), QString());
}

// A field is described by the help of its heading label, and a check box by its own. Rows with an
// empty last column belong to widgets whose heading has no help, or that have neither, and expect
// no description at all.
void TestHelpPanel::assistiveTechnologyReadsTheSameHelp_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("heading"); // the label whose text names it, or empty
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<QString>("describedBy"); // the widget whose help describes it, or empty

    QTest::newRow("Combo1") << "Combo1" << "Label1" << "Popup Message Color:" << "Label1";
    QTest::newRow("Combo2") << "Combo2" << "Label4" << "Popup Message Picture:" << "Label4";
    QTest::newRow("Combo3") << "Combo3" << "Label5" << "Text Alignment:" << "Label5";
    QTest::newRow("Combo4") << "Combo4" << "Label8" << "Fade-In Speed:" << "Label8";
    QTest::newRow("Combo5") << "Combo5" << "Label6" << "Delay:" << "Label6";
    QTest::newRow("Combo6") << "Combo6" << "Label7" << "Fade-Out Speed:" << "Label7";
    QTest::newRow("Combo7") << "Combo7" << "Label12" << "Prevent Overlay Direction:" << "Label12";
    QTest::newRow("Combo8") << "Combo8" << "Label22" << "Popup Location:" << "Label22";
    QTest::newRow("Combo9") << "Combo9" << "Label25" << "Fade In Style:" << "Label25";
    QTest::newRow("Combo10") << "Combo10" << "Label26" << "Popup Style:" << "Label26";
    QTest::newRow("Combo11") << "Combo11" << "Label27" << "Speed Adjust:" << "";
    QTest::newRow("Text3") << "Text3" << "Label9" << "Width:" << "Label9";
    QTest::newRow("Text4") << "Text4" << "Label10" << "Height:" << "Label10";
    QTest::newRow("Text5") << "Text5" << "Label23" << "Left:" << "";
    QTest::newRow("Text6") << "Text6" << "Label24" << "Top:" << "";
    QTest::newRow("Text1") << "Text1" << "Label2" << "Active Message Text:" << "";
    QTest::newRow("Text2") << "Text2" << "Label3" << "Message Text:" << "";
    QTest::newRow("List1") << "List1" << "Label18" << "Events:" << "";
    QTest::newRow("Check1") << "Check1" << "" << "Autosize" << "Check1";
    QTest::newRow("Check7") << "Check7" << "" << "Remember Drag Location" << "Check7";
    QTest::newRow("Check8") << "Check8" << "" << "Process Mouse Over Events" << "";
    QTest::newRow("Picture2") << "Picture2" << "" << "Main Form Start colour" << "";
    QTest::newRow("Picture6") << "Picture6" << "" << "Grab Bar Buttons colour" << "";
}

void TestHelpPanel::assistiveTechnologyReadsTheSameHelp() {
    QFETCH(QString, name);
    QFETCH(QString, heading);
    QFETCH(QString, accessibleName);
    QFETCH(QString, describedBy);
    QWidget* w = widget(name);
    // The buddy link is what ties a heading label to its field. Rows without a heading skip this
    // check.
    if (!heading.isEmpty())
        QCOMPARE(qobject_cast<QLabel*>(widget(heading))->buddy(), w);

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    QVERIFY(a);
    if (qobject_cast<QComboBox*>(w)) {
        // A drop-down list reads out its entry as its name; its heading comes as the label
        // relation, and as the name the widget is given.
        QCOMPARE(w->accessibleName(), accessibleName);
        const auto labels = a->relations(QAccessible::Label);
        QVERIFY(std::any_of(labels.begin(), labels.end(), [&](const auto& rel) {
            // Matches on the object behind the relation, so another label with the same wording
            // would not do.
            return rel.first->object() == widget(heading);
        }));
    } else {
        QCOMPARE(a->text(QAccessible::Name), accessibleName);
    }
    // The description is expected from the same table that feeds the panel, so the two cannot
    // drift apart unnoticed.
    const QString description = describedBy.isEmpty() ? QString() : helpOf(widget(describedBy));
    // A named helper widget must really have a text. Without this, a lost table entry would make
    // both sides empty and the row would still pass.
    QVERIFY(describedBy.isEmpty() || !description.isEmpty());
    QCOMPARE(a->text(QAccessible::Description), description);
}

void TestHelpPanel::noTooltips() {

    // The search is recursive, so it also reaches widgets inside frames and the inner parts of
    // lists. The window itself is not included.
    const auto all = window()->findChildren<QWidget*>();
    for (QWidget* w : all)
        QVERIFY2(w->toolTip().isEmpty(), qPrintable(w->objectName()));
}

QTEST_MAIN(TestHelpPanel)
#include "tst_help_panel.moc"
