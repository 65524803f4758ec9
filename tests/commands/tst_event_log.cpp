// SPDX-License-Identifier: MIT
// The event log: line format, selection, the full log, and events of the real control.
#include "strict_test.h"
#include "app/mainfrm.h"
#include "commands/event_log.h"
#include "dispatch/quorvel_message.h"
#include "popup/popup_window.h"
#include "reported_errors.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <limits>

using popup::ControlEvent;

namespace {

// The control's popups that were not up in `before`.
QList<popup::PopupWindow*> shownSince(const popup::Quorvel_Message& control,
                                      const QList<popup::PopupWindow*>& before) {
    // The list is a copy, so removing from it leaves the control's own popups alone. With one
    // welcome popup in `before` and one shown later, only the later one remains. Pointers are
    // compared but not followed, so an entry of `before` that is gone by now is simply not found.
    QList<popup::PopupWindow*> shown = control.popups();
    for (popup::PopupWindow* p : before)
        shown.removeOne(p);
    return shown;
}

} // namespace

// The first tests hand events straight to the log on a bare list; those with "real" in their name
// drive a whole MainFrm, so each line must come from its control.
class TestEventLog : public StrictTest {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name plus `_data` and runs it once per row, so
    // the two must be renamed together.
    void line_data();
    void line();
    void newestLineIsSelected();
    void identicalEventsAreNotMerged();
    void fullLogDropsTheOldestLine();

    void realPopupShownByShowMessage();
    void closingARealPopupIsLogged();
    void userClicksOnARealPopup_data();
    void userClicksOnARealPopup();

private:
    // Only List1 is needed by the log.
    struct LogOnly {
        // Declared before `form`, so the list exists when its address is stored and is destroyed
        // after the form that points to it.
        QListWidget list;
        Form form;
        LogOnly() { form.List1 = &list; }
    };
};

void TestEventLog::line_data() {
    QTest::addColumn<ControlEvent>("event");
    QTest::addColumn<qint32>("popupId");
    QTest::addColumn<QString>("line");
    QTest::newRow("active text, 0") << ControlEvent::PopupActionTextClick << 0
                                    << "PopupActionTextClick: 0";
    QTest::newRow("close button, 5") << ControlEvent::PopupCloseButtonClick << 5
                                     << "PopupCloseButtonClick: 5";
    QTest::newRow("window close, -3") << ControlEvent::PopupWindowClose << -3
                                      << "Popup Window Close: -3";
    QTest::newRow("largest id") << ControlEvent::PopupWindowClose
                                << std::numeric_limits<qint32>::max()
                                << "Popup Window Close: 2147483647";
    QTest::newRow("smallest id") << ControlEvent::PopupActionTextClick
                                 << std::numeric_limits<qint32>::min()
                                 << "PopupActionTextClick: -2147483648";
    // An event outside the three above gives an empty line. QString compares null and empty as
    // equal, so either passes.
    QTest::newRow("not a logged event") << ControlEvent::PopupClick << 1 << QString();
}

void TestEventLog::line() {
    QFETCH(ControlEvent, event);
    QFETCH(qint32, popupId);
    QFETCH(QString, line);
    QCOMPARE(commands::eventLine(event, popupId), line);
}

void TestEventLog::newestLineIsSelected() {
    LogOnly log;
    commands::logEvent(log.form, ControlEvent::PopupWindowClose, 1);
    commands::logEvent(log.form, ControlEvent::PopupWindowClose, 2);
    // Moves the selection off the last row; the third event must take it from row 0 to row 2, not
    // merely leave it at the end.
    log.list.setCurrentRow(0); // the user picks an older line
    commands::logEvent(log.form, ControlEvent::PopupCloseButtonClick, 3);
    QCOMPARE(log.list.count(), 3);
    QCOMPARE(log.list.currentRow(), 2);
    // Comparing the whole list of selected items also proves that the older line was deselected.
    QCOMPARE(log.list.selectedItems(), QList<QListWidgetItem*>{log.list.item(2)});
}

void TestEventLog::identicalEventsAreNotMerged() {
    LogOnly log;
    commands::logEvent(log.form, ControlEvent::PopupActionTextClick, 0);
    commands::logEvent(log.form, ControlEvent::PopupActionTextClick, 0);
    QCOMPARE(log.list.count(), 2);
    QCOMPARE(log.list.item(1)->text(), log.list.item(0)->text());
}

void TestEventLog::fullLogDropsTheOldestLine() {
    LogOnly log;
    // A small, shown list holds only a few of the thousands of lines, so the last one can be in
    // view only if the log scrolled to it.
    log.list.resize(200, 100);
    log.list.show();
    QStringList old;
    // Each filler line carries its original row as text, "0" to "32765", so the text at row 0
    // later tells how many lines were dropped.
    for (int i = 0; i < commands::kLogCapacity - 1; ++i)
        old << QString::number(i);
    log.list.addItems(old);

    // The last free line: nothing is dropped.
    commands::logEvent(log.form, ControlEvent::PopupWindowClose, 1);
    // A literal instead of kLogCapacity, so that a changed capacity fails here.
    QCOMPARE(log.list.count(), 32767);
    QCOMPARE(log.list.item(0)->text(), "0");
    QCOMPARE(log.list.currentRow(), 32766);

    // Full: the oldest line goes, the new one is last, selected and in view.
    commands::logEvent(log.form, ControlEvent::PopupCloseButtonClick, 2);
    QCOMPARE(log.list.count(), 32767);
    QCOMPARE(log.list.item(0)->text(), "1");
    // The line logged at row 32766 moved up by one when row 0 went.
    QCOMPARE(log.list.item(32765)->text(), "Popup Window Close: 1");
    QCOMPARE(log.list.item(32766)->text(), "PopupCloseButtonClick: 2");
    QCOMPARE(log.list.currentRow(), 32766);
    QVERIFY(log.list.item(32766)->isSelected());
    // The whole line must be inside the viewport; a partly hidden one fails.
    QVERIFY(log.list.viewport()->rect().contains(log.list.visualItemRect(log.list.item(32766))));
}

void TestEventLog::realPopupShownByShowMessage() {
    MainFrm window;
    auto* control = qobject_cast<popup::Quorvel_Message*>(window.form().Quorvel_Message1);
    QVERIFY(control);
    const QList<popup::PopupWindow*> before = control->popups(); // the welcome popup
    window.form().Text1->setText("Click me");
    window.form().Text2->setText("Line one\nLine two");

    QTest::mouseClick(window.form().Command4, Qt::LeftButton);

    // Popups are told apart by pointer, as the id cannot do it: the welcome popup also reports 0.
    QList<popup::PopupWindow*> shown = shownSince(*control, before);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0]->popupId(), 0);
    QCOMPARE(shown[0]->activeText(), "Click me");
    QCOMPARE(shown[0]->messageText(), "Line one\nLine two");
    QVERIFY(shown[0]->isVisible());
}

void TestEventLog::closingARealPopupIsLogged() {
    MainFrm window;
    auto* control = qobject_cast<popup::Quorvel_Message*>(window.form().Quorvel_Message1);
    const QList<popup::PopupWindow*> welcome = control->popups();
    QTest::mouseClick(window.form().Command4, Qt::LeftButton);
    QList<popup::PopupWindow*> shown = shownSince(*control, welcome);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(window.form().List1->count(), 0);

    shown[0]->close();
    // Retries while events are processed, so the line may come during close() or some time after
    // it.
    QTRY_COMPARE(window.form().List1->count(), 1);
    QCOMPARE(window.form().List1->item(0)->text(), "Popup Window Close: 0");
    QCOMPARE(window.form().List1->currentRow(), 0);

    // The welcome popup, still up from before the click, logs into the emptied log.
    QVERIFY(!welcome.isEmpty());
    welcome[0]->close();
    QTRY_COMPARE(window.form().List1->count(), 2);
    QCOMPARE(window.form().List1->item(1)->text(), "Popup Window Close: 0");
}

void TestEventLog::userClicksOnARealPopup_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("closes");
    // One click gives two lines, and their order matters: the button's event first, then the
    // closing of the window.
    QTest::newRow("close button") << "closeButton"
                                  << QStringList{"PopupCloseButtonClick: 0",
                                                 "Popup Window Close: 0"}
                                  << true;
    QTest::newRow("active text") << "activeText" << QStringList{"PopupActionTextClick: 0"} << false;
}

void TestEventLog::userClicksOnARealPopup() {
    QFETCH(QString, target);
    QFETCH(QStringList, lines);
    QFETCH(bool, closes);
    // Both this list and the reporter that refers to it are declared before the window, so they
    // outlive it.
    QStringList errors;
    ReportedErrors reporting(errors);

    MainFrm window; // the real control
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const Form& f = window.form();
    auto* control = qobject_cast<popup::Quorvel_Message*>(f.Quorvel_Message1);
    QVERIFY(control);
    // Must precede the click that shows the popup: the "close button" row waits for that button to
    // be visible.
    f.Check3->setChecked(true); // "Show Close Button"
    const QList<popup::PopupWindow*> welcome = control->popups();

    QTest::mouseClick(f.Command4, Qt::LeftButton);
    QList<popup::PopupWindow*> shown = shownSince(*control, welcome);
    QCOMPARE(shown.size(), 1);
    // Clicking the close button ends in the popup's deletion; QPointer then turns null where a
    // plain pointer would dangle.
    QPointer<popup::PopupWindow> popup = shown[0];
    QCOMPARE(popup->popupId(), 0);
    QCOMPARE(f.List1->count(), 0);

    // Finds the child by its object name, which the rows give as `target`.
    QWidget* w = popup->findChild<QWidget*>(target);
    QVERIFY(w);
    QTRY_VERIFY(w->isVisible());
    // On the first characters: the active text reacts only where its text is.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->fontMetrics().height() / 2));

    QTRY_COMPARE(f.List1->count(), lines.size());
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(f.List1->item(i)->text(), lines[i]);
    QCOMPARE(f.List1->currentRow(), lines.size() - 1);
    QVERIFY(f.List1->item(lines.size() - 1)->isSelected());
    // Closing means deleted, not just hidden, and may take a while. Otherwise the popup must be up
    // and not even have begun to close.
    if (closes)
        QTRY_VERIFY(popup.isNull());
    else
        QVERIFY(popup && popup->isVisible() && !popup->isClosing());
    // Only the clicked popup reported: the welcome popup is still up and silent.
    for (popup::PopupWindow* p : welcome)
        QVERIFY(control->popups().contains(p));
    // Counted again because the wait for the deletion processes events, during which an extra line
    // could have come.
    QCOMPARE(f.List1->count(), lines.size());
    QCOMPARE(errors, QStringList());
}

// Creates the QApplication that the widgets in these tests need.
QTEST_MAIN(TestEventLog)
#include "tst_event_log.moc"
