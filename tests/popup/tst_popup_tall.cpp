// SPDX-License-Identifier: MIT
// A message longer than its screen has room for: the popup stays inside the work area, the
// message shows its start ended by "…", and what comes under it (the buttons) stays in
// sight. On a small screen of the offscreen platform.
#include "strict_test.h"
#include "popup/placement.h"
#include "popup/popup_control.h"
#include "popup/popup_control_p.h"
#include "popup/popup_parts.h"
#include "popup/popup_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>
#include <QTextDocument>

using namespace popup;

// Gives popups far more text than a 480 by 320 screen can hold, then checks that the drawn text is
// shortened while the window still offers the whole of it. Shown puts one message on a control of
// its own, and checkInSight() measures the result against the work area and the popup's own
// bounds. One test goes through kinds of text by table; the other changes a single popup from
// short to long and back. main() sets the small screen up before the application object exists.
Q_DECLARE_METATYPE(popup::TextFormat)

namespace {

// Has to match the size main() gives the platform.
const QRect kScreen(0, 0, 480, 320);

// Owns the control, so the popup lasts as long as this object. After construction the event loop
// has turned once and window() can be used.
struct Shown {
    PopupControl control;
    PopupKey key;

    explicit Shown(const PopupMessage& m) {
        PopupOptions o = control.options();
        o.fadeInSpeed = o.fadeOutSpeed = 0;
        o.delay = 0;
        control.setOptions(o);
        key = control.show(m);
        QCoreApplication::processEvents();
    }
    PopupWindow* window() const { return PopupControlPrivate::get(&control)->window(key); }
};

// The summary is short unless given, so normally the message text alone is what runs out of room.
PopupMessage message(const QString& text, TextFormat format, bool actions,
                     const QString& summary = QStringLiteral("Build log")) {
    PopupMessage m;
    m.id = 1;
    m.activeText = summary;
    m.messageText = text;
    m.textFormat = format;
    if (actions)
        m.actions = {{QStringLiteral("open"), QStringLiteral("Open")}, {QStringLiteral("retry"), QStringLiteral("Retry")}};
    return m;
}

// Everything the popup draws of its message and buttons lies inside the popup, and the
// message is not cut by its own label.
void checkInSight(PopupWindow* w) {
    const QRect area = placement::innerArea(w->screen()->availableGeometry());
    QVERIFY2(area.contains(w->targetRect()),
             qPrintable(QStringLiteral("%1x%2").arg(w->targetRect().width()).arg(w->targetRect().height())));
    // Finds the label by type, so there must be just one in the popup; updatedInPlace() clears the
    // old content away for that reason.
    auto* label = w->findChild<MessageText*>();
    QVERIFY(label);
    // The popup's size moved to the origin, because the children's corners are mapped to the
    // popup's own coordinates.
    const QRect inPopup(QPoint(0, 0), w->targetRect().size());
    QVERIFY(inPopup.contains(QRect(label->mapTo(w, QPoint(0, 0)), label->size())));
    // A label that needs 140 pixels at its width but got 126 would lose its last line without any
    // "…", and this would catch it.
    QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
             qPrintable(QStringLiteral("%1 > %2").arg(label->heightForWidth(label->width())).arg(label->height())));
    auto* active = w->findChild<ActiveText*>();
    QVERIFY(inPopup.contains(QRect(active->mapTo(w, QPoint(0, 0)), active->size())));
    QVERIFY(active->heightForWidth(active->width()) <= active->height());
    // Without actions there is nothing to loop over and the check passes.
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>(QStringLiteral("action")))
        QVERIFY(inPopup.contains(QRect(b->mapTo(w, QPoint(0, 0)), b->size())));
}

} // namespace

class TestPopupTall : public StrictTest {
    Q_OBJECT
private slots:
    // The texts below are long only in relation to this screen, so a different size would make the
    // table meaningless.
    void initTestCase() { QCOMPARE(QGuiApplication::primaryScreen()->geometry(), kScreen); }

    void elided_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TextFormat>("format");
        QTest::addColumn<bool>("actions");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("summary"); // empty: a short one
        // 25 characters repeated 400 times make 10000, far beyond what the screen can show.
        const QString words = QStringLiteral("disk almost full on /var ").repeated(400);
        QTest::newRow("short") << QStringLiteral("Done in 3 s") << TextFormat::Plain << true << false << QString();
        QTest::newRow("one long line of words") << words << TextFormat::Plain << false << true << QString();
        QTest::newRow("many lines") << QStringLiteral("line\n").repeated(500) << TextFormat::Plain << false << true << QString();
        QTest::newRow("many lines, buttons") << QStringLiteral("line\n").repeated(500) << TextFormat::Plain << true
                                             << true << QString();
        // The link is at the very end and falls into the part that is cut, so shortening has to
        // cope with tags as well as text.
        QTest::newRow("markup, one long line") << "<b>Failed:</b> " + words + "<a href=\"https://example.com/\">log</a>"
                                               << TextFormat::SimpleMarkup << true << true << QString();
        QTest::newRow("markup, many lines") << QStringLiteral("<i>step</i>\n").repeated(300)
                                            << TextFormat::SimpleMarkup << false << true << QString();
        // The message gives way first, to its "…" alone.
        QTest::newRow("long summary") << QStringLiteral("Done") << TextFormat::Plain << true << true << words;
        QTest::newRow("long summary, long body") << words << TextFormat::Plain << true << true << words;
    }
    void elided() {
        QFETCH(QString, text);
        QFETCH(TextFormat, format);
        QFETCH(bool, actions);
        QFETCH(bool, cut);
        QFETCH(QString, summary);
        // The empty column selects the default argument instead of passing an empty summary on.
        Shown shown(summary.isEmpty() ? message(text, format, actions) : message(text, format, actions, summary));
        PopupWindow* w = shown.window();
        QVERIFY(w);
        checkInSight(w);
        auto* label = w->findChild<MessageText*>();
        QCOMPARE(label->isElided(), cut);
        // Rich text is turned into plain text first, because the last characters of the HTML are
        // tags and not what the reader sees. The lambda is called on the spot.
        const QString drawn = label->textFormat() == Qt::RichText ? [&] {
            QTextDocument doc;
            doc.setHtml(label->text());
            return doc.toPlainText();
        }() : label->text();
        // Works both ways: a message that fits must not end in "…" either.
        QCOMPARE(drawn.endsWith(u'…'), cut);
        if (cut) {
            // Only a long summary may squeeze the message down to the "…" alone.
            QVERIFY(drawn.size() > 1 || !summary.isEmpty()); // as much as fits, not nothing
            // Without its "…" the drawn text must be the beginning of the whole: "line, line…" on
            // two lines becomes "line, line", which the full text starts with. Separators are made
            // line feeds first, as the full text has those.
            QVERIFY(label->plainText().startsWith(drawn.chopped(1).trimmed().replace(QChar::LineSeparator, u'\n')
                                                      .replace(QChar::ParagraphSeparator, u'\n')));
        }
        // The summary is shortened only in the two rows that give a long one, never to make room
        // for a long message.
        QCOMPARE(w->findChild<ActiveText*>()->isElided(), !summary.isEmpty());
        // Assistive technology still reads the whole texts.
        QCOMPARE(w->accessibleDescription(), w->messageText());
        QCOMPARE(w->activeText(), summary.isEmpty() ? QStringLiteral("Build log") : summary);
        QVERIFY(w->messageText().size() >= drawn.size() - 1);
    }

    // A popup changed in place is cut anew: longer, then short again.
    void updatedInPlace() {
        Shown shown(message(QStringLiteral("Started"), TextFormat::Plain, true));
        PopupWindow* w = shown.window();
        QVERIFY(w);
        // The popup has to come back to exactly this height at the end.
        const int shortHeight = w->targetRect().height();
        QVERIFY(shown.control.update(shown.key, message(QStringLiteral("step\n").repeated(400), TextFormat::Plain, true)));
        QCoreApplication::processEvents();
        // Objects handed to deleteLater() can outlive the processEvents() call above. Deleting
        // them here keeps findChild() from returning the old label.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old content
        checkInSight(w);
        QVERIFY(w->findChild<MessageText*>()->isElided());
        // Shows that the popup used the room there was before the text was cut.
        QVERIFY(w->targetRect().height() > shortHeight);
        QVERIFY(shown.control.update(shown.key, message(QStringLiteral("Finished"), TextFormat::Plain, true)));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        checkInSight(w);
        QVERIFY(!w->findChild<MessageText*>()->isElided());
        QCOMPARE(w->findChild<MessageText*>()->text(), QStringLiteral("Finished"));
        // Neither the height nor the cut of the long version may stay behind.
        QCOMPARE(w->targetRect().height(), shortHeight);
    }
};

// The screen size comes from a file that must exist before QApplication does, so the usual test
// macro cannot be used.
int main(int argc, char* argv[]) {
    QTemporaryFile layout;
    if (!layout.open())
        return 1;
    layout.write(R"({"screens": [
        {"name": "small", "x": 0, "y": 0, "width": 480, "height": 320, "logicalDpi": 96, "dpr": 1}
    ]})");
    // Flushes the layout to disk; the name stays valid because the object lives until main()
    // returns.
    layout.close();
    // Must come before the next line, where the platform plugin is loaded and reads the file.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + layout.fileName().toLocal8Bit());
    QApplication app(argc, argv);
    TestPopupTall test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_popup_tall.moc"
