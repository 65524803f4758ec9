// SPDX-License-Identifier: MIT
// Which mouse button clicked a popup's body, in both kinds of popup: the parts with clicks of
// their own keep their left clicks, a left press that drags a card is no click, and a tap on
// a touch screen is told from the mouse.
#include "strict_test.h"
#include "popup/popup_control.h"
#include "popup/popup_control_p.h"
#include "popup/popup_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>

#include <memory>

using namespace popup;

Q_DECLARE_METATYPE(popup::PopupStyle)

namespace {

// Popups that stay until closed, and every click the control reports, in order: "clicked"
// for clicked(), "body BUTTON" (left, middle, right; "touch" added for a tap) for bodyClicked(),
// "active" and "action KEY".
struct Fixture {
    PopupControl control;
    QStringList heard;
    PopupKey key = 0;

    explicit Fixture(PopupStyle style) {
        PopupOptions o = control.options();
        o.fadeInSpeed = o.fadeOutSpeed = 0;
        o.delay = 0;
        o.style = style;
        o.allowDrag = true;
        control.setOptions(o);
        QObject::connect(&control, &PopupControl::clicked, [this](qint32) { heard << QStringLiteral("clicked"); });
        QObject::connect(&control, &PopupControl::activeTextClicked,
                         [this](qint32) { heard << QStringLiteral("active"); });
        QObject::connect(&control, &PopupControl::actionInvoked, [this](PopupKey, qint32, const QString& action) {
            heard << QStringLiteral("action ") + action;
        });
        QObject::connect(&control, &PopupControl::bodyClicked,
                         [this](PopupKey k, qint32 id, Qt::MouseButton button, bool touch) {
                             QString said = QStringLiteral("body ") + buttonName(button);
                             if (touch)
                                 said += QStringLiteral(" touch");
                             if (k != key || id != 7)
                                 said += QStringLiteral(" (another popup's)");
                             heard << said;
                         });
    }
    static QString buttonName(Qt::MouseButton b) {
        return b == Qt::LeftButton     ? QStringLiteral("left")
               : b == Qt::MiddleButton ? QStringLiteral("middle")
               : b == Qt::RightButton  ? QStringLiteral("right")
                                       : QString::number(int(b));
    }
    PopupWindow* show() {
        PopupMessage m;
        m.id = 7;
        m.activeText = QStringLiteral("Backup finished");
        m.messageText = QStringLiteral("12 files were copied to the disk named Archive, "
                                       "and none was left out.");
        m.actions = {{QStringLiteral("open"), QStringLiteral("Open")}};
        m.displayMs = 0;
        key = control.show(m);
        QCoreApplication::processEvents(); // its window is made on the next turn
        return PopupControlPrivate::get(&control)->window(key);
    }
};

// A spot on `part` that belongs to the body: for the active text, beside its words.
QPoint spotOn(QWidget* part, const QString& name) {
    if (name == QLatin1String("activeText"))
        return {3, part->height() / 2}; // on its first letters
    if (name == QLatin1String("body"))
        return {part->width() / 2, part->height() - 3}; // the bottom edge, under everything
    return {part->width() / 2, part->height() / 2};
}

} // namespace

class TestPopupBodyClicks : public StrictTest {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }

    void whichButton_data() {
        QTest::addColumn<PopupStyle>("style");
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("button");
        QTest::addColumn<QStringList>("expected");
        const struct {
            const char* name;
            PopupStyle style;
        } styles[] = {{"office", PopupStyle::Office2003}, {"card", PopupStyle::Card}};
        for (const auto& s : styles) {
            const auto row = [&](const char* what) -> QTestData& { return QTest::addRow("%s, %s", s.name, what); };
            row("left on the message") << s.style << "messageText" << int(Qt::LeftButton)
                                                        << QStringList{"clicked", "body left"};
            row("middle on the message") << s.style << "messageText" << int(Qt::MiddleButton)
                                                          << QStringList{"body middle"};
            row("right on the message") << s.style << "messageText" << int(Qt::RightButton)
                                                         << QStringList{"body right"};
            row("right on the body's edge") << s.style << "body" << int(Qt::RightButton)
                                                             << QStringList{"body right"};
            // The active text and the buttons keep their left clicks; they have no other.
            row("left on the active text") << s.style << "activeText" << int(Qt::LeftButton)
                                                            << QStringList{"active"};
            row("right on the active text") << s.style << "activeText" << int(Qt::RightButton)
                                                             << QStringList{"body right"};
            row("left on an action button") << s.style << "action" << int(Qt::LeftButton)
                                                             << QStringList{"action open"};
            row("middle on an action button") << s.style << "action" << int(Qt::MiddleButton)
                                                               << QStringList{"body middle"};
            if (s.style == PopupStyle::Office2003) {
                row("left on the grab bar") << s.style << "grabBar" << int(Qt::LeftButton)
                                                             << QStringList{"clicked", "body left"};
                row("right on the grab bar") << s.style << "grabBar" << int(Qt::RightButton)
                                                              << QStringList{"body right"};
            }
            row("a button that is none of these") << s.style << "body" << int(Qt::BackButton)
                                                                   << QStringList{};
        }
    }
    void whichButton() {
        QFETCH(PopupStyle, style);
        QFETCH(QString, part);
        QFETCH(int, button);
        QFETCH(QStringList, expected);
        Fixture f(style);
        PopupWindow* w = f.show();
        QVERIFY(w);
        QWidget* target = nullptr;
        if (part == QLatin1String("action")) {
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                if (b->text().contains(QLatin1String("Open")))
                    target = b;
        } else {
            target = w->findChild<QWidget*>(part);
        }
        QVERIFY2(target && target->isVisible(), qPrintable(part));
        QTest::mouseClick(target, Qt::MouseButton(button), {}, spotOn(target, part));
        QCOMPARE(f.heard, expected);
    }

    // A message with a link: the link keeps its left click (tst_popup_markup clicks it); any
    // other click on the message, on the link too, is the body's.
    void besideAndOnALink() {
        Fixture f(PopupStyle::Office2003);
        PopupMessage m;
        m.id = 7;
        m.activeText = QStringLiteral("Build failed");
        m.messageText = QStringLiteral("<a href=\"https://ci.example/log\">The log</a> says why, at length");
        m.textFormat = TextFormat::SimpleMarkup;
        m.displayMs = 0;
        f.key = f.control.show(m);
        QCoreApplication::processEvents();
        PopupWindow* w = PopupControlPrivate::get(&f.control)->window(f.key);
        QWidget* label = w->findChild<QWidget*>(QStringLiteral("messageText"));
        const QFontMetrics fm(label->font());
        const QPoint onLink(4, fm.height() / 2);
        const QPoint beside(fm.horizontalAdvance(QStringLiteral("The log says wh")), fm.height() / 2);
        QTest::mouseClick(label, Qt::RightButton, {}, onLink);
        QTest::mouseClick(label, Qt::MiddleButton, {}, beside);
        QTest::mouseClick(label, Qt::LeftButton, {}, beside);
        QCOMPARE(f.heard, (QStringList{"body right", "body middle", "clicked", "body left"}));
    }

    // Two buttons held together and a press that slid off the popup make no click.
    void noClick() {
        Fixture f(PopupStyle::Office2003);
        PopupWindow* w = f.show();
        QWidget* text = w->findChild<QWidget*>(QStringLiteral("messageText"));
        const QPoint at = spotOn(text, QStringLiteral("messageText"));
        QTest::mousePress(text, Qt::RightButton, {}, at);
        QMouseEvent both(QEvent::MouseButtonPress, QPointF(at), text->mapToGlobal(QPointF(at)), Qt::LeftButton,
                         Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(text, &both);
        QTest::mouseRelease(text, Qt::RightButton, {}, at);
        QTest::mouseRelease(text, Qt::LeftButton, {}, at);
        QCOMPARE(f.heard, QStringList{});
        QTest::mousePress(text, Qt::RightButton, {}, at);
        QTest::mouseRelease(text, Qt::RightButton, {}, QPoint(-2000, -2000));
        QCOMPARE(f.heard, QStringList{});
        // And the next click counts again.
        QTest::mouseClick(text, Qt::RightButton, {}, at);
        QCOMPARE(f.heard, QStringList{"body right"});
    }

    // A card is dragged by its body: a press that moves it is no click; one that stays is.
    void dragIsNoClick() {
        Fixture f(PopupStyle::Card);
        PopupWindow* w = f.show();
        QWidget* text = w->findChild<QWidget*>(QStringLiteral("messageText"));
        const QPoint at = spotOn(text, QStringLiteral("messageText"));
        const QPoint before = w->pos();
        QTest::mousePress(text, Qt::LeftButton, {}, at);
        QTest::mouseMove(text, at + QPoint(-60, -40));
        QTest::mouseRelease(text, Qt::LeftButton, {}, at + QPoint(-60, -40));
        QVERIFY(w->pos() != before);
        QCOMPARE(f.heard, QStringList{});
        QTest::mouseClick(text, Qt::LeftButton, {}, at);
        QCOMPARE(f.heard, (QStringList{"clicked", "body left"}));
        // A drag let go of off the card leaves the next click a click.
        QTest::mousePress(text, Qt::LeftButton, {}, at);
        QTest::mouseMove(text, at + QPoint(40, 30));
        QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(-2000, -2000));
        QTest::mouseClick(text, Qt::LeftButton, {}, at);
        QCOMPARE(f.heard, (QStringList{"clicked", "body left", "clicked", "body left"}));
    }

    // A finger's tap reaches the body as the left button, told apart as a touch.
    void tapIsTouch() {
        Fixture f(PopupStyle::Office2003);
        PopupWindow* w = f.show();
        QWidget* text = w->findChild<QWidget*>(QStringLiteral("messageText"));
        const std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
        const QPoint at = text->mapTo(w, spotOn(text, QStringLiteral("messageText")));
        QTest::touchEvent(w, screen.get()).press(0, at, w);
        QTest::touchEvent(w, screen.get()).release(0, at, w);
        QCOMPARE(f.heard, (QStringList{"clicked", "body left touch"}));
    }

    // A popup that close() takes away has had its answer: its clicks go unreported.
    void leavingPopupIsQuiet() {
        Fixture f(PopupStyle::Office2003);
        PopupOptions o = f.control.options();
        o.fadeOutSpeed = 1; // slow enough to click during
        f.control.setOptions(o);
        PopupWindow* w = f.show();
        QPointer<QWidget> text = w->findChild<QWidget*>(QStringLiteral("messageText"));
        QVERIFY(f.control.close(f.key));
        if (!text || !w->isVisible())
            QSKIP("the popup left at once: no fade here");
        QTest::mouseClick(text, Qt::RightButton, {}, spotOn(text, QStringLiteral("messageText")));
        QCOMPARE(f.heard, QStringList{});
    }
};

QTEST_MAIN(TestPopupBodyClicks)
#include "tst_popup_body_clicks.moc"
