// SPDX-License-Identifier: MIT
// The popup's parts as assistive technology sees them, through Qt's accessibility interfaces.
#include "strict_test.h"
#include "popup/popup_control.h"
#include "popup/popup_parts.h"
#include "popup/popup_window.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QPixmap>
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

// A popup showing `message` in `style`, which stays.
PopupWindow* showMessage(PopupControl& control, PopupStyle style, const PopupMessage& message) {
    PopupOptions o = control.options();
    o.style = style;
    o.fadeInSpeed = 0;
    o.fadeOutSpeed = 0;
    o.delay = 0;
    control.setOptions(o);
    control.show(message);
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<PopupWindow*>(w); p && p->popupId() == message.id && !p->isClosing())
            return p;
    return nullptr;
}

// An icon of one plain colour, found again in the button's pixels.
QIcon plainIcon(QColor c) {
    QPixmap px(32, 32);
    px.fill(c);
    return QIcon(px);
}

int pixelsOf(const QImage& image, QColor c) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).rgb() == c.rgb();
    return n;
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

    // An action with an icon shows the icon alone, and is named by its label for the
    // pointer (tooltip) and for screen readers; one without keeps its label in view. In
    // every style, as each paints its buttons its own way.
    void actionIconNamedByItsLabel_data() {
        QTest::addColumn<PopupStyle>("style");
        QTest::newRow("card") << PopupStyle::Card;
        QTest::newRow("Office 2003") << PopupStyle::Office2003;
        QTest::newRow("Windows Messenger") << PopupStyle::WindowsMessenger;
    }

    void actionIconNamedByItsLabel() {
        QFETCH(PopupStyle, style);
        const QColor mark(0x12, 0xC4, 0x5A);
        PopupMessage m;
        m.id = 9;
        m.activeText = QStringLiteral("Now playing");
        m.actions = {{QStringLiteral("media-playback-start"), QStringLiteral("Play"), plainIcon(mark)},
                     {QStringLiteral("skip"), QStringLiteral("Skip")}};
        PopupControl control;
        QSignalSpy invoked(&control, &PopupControl::actionInvoked);
        PopupWindow* popup = showMessage(control, style, m);
        QVERIFY(popup);
        const QList<ActionButton*> buttons = popup->findChildren<ActionButton*>();
        QCOMPARE(buttons.size(), 2);
        ActionButton* icon = buttons.at(0)->key() == QLatin1String("skip") ? buttons.at(1) : buttons.at(0);
        ActionButton* label = icon == buttons.at(0) ? buttons.at(1) : buttons.at(0);

        QCOMPARE(icon->toolTip(), QStringLiteral("Play"));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(icon);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Button);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Play"));
        QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), QStringLiteral("Skip"));
        QVERIFY(label->toolTip().isEmpty());

        // The icon is painted whole at its side, and only in the button that has it.
        const int side = icon->iconSide();
        QVERIFY2(side >= 16 && side <= icon->height(), qPrintable(QString::number(side)));
        QVERIFY(pixelsOf(icon->grab().toImage(), mark) >= side * side * 9 / 10);
        QCOMPARE(pixelsOf(label->grab().toImage(), mark), 0);

        icon->click();
        QCOMPARE(invoked.size(), 1);
        QCOMPARE(invoked.at(0).value(2).toString(), QStringLiteral("media-playback-start"));
    }

    // A symbolic icon is a shape in the label's colour, whatever colour its file has; any
    // other keeps its own colours.
    void symbolicIconInTheLabelsColour() {
        QTemporaryDir themes;
        QVERIFY(themes.isValid());
        const QColor drawn(0x12, 0xC4, 0x5A);
        QDir().mkpath(themes.filePath(QStringLiteral("T/16x16/actions")));
        QFile index(themes.filePath(QStringLiteral("T/index.theme")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=T\nDirectories=16x16/actions\n[16x16/actions]\nSize=16\nType=Scalable\nMinSize=8\nMaxSize=64\n");
        index.close();
        QImage shape(16, 16, QImage::Format_ARGB32);
        shape.fill(drawn);
        for (const char* name : {"shape-symbolic", "shape"})
            QVERIFY(shape.save(themes.filePath(QStringLiteral("T/16x16/actions/%1.png").arg(QLatin1String(name)))));
        const QStringList paths = QIcon::themeSearchPaths();
        const QString was = QIcon::themeName();
        const auto restore = qScopeGuard([&] {
            QIcon::setThemeSearchPaths(paths);
            QIcon::setThemeName(was);
        });
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setThemeName(QStringLiteral("T"));

        PopupMessage m;
        m.id = 10;
        m.activeText = QStringLiteral("Now playing");
        m.actions = {{QStringLiteral("symbolic"), QStringLiteral("Play"), QIcon::fromTheme(QStringLiteral("shape-symbolic"))},
                     {QStringLiteral("coloured"), QStringLiteral("Stop"), QIcon::fromTheme(QStringLiteral("shape"))}};
        PopupControl control;
        PopupWindow* popup = showMessage(control, PopupStyle::Card, m);
        QVERIFY(popup);
        const QColor label = *control.themeInForce(m).text;
        QVERIFY(label.rgb() != drawn.rgb());
        for (ActionButton* b : popup->findChildren<ActionButton*>()) {
            const QImage pixels = b->grab().toImage();
            const int side = b->iconSide();
            const bool symbolic = b->key() == QLatin1String("symbolic");
            QVERIFY2(pixelsOf(pixels, symbolic ? label : drawn) >= side * side * 9 / 10, qPrintable(b->key()));
            QCOMPARE(pixelsOf(pixels, symbolic ? drawn : label), 0);
        }
    }
};

QTEST_MAIN(TestPopupAccessible)
#include "tst_popup_accessible.moc"
