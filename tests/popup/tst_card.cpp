// SPDX-License-Identifier: MIT
// The card style: its geometry from one description, its theme's layers, and cards as
// windows built from both.
#include "strict_test.h"
#include "popup/card_layout.h"
#include "popup/popup_content.h"
#include "popup/popup_control.h"
#include "popup/popup_control_p.h"
#include "popup/popup_parts.h"
#include "popup/popup_theme.h"
#include "popup/popup_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <cstdlib>

using namespace popup;

namespace {

// The distances every geometry case starts from: 1 px border, 12 px padding, a 48 px icon
// on the left, 360 px wide; the metrics' defaults (see card_layout.h).
PopupTheme baseTheme() {
    // Normal urgency matters here: the expected rectangles count on a 1 px border, and critical
    // urgency widens it to 2 px (see layers_data), which would move every one of them.
    return applicationTheme(QPalette(), QFont(), Urgency::Normal);
}

// What a card holds, reduced to numbers, so the geometry can be tested without fonts or widgets.
// The rows fill it by position, as in Content{QSize(48, 48), 20, 0}, so the order of the fields
// must stay as it is.
struct Content {
    // Left unset the size is invalid, which stands for a message without a picture.
    QSize picture;
    int summary = 20; // height at any width
    int body = 36;
    bool progress = false;
    int actions = 0;
    // One corner button by default, the close button; geometry() expects exactly this many
    // rectangles back.
    int corner = 1;
};

// Turns the plain numbers into the layout's input. The heights go in as functions of the width, as
// wrapped text would need, but these ignore the width, so an expected rectangle depends on the
// layout's arithmetic alone.
CardInput inputFor(const Content& c) {
    CardInput in;
    in.picture = c.picture;
    // Zero leaves the function unset, so the layout sees no text at all instead of a text 0 px
    // high. With a body of 0, "picture taller than the texts" expects a null body rectangle and a
    // height set by the picture.
    if (c.summary > 0)
        in.summaryHeight = [h = c.summary](int) { return h; };
    if (c.body > 0)
        in.bodyHeight = [h = c.body](int) { return h; };
    in.progress = c.progress;
    in.actions = c.actions;
    in.cornerButtons = c.corner;
    return in;
}

QPalette darkPalette() {
    // setColor without a group sets the active, inactive and disabled colours alike, so the tests
    // get the same colour whether or not a window is active. Highlight is the colour layers_data
    // expects as the accent.
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x20, 0x22, 0x26));
    p.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::Highlight, QColor(0x4C, 0x9A, 0xFF));
    return p;
}

PopupOptions cardOptions() {
    PopupOptions o;
    o.style = PopupStyle::Card;
    o.fadeInSpeed = o.fadeOutSpeed = 0;
    o.picture = PopupPicture::None;
    return o;
}

PopupMessage hello() {
    PopupMessage m;
    m.id = 1;
    m.activeText = QStringLiteral("Hello");
    m.messageText = QStringLiteral("World");
    return m;
}

// The largest difference of any channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

// A card as its outline says: a round border, and inside it a round body; an opaque body
// laid over the whole border, a translucent one inside the border's ring.
QImage outlineOf(QSize size, const PopupTheme& t) {
    // Starts fully transparent, like the image the body is rendered into, so the antialiased
    // pixels along the edge blend with the same background in both.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF outer(QPointF(0, 0), QSizeF(size));
    // The inner corner keeps the same centre as the outer one: radius 10 with a border of 1 gives
    // 9. A border wider than the radius, 8 against 4, would give -4, so it stops at 0 and the
    // inner corner is square.
    const qreal bw = *t.borderWidth, r = *t.cornerRadius, ir = std::max<qreal>(r - bw, 0);
    QPainterPath ring, inner;
    ring.addRoundedRect(outer, r, r);
    inner.addRoundedRect(outer.adjusted(bw, bw, -bw, -bw), ir, ir);
    // An opaque body hides the border colour beneath it, but a translucent one would let it show
    // through, so in that case the border is only the ring with the inner shape cut out.
    const bool opaque = t.background->alpha() == 255;
    p.setBrush(*t.border);
    p.drawPath(bw <= 0 ? QPainterPath() : opaque ? ring : ring.subtracted(inner));
    p.setBrush(*t.background);
    // Without a border the body takes the outer shape itself.
    p.drawPath(bw > 0 ? inner : ring);
    return image;
}

// Samples the body colour at half the width and 4 px above the bottom edge. With the default 1 px
// border and 12 px padding that lies below the content and above the border: on a card 86 high it
// is row 82, while the content ends at 73 and the border is row 85.
QColor middlePixel(QWidget* w) {
    const QImage image = w->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() - 4);
}

} // namespace

// Lets the type travel through a test data column. The macro has to stand at global scope, hence
// after the unnamed namespace, and before the class that uses the columns.
Q_DECLARE_METATYPE(Content)
Q_DECLARE_METATYPE(IconPosition)

class TestCard : public StrictTest {
    Q_OBJECT

private slots:
    void geometry_data() {
        QTest::addColumn<Content>("content");
        QTest::addColumn<IconPosition>("where");
        QTest::addColumn<int>("maxHeight");
        QTest::addColumn<QRect>("picture");
        QTest::addColumn<QRect>("summary");
        QTest::addColumn<QRect>("body");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("cut");
        // Far above the tallest card in the table, 146, so rows with this limit are never cut.
        const int none = 10000;
        const auto L = IconPosition::Left;
        // Inside the border and padding the content starts at 13 and is 334 wide; the close
        // button stands at (335, 7), so the summary beside it stops at 331.
        QTest::newRow("texts only") << Content{} << L << none << QRect() << QRect(13, 13, 318, 20)
                                    << QRect(13, 37, 334, 36) << 86 << false;
        // The text column starts after the picture and a 12 px gap: 13 + 48 + 12 = 73. The body
        // then runs to the content's right end at 347, so it is 274 wide, and the summary to 331,
        // so it is 258.
        QTest::newRow("square picture") << Content{QSize(48, 48)} << L << none << QRect(13, 13, 48, 48)
                                        << QRect(73, 13, 258, 20) << QRect(73, 37, 274, 36) << 86 << false;
        // The picture is scaled to fit a 48 px square: 240 x 80 becomes 48 x 16. Its width is
        // still 48, so the texts stand where they do beside a square picture.
        QTest::newRow("wide picture keeps 3:1")
            << Content{QSize(240, 80)} << L << none << QRect(13, 13, 48, 16) << QRect(73, 13, 258, 20)
            << QRect(73, 37, 274, 36) << 86 << false;
        // The text column follows the picture's real width, not the theme's icon size: 13 + 16 +
        // 12 = 41.
        QTest::newRow("small icon not enlarged")
            << Content{QSize(16, 16)} << L << none << QRect(13, 13, 16, 16) << QRect(41, 13, 290, 20)
            << QRect(41, 37, 306, 36) << 86 << false;
        // The picture sets the height here: 48 against 20 for the summary, plus 13 above and
        // below, makes 74.
        QTest::newRow("picture taller than the texts")
            << Content{QSize(48, 48), 20, 0} << L << none << QRect(13, 13, 48, 48)
            << QRect(73, 13, 258, 20) << QRect() << 74 << false;
        // The picture is centred in the content, 13 + (334 - 48) / 2 = 156. The summary starts at
        // 73, well below the close button's end at 25, so it gets the full 334 and does not stop
        // at 331.
        QTest::newRow("picture above") << Content{QSize(48, 48)} << IconPosition::Top << none
                                       << QRect(156, 13, 48, 48) << QRect(13, 73, 334, 20)
                                       << QRect(13, 97, 334, 36) << 146 << false;
        // The picture would meet the close button in the top right corner, so it moves down to 4
        // px below it: 7 + 18 + 4 = 29. It ends at 77, lower than the texts, and 13 more makes the
        // height 90.
        QTest::newRow("picture right, under the close button")
            << Content{QSize(48, 48)} << IconPosition::Right << none << QRect(299, 29, 48, 48)
            << QRect(13, 13, 274, 20) << QRect(13, 37, 274, 36) << 90 << false;
        // The picture is given but not shown, so the result has to equal the row without one.
        QTest::newRow("picture hidden") << Content{QSize(48, 48)} << IconPosition::Hidden << none
                                        << QRect() << QRect(13, 13, 318, 20)
                                        << QRect(13, 37, 334, 36) << 86 << false;
        QTest::newRow("no corner buttons") << Content{{}, 20, 36, false, 0, 0} << L << none << QRect()
                                           << QRect(13, 13, 334, 20) << QRect(13, 37, 334, 36) << 86
                                           << false;
        // Each further button takes 20 px from the summary, 18 for itself and 2 between: 318 - 2 *
        // 20 = 278. The body lies below the buttons and keeps its width.
        QTest::newRow("three corner buttons") << Content{{}, 20, 36, false, 0, 3} << L << none
                                              << QRect() << QRect(13, 13, 278, 20)
                                              << QRect(13, 37, 334, 36) << 86 << false;
        // The body takes what is left under the summary: 150 - 37 - 13 = 100 of the 180 it asks
        // for.
        QTest::newRow("long body cut to the height")
            << Content{{}, 20, 180} << L << 150 << QRect() << QRect(13, 13, 318, 20)
            << QRect(13, 37, 334, 100) << 150 << true;
        // Of 80 px, 26 go to border and padding, and the remaining 54 to the summary, which wanted
        // 100. Nothing is left for the body, so its rectangle is null and not merely 0 high.
        QTest::newRow("summary gives the rest")
            << Content{{}, 100, 50} << L << 80 << QRect() << QRect(13, 13, 318, 54) << QRect() << 80
            << true;
    }
    void geometry() {
        QFETCH(Content, content);
        QFETCH(IconPosition, where);
        QFETCH(int, maxHeight);
        PopupTheme t = baseTheme();
        t.iconPosition = where;
        // The theme supplies the distances and the icon position, CardMetrics the gaps and button
        // sizes, and the content the heights; no widget takes part.
        const CardGeometry g = layoutCard(t, CardMetrics{}, inputFor(content), 360, maxHeight);
        QTEST(g.picture, "picture");
        QTEST(g.summary, "summary");
        QTEST(g.body, "body");
        QTEST(g.height, "height");
        QTEST(g.cut, "cut");
        QCOMPARE(g.cornerButtons.size(), qsizetype(content.corner));
        // The first rectangle stays at the right end however many buttons there are; the others
        // are added on its left.
        if (content.corner > 0)
            QCOMPARE(g.cornerButtons.first(), QRect(335, 7, 18, 18));
        // Nothing stands outside the card, nor over the corner buttons.
        const QRect card(0, 0, 360, g.height);
        // Parts not shown have empty rectangles and are skipped, since QRect::contains() is false
        // for a null one.
        for (const QRect& r : {g.picture, g.summary, g.body}) {
            if (r.isEmpty())
                continue;
            QVERIFY2(card.contains(r), qPrintable(QStringLiteral("%1 outside").arg(r.y())));
            for (const QRect& b : g.cornerButtons)
                QVERIFY(!r.intersects(b));
        }
    }

    // Progress runs across the text column; the actions share the card's width below it all.
    void progressAndActions_data() {
        QTest::addColumn<int>("actions");
        QTest::addColumn<QList<QRect>>("rects");
        // The content is 20 + 4 + 18 high and ends at 55. Progress follows 10 px lower at 65 and
        // is 6 high, and the actions start another 10 px lower at 81. They are 28 high, so the
        // card ends at 109 + 13 = 122.
        QTest::newRow("one") << 1 << QList<QRect>{QRect(13, 81, 334, 28)};
        // Two gaps of 6 px leave 334 - 12 = 322 for three buttons, which is 107 each with 1 over.
        // The last one takes it, so the row still ends at 347, flush with the body.
        QTest::newRow("three, the last takes the rounding")
            << 3 << QList<QRect>{QRect(13, 81, 107, 28), QRect(126, 81, 107, 28), QRect(239, 81, 108, 28)};
    }
    void progressAndActions() {
        QFETCH(int, actions);
        const Content c{QSize(48, 48), 20, 18, true, actions};
        const CardGeometry g = layoutCard(baseTheme(), CardMetrics{}, inputFor(c), 360, 10000);
        // Progress starts at 73, beside the picture, while the action row starts at 13, beneath
        // it.
        QCOMPARE(g.progress, QRect(73, 65, 274, 6));
        QTEST(g.actions, "rects");
        QCOMPARE(g.height, 122);
    }

    // Each side of the padding on its own: the texts and actions keep inside it, the height
    // adds the top and the bottom, and a card cut to nothing keeps its padding.
    void unevenPadding_data() {
        QTest::addColumn<int>("actions");
        QTest::addColumn<int>("maxHeight");
        QTest::addColumn<QRect>("summary");
        QTest::addColumn<QRect>("body");
        QTest::addColumn<QList<QRect>>("rects");
        QTest::addColumn<int>("height");
        // 1 px border; padding top 4, right 30, bottom 10, left 20: the content starts at
        // (21, 5) and is 308 wide.
        QTest::newRow("texts") << 0 << 10000 << QRect(21, 5, 308, 20) << QRect(21, 29, 308, 36)
                               << QList<QRect>{} << 76;
        // The body ends at 65, the row starts 10 px below and is 28 high, and the bottom padding
        // and border add 11: 75 + 28 + 11 = 114.
        QTest::newRow("an action row") << 1 << 10000 << QRect(21, 5, 308, 20) << QRect(21, 29, 308, 36)
                                       << QList<QRect>{QRect(21, 75, 308, 28)} << 114;
        // Border and padding alone need 5 above and 11 below, so the card is 16 high although only
        // 10 were allowed. The summary keeps its place and width with height 0.
        QTest::newRow("cut below the padding") << 0 << 10 << QRect(21, 5, 308, 0) << QRect() << QList<QRect>{}
                                               << 16;
    }
    void unevenPadding() {
        QFETCH(int, actions);
        QFETCH(int, maxHeight);
        PopupTheme t = baseTheme();
        // QMargins takes left, top, right, bottom. Four different values make a mixed-up side show
        // in the results.
        t.padding = QMargins(20, 4, 30, 10);
        const Content c{{}, 20, 36, false, actions, 0};
        const CardGeometry g = layoutCard(t, CardMetrics{}, inputFor(c), 360, maxHeight);
        QTEST(g.summary, "summary");
        QTEST(g.body, "body");
        QTEST(g.actions, "rects");
        QTEST(g.height, "height");
    }

    void layers_data() {
        QTest::addColumn<PopupTheme>("control");
        QTest::addColumn<PopupTheme>("urgency");
        QTest::addColumn<PopupTheme>("message");
        QTest::addColumn<int>("level");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<int>("borderWidth");
        QTest::addColumn<int>("width");
        QTest::addColumn<QMargins>("padding");
        const QMargins twelve(12, 12, 12, 12);
        const QPalette app = darkPalette();
        const QColor window = app.color(QPalette::Window);
        const QColor accent = app.color(QPalette::Highlight);
        // The default border is the text colour at low opacity, so it follows a light or a dark
        // palette.
        QColor faint = app.color(QPalette::WindowText);
        faint.setAlpha(60);
        PopupTheme red;
        red.background = QColor(Qt::red);
        PopupTheme blue;
        blue.background = QColor(Qt::blue);
        blue.width = 400;
        PopupTheme green;
        green.background = QColor(Qt::green);
        PopupTheme orangeAccent;
        orangeAccent.accent = QColor(0xFF, 0x80, 0x00);
        PopupTheme greyBorder;
        greyBorder.border = QColor(Qt::gray);
        // Each value is brought into its own range: the width up to MinWidth, the border from 100
        // down to 8, and the padding side by side, so -5 becomes 0, 100 and 60 become 48, and 3
        // stays.
        PopupTheme huge;
        huge.width = 20;
        huge.borderWidth = 100;
        huge.padding = QMargins(-5, 100, 3, 60);
        const int normal = int(Urgency::Normal), critical = int(Urgency::Critical);
        QTest::newRow("the application's") << PopupTheme{} << PopupTheme{} << PopupTheme{} << normal
                                           << window << faint << 1 << 360 << twelve;
        QTest::newRow("control") << red << PopupTheme{} << PopupTheme{} << normal << QColor(Qt::red)
                                 << faint << 1 << 360 << twelve;
        // Layers are merged field by field: blue replaces the background and sets the width, while
        // fields it leaves unset come from the layers below.
        QTest::newRow("urgency over control") << red << blue << PopupTheme{} << normal
                                              << QColor(Qt::blue) << faint << 1 << 400 << twelve;
        // Green sets only a background, so the urgency layer's width of 400 still holds.
        QTest::newRow("message over urgency") << red << blue << green << normal << QColor(Qt::green)
                                              << faint << 1 << 400 << twelve;
        // Critical urgency changes the defaults: the border takes the accent colour and is 2 px
        // wide.
        QTest::newRow("critical stands out") << PopupTheme{} << PopupTheme{} << PopupTheme{} << critical
                                             << window << accent << 2 << 360 << twelve;
        // The accent is settled before the critical border is derived from it, so a control's own
        // accent colours that border too.
        QTest::newRow("critical in the control's accent")
            << orangeAccent << PopupTheme{} << PopupTheme{} << critical << window
            << QColor(0xFF, 0x80, 0x00) << 2 << 360 << twelve;
        // Only the border's colour was set, so it stays grey while the width still grows to 2.
        QTest::newRow("critical keeps a border set") << greyBorder << PopupTheme{} << PopupTheme{}
                                                     << critical << window << QColor(Qt::gray) << 2
                                                     << 360 << twelve;
        QTest::newRow("out of range is brought in") << huge << PopupTheme{} << PopupTheme{} << normal
                                                    << window << faint << 8 << PopupTheme::MinWidth
                                                    << QMargins(0, 48, 3, 48);
    }
    void layers() {
        QFETCH(PopupTheme, control);
        QFETCH(PopupTheme, urgency);
        QFETCH(PopupTheme, message);
        QFETCH(int, level);
        const PopupTheme t =
            themeInForce(control, urgency, message, Urgency(level), darkPalette(), QFont());
        // The fields are optional and the lines below dereference them, so completeness has to be
        // checked first.
        QVERIFY(t.isComplete());
        QTEST(*t.background, "background");
        QTEST(*t.border, "border");
        QTEST(*t.borderWidth, "borderWidth");
        QTEST(*t.width, "width");
        QTEST(*t.padding, "padding");
    }

    // The control answers with what a card would take, from its options and the message.
    void controlReadsBackTheTheme() {
        PopupControl control;
        PopupOptions o = control.options();
        // One field from each layer: the radius from the control, the background from the low
        // urgency's theme, and the icon size from the message, where 500 is brought down to the
        // limit.
        o.theme.cornerRadius = 4;
        o.urgencyThemes[int(Urgency::Low)].background = QColor(Qt::yellow);
        control.setOptions(o);
        PopupMessage m;
        m.urgency = Urgency::Low;
        m.theme.iconSize = 500;
        const PopupTheme t = control.themeInForce(m);
        QCOMPARE(*t.cornerRadius, 4);
        QCOMPARE(*t.background, QColor(Qt::yellow));
        QCOMPARE(*t.iconSize, PopupTheme::MaxIconSize);
        // Without a message of low urgency the yellow theme does not apply, and the background is
        // the application's again.
        QCOMPARE(*control.themeInForce().background,
                 QGuiApplication::palette().color(QPalette::Active, QPalette::Window));
    }

    // Every card of a theme is one width whatever it shows; the parts stand where the
    // geometry says, so what is drawn is what the pointer hits.
    void windowFollowsItsGeometry_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("actions");
        QTest::newRow("short") << QStringLiteral("Done.") << 0;
        QTest::newRow("long, with actions")
            << QStringLiteral("A message long enough to wrap over several lines of the card, "
                              "and then some more words to be sure of it.")
            << 2;
    }
    void windowFollowsItsGeometry() {
        QFETCH(QString, body);
        QFETCH(int, actions);
        PopupMessage m;
        m.activeText = QStringLiteral("Summary");
        m.messageText = body;
        for (int i = 0; i < actions; ++i)
            m.actions.append({QString::number(i), QStringLiteral("Action %1").arg(i)});
        PopupWindow w(cardOptions(), m);
        // The space offered is far larger than a card, so the width is the theme's 360 and not a
        // limit of the screen.
        const QSize size = w.preferredSize(QSize(2000, 2000));
        QCOMPARE(size.width(), 360);
        // Places the child widgets; their rectangles can be compared only after this.
        w.layOut(size);
        auto* layout = w.findChild<PopupBody*>()->findChild<CardBoxLayout*>();
        QVERIFY(layout);
        // Asks the window's own layout again at the final size. An equal height shows that the
        // measured and the placed geometry agree.
        const CardGeometry g = layout->geometry(size.width(), size.height());
        QCOMPARE(g.height, size.height());
        auto* close = w.findChild<QAbstractButton*>(QStringLiteral("closeButton"));
        QCOMPARE(close->geometry(), g.cornerButtons.first());
        QCOMPARE(w.findChild<QWidget*>(QStringLiteral("activeText"))->geometry(), g.summary);
        QCOMPARE(w.findChild<QWidget*>(QStringLiteral("messageText"))->geometry(), g.body);
        const QList<ActionButton*> buttons = w.findChildren<ActionButton*>();
        QCOMPARE(buttons.size(), qsizetype(actions));
        for (qsizetype i = 0; i < buttons.size(); ++i)
            QCOMPARE(buttons[i]->geometry(), g.actions[i]);
    }

    // A body longer than the card may be ends in "…" within the theme's height.
    void longBodyIsElided() {
        PopupOptions o = cardOptions();
        o.theme.maxHeight = 100;
        PopupMessage m;
        m.activeText = QStringLiteral("Summary");
        // A thousand characters, far more than fit in 100 px at this width.
        m.messageText = QString(QStringLiteral("word ")).repeated(200);
        PopupWindow w(o, m);
        const QSize size = w.preferredSize(QSize(2000, 2000));
        QCOMPARE(size.height(), 100);
        w.layOut(size);
        auto* text = w.findChild<MessageText*>();
        QVERIFY(text->isElided());
        // bottom() is the last row inside the rectangle, so a text within a card 100 high ends at
        // 99 at most.
        QVERIFY(text->geometry().bottom() < 100);
        QCOMPARE(w.messageText(), m.messageText.trimmed().isEmpty() ? QString() : text->plainText());
    }

    // A card left to the application's palette follows it while shown; one whose theme sets
    // its background keeps it.
    void followsThePalette_data() {
        QTest::addColumn<bool>("themed");
        QTest::newRow("the palette's") << false;
        QTest::newRow("its own") << true;
    }
    void followsThePalette() {
        QFETCH(bool, themed);
        // The palette belongs to the whole application, so it is kept here to be put back for the
        // tests that follow.
        const QPalette before = QApplication::palette();
        // Starts from the style's own palette, so that the change to the dark one is a visible
        // change; the light branch at the end checks that this start was light.
        QApplication::setPalette(QApplication::style()->standardPalette());
        PopupControl control;
        PopupOptions o = cardOptions();
        if (themed)
            o.theme.background = QColor(0x12, 0x80, 0x40);
        control.setOptions(o);
        control.show(hello());
        QCoreApplication::processEvents();
        PopupWindow* w = PopupControlPrivate::get(&control)->popups().value(0);
        QVERIFY(w);
        const QColor light = middlePixel(w);
        QApplication::setPalette(darkPalette());
        // The new palette arrives through events, so this runs the event loop until it does. The
        // text colour serves as the sign for both rows, because the themed card fixes only its
        // background.
        QTRY_VERIFY(w->cardTheme() && *w->cardTheme()->text == darkPalette().color(QPalette::WindowText));
        const QColor now = middlePixel(w);
        // Put back before the colours are compared, since a failing QCOMPARE leaves the function
        // at once.
        QApplication::setPalette(before);
        if (themed) {
            QCOMPARE(now, QColor(0x12, 0x80, 0x40));
            QCOMPARE(light, now);
        } else {
            QCOMPARE(now, darkPalette().color(QPalette::Window));
            QVERIFY(light.lightness() > 128);
        }
    }

    // The close button is there for the keyboard and screen readers on every card; its mark
    // shows by itself only on cards that stay until closed.
    // The body is painted in pieces (plain straight parts, corners from a tile drawn once):
    // put together, they are the card's outline, for any radius and border, opaque or not.
    void bodyIsItsOutline_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("radius");
        QTest::addColumn<int>("border");
        QTest::addColumn<QColor>("background");
        const QColor light(250, 250, 250), glass(30, 30, 30, 200);
        // The borders tested go from none to wider than the radius, so both the clamped inner
        // radius and the missing ring are reached.
        QTest::newRow("default card") << QSize(360, 74) << 10 << 1 << light;
        QTest::newRow("square") << QSize(360, 74) << 0 << 1 << light;
        QTest::newRow("no border") << QSize(360, 74) << 10 << 0 << light;
        QTest::newRow("border wider than the radius") << QSize(120, 40) << 4 << 8 << light;
        QTest::newRow("round as it can be") << QSize(64, 64) << 32 << 2 << light;
        QTest::newRow("translucent") << QSize(360, 74) << 12 << 2 << glass;
        // Two corners of radius 12 do not fit into a height of 20, so they are limited to half the
        // side and leave no straight part between them.
        QTest::newRow("corners meet") << QSize(40, 20) << 12 << 1 << light;
    }
    void bodyIsItsOutline() {
        QFETCH(QSize, size);
        QFETCH(int, radius);
        QFETCH(int, border);
        QFETCH(QColor, background);
        PopupTheme t = baseTheme();
        t.cornerRadius = radius;
        t.borderWidth = border;
        t.background = background;
        // A translucent border makes any place where body and border wrongly overlap visible in
        // the pixels.
        t.border = QColor(200, 40, 40, 160);
        PopupBody body(cardLook(t), nullptr);
        body.resize(size);
        QImage painted(size, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, which would otherwise fill the
        // transparent corners. The empty region means the whole widget.
        body.render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
        // Rounding apart (a tile laid over the pixels against a fill): the same pixels.
        QVERIFY2(largestDifference(painted, outlineOf(size, t)) <= 1, "the card is not its outline");
        // A second card takes the corners drawn for the first one, where they are its own.
        t.border = QColor(40, 40, 200);
        // Same size, radius and border width, only another border colour: corners remembered
        // without their colour would come out in the old red.
        body.setLook(cardLook(t));
        // Rendering blends over what is there, so the first picture must be cleared or it would
        // show through the soft edges.
        painted.fill(Qt::transparent);
        body.render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
        QVERIFY2(largestDifference(painted, outlineOf(size, t)) <= 1, "another border took old corners");
    }

    // A flat sign drawn once and copied is the sign drawn where it goes, in its own colour.
    void signIsCopiedInPlace() {
        const QRectF box(0, 0, 32, 32);
        const auto sign = [&](QPoint at, QColor accent) {
            // Room for the 32 px sign moved by (3, 5), which reaches 35 and 37.
            QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.translate(at);
            paintFlatSign(p, box, PopupPicture::Information, accent);
            return image;
        };
        const QColor blue(0x35, 0x84, 0xE4), green(0x20, 0xA0, 0x40);
        const QImage atOrigin = sign({0, 0}, blue);
        // Makes sure something was drawn; two empty images would pass the comparison below.
        QVERIFY(qAlpha(atOrigin.pixel(16, 2)) > 0);
        // Moved by whole pixels: the same picture, moved.
        QCOMPARE(sign({3, 5}, blue).copy(3, 5, 32, 32), atOrigin.copy(0, 0, 32, 32));
        // Another accent is not the first one's copy.
        const QImage other = sign({0, 0}, green);
        // The blue sign was drawn first, so a copy looked up without regard to the accent would
        // give blue at this pixel.
        QCOMPARE(other.pixelColor(16, 2).rgb(), green.rgb());
    }

    void closeButtonAlwaysThere_data() {
        QTest::addColumn<int>("urgency");
        QTest::addColumn<int>("displayMs");
        QTest::addColumn<bool>("markShown");
        // A card that goes by itself keeps its close mark hidden; critical urgency or a display
        // time of 0 brings it out.
        QTest::newRow("normal") << int(Urgency::Normal) << PopupMessage::DefaultTime << false;
        QTest::newRow("critical") << int(Urgency::Critical) << PopupMessage::DefaultTime << true;
        QTest::newRow("stays") << int(Urgency::Normal) << 0 << true;
    }
    void closeButtonAlwaysThere() {
        QFETCH(int, urgency);
        QFETCH(int, displayMs);
        PopupOptions o = cardOptions();
        // Turned off on purpose: the button must exist, with its name and its place in the tab
        // order, even when the option says not to show it.
        o.showCloseButton = false;
        PopupMessage m = hello();
        m.urgency = Urgency(urgency);
        m.displayMs = displayMs;
        PopupWindow w(o, m);
        w.layOut(w.preferredSize(QSize(2000, 2000)));
        auto* close = w.findChild<QAbstractButton*>(QStringLiteral("closeButton"));
        QVERIFY(close);
        QCOMPARE(close->accessibleName(), QStringLiteral("Close"));
        QCOMPARE(close->focusPolicy(), Qt::TabFocus);
        // The mark is inked or not where the button stands.
        const QImage image = close->grab().toImage();
        // Looks for one pixel that is neither transparent nor the plain body colour, because the
        // grabbed button may have the card's background behind it.
        bool inked = false;
        for (int y = 0; y < image.height() && !inked; ++y)
            for (int x = 0; x < image.width() && !inked; ++x)
                inked = qAlpha(image.pixel(x, y)) > 0 &&
                        image.pixelColor(x, y) != middlePixel(&w);
        QTEST(inked, "markShown");
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output is included after it.
QTEST_MAIN(TestCard)
#include "tst_card.moc"
