// SPDX-License-Identifier: MIT
// The window as the layout table defines it: every widget by name, kind, place, caption and
// setting; captions that fit; keyboard order and access keys.
#include "strict_test.h"
#include "app/layout.h"
#include "app/window_style.h"
#include "window_fixture.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QtTest>

namespace {

// Maps a kind to the class name that QObject::inherits expects, so the names are spelled as the
// meta-objects hold them, with the namespace for popup::Dispatch. CommonDialog gives null;
// widgets_data leaves that kind out, so widgets() does not pass a null name to inherits.
const char* className(WidgetKind k) {
    switch (k) {
    case WidgetKind::Control: return "popup::Dispatch";
    case WidgetKind::DropDownList: return "DropDownList";
    case WidgetKind::CommandButton: return "QPushButton";
    case WidgetKind::CheckBox: return "QCheckBox";
    case WidgetKind::Timer: return "QTimer";
    case WidgetKind::ListBox: return "QListWidget";
    case WidgetKind::MultiLineTextBox: return "MultiLineTextBox";
    case WidgetKind::TextBox: return "QLineEdit";
    case WidgetKind::OptionButton: return "QRadioButton";
    case WidgetKind::PictureBox: return "PictureBox";
    case WidgetKind::Label: return "QLabel";
    case WidgetKind::Frame: return "QGroupBox";
    case WidgetKind::Image: return "ImageBox";
    case WidgetKind::CommonDialog: return nullptr;
    }
    // Reached only for a value outside the listed kinds. The switch has no default label, so a
    // compiler can still warn when a new kind is added without a class name.
    return nullptr;
}

// Tries the base types one after the other: QAbstractButton covers push buttons, check boxes and
// option buttons in one cast. An object of another class, such as a drop-down list or a picture
// box, yields a null string, so a table row that gives such a widget a non-empty caption fails in
// widgets().
QString captionOf(QObject* o) {
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(o))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(o))
        return g->title();
    if (auto* e = qobject_cast<QLineEdit*>(o))
        return e->text();
    if (auto* t = qobject_cast<MultiLineTextBox*>(o))
        return t->text();
    return {};
}

// The caption's text as shown, without the access-key marker.
QString shownText(QString caption) { return caption.remove(QLatin1Char('&')); }

// The full Tab cycle, hidden widgets and both option buttons included: 40 names. tabOrder()
// removes the seven that Tab cannot stop at in the start-up window, and tabOrderWithFrameShown()
// takes a slice by position, so inserting a name before position 16 means adjusting the numbers
// there.
const QStringList kTabOrder = {
    "Command4", "Command6", "Combo10",  "Command5", "Combo9",   "Text6",    "Text5",
    "Combo8",   "Command3", "Picture6", "Picture5", "Picture4", "Picture3", "Picture2",
    "Check7",   "Picture1", "Combo7",   "Text4",    "Text3",    "Combo4",   "Combo5",
    "Combo6",   "Option1",  "Option2",  "Combo3",   "Combo2",   "Check6",   "Check5",
    "Check4",   "Check3",   "Check2",   "Check1",   "Text2",    "Text1",    "Combo1",
    "List1",    "Check8",   "Check9",   "Command1", "Combo11"};

} // namespace

// Qt Test runs the private slots as tests; one that has a partner ending in _data runs once for
// each row the partner adds. The window tests build their own WindowFixture, so a setting, click
// or focus change in one cannot leak into the next. The tests that need keyboard focus must show
// and activate the window first, because an inactive window has no focus widget to send keys to.
class TestMainFrm : public StrictTest {
    Q_OBJECT
private slots:
    // Runs once before the first test, when QTEST_MAIN has already created the application object.
    void initTestCase() { setupApplication(); }

    void window() {
        WindowFixture fx;
        MainFrm& w = *fx.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Quorvel Popup Message Control"));
        QCOMPARE(w.size(), QSize(671, 618));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        const Qt::WindowFlags f = w.windowFlags();
        QVERIFY(!(f & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(f & Qt::WindowMaximizeButtonHint));
        QVERIFY(f & Qt::WindowCloseButtonHint);
        QVERIFY(!w.windowIcon().isNull());
        QCOMPARE(w.windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
        QCOMPARE(w.form().MainFrm, &w);
        // The cast gives both sides the same pointer type, which QCOMPARE needs. The check proves
        // that the window asks the fixture's dialog object, the one where tests queue answers, and
        // not a real dialog.
        QCOMPARE(w.form().Com1, static_cast<CommonDialog*>(fx.dialogs));
    }

    void widgets_data() {
        QTest::addColumn<int>("row");
        for (const LayoutRow& s : layoutTable())
            if (s.kind != WidgetKind::CommonDialog)
                QTest::newRow(s.name) << s.order;
    }
    void widgets() {
        QFETCH(int, row);
        // The order field counts from 1 and the table index from 0: the row with order 1 is
        // layoutTable()[0]. This holds as long as the rows stand in the table in their order.
        const LayoutRow& s = layoutTable()[size_t(row - 1)];
        WindowFixture fx;
        QObject* o = fx.window->named(QString::fromLatin1(s.name));
        QVERIFY(o);
        QCOMPARE(o->objectName(), QString::fromLatin1(s.name));
        // The handlers reach it through the form member the row fills.
        QCOMPARE(s.member.read(fx.window->form()), o);
        QVERIFY2(o->inherits(className(s.kind)), o->metaObject()->className());
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            return; // the control and the timer have no place
        // The table writes "window" for a widget placed directly on the form, while the object
        // there is named MainFrm. Since strcmp returns 0 on equality, a non-zero result picks the
        // container's own name.
        QCOMPARE(w->parentWidget()->objectName(),
                 QString::fromLatin1(std::strcmp(s.container, "window") ? s.container : "MainFrm"));

        QRect expected(twipsToPixels(s.left), twipsToPixels(s.top), twipsToPixels(s.width),
                       twipsToPixels(s.height));
        // A picture box places its children from its content origin, but geometry() counts from
        // the widget's outer corner. The expected rectangle is shifted by that origin to make the
        // two comparable; children of other containers need no shift.
        if (auto* box = qobject_cast<PictureBox*>(w->parentWidget()))
            expected.translate(box->contentOrigin());
        // For these rows the table's width and height are not used: the widget takes its size from
        // its caption and font. Only the position comes from the table, and the height must come
        // out at 13 pixels, one line of text.
        if (s.flags & FitsCaption) {
            QCOMPARE(w->pos(), expected.topLeft());
            QCOMPARE(w->size(), captionExtent(w->font(), captionOf(w)));
            QCOMPARE(w->height(), 13);
        } else {
            QCOMPARE(w->geometry(), expected);
        }
        // isHidden() tells whether the widget itself was hidden. isVisible() would be false for
        // every widget here, since this test does not show the window.
        QCOMPARE(w->isHidden(), bool(s.flags & Hidden));
        if (s.caption)
            QCOMPARE(captionOf(w), QString::fromUtf8(s.caption));
        // A plain push button is not checkable and is passed over; check boxes and option buttons
        // must start as the Ticked flag says.
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable())
            QCOMPARE(b->isChecked(), bool(s.flags & Ticked));
        if (auto* p = qobject_cast<PictureBox*>(w); p && (s.flags & HasBackColor))
            QCOMPARE(p->backColor(), s.backColor);
        if (auto* l = qobject_cast<QLabel*>(w)) {
            QCOMPARE(l->textFormat(), Qt::PlainText);
            QCOMPARE(l->autoFillBackground(), bool(s.flags & Opaque));
            QCOMPARE(l->focusPolicy(), Qt::NoFocus);
        }
        QVERIFY(w->toolTip().isEmpty());
    }

    void settings() {
        WindowFixture fx;
        Form& f = fx.window->form();
        QCOMPARE(f.Timer1->interval(), 25);
        QCOMPARE(f.Timer1->timerType(), Qt::PreciseTimer);
        QVERIFY(!f.Timer1->isActive());
        // QCOMPARE wants the same type on both sides, hence the qint16 around the literal.
        QCOMPARE(f.tickCounter, qint16(0));
        QCOMPARE(f.Label13->font().family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(f.Label13->font().pointSizeF(), 9.75);
        QVERIFY(f.Label13->wordWrap());
        QCOMPARE(f.Label13->text(), QString());
        for (QLineEdit* t : {f.Text3, f.Text4, f.Text5, f.Text6})
            QCOMPARE(t->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        for (MultiLineTextBox* t : {f.Text1, f.Text2}) {
            QCOMPARE(t->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            QCOMPARE(t->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(t->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        }
        // Image1's picture object is Image2's: one shared sample icon.
        QVERIFY(f.Image1->picture());
        QCOMPARE(f.Image1->picture().get(), f.Image2->picture().get());
        QCOMPARE(f.Image1->picture()->images().size(), 9);
        // With no default button, Enter in a text field must press nothing; keys() tries this with
        // Text3.
        for (QPushButton* b : {f.Command1, f.Command3, f.Command4, f.Command5, f.Command6})
            QVERIFY(!b->isDefault());
        QCOMPARE(f.Command5->shortcut(), QKeySequence(Qt::ALT | Qt::Key_M));
        QCOMPARE(f.Command3->shortcut(), QKeySequence(Qt::ALT | Qt::Key_C));
    }

    // The sample lines: Text2 holds them with CR LF, its second line beginning in lower case.
    void sampleText() {
        WindowFixture fx;
        QString second = QString::fromUtf8(kSampleLine2);
        // Only the first character is changed, so the rest of the line must match kSampleLine2
        // exactly, including its upper-case letters.
        second[0] = second[0].toLower();
        QCOMPARE(fx.window->form().Text2->text(), QString::fromUtf8(kSampleLine1) +
                                                      QStringLiteral("\r\n") + second +
                                                      QStringLiteral("\r\n"));
    }

    // Every caption fits its box in the font the widget actually uses.
    void captionsFit_data() {
        QTest::addColumn<int>("row");
        // The test on *s.caption drops empty captions as well as null ones, because there is no
        // text to measure. Frames count too: their title is the caption.
        for (const LayoutRow& s : layoutTable())
            if (s.caption && *s.caption &&
                (s.kind == WidgetKind::CheckBox || s.kind == WidgetKind::OptionButton ||
                 s.kind == WidgetKind::Label || s.kind == WidgetKind::CommandButton ||
                 s.kind == WidgetKind::Frame))
                QTest::newRow(s.name) << s.order;
    }
    void captionsFit() {
        QFETCH(int, row);
        const LayoutRow& s = layoutTable()[size_t(row - 1)];
        WindowFixture fx;
        auto* w = fx.get(s.name);
        const QString text = shownText(QString::fromUtf8(s.caption));
        const QFontMetrics fm(w->font());
        // 13 pixels is also the height widgets() demands of the caption-sized widgets. A taller
        // substitute font fails here with its real height in the message, before the width checks.
        QVERIFY2(fm.height() <= 13, qPrintable(QString::number(fm.height())));
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable()) {
            // The style computes the text area from the option's rectangle, state and font
            // metrics, so initFrom must copy them from the real widget first. The contents
            // rectangle leaves out the indicator, which makes this the room the text really has.
            QStyleOptionButton o;
            o.initFrom(b);
            const auto element = qobject_cast<QCheckBox*>(b) ? QStyle::SE_CheckBoxContents
                                                             : QStyle::SE_RadioButtonContents;
            const QRect contents = b->style()->subElementRect(element, &o, b);
            QVERIFY2(fm.horizontalAdvance(text) <= contents.width(),
                     qPrintable(QStringLiteral("%1 > %2").arg(fm.horizontalAdvance(text))
                                    .arg(contents.width())));
            QVERIFY(fm.height() <= contents.height());
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            const QRect box = l->contentsRect();
            // boundingRect wraps at the box's width but may return a rectangle larger than the
            // box, and contains() then fails. This catches a word that is too wide as well as a
            // line too many.
            const QRect needed = fm.boundingRect(box, int(l->alignment()) | Qt::TextWordWrap, text);
            QVERIFY2(box.contains(needed), qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                                           .arg(needed.width()).arg(needed.height())
                                                           .arg(box.width()).arg(box.height())));
            // The bounds allow two lines and exclude one or three. With a line spacing of 13, two
            // lines need about 26 pixels, which lies between 13 and 39.
            if (s.flags & TwoLines) {
                // Broken at the blank only: two whole words.
                QVERIFY(needed.height() > fm.lineSpacing() && needed.height() < 3 * fm.lineSpacing());
                for (const QString& word : text.split(QLatin1Char(' ')))
                    QVERIFY(fm.horizontalAdvance(word) <= box.width());
            }
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            // Asks for 16 pixels beyond the title, because the frame line has to show beside it.
            // The push buttons below get 8 pixels for their border.
            QVERIFY(fm.horizontalAdvance(text) + 16 <= g->width());
        } else {
            QVERIFY(fm.horizontalAdvance(text) + 8 <= w->width());
        }
    }

    void tabOrder() {
        WindowFixture fx;
        MainFrm& w = *fx.window;
        w.show();
        QApplicationPrivateActivate(w);
        // Focus arrives with the activation event, so the check polls instead of reading once. It
        // also fixes the starting point that the loop below counts from.
        QTRY_COMPARE(QApplication::focusWidget(), fx.get("Command4"));
        QStringList expected = kTabOrder;
        // Hidden widgets are skipped: the custom image button and the swatches in Frame1.
        // The two option buttons are one group: Tab stops at the selected one, the arrow
        // keys move within the group.
        for (const char* hidden : {"Command3", "Picture2", "Picture3", "Picture4", "Picture5",
                                   "Picture6", "Option2"})
            expected.removeOne(QString::fromLatin1(hidden));
        QStringList visited;
        // The name is noted before Tab is pressed, so the first entry is the starting widget.
        // After 33 presses for 33 names the focus must be back on Command4, which proves that the
        // order closes into a ring.
        for (int i = 0; i < expected.size(); ++i) {
            visited << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(visited, expected);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Command4"));

        // Shift+Tab goes back: from Command4 to Combo11.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Combo11"));
    }

    void tabOrderWithFrameShown() {
        WindowFixture fx;
        MainFrm& w = *fx.window;
        fx.get("Frame1")->show();
        fx.get("Command3")->show();
        w.show();
        QApplicationPrivateActivate(w);
        // Combo8 stands at position 7 of kTabOrder. Here the name is noted after Tab, so the eight
        // names begin at position 8: Command3, the five swatches from Picture6 down to Picture2,
        // then Check7 and Picture1. That is the slice mid(8, 8).
        fx.get("Combo8")->setFocus();
        QStringList visited;
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, kTabOrder.mid(8, 8));
    }

    void keys() {
        WindowFixture fx;
        MainFrm& w = *fx.window;
        // The burst Alt+M starts paces itself on Timer1: let it tick as fast as the loop turns.
        w.form().Timer1->setInterval(0);
        w.show();
        QApplicationPrivateActivate(w);
        QSignalSpy show(fx.get<QPushButton>("Command4"), &QPushButton::clicked);
        QSignalSpy multiple(fx.get<QPushButton>("Command5"), &QPushButton::clicked);
        QSignalSpy custom(fx.get<QPushButton>("Command3"), &QPushButton::clicked);

        // With no widget clicked yet, Enter presses "Show Message".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(show.size(), 1);

        // Alt+M from anywhere, Alt+C only while "&Custom Image" is shown.
        fx.get("Text3")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);
        // An access key presses its button as a short animated click.
        QTRY_COMPARE(multiple.size(), 1);
        auto* command3 = fx.get<QPushButton>("Command3");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
        // Read without waiting: a hidden button's access key is inactive, and a wrong press would
        // already show as a button held down. Waiting for a missing click would prove less and
        // take longer.
        QVERIFY(!command3->isDown()); // an animated click holds the button down at once
        command3->show();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
        QVERIFY(command3->isDown());
        // The click signal comes when the animated press ends, so it has to be waited for.
        QTRY_COMPARE(custom.size(), 1);

        // Enter in a single-line box presses nothing: there is no default button.
        QTest::keyClick(fx.get("Text3"), Qt::Key_Return);
        // The count is still the 1 from the first Enter, when the focus was on Command4.
        QCOMPARE(show.size(), 1);
    }

    void optionButtonsAreOneGroup() {
        WindowFixture fx;
        auto* o1 = fx.get<QRadioButton>("Option1");
        auto* o2 = fx.get<QRadioButton>("Option2");
        // The point lies near the left end of the button, on or beside its indicator, so the click
        // does not depend on how long the caption is.
        QTest::mouseClick(o2, Qt::LeftButton, {}, QPoint(5, 6));
        QVERIFY(o2->isChecked() && !o1->isChecked());
        QTest::mouseClick(o1, Qt::LeftButton, {}, QPoint(5, 6));
        QVERIFY(o1->isChecked() && !o2->isChecked());
    }

    void dropDownList() {
        DropDownList list;
        QSignalSpy click(&list, &DropDownList::click);
        list.append(QStringLiteral("a"));
        list.append(QStringLiteral("b"));
        // Appending selects nothing: the position stays at -1 and no Click is raised, so filling a
        // list at start-up does not run its handler.
        QCOMPARE(list.listIndex(), qint16(-1));
        QCOMPARE(list.listCount(), qint16(2));
        QCOMPARE(click.size(), 0);
        QVERIFY(!list.isEditable());

        // Click runs before setListIndex returns, and sees the new position.
        int seen = -2;
        connect(&list, &DropDownList::click, &list, [&] { seen = list.listIndex(); });
        list.setListIndex(1);
        QCOMPARE(seen, 1);
        QCOMPARE(click.size(), 1);
        // An entry added behind the selected one leaves the position alone and raises no Click, so
        // the count stays at 1.
        list.append(QStringLiteral("c"));
        QCOMPARE(list.listIndex(), qint16(1));
        QCOMPARE(click.size(), 1);

        // A user's pick raises Click too.
        emit list.activated(2);
        QCOMPARE(click.size(), 2);
    }

    void listOpensAsShortDropDown_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("select"); // -1: as start-up left it

        for (int i = 1; i <= 11; ++i) {
            const QString name = QStringLiteral("Combo%1").arg(i);
            QTest::newRow(qPrintable(name)) << name << -1;
        }
        // Positions count from 0, so 199 is the 200th entry. The rows far down the list show that
        // opening scrolls to the current entry.
        QTest::newRow("Combo11 at 200") << "Combo11" << 199;
        QTest::newRow("Combo11 at its last entry") << "Combo11" << 249;
        // The boundary case: position 9 is the tenth and last entry, so ten rows must fit with no
        // scroll bar, since 10 > 10 is false.
        QTest::newRow("Combo8 at its last entry") << "Combo8" << 9;
    }

    // Each list opens under itself with at most ten rows, a scroll bar when it holds more,
    // and its current entry in view.
    void listOpensAsShortDropDown() {
        QFETCH(QString, name);
        QFETCH(int, select);
        WindowFixture fx;
        auto* list = fx.get<DropDownList>(name);
        QVERIFY(list);
        if (select >= 0)
            list->setListIndex(select);
        list->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(list->window()));

        list->showPopup();
        QAbstractItemView* view = list->view();
        QWidget* popup = view->window();
        QVERIFY(popup != list->window());
        QTRY_VERIFY(popup->isVisible());

        // Rounding absorbs a few pixels of difference between the viewport and whole rows: a
        // height of 131 with rows of 13 gives 10.08 and counts as 10.
        const int rows = qRound(double(view->viewport()->height()) / view->sizeHintForRow(0));
        QCOMPARE(rows, qMin<int>(list->listCount(), 10));
        QCOMPARE(view->verticalScrollBar()->isVisible(), list->listCount() > 10);
        const QRect current = view->visualRect(view->currentIndex());
        QCOMPARE(view->currentIndex().row(), int(list->listIndex()));
        QVERIFY2(view->viewport()->rect().contains(current),
                 qPrintable(QStringLiteral("row %1 at y %2").arg(list->listIndex()).arg(current.y())));

        // Right under the list (within its frame), not over it.
        const QRect own(list->mapToGlobal(QPoint(0, 0)), list->size());
        const QRect open = popup->geometry();
        QVERIFY2(qAbs(open.top() - own.bottom() - 1) <= 2 && qAbs(open.left() - own.left()) <= 2,
                 qPrintable(QStringLiteral("list %1,%2 %3x%4, popup %5,%6 %7x%8")
                                .arg(own.x()).arg(own.y()).arg(own.width()).arg(own.height())
                                .arg(open.x()).arg(open.y()).arg(open.width()).arg(open.height())));
        list->hidePopup();
    }

    void longTextWrapsWithoutScrollBars() {
        WindowFixture fx;
        auto* t = fx.get<MultiLineTextBox>("Text1");
        fx.window->show();
        // A run of 400 letters without a blank cannot be broken between words, so it fits only if
        // the box also breaks inside a word. The window is shown first, because in a hidden window
        // both scroll bars would count as invisible whatever the text.
        t->setText(QString(400, QLatin1Char('x')) + QStringLiteral(" word"));
        QVERIFY(!t->horizontalScrollBar()->isVisible());
        QVERIFY(!t->verticalScrollBar()->isVisible());
        QVERIFY(t->document()->lineCount() >= 1);
        QVERIFY(t->document()->documentLayout()->documentSize().width() <= t->viewport()->width());
    }

private:
    // Asks for activation and waits for it, since the window system grants it later. It is not a
    // slot, so Qt Test does not run it as a test.
    static void QApplicationPrivateActivate(QWidget& w) {
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }
};

QTEST_MAIN(TestMainFrm)
#include "tst_mainfrm.moc"
