// SPDX-License-Identifier: MIT
#include "popup_parts.h"

#include "markup_reader.h"
#include "popup_message.h"

#include <QFocusEvent>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <QTextDocument>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace popup {

namespace {

// The grab bar's colours over `area`: a top-to-bottom gradient, or flat in its end colour.
QBrush barBrush(const Scheme& scheme, bool styleFlag, const QRectF& area) {
    if (!styleFlag)
        return scheme.barEnd;
    // The gradient is tied to `area`, not to the widget, so the bar, a progress fill and an action
    // button each show the full range of colours over their own height.
    QLinearGradient g(area.topLeft(), area.bottomLeft());
    g.setColorAt(0, scheme.barStart);
    g.setColorAt(1, scheme.barEnd);
    return g;
}

void fillInBarColours(QPainter& p, const QRect& r, const Scheme& scheme, bool styleFlag) {
    p.fillRect(r, barBrush(scheme, styleFlag, r));
}

// Room left beside the texts, so that a line measured to fit is not wrapped.
constexpr int kTextSlack = 2;

// A busy bar's block goes across and back in kBusySteps ticks of kBusyTickMs (4 s).
constexpr int kBusyTickMs = 40;
// Kept even: ProgressBar::paintEvent() halves it, 50 ticks across and 50 back, and 100 ticks of 40
// ms make the 4 s.
constexpr int kBusySteps = 100;

} // namespace

PopupMetrics popupMetrics(const PopupOptions& o) {
    const StyleMetrics& look = styleMetrics(o.style);
    const int f = look.frameWidth;
    const int pad = look.padding;
    const bool rounded = look.has(StyleMetrics::InnerPanel);
    PopupMetrics m;
    m.frame = QMargins(f, rounded ? 0 : f, f, f);
    m.barInside = QMargins(4, 0, rounded ? 6 : 2, 0);
    m.barSpacing = 2;
    m.content = QMargins(pad, pad - 2, pad, pad);
    m.pictureSpacing = look.pictureAbove ? 6 : 10;
    m.textSpacing = 4;
    m.progressHeight = 6;
    m.actionSpacing = 4;
    m.pictureSide = o.pictureSize == PopupOptions::SmallPicture ? PopupOptions::SmallPicture
                                                                : PopupOptions::LargePicture;
    m.pictureAbove = look.pictureAbove;
    m.minimum = QSize(150, look.barHeight + 2 * f + 36);
    m.defaultWidth = 300;
    m.minTextWidth = 140;
    m.maxTextWidth = 340;
    return m;
}

// The width a popup needs besides its texts. With a 1 px frame, 10 px padding and no picture that
// is 2 + 20 + 2 = 24 px; a 32 px picture beside the texts, with its 10 px gap, makes it 66.
int PopupMetrics::chromeWidth(bool hasPicture) const {
    int w = frame.left() + frame.right() + content.left() + content.right() + kTextSlack;
    // A picture above the texts shares their column and adds nothing to the width.
    if (hasPicture && !pictureAbove)
        w += pictureSide + pictureSpacing;
    return w;
}

PartLook cardLook(const PopupTheme& t) {
    // The parts shared with the other styles read a scheme; a card's is flat, in its theme.
    Scheme s{"Card", *t.background, *t.background, *t.accent, *t.accent, *t.text, *t.text, *t.accent};
    return {s, styleMetrics(PopupStyle::Card), false, t};
}

namespace {
// A card's parts: shades of its text colour over its background, so they read on any theme.
constexpr int kCardHoverAlpha = 40;
constexpr int kCardDownAlpha = 70;
constexpr int kCardButtonAlpha = 22;   // an action button at rest
constexpr int kCardTrackAlpha = 45;    // the progress bar's track
constexpr qreal kCardButtonRadius = 6; // at most; never rounder than the card
constexpr int kCardLabelInset = 6;     // room an action's label keeps from the button's sides
constexpr int kCardFocusRing = 2;      // the accent ring round a focused action

QColor shade(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}
} // namespace

// Measures the text unwrapped, breaking at line feeds alone, so other line ends must have been
// turned into them first. An empty text gives 0.
int widestLine(const QString& text, const QFontMetrics& fm) {
    int w = 0;
    for (const QString& line : text.split(u'\n'))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

// --- BarButton ---

BarButton::BarButton(ButtonKind kind, QColor colour, int size, QWidget* parent)
    : QAbstractButton(parent), m_kind(kind), m_colour(colour) {
    setFixedSize(size, size);
    // Reached by Tab once the popup has the keyboard; a click never moves the focus.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    // The lock button alone keeps a state: QAbstractButton toggles it on a click, and paintEvent()
    // reads it back through isChecked().
    setCheckable(kind == ButtonKind::Lock);
    // Both tables are indexed by int(kind), so their order has to follow that of ButtonKind.
    static constexpr const char* names[] = {"lockButton", "arrowButton", "closeButton"};
    static constexpr const char* spoken[] = {"Lock", "Options", "Close"};
    setObjectName(QLatin1String(names[int(kind)]));
    setAccessibleName(QLatin1String(spoken[int(kind)]));
}

void BarButton::setQuiet(bool quiet) {
    m_quiet = quiet;
    update();
}

void BarButton::setGlyphShown(bool shown) {
    if (shown == m_glyphShown)
        return;
    m_glyphShown = shown;
    update();
}

void BarButton::paintEvent(QPaintEvent*) {
    if (m_quiet && !m_glyphShown && !underMouse() && !hasFocus() && !isChecked())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isChecked() || isDown() || underMouse() || hasFocus()) {
        QColor back = m_colour;
        back.setAlpha(isChecked() ? 95 : isDown() ? 120 : 55);
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawRoundedRect(r, 3, 3);
    }
    const qreal s = r.width();
    const qreal pen = std::max<qreal>(1.3, s / 9.0);
    p.setPen(QPen(m_colour, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 3, 3);
    }
    p.translate(r.topLeft());
    switch (m_kind) {
    case ButtonKind::Close:
        p.drawLine(QPointF(s * 0.3, s * 0.3), QPointF(s * 0.7, s * 0.7));
        p.drawLine(QPointF(s * 0.7, s * 0.3), QPointF(s * 0.3, s * 0.7));
        break;
    case ButtonKind::Arrow: {
        const QPointF tri[3] = {{s * 0.27, s * 0.38}, {s * 0.73, s * 0.38}, {s * 0.5, s * 0.66}};
        p.setBrush(m_colour);
        p.drawPolygon(tri, 3);
        break;
    }
    case ButtonKind::Lock:
        // A pin lying on its side; pushed in (pointing down) while locked.
        p.translate(s / 2, s / 2);
        if (isChecked())
            p.rotate(-90);
        p.drawLine(QPointF(-s * 0.38, 0), QPointF(-s * 0.1, 0));
        p.drawLine(QPointF(-s * 0.1, -s * 0.26), QPointF(-s * 0.1, s * 0.26));
        p.setBrush(m_colour);
        p.drawRect(QRectF(-s * 0.1, -s * 0.13, s * 0.3, s * 0.26));
        p.drawLine(QPointF(s * 0.2, -s * 0.2), QPointF(s * 0.2, s * 0.2));
        break;
    }
}

void BarButton::enterEvent(QEnterEvent* e) {
    // paintEvent() looks at underMouse(), so entering and leaving each have to ask for a repaint.
    update();
    QAbstractButton::enterEvent(e);
}

void BarButton::leaveEvent(QEvent* e) {
    update();
    QAbstractButton::leaveEvent(e);
}

// --- GrabBar ---

GrabBar::GrabBar(const PartLook& look, bool draggable, QWidget* parent)
    : QWidget(parent), m_look(look) {
    setObjectName(QStringLiteral("grabBar"));
    setFixedHeight(look.style.barHeight);
    // Only the cursor depends on `draggable`. The signals below are emitted either way, so their
    // receiver decides whether the popup moves.
    if (draggable)
        setCursor(Qt::SizeAllCursor);
}

void GrabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    fillInBarColours(p, r, m_look.scheme, m_look.styleFlag);
    if (!m_look.styleFlag)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    if (m_look.style.has(StyleMetrics::GlossyBar))
        p.fillRect(QRect(0, 0, r.width(), r.height() / 2), QColor(255, 255, 255, 55));
    if (m_look.style.has(StyleMetrics::GripperOnBar)) {
        // Office: a gripper of dots in the middle of the bar.
        QColor dot = m_look.scheme.buttons;
        dot.setAlpha(170);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        const qreal y = r.height() / 2.0;
        for (int i = -4; i <= 4; ++i)
            p.drawEllipse(QPointF(r.width() / 2.0 + i * 4.0, y), 1.1, 1.1);
    }
}

void GrabBar::mousePressEvent(QMouseEvent* e) {
    // The base class ignores the press, so other buttons go on to the parent widget.
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    // Positions are reported in global coordinates because local ones would shift with the bar
    // while the popup is dragged along under the pointer.
    emit pressed(e->globalPosition().toPoint());
}

// The button is not checked here, so a receiver should act on moved() only after a pressed().
void GrabBar::mouseMoveEvent(QMouseEvent* e) { emit moved(e->globalPosition().toPoint()); }

void GrabBar::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(e); // the other buttons click the body
    emit released(e->globalPosition().toPoint());
}

namespace {

// A card's outline and body in `outer`: the border ring and the fill inside it, both round.
void paintCardOutline(QPainter& p, const QRectF& outer, qreal bw, qreal radius, QColor border,
                      QColor background, bool opaque) {
    if (bw <= 0) {
        p.setBrush(background);
        p.drawRoundedRect(outer, radius, radius);
        return;
    }
    const qreal innerRadius = std::max<qreal>(radius - bw, 0);
    const QRectF inner = outer.adjusted(bw, bw, -bw, -bw);
    if (opaque) {
        // An opaque body covers the border's inside: two fills, no path arithmetic.
        p.setBrush(border);
        p.drawRoundedRect(outer, radius, radius);
        p.setBrush(background);
        p.drawRoundedRect(inner, innerRadius, innerRadius);
        return;
    }
    // A translucent body must not show the border through it: the ring alone.
    QPainterPath ring;
    ring.addRoundedRect(outer, radius, radius);
    QPainterPath hole;
    hole.addRoundedRect(inner, innerRadius, innerRadius);
    p.setBrush(border);
    p.drawPath(ring.subtracted(hole));
    p.setBrush(background);
    p.drawPath(hole);
}

// A small card, 2 * max(radius, bw) + 2 px a side, whose four corners are those of every card
// drawn in these colours, drawn once.
const QImage& cardCornerTile(int bw, int radius, QColor border, QColor background, bool opaque) {
    static QHash<QString, QImage> tiles;
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(bw)
                            .arg(radius)
                            .arg(border.rgba(), 0, 16)
                            .arg(background.rgba(), 0, 16);
    auto it = tiles.constFind(key);
    if (it == tiles.constEnd()) {
        if (tiles.size() >= 16)
            tiles.clear();
        const int side = 2 * std::max(radius, bw) + 2;
        QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        QPainter p(&tile);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        paintCardOutline(p, QRectF(tile.rect()), bw, radius, border, background, opaque);
        p.end();
        it = tiles.insert(key, tile);
    }
    return *it;
}

// Paints a card `r` on whole device pixels: everything outside its four corner squares as
// plain rectangles, the corners copied from a tile. Antialiasing the whole outline made Qt's
// rasterizer cover every pixel of the card twice a paint, spread over its thread pool. False,
// painting nothing, where the corners would meet or the painter scales.
bool paintCardPieces(QPainter& p, const QRect& r, int bw, int radius, QColor border,
                     QColor background, bool opaque) {
    const int c = std::max(radius, 0);
    if (2 * c > r.width() || 2 * c > r.height() || 2 * bw >= r.width() || 2 * bw >= r.height() ||
        p.deviceTransform().type() > QTransform::TxTranslate)
        return false;
    const QRect corners[4] = {QRect(r.left(), r.top(), c, c),
                              QRect(r.right() - c + 1, r.top(), c, c),
                              QRect(r.left(), r.bottom() - c + 1, c, c),
                              QRect(r.right() - c + 1, r.bottom() - c + 1, c, c)};
    QRegion straight(r);
    for (const QRect& q : corners)
        straight -= q;
    const QRect inner = r.adjusted(bw, bw, -bw, -bw);
    for (const QRect& b : straight & inner)
        p.fillRect(b, background);
    for (const QRect& b : straight - inner)
        p.fillRect(b, border);
    if (c == 0)
        return true;
    const QImage& tile = cardCornerTile(bw, c, border, background, opaque);
    const int far = tile.width() - c;
    const QPoint from[4] = {{0, 0}, {far, 0}, {0, far}, {far, far}};
    for (int i = 0; i < 4; ++i)
        p.drawImage(corners[i].topLeft(), tile, QRect(from[i], corners[i].size()));
    return true;
}

} // namespace

// --- PopupBody ---

PopupBody::PopupBody(const PartLook& look, QWidget* parent) : QWidget(parent), m_look(look) {
    setObjectName(QStringLiteral("body"));
}

void PopupBody::setLook(const PartLook& look) {
    m_look = look;
    update();
}

void PopupBody::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    if (const std::optional<PopupTheme>& t = m_look.card) {
        // The border is drawn inside the card, so the card's outline is its window's.
        p.setRenderHint(QPainter::Antialiasing);
        const qreal bw = *t->borderWidth;
        const qreal radius = *t->cornerRadius;
        const QRectF outer(r);
        p.setPen(Qt::NoPen);
        const bool opaque = t->background->alpha() == 255;
        if (!paintCardPieces(p, r, *t->borderWidth, *t->cornerRadius, *t->border,
                             *t->background, opaque))
            paintCardOutline(p, outer, bw, radius, *t->border, *t->background, opaque);
        return;
    }
    const Scheme& scheme = m_look.scheme;
    auto bodyBrush = [&](const QRect& area) -> QBrush {
        if (!m_look.styleFlag)
            return scheme.bodyStart;
        QLinearGradient g(area.topLeft(), area.bottomLeft());
        g.setColorAt(0, scheme.bodyStart);
        g.setColorAt(1, scheme.bodyEnd);
        return g;
    };
    if (!m_look.style.has(StyleMetrics::InnerPanel)) {
        p.fillRect(r, bodyBrush(r));
        p.setPen(scheme.barEnd);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        return;
    }
    // Messenger: a frame in the bar's colours around a rounded inner panel.
    p.setRenderHint(QPainter::Antialiasing);
    fillInBarColours(p, r, scheme, m_look.styleFlag);
    const int f = m_look.style.frameWidth;
    const QRect inner = r.adjusted(f, m_look.style.barHeight, -f, -f);
    p.setPen(QPen(scheme.barEnd.darker(125), 1));
    p.setBrush(bodyBrush(inner));
    p.drawRoundedRect(QRectF(inner).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

void PopupBody::mousePressEvent(QMouseEvent* e) {
    const Qt::MouseButton b = e->button();
    if (b != Qt::LeftButton && b != Qt::MiddleButton && b != Qt::RightButton)
        return QWidget::mousePressEvent(e);
    e->accept();
    // A second button pressed meanwhile makes no click of either.
    m_button = m_button == Qt::NoButton && e->buttons() == b ? b : Qt::AllButtons;
    m_down = b == Qt::LeftButton;
    if (m_down)
        emit pressed(e->globalPosition().toPoint());
}

void PopupBody::mouseMoveEvent(QMouseEvent* e) {
    if (m_down)
        emit moved(e->globalPosition().toPoint());
}

// A click is a press and a release on the body, not a press on the active text that slid
// off it.
void PopupBody::mouseReleaseEvent(QMouseEvent* e) {
    const Qt::MouseButton b = e->button();
    const bool click = b == m_button && rect().contains(e->position().toPoint());
    const bool wasDown = m_down && b == Qt::LeftButton;
    if (wasDown)
        m_down = false;
    if (e->buttons() == Qt::NoButton)
        m_button = Qt::NoButton;
    if (wasDown)
        emit released(e->globalPosition().toPoint());
    if (click) {
        const QPointingDevice* device = e->pointingDevice();
        emit clicked(b, device && device->type() == QInputDevice::DeviceType::TouchScreen);
    }
}

// --- ActiveText ---

ActiveText::ActiveText(const QString& text, Qt::Alignment align, bool highlight, QColor link,
                       QWidget* parent)
    : QWidget(parent), m_text(text), m_align(align), m_highlight(highlight), m_link(link) {
    setObjectName(QStringLiteral("activeText"));
    setAccessibleName(text);
    // Without tracking, moves would arrive only with a button held, and the highlight could not
    // follow a hovering pointer.
    setMouseTracking(true);
    // An empty active text would be an invisible stop on the way through the popup by Tab.
    setFocusPolicy(text.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on how the text wraps, so layouts have to ask heightForWidth() once they
    // know the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ActiveText::heightForWidth(int width) const {
    const QTextLayout& layout = laidOut(width);
    // Line heights may be fractions; rounding up keeps the last line from being cut off.
    return int(std::ceil(layout.boundingRect().bottom()));
}

QSize ActiveText::sizeHint() const {
    // The preferred width is that of the widest line before wrapping; a narrower widget wraps and
    // grows taller instead.
    const int w = widestLine(m_text, fontMetrics());
    return {w, heightForWidth(std::max(w, 1))};
}

// A minimum width of 0 lets a layout squeeze the text to any width, leaving the wrapping to
// laidOut().
QSize ActiveText::minimumSizeHint() const { return {0, fontMetrics().height()}; }

bool ActiveText::onText(QPointF pos) const {
    const QTextLayout& layout = laidOut(width());
    // Each line's natural rectangle covers just its own text, so the blank space beside a short or
    // aligned line does not count as text.
    for (int i = 0; i < layout.lineCount(); ++i)
        if (layout.lineAt(i).naturalTextRect().contains(pos))
            return true;
    return false;
}

void ActiveText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QTextLayout& layout = laidOut(width());
    layout.draw(&p, QPointF(0, 0));
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        // The text's bounds are clipped to the widget, so the dotted frame stays visible even
        // where the text is larger than the space it got.
        p.drawRect(layout.boundingRect().toAlignedRect().adjusted(0, 0, -1, -1) & rect().adjusted(0, 0, -1, -1));
    }
}

void ActiveText::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Enter on the numeric keypad carries KeypadModifier, so it has to be let through. Other
        // combinations fall to the base class, which leaves them to the parent.
        if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
            emit clicked();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(e);
}

void ActiveText::changeEvent(QEvent* e) {
    // laidOut() caches by width alone and never looks for a width below 1, so -1 makes the next
    // call lay the text out again.
    if (e->type() == QEvent::FontChange)
        m_laidOutWidth = -1; // the underline of the highlight comes with the font
    QWidget::changeEvent(e);
}

void ActiveText::mouseMoveEvent(QMouseEvent* e) {
    // Tested on each move, so the highlight also goes off when the pointer slides from the text to
    // the blank part of the widget.
    setHighlighted(m_highlight && onText(e->position()));
    QWidget::mouseMoveEvent(e);
}

void ActiveText::leaveEvent(QEvent* e) {
    setHighlighted(false);
    QWidget::leaveEvent(e);
}

// Beside the text, presses and releases go on to the body.
void ActiveText::mousePressEvent(QMouseEvent* e) {
    e->setAccepted(e->button() == Qt::LeftButton && onText(e->position()));
}

void ActiveText::mouseReleaseEvent(QMouseEvent* e) {
    const bool hit = e->button() == Qt::LeftButton && onText(e->position());
    e->setAccepted(hit);
    if (hit)
        emit clicked();
}

// The text laid out at `width` with the widget's font. Sizing asks for the same widths again
// and again, so the last layout is kept.
const QTextLayout& ActiveText::laidOut(int width) const {
    width = std::max(width, 1);
    if (width == m_laidOutWidth)
        return m_layout;
    m_laidOutWidth = width;
    m_elided = false;
    const qreal whole = layOutText(m_text, width);
    const qreal firstLine = m_layout.lineCount() > 0 ? m_layout.lineAt(0).height() : 0;
    if (m_maxHeight < 0 || whole <= std::max<qreal>(m_maxHeight, firstLine))
        return m_layout;
    // The longest start that fits, with its "…".
    m_elided = true;
    const auto start = [this](qsizetype n) {
        QString t = m_text.left(n);
        if (!t.isEmpty() && t.back().isHighSurrogate())
            t.chop(1);
        return t.trimmed() + u'…';
    };
    qsizetype lo = 0, hi = m_text.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (layOutText(start(mid), width) <= std::max<qreal>(m_maxHeight, firstLine))
            lo = mid;
        else
            hi = mid - 1;
    }
    layOutText(start(lo), width);
    return m_layout;
}

void ActiveText::setMaximumTextHeight(int height) {
    if (height == m_maxHeight)
        return;
    m_maxHeight = height;
    m_laidOutWidth = -1;
    updateGeometry();
    update();
}

// Lays `text` out at `width` into the kept layout; the height it takes.
qreal ActiveText::layOutText(const QString& text, int width) const {
    QString shown = text;
    shown.replace(u'\n', QChar::LineSeparator);
    m_layout.setText(shown);
    m_layout.setFont(font());
    QTextOption option(m_align & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    qreal y = 0;
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout.endLayout();
    return y;
}

void ActiveText::setHighlighted(bool on) {
    // Mouse moves call this again and again; an unchanged state must not set the font and palette
    // anew, which would throw the layout away.
    if (on == m_on)
        return;
    // Saved on the way into the highlight, while the palette is still the plain one. Saved later,
    // it would hold the link colour and the text could not change back.
    if (!m_on)
        m_normal = palette();
    m_on = on;
    QFont f = font();
    f.setUnderline(on);
    // This raises FontChange, and changeEvent() then drops the cached layout, so the underline
    // shows at the next paint.
    setFont(f);
    if (on) {
        QPalette pal = m_normal;
        pal.setColor(QPalette::WindowText, m_link);
        setPalette(pal);
        setCursor(Qt::PointingHandCursor);
    } else {
        setPalette(m_normal);
        unsetCursor();
    }
}

// --- MessageText ---

MessageText::MessageText(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("messageText"));
    setWordWrap(true);
    // With this off, QLabel emits linkActivated instead of opening the link itself, and the
    // handler below can filter it.
    setOpenExternalLinks(false);
    // No "Copy Link Location" menu: a popup's links do nothing but open.
    setContextMenuPolicy(Qt::NoContextMenu);
    // The label hands over what its links say; only one the popup may open goes on.
    connect(this, &QLabel::linkActivated, this, [this](const QString& link) {
        const QUrl url(link);
        if (!markup::opensLink(url))
            return;
        // Tells mouseReleaseEvent(), which is still running during a mouse click, that a link took
        // it. A refused link returns above and leaves the flag down, so that click goes on to the
        // parent like one on plain text.
        m_linkReported = true;
        emit linkClicked(url);
    });
}

void MessageText::setPlain(const QString& text) {
    m_plain = text;
    m_runs.clear();
    m_elided = false;
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setText(text);
}

void MessageText::setRich(const QList<markup::Run>& runs, QColor link, bool hasLinks) {
    m_runs = runs;
    m_link = link;
    m_plain = markup::plainText(runs);
    m_elided = false;
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(hasLinks ? Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard
                                     : Qt::NoTextInteraction);
    // Reached by Tab once the popup has the keyboard, never by a click, as the active text.
    setFocusPolicy(hasLinks ? Qt::TabFocus : Qt::NoFocus);
    setAccessibleName(m_plain);
    setText(markup::richText(runs, link));
}

void MessageText::showWhole() {
    if (!m_elided)
        return;
    m_elided = false;
    setText(m_runs.isEmpty() ? m_plain : markup::richText(m_runs, m_link));
}

void MessageText::showStart(qsizetype length) {
    m_elided = true;
    const auto cut = [](QString text, qsizetype keep) {
        text.truncate(keep);
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        return text;
    };
    if (m_runs.isEmpty()) {
        setText(cut(m_plain, length) + u'…');
        return;
    }
    QList<markup::Run> runs;
    for (const markup::Run& run : std::as_const(m_runs)) {
        if (length <= 0)
            break;
        runs.append(run);
        if (run.text.size() >= length)
            runs.last().text = cut(run.text, length);
        length -= run.text.size();
    }
    if (runs.isEmpty())
        runs.append(markup::Run{});
    runs.last().text += u'…';
    setText(markup::richText(runs, m_link));
}

void MessageText::fitHeight(int height) {
    const int w = std::max(width(), 1);
    showWhole();
    if (heightForWidth(w) <= height)
        return;
    // The longest start that fits.
    qsizetype lo = 0, hi = m_plain.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        showStart(mid);
        if (heightForWidth(w) <= height)
            lo = mid;
        else
            hi = mid - 1;
    }
    showStart(lo);
}

int MessageText::heightForWidth(int width) const {
    // A card asks for its body's height at one width several times a show, and a label
    // lays its text out anew for every question.
    if (width != m_measuredWidth || textFormat() != m_measuredFormat || text() != m_measuredText ||
        font() != m_measuredFont) {
        m_measuredHeight = QLabel::heightForWidth(width);
        m_measuredWidth = width;
        m_measuredFormat = textFormat();
        m_measuredText = text();
        m_measuredFont = font();
    }
    return m_measuredHeight;
}

// The width the message would take without wrapping, for sizing the popup.
int MessageText::naturalWidth() const {
    if (textFormat() == Qt::PlainText)
        return widestLine(text(), fontMetrics());
    QTextDocument doc;
    // A text document has a margin of its own by default, which would be added to the measured
    // width.
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font());
    doc.setHtml(text());
    return int(std::ceil(doc.idealWidth()));
}

// Tab and Shift+Tab arrive at the first or the last link, not at the text as a whole.
void MessageText::focusInEvent(QFocusEvent* e) {
    QLabel::focusInEvent(e);
    // The base class has only given focus to the label. Moving on by one from there picks the
    // first link going forwards and the last going backwards.
    if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason)
        QLabel::focusNextPrevChild(e->reason() == Qt::TabFocusReason);
}

void MessageText::mouseReleaseEvent(QMouseEvent* e) {
    // The order matters: the flag is lowered, QLabel handles the release and emits linkActivated
    // within that call, and the flag is read afterwards. The label must therefore outlive the
    // slots of linkClicked(), which may not delete it directly.
    m_linkReported = false;
    QLabel::mouseReleaseEvent(e);
    // Only a click on a link is the message's own.
    e->setAccepted(m_linkReported);
}

// --- ProgressBar ---

ProgressBar::ProgressBar(const PartLook& look, int height, QWidget* parent)
    : QProgressBar(parent), m_look(look) {
    setObjectName(QStringLiteral("progress"));
    setFixedHeight(height);
    setTextVisible(false);
    setRange(0, 100);
    // Clicks and hovering pass through to the widget underneath, as if the bar were part of it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgressBar::setProgress(int progress) {
    if (progress == PopupMessage::Busy) {
        // An empty range from 0 to 0 is how QProgressBar marks an indeterminate bar.
        setRange(0, 0);
    } else {
        setRange(0, 100);
        // NoProgress (-1) ends up as 0 here: this method draws an empty bar and does not hide it.
        setValue(std::clamp(progress, 0, 100));
    }
    runBusyClock();
    update();
}

void ProgressBar::runBusyClock() {
    // The timer runs only while there is a moving block to see, so a hidden or ordinary bar never
    // wakes the event loop. The step is kept, so the block goes on from where it stopped.
    if (isBusy() && isVisible())
        m_busyClock.start(kBusyTickMs, this);
    else
        m_busyClock.stop();
}

void ProgressBar::showEvent(QShowEvent* e) {
    QProgressBar::showEvent(e);
    // A bar made busy before it is on screen gets its timer here, since runBusyClock() does not
    // start one for an invisible widget.
    runBusyClock();
}

void ProgressBar::hideEvent(QHideEvent* e) {
    QProgressBar::hideEvent(e);
    runBusyClock();
}

void ProgressBar::timerEvent(QTimerEvent* e) {
    // QProgressBar may run timers of its own; those ticks belong to it.
    if (e->timerId() != m_busyClock.timerId())
        return QProgressBar::timerEvent(e);
    m_busyStep = (m_busyStep + 1) % kBusySteps;
    update();
}

void ProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (const std::optional<PopupTheme>& t = m_look.card) {
        const QRectF r(rect());
        const qreal radius = r.height() / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(shade(*t->text, kCardTrackAlpha));
        p.drawRoundedRect(r, radius, radius);
        QRectF fill = r;
        if (isBusy()) {
            const qreal w = r.width() / 3;
            constexpr int half = kBusySteps / 2;
            const qreal f = (m_busyStep < half ? m_busyStep : kBusySteps - m_busyStep) / qreal(half);
            fill = QRectF(r.left() + f * (r.width() - w), r.top(), w, r.height());
        } else {
            fill.setWidth(r.width() * value() / 100.0);
        }
        if (fill.width() > 0) {
            p.setBrush(*t->accent);
            p.drawRoundedRect(fill, radius, radius);
        }
        return;
    }
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = m_look.style.has(StyleMetrics::RoundBars) ? r.height() / 2 : 1;
    const Scheme& scheme = m_look.scheme;
    QColor track = scheme.bodyStart;
    track.setAlpha(200);
    p.setPen(QPen(scheme.barEnd, 1));
    p.setBrush(track);
    p.drawRoundedRect(r, radius, radius);
    QRectF fill = r;
    if (isBusy()) {
        // A block a third as wide going across and back.
        const qreal w = r.width() / 3;
        constexpr int half = kBusySteps / 2;
        const qreal t = (m_busyStep < half ? m_busyStep : kBusySteps - m_busyStep) / qreal(half);
        fill = QRectF(r.left() + t * (r.width() - w), r.top(), w, r.height());
    } else {
        fill.setWidth(r.width() * value() / 100.0);
    }
    if (fill.width() <= 0)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(barBrush(scheme, m_look.styleFlag, fill));
    p.drawRoundedRect(fill, radius, radius);
}

// --- ActionButton ---

ActionButton::ActionButton(const QString& key, const QString& label, const QIcon& icon,
                           const PartLook& look, QWidget* parent)
    : QPushButton(label, parent), m_key(key), m_look(look) {
    setObjectName(QStringLiteral("action"));
    setFocusPolicy(Qt::TabFocus);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (!icon.isNull()) {
        setIcon(icon);
        // The label is not painted: it is all a pointer or a screen reader has to go on.
        setToolTip(label);
        setAccessibleName(label);
    }
}

namespace {

// A size icon themes draw, for a line of text `line` pixels high: no scaling blurs it.
int themeSide(int line) { return line < 20 ? 16 : line < 28 ? 24 : 32; }

} // namespace

int ActionButton::iconSide() const {
    return std::max(std::min(themeSide(fontMetrics().height()), height() - 4), 1);
}

QSize ActionButton::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    if (showsIcon()) {
        const int side = themeSide(fm.height());
        return {side + 24, std::max(fm.height() + 8, side + 6)};
    }
    return {std::min(fm.horizontalAdvance(text()), 160) + 16, fm.height() + 8};
}

namespace {

// A symbolic icon (its theme name ends in -symbolic) is a shape drawn in the label's colour,
// as the desktops that ship them draw them; any other icon keeps its own colours.
void paintActionIcon(QPainter& p, const ActionButton& b, const QColor& label) {
    const int side = b.iconSide();
    const QRect at = QRect(QPoint(0, 0), QSize(side, side)).translated(b.rect().center() - QPoint(side / 2, side / 2));
    const QIcon::Mode mode = b.isEnabled() ? QIcon::Normal : QIcon::Disabled;
    if (!b.icon().name().endsWith(QLatin1String("-symbolic"))) {
        b.icon().paint(&p, at, Qt::AlignCenter, mode);
        return;
    }
    QPixmap shape = b.icon().pixmap(at.size(), p.device()->devicePixelRatioF(), mode);
    QPainter tint(&shape);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(shape.rect(), label);
    tint.end();
    p.drawPixmap(at, shape);
}

} // namespace

void ActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (const std::optional<PopupTheme>& t = m_look.card) {
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = std::min<qreal>(kCardButtonRadius, *t->cornerRadius);
        p.setPen(Qt::NoPen);
        p.setBrush(shade(*t->text, isDown() ? kCardDownAlpha : underMouse() ? kCardHoverAlpha
                                                                            : kCardButtonAlpha));
        p.drawRoundedRect(r, radius, radius);
        if (hasFocus()) {
            p.setPen(QPen(*t->accent, kCardFocusRing));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
        }
        if (showsIcon()) {
            paintActionIcon(p, *this, *t->text);
            return;
        }
        p.setPen(*t->text);
        p.setFont(font());
        const QString shown =
            fontMetrics().elidedText(text(), Qt::ElideRight, width() - 2 * kCardLabelInset);
        p.drawText(rect(), Qt::AlignCenter, shown);
        return;
    }
    const Scheme& scheme = m_look.scheme;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(scheme.barEnd.darker(130), 1));
    p.setBrush(barBrush(scheme, m_look.styleFlag, r));
    p.drawRoundedRect(r, 3, 3);
    if (isDown() || underMouse()) {
        QColor shade = scheme.buttons;
        shade.setAlpha(isDown() ? 90 : 45);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(r, 3, 3);
    }
    if (showsIcon()) {
        paintActionIcon(p, *this, scheme.buttons);
    } else {
        p.setPen(scheme.buttons);
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width() - 12);
        p.drawText(rect(), Qt::AlignCenter, shown);
    }
    if (hasFocus()) {
        p.setPen(QPen(scheme.buttons, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 2, 2);
    }
}

// --- PictureWidget ---

PictureWidget::PictureWidget(PopupPicture picture, QIcon custom, int size, QWidget* parent)
    : QWidget(parent), m_picture(picture), m_custom(std::move(custom)) {
    setObjectName(QStringLiteral("picture"));
    setFixedSize(size, size);
    // A click on the picture reaches the widget under it and counts as a click there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PictureWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_accent.isValid() && paintFlatSign(p, QRectF(rect()), m_picture, m_accent))
        return;
    paintPicture(p, QRectF(rect()), m_picture, m_custom);
}

} // namespace popup
