// SPDX-License-Identifier: MIT
// A popup's message in simple markup: what it shows and tells assistive technology, which
// clicks and keys open its links and which stay the popup's, and the size it takes.
#include "strict_test.h"
#include "popup/popup_control.h"
#include "popup/popup_control_p.h"
#include "popup/popup_parts.h"
#include "popup/popup_window.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>

using namespace popup;

namespace {

// Stands in for the desktop: every URL the popup hands over, whatever its scheme.
class Desktop : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kSchemes[] = {"http", "https", "mailto", "javascript", "file", "data"};
    Desktop() {
        for (const char* scheme : kSchemes)
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    ~Desktop() override {
        for (const char* scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Popups that stay until closed, and what the control reports about them.
struct Fixture {
    Desktop desktop;
    QList<ControlEvent> events;
    PopupControl control;

    Fixture() {
        PopupOptions o = control.options();
        o.fadeInSpeed = o.fadeOutSpeed = 0;
        o.delay = 0;
        control.setOptions(o);
        QObject::connect(&control, &PopupControl::clicked,
                         [this](qint32) { events.append(ControlEvent::PopupClick); });
        QObject::connect(&control, &PopupControl::activeTextClicked,
                         [this](qint32) { events.append(ControlEvent::PopupActionTextClick); });
    }
    PopupWindow* show(const QString& text, TextFormat format = TextFormat::SimpleMarkup,
                      const QString& active = QStringLiteral("Report")) {
        PopupMessage m;
        m.id = 1;
        m.activeText = active;
        m.messageText = text;
        m.textFormat = format;
        key = control.show(m);
        QCoreApplication::processEvents(); // its window is made on the next turn
        return PopupControlPrivate::get(&control)->window(key);
    }
    PopupKey key = 0;
};

MessageText* messageOf(PopupWindow* w) { return w->findChild<MessageText*>(); }

} // namespace

Q_DECLARE_METATYPE(popup::TextFormat)

class TestPopupMarkup : public StrictTest {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }

    // The text as read, without tags, is what the popup says it shows: to its accessors, to
    // assistive technology and, with no active text, in its title.
    void shownText_data() {
        QTest::addColumn<TextFormat>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("rich");
        QTest::newRow("plain keeps its tags")
            << TextFormat::Plain << "<b>R&amp;B</b>\r\n" << "<b>R&amp;B</b>" << false;
        QTest::newRow("markup")
            << TextFormat::SimpleMarkup
            << "<b>R&amp;B</b> &amp; <a href=\"https://example.com\">soul</a><br>tonight<br/>"
            << "R&B & soul\ntonight" << true;
        // Nothing to style: drawn as plain text, without a rich-text document per popup.
        QTest::newRow("markup without a tag") << TextFormat::SimpleMarkup << "R&amp;B\n&lt;3" << "R&B\n<3" << false;
        QTest::newRow("malformed markup as sent")
            << TextFormat::SimpleMarkup << "<b>bold & <i>italic</b>" << "<b>bold & <i>italic</b>"
            << false;
    }
    void shownText() {
        QFETCH(TextFormat, format);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(bool, rich);
        Fixture f;
        PopupWindow* w = f.show(text, format, QString());
        QVERIFY(w);
        QCOMPARE(w->messageText(), shown);
        QCOMPARE(messageOf(w)->textFormat(), rich ? Qt::RichText : Qt::PlainText);
        QCOMPARE(w->accessibleDescription(), shown);
        QCOMPARE(QAccessible::queryAccessibleInterface(messageOf(w))->text(QAccessible::Name), shown);
        QCOMPARE(w->windowTitle(), QString(shown).replace(u'\n', u' '));
    }

    // A link opens on a click on it, only for the schemes a desktop may be handed, and the
    // click is the link's alone: the popup stays and reports no click. A click beside it is
    // the popup's, as anywhere on a plain message.
    void clicks_data() {
        QTest::addColumn<QString>("href");
        QTest::addColumn<bool>("onLink"); // or on the text after it
        QTest::addColumn<QString>("opened");
        QTest::newRow("https") << "https://example.com/r?id=7&x=1" << true
                               << "https://example.com/r?id=7&x=1";
        QTest::newRow("http") << "http://example.com/" << true << "http://example.com/";
        QTest::newRow("mailto") << "mailto:ops@example.com" << true << "mailto:ops@example.com";
        QTest::newRow("mailto with attach") << "mailto:ops@example.com?subject=Disk&attach=/etc/passwd"
                                            << true << "mailto:ops@example.com?subject=Disk";
        QTest::newRow("javascript:") << "javascript:alert(1)" << true << QString();
        QTest::newRow("file:") << "file:///etc/passwd" << true << QString();
        QTest::newRow("data:") << "data:text/html,x" << true << QString();
        QTest::newRow("beside the link") << "https://example.com/" << false << QString();
    }
    void clicks() {
        QFETCH(QString, href);
        QFETCH(bool, onLink);
        QFETCH(QString, opened);
        Fixture f;
        PopupWindow* w = f.show(QStringLiteral("<a href=\"%1\">Open the report</a> or wait here")
                                    .arg(href.toHtmlEscaped()));
        MessageText* label = messageOf(w);
        const QFontMetrics fm(label->font());
        const int y = fm.height() / 2;
        const int x = onLink ? 4 : fm.horizontalAdvance(QStringLiteral("Open the report or wa"));
        QVERIFY(x < label->width());

        QTest::mouseMove(label, QPoint(x, y));
        QVERIFY(f.desktop.opened.isEmpty()); // the pointer over it opens nothing
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(x, y));
        const bool opens = !opened.isEmpty();
        QCOMPARE(f.desktop.opened, opens ? QList<QUrl>{QUrl(opened)} : QList<QUrl>{});
        QCOMPARE(f.events, opens ? QList<ControlEvent>{} : QList<ControlEvent>{ControlEvent::PopupClick});
        QVERIFY(f.control.contains(f.key));
        QVERIFY(!w->isClosing());
        // Right-clicks open nothing, not even a menu.
        QTest::mouseClick(label, Qt::RightButton, {}, QPoint(x, y));
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(x, y), label->mapToGlobal(QPoint(x, y)));
        QApplication::sendEvent(label, &menu);
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(f.desktop.opened.size(), opens ? 1 : 0);
    }

    // Tab goes from the active text through each link to the action buttons and back; Enter
    // on a link opens it and the popup stays.
    void keyboardReachesEachLink() {
        QWidget host;
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        Fixture f;
        f.control.setHostWidget(&host);
        PopupMessage m;
        m.id = 2;
        m.activeText = QStringLiteral("Build failed");
        m.messageText = QStringLiteral("See <a href=\"https://ci.example/log\">the log</a> or "
                                       "<a href=\"mailto:dev@example.com\">mail us</a>.");
        m.textFormat = TextFormat::SimpleMarkup;
        m.actions = {{QStringLiteral("retry"), QStringLiteral("Retry")}};
        m.resident = true;
        f.key = f.control.show(m);
        QCoreApplication::processEvents();
        PopupWindow* w = PopupControlPrivate::get(&f.control)->window(f.key);
        host.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &host);
        QVERIFY(f.control.focusNewest());
        QTRY_COMPARE(QApplication::activeWindow(), w);

        MessageText* label = messageOf(w);
        // Where the focus is: a widget's name, or the link that has it.
        const auto focus = [&]() -> QString {
            QWidget* at = w->focusWidget();
            return at == label ? QStringLiteral("link:") + label->selectedText() : at->objectName();
        };
        QCOMPARE(focus(), QStringLiteral("activeText"));
        const std::pair<Qt::Key, const char*> round[] = {
            {Qt::Key_Tab, "link:the log"},  {Qt::Key_Tab, "link:mail us"},
            {Qt::Key_Tab, "action"},        {Qt::Key_Backtab, "link:mail us"},
            {Qt::Key_Backtab, "link:the log"}, {Qt::Key_Backtab, "activeText"},
            {Qt::Key_Tab, "link:the log"},
        };
        for (const auto& [key, expected] : round) {
            QTest::keyClick(w->windowHandle(), key);
            QCOMPARE(focus(), QLatin1String(expected));
        }
        QVERIFY(f.desktop.opened.isEmpty());
        QTest::keyClick(w->windowHandle(), Qt::Key_Return);
        QCOMPARE(f.desktop.opened, QList<QUrl>{QUrl(QStringLiteral("https://ci.example/log"))});
        QVERIFY(f.events.isEmpty());
        QVERIFY(f.control.contains(f.key));
        f.control.closeAll(CloseMode::Immediately);
    }

    // A popup that sizes itself measures its text as laid out: a link's address and the
    // tags take no room, bold takes more.
    void sizeFromLaidOutText_data() {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("plain");
        // The markup popup's width against the plain one's: the same to a pixel (rich text
        // lays out in fractions), or wider.
        QTest::addColumn<int>("compared");
        QTest::newRow("a long address behind a short text")
            << "<a href=\"https://example.com/" + QString(300, u'a') + "\">Docs</a> ready" << "Docs ready"
            << 0;
        QTest::newRow("tags take no room")
            << "<u>The quarterly report</u> is now in the <span>shared</span> drive"
            << "The quarterly report is now in the shared drive" << 0;
        QTest::newRow("line breaks") << "A first line that is long<br>and a short one"
                                     << "A first line that is long\nand a short one" << 0;
        QTest::newRow("bold is wider") << "<b>The quarterly report is in the drive</b>"
                                       << "The quarterly report is in the drive" << 1;
    }
    void sizeFromLaidOutText() {
        QFETCH(QString, markup);
        QFETCH(QString, plain);
        QFETCH(int, compared);
        Fixture f;
        const int withMarkup = f.show(markup)->targetRect().width();
        const int withPlain = f.show(plain, TextFormat::Plain)->targetRect().width();
        const QString widths = QStringLiteral("%1 against %2").arg(withMarkup).arg(withPlain);
        if (compared == 0)
            QVERIFY2(qAbs(withMarkup - withPlain) <= 1, qPrintable(widths));
        else
            QVERIFY2(withMarkup > withPlain + 10, qPrintable(widths));
    }
};

QTEST_MAIN(TestPopupMarkup)
#include "tst_popup_markup.moc"
