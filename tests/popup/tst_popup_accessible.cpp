// SPDX-License-Identifier: MIT
// The popup's parts as assistive technology sees them, through Qt's accessibility interfaces.
#include "strict_test.h"
#include "popup/popup_control.h"
#include "popup/popup_parts.h"
#include "popup/popup_window.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace popup;

namespace {

// A popup that stays, with nothing to wait for.
PopupWindow* show(PopupControl& control, qint32 id, const QString& active) {
    PopupOptions o = control.options();
    o.fadeInSpeed = 0;
    o.fadeOutSpeed = 0;
    o.delay = 0;
    control.setOptions(o);
    control.show(id, active, QStringLiteral("Message"));
    QCoreApplication::processEvents(); // its window is made on the next turn
    PopupWindow* newest = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<PopupWindow*>(w); p && p->popupId() == id && !p->isClosing())
            newest = p;
    return newest;
}

QAccessibleInterface* activeTextOf(PopupWindow* popup) {
    return QAccessible::queryAccessibleInterface(popup->findChild<ActiveText*>());
}

} // namespace

class TestPopupAccessible : public StrictTest {
    Q_OBJECT
private slots:
    // A link named by the text as shown (line breaks as the popup breaks them), which can
    // take the focus and be pressed.
    void activeTextIsALink_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("one line") << QStringLiteral("Read more") << QStringLiteral("Read more");
        QTest::newRow("two lines, CR LF") << QStringLiteral("Build done\r\nopen the log")
                                          << QStringLiteral("Build done\nopen the log");
        QTest::newRow("beyond ASCII")
            << QStringLiteral("Grüße – 5 €") << QStringLiteral("Grüße – 5 €");
        QTest::newRow("empty") << QString() << QString();
    }

    void activeTextIsALink() {
        QFETCH(QString, text);
        QFETCH(QString, name);
        PopupControl control;
        PopupWindow* popup = show(control, 3, text);
        QVERIFY(popup);
        QAccessibleInterface* link = activeTextOf(popup);
        QVERIFY(link);
        QCOMPARE(link->role(), QAccessible::Link);
        QCOMPARE(link->text(QAccessible::Name), name);
        QVERIFY(link->state().focusable);
        QAccessibleActionInterface* actions = link->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());

        // Reached from the popup's own interface too, as a screen reader walks it.
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(popup);
        QAccessibleInterface* up = link->parent();
        while (up && up != window)
            up = up->parent();
        QCOMPARE(up, window);
    }

    // Pressing the link is clicking the text: the control reports the active text of that
    // popup, once, and no click on the popup's body. Other actions, and a press once the
    // popup is out of view, report nothing.
    void pressIsAClickOnTheText() {
        PopupControl control;
        show(control, 1, QStringLiteral("First"));
        PopupWindow* popup = show(control, 2, QStringLiteral("Second"));
        QVERIFY(popup);
        QSignalSpy text(&control, &PopupControl::activeTextClicked);
        QSignalSpy body(&control, &PopupControl::clicked);
        QAccessibleActionInterface* actions = activeTextOf(popup)->actionInterface();

        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(text, QList<QList<QVariant>>{{2}});
        QCOMPARE(body.count(), 0);

        actions->doAction(QAccessibleActionInterface::toggleAction());
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QCOMPARE(text.count(), 1);

        popup->hide();
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(text.count(), 1);
        QCOMPARE(body.count(), 0);
    }
};

QTEST_MAIN(TestPopupAccessible)
#include "tst_popup_accessible.moc"
