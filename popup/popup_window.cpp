#include "popup_window.h"

#include "appearance.h"
#include "native_window.h"
#include "placement.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPauseAnimation>
#include <QScreen>
#include <QSequentialAnimationGroup>
#include <QStyle>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <functional>

namespace popup {

namespace {

QString normalizeBreaks(QString t) {
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    while (t.endsWith(u'\n'))
        t.chop(1);
    return t;
}

// Widest line of `text`, so a popup that sizes itself fits its longest line.
int widestLine(const QString& text, const QFontMetrics& fm) {
    int w = 0;
    for (const QString& line : text.split(u'\n'))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

constexpr int kMinTextWidth = 140;
constexpr int kMaxTextWidth = 340;
constexpr int kDefaultWidth = 300;
constexpr int kMinWidth = 150;

// PictureSize holds 16 or 32; anything else shows the larger size.
int pictureSide(const PopupSettings& s) { return s.pictureSize == 16 ? 16 : 32; }

} // namespace

namespace detail {

// The grab bar's colours: a top-to-bottom gradient, or flat in its end colour.
void fillInBarColours(QPainter& p, const QRect& r, const Scheme& scheme, bool rich) {
    if (!rich) {
        p.fillRect(r, scheme.barEnd);
        return;
    }
    QLinearGradient g(0, 0, 0, r.height());
    g.setColorAt(0, scheme.barStart);
    g.setColorAt(1, scheme.barEnd);
    p.fillRect(r, g);
}

enum class ButtonKind { Lock, Arrow, Close };

// A grab-bar button drawn as a vector glyph in the buttons colour.
class BarButton : public QAbstractButton {
public:
    BarButton(ButtonKind kind, QColor colour, int size, QWidget* parent)
        : QAbstractButton(parent), m_kind(kind), m_colour(colour) {
        setFixedSize(size, size);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setCheckable(kind == ButtonKind::Lock);
        static constexpr const char* names[] = {"lockButton", "arrowButton", "closeButton"};
        static constexpr const char* spoken[] = {"Lock", "Options", "Close"};
        setObjectName(QLatin1String(names[int(kind)]));
        setAccessibleName(QLatin1String(spoken[int(kind)]));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isChecked() || isDown() || underMouse()) {
            QColor back = m_colour;
            back.setAlpha(isChecked() ? 95 : isDown() ? 120 : 55);
            p.setPen(Qt::NoPen);
            p.setBrush(back);
            p.drawRoundedRect(r, 3, 3);
        }
        const qreal s = r.width();
        const qreal pen = std::max<qreal>(1.3, s / 9.0);
        p.setPen(QPen(m_colour, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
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
    void enterEvent(QEnterEvent* e) override {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        update();
        QAbstractButton::leaveEvent(e);
    }

private:
    ButtonKind m_kind;
    QColor m_colour;
};

// The strip along the top: the popup's handle for dragging, and home of its buttons.
class GrabBar : public QWidget {
public:
    GrabBar(PopupWindow* owner, const Scheme& scheme, const StyleMetrics& style, bool rich,
            QWidget* parent)
        : QWidget(parent), m_owner(owner), m_scheme(scheme), m_style(style), m_rich(rich) {
        setObjectName(QStringLiteral("grabBar"));
        setFixedHeight(style.barHeight);
        if (owner->settings().allowDrag)
            setCursor(Qt::SizeAllCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = rect();
        fillInBarColours(p, r, m_scheme, m_rich);
        if (!m_rich)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        if (m_style.cornerRadius > 0) {
            // Messenger: a glossy upper half.
            p.fillRect(QRect(0, 0, r.width(), r.height() / 2), QColor(255, 255, 255, 55));
        } else {
            // Office: a gripper of dots in the middle of the bar.
            QColor dot = m_scheme.buttons;
            dot.setAlpha(170);
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            const qreal y = r.height() / 2.0;
            for (int i = -4; i <= 4; ++i)
                p.drawEllipse(QPointF(r.width() / 2.0 + i * 4.0, y), 1.1, 1.1);
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(e);
        m_owner->dragPress(e->globalPosition().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        m_owner->dragMove(e->globalPosition().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            m_owner->dragRelease(e->globalPosition().toPoint());
    }

private:
    PopupWindow* m_owner;
    Scheme m_scheme;
    StyleMetrics m_style;
    bool m_rich;
};

// The popup's face: frame and body colours; a click on it counts as a click on the popup.
class PopupBody : public QWidget {
public:
    PopupBody(PopupWindow* owner, const Scheme& scheme, const StyleMetrics& style, bool rich)
        : QWidget(owner), m_owner(owner), m_scheme(scheme), m_style(style), m_rich(rich) {
        setObjectName(QStringLiteral("body"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = rect();
        auto bodyBrush = [&](const QRect& area) -> QBrush {
            if (!m_rich)
                return m_scheme.bodyStart;
            QLinearGradient g(area.topLeft(), area.bottomLeft());
            g.setColorAt(0, m_scheme.bodyStart);
            g.setColorAt(1, m_scheme.bodyEnd);
            return g;
        };
        if (m_style.cornerRadius == 0) {
            p.fillRect(r, bodyBrush(r));
            p.setPen(m_scheme.barEnd);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            return;
        }
        // Messenger: a frame in the bar's colours around a rounded inner panel.
        p.setRenderHint(QPainter::Antialiasing);
        fillInBarColours(p, r, m_scheme, m_rich);
        const int f = m_style.frameWidth;
        const QRect inner = r.adjusted(f, m_style.barHeight, -f, -f);
        p.setPen(QPen(m_scheme.barEnd.darker(125), 1));
        p.setBrush(bodyBrush(inner));
        p.drawRoundedRect(QRectF(inner).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
    void mousePressEvent(QMouseEvent* e) override {
        m_down = e->button() == Qt::LeftButton;
        e->accept();
    }
    // A click is a press and a release on the body, not a press on the active text that
    // slid off it.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && m_down && rect().contains(e->position().toPoint()))
            m_owner->bodyClicked();
        m_down = false;
    }

private:
    PopupWindow* m_owner;
    Scheme m_scheme;
    StyleMetrics m_style;
    bool m_rich;
    bool m_down = false;
};

// The clickable first line. It reacts, like a link, only where its laid-out text is: the
// rest of its row belongs to the body, so a click there is a click on the popup.
class ActiveText : public QWidget {
public:
    ActiveText(const QString& text, Qt::Alignment align, bool highlight, QColor link,
               QWidget* parent)
        : QWidget(parent), m_text(text), m_align(align), m_highlight(highlight), m_link(link) {
        setObjectName(QStringLiteral("activeText"));
        setAccessibleName(text);
        setMouseTracking(true);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    std::function<void()> onClick;

    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QTextLayout& layout = laidOut(width);
        return int(std::ceil(layout.boundingRect().bottom()));
    }
    QSize sizeHint() const override {
        const int w = widestLine(m_text, fontMetrics());
        return {w, heightForWidth(std::max(w, 1))};
    }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

    // True where a glyph run of the text lies: each laid-out line's own extent.
    bool onText(QPointF pos) const {
        const QTextLayout& layout = laidOut(width());
        for (int i = 0; i < layout.lineCount(); ++i)
            if (layout.lineAt(i).naturalTextRect().contains(pos))
                return true;
        return false;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        laidOut(width()).draw(&p, QPointF(0, 0));
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::FontChange)
            m_laidOutWidth = -1; // the underline of the highlight comes with the font
        QWidget::changeEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        setHighlighted(m_highlight && onText(e->position()));
        QWidget::mouseMoveEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        setHighlighted(false);
        QWidget::leaveEvent(e);
    }
    // Beside the text, presses and releases go on to the body.
    void mousePressEvent(QMouseEvent* e) override {
        e->setAccepted(e->button() == Qt::LeftButton && onText(e->position()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const bool hit = e->button() == Qt::LeftButton && onText(e->position());
        e->setAccepted(hit);
        if (hit && onClick)
            onClick();
    }

private:
    // The text laid out at `width` with the widget's font. Sizing asks for the same widths
    // again and again, so the last layout is kept.
    const QTextLayout& laidOut(int width) const {
        width = std::max(width, 1);
        if (width == m_laidOutWidth)
            return m_layout;
        m_laidOutWidth = width;
        QString text = m_text;
        text.replace(u'\n', QChar::LineSeparator);
        m_layout.setText(text);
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
        return m_layout;
    }

    void setHighlighted(bool on) {
        if (on == m_on)
            return;
        if (!m_on)
            m_normal = palette();
        m_on = on;
        QFont f = font();
        f.setUnderline(on);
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

    QString m_text;
    Qt::Alignment m_align;
    bool m_highlight;
    bool m_on = false;
    QColor m_link;
    QPalette m_normal;
    mutable QTextLayout m_layout;
    mutable int m_laidOutWidth = -1;
};

// The picture at its exact size, painted at the device's pixel ratio.
class PictureWidget : public QWidget {
public:
    PictureWidget(int picture, PictureRef custom, int size, QWidget* parent)
        : QWidget(parent), m_picture(picture), m_custom(std::move(custom)) {
        setObjectName(QStringLiteral("picture"));
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintPicture(p, QRectF(rect()), m_picture, m_custom);
    }

private:
    int m_picture;
    PictureRef m_custom;
};

} // namespace detail

using namespace detail;

PopupWindow::PopupWindow(const PopupSettings& settings, const ShowPopupArgs& args)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      m_settings(settings), m_timing(timingFor(settings)), m_id(args.popupId) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A popup left on screen must not keep the program running once its window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("PopupWindow"));
    m_motion = style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, this) > 0;

    const Scheme scheme = schemeFor(settings);
    const StyleMetrics& look = styleMetrics(settings.popupStyle);
    const bool rich = settings.styleFlag;

    m_body = new PopupBody(this, scheme, look, rich);
    auto* bodyLayout = new QVBoxLayout(m_body);
    const int f = look.frameWidth;
    bodyLayout->setContentsMargins(f, look.cornerRadius > 0 ? 0 : f, f, f);
    bodyLayout->setSpacing(0);

    auto* bar = new GrabBar(this, scheme, look, rich, m_body);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 0, look.cornerRadius > 0 ? 6 : 2, 0);
    barLayout->setSpacing(2);
    barLayout->addStretch();
    auto addButton = [&](ButtonKind kind, bool shown) {
        auto* b = new BarButton(kind, scheme.buttons, look.buttonSize, bar);
        b->setVisible(shown);
        barLayout->addWidget(b, 0, Qt::AlignVCenter);
        return b;
    };
    m_lockButton = addButton(ButtonKind::Lock, settings.showLockButton);
    BarButton* arrow = addButton(ButtonKind::Arrow, settings.showArrowButton);
    // A popup with no countdown can only go by its close button, so it always has one.
    m_closeButton = addButton(ButtonKind::Close,
                              settings.showCloseButton || m_timing.displayMs == 0);
    connect(m_lockButton, &QAbstractButton::clicked, this, [this] { lockButtonClicked(); });
    connect(arrow, &QAbstractButton::clicked, this,
            [this] { report(ControlEvent::PopupArrowButtonClick); });
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        report(ControlEvent::PopupCloseButtonClick);
        close();
    });
    bodyLayout->addWidget(bar);

    const Qt::Alignment align = textAlignmentFlag(settings.textAlignment) | Qt::AlignTop;
    QPalette textPalette = palette();
    textPalette.setColor(QPalette::WindowText, scheme.text);
    m_active = new ActiveText(normalizeBreaks(args.activeText), align,
                              settings.highlightActiveText, scheme.link, m_body);
    m_active->onClick = [this] { report(ControlEvent::PopupActionTextClick); };
    QFont bold = m_active->font();
    bold.setBold(true);
    m_active->setFont(bold);
    m_message = new QLabel(normalizeBreaks(args.messageText), m_body);
    m_message->setObjectName(QStringLiteral("messageText"));
    m_active->setPalette(textPalette);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(align);
    m_message->setPalette(textPalette);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_active);
    texts->addWidget(m_message);
    texts->addStretch();

    const bool hasPicture = settings.popupPicture > kPictureNone &&
                            settings.popupPicture < kPictureCount &&
                            (settings.popupPicture != kPictureCustom || settings.customPicture);
    QBoxLayout* content = look.pictureAbove ? static_cast<QBoxLayout*>(new QVBoxLayout)
                                            : new QHBoxLayout;
    const int pad = look.padding;
    content->setContentsMargins(pad, pad - 2, pad, pad);
    content->setSpacing(look.pictureAbove ? 6 : 10);
    if (hasPicture) {
        auto* pic = new PictureWidget(settings.popupPicture, settings.customPicture,
                                      pictureSide(settings), m_body);
        content->addWidget(pic, 0, look.pictureAbove ? (align & Qt::AlignHorizontal_Mask) : Qt::AlignTop);
    }
    content->addLayout(texts, 1);
    bodyLayout->addLayout(content, 1);

    setAccessibleName(m_active->text());
    setAccessibleDescription(m_message->text());
    // Window lists and screen readers name the window by its title.
    QString title = m_active->text().isEmpty() ? m_message->text() : m_active->text();
    setWindowTitle(title.replace(u'\n', u' '));
}

PopupWindow::~PopupWindow() { reportClosed(); }

QString PopupWindow::activeText() const { return m_active->text(); }
QString PopupWindow::messageText() const { return m_message->text(); }
QWidget* PopupWindow::layOut(QSize size) {
    m_body->setGeometry(QRect(QPoint(0, 0), size));
    m_body->layout()->activate();
    return m_body;
}

QSize PopupWindow::preferredSize(QSize maximum) const {
    const StyleMetrics& look = styleMetrics(m_settings.popupStyle);
    const int textWidth =
        std::clamp(std::max(widestLine(m_active->text(), QFontMetrics(m_active->font())),
                            widestLine(m_message->text(), QFontMetrics(m_message->font()))),
                   kMinTextWidth, kMaxTextWidth);
    // Everything around the texts: frame, padding and a picture beside them.
    const QMargins frame = m_body->layout()->contentsMargins();
    int chrome = frame.left() + frame.right() + 2 * look.padding + 2;
    if (!look.pictureAbove && findChild<QWidget*>(QStringLiteral("picture")))
        chrome += pictureSide(m_settings) + 10;

    QLayout* layout = m_body->layout();
    const auto heightForWidth = [layout](int w) {
        const int h = layout->totalHeightForWidth(w);
        return h > 0 ? h : layout->totalSizeHint().height();
    };
    const placement::SizeRule rule{QSize(kMinWidth, look.barHeight + 2 * look.frameWidth + 36),
                                   maximum, kDefaultWidth};
    return placement::resolveSize(m_settings.autoSize, m_settings.popupWidth,
                                  m_settings.popupHeight, textWidth + chrome, heightForWidth,
                                  rule);
}

void PopupWindow::start(const QRect& target) {
    m_target = target;
    layOut(target.size());
    if (const qreal radius = styleMetrics(m_settings.popupStyle).cornerRadius; radius > 0) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(QPoint(0, 0), target.size()), radius, radius);
        m_shape = QRegion(outline.toFillPolygon().toPolygon());
    }
    // A notification: no taskbar or pager entry, above other windows. The window manager
    // reads these when the window is mapped, so they go on the still unmapped window.
    const WId window = winId();
    native::setAtoms(window, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_NOTIFICATION"});
    native::setAtoms(window, "_NET_WM_STATE",
                     {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                      "_NET_WM_STATE_ABOVE"});
    applyReveal(m_timing.fadeInMs > 0 && m_motion ? 0.0 : 1.0);
    show();
    native::flush();
    report(ControlEvent::PopupWindowShow);
    if (QAccessible::isActive()) {
        QAccessibleEvent announce(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&announce);
    }
    buildTimeline();
}

void PopupWindow::buildTimeline() {
    auto* timeline = new QSequentialAnimationGroup(this);
    auto fade = [this, timeline](double from, double to, int ms) -> QAbstractAnimation* {
        if (!m_motion)
            return timeline->addPause(ms); // same timing, no motion
        auto* a = new QVariantAnimation(timeline);
        a->setStartValue(from);
        a->setEndValue(to);
        a->setDuration(ms);
        // A scroll moves at an even pace: an eased one would stall for frames on end while
        // its last pixels come in. A fade changes every frame whatever its curve.
        if (!placement::scrolls(m_settings.fadeInStyle))
            a->setEasingCurve(to > from ? QEasingCurve::OutCubic : QEasingCurve::InQuad);
        connect(a, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { applyReveal(v.toDouble()); });
        timeline->addAnimation(a);
        return a;
    };
    if (m_timing.fadeInMs > 0)
        m_in = fade(0.0, 1.0, m_timing.fadeInMs);
    if (m_timing.displayMs > 0) {
        m_display = timeline->addPause(m_timing.displayMs);
        if (m_timing.fadeOutMs > 0)
            m_out = fade(1.0, 0.0, m_timing.fadeOutMs);
    }
    if (timeline->animationCount() == 0) {
        // Shown at once and staying: nothing to run.
        delete timeline;
        completeFadeIn();
        return;
    }
    m_timeline = timeline;
    connect(timeline, &QSequentialAnimationGroup::currentAnimationChanged, this,
            [this](QAbstractAnimation* current) { onPhase(current); });
    connect(timeline, &QAbstractAnimation::finished, this, [this] { onTimelineFinished(); });
    timeline->start();
    onPhase(timeline->currentAnimation());
}

void PopupWindow::onPhase(QAbstractAnimation* current) {
    if (m_closing)
        return;
    if (current != m_in)
        completeFadeIn();
    if (current == m_display)
        // Held while appearing: stop the countdown once the display phase has begun.
        QMetaObject::invokeMethod(this, [this] { updateHold(); }, Qt::QueuedConnection);
    if (current == m_out)
        report(ControlEvent::PopupFadeOutBegin);
}

void PopupWindow::onTimelineFinished() {
    if (m_closing)
        return;
    completeFadeIn();
    if (m_timing.displayMs == 0)
        return; // stays until the user closes it
    if (!m_out)
        report(ControlEvent::PopupFadeOutBegin);
    close();
}

void PopupWindow::completeFadeIn() {
    if (m_fadeInReported)
        return;
    m_fadeInReported = true;
    applyReveal(1.0);
    report(ControlEvent::PopupFadeInComplete);
}

void PopupWindow::applyReveal(double shown) {
    if (shown == m_shown)
        return;
    m_shown = shown;
    const placement::Reveal r =
        placement::reveal(m_settings.fadeInStyle, m_target.size(), shown);
    if (geometry() != m_target)
        setGeometry(m_target);
    m_body->move(r.contentOffset);
    // The outline of a rounded popup moves with its content; a square one in full view
    // needs no mask at all.
    QRegion visible(r.visible);
    if (!m_shape.isEmpty())
        visible &= m_shape.translated(r.contentOffset);
    else if (r.visible.size() == m_target.size())
        visible = QRegion();
    if (visible != mask()) {
        if (visible.isEmpty())
            clearMask();
        else
            setMask(visible);
    }
    if (windowOpacity() != r.opacity)
        setWindowOpacity(r.opacity);
    native::flush();
}

void PopupWindow::updateHold() {
    if (!m_timeline || m_closing)
        return;
    const bool hold = m_locked || m_hovered || m_dragging;
    QAbstractAnimation* current = m_timeline->currentAnimation();
    if (hold) {
        if (current == m_in || !m_display)
            return; // still appearing (the display phase checks again), or staying anyway
        if (current == m_out) {
            // Leaving: come back to full view, with the countdown at its end.
            m_timeline->setCurrentTime(m_timing.fadeInMs + m_timing.displayMs - 1);
            m_shown = -1;
            applyReveal(1.0);
        }
        if (m_timeline->state() == QAbstractAnimation::Running)
            m_timeline->pause();
    } else if (m_timeline->state() == QAbstractAnimation::Paused) {
        m_timeline->resume();
    }
}

bool PopupWindow::countdownPaused() const {
    return m_timeline && m_timeline->state() == QAbstractAnimation::Paused;
}

int PopupWindow::remainingMs() const {
    if (m_timing.displayMs == 0)
        return -1;
    if (!m_timeline)
        return 0;
    return m_timeline->totalDuration() - m_timeline->currentTime();
}

void PopupWindow::finishAppearing() {
    if (m_timeline && m_in && m_timeline->currentAnimation() == m_in)
        m_timeline->setCurrentTime(std::min(m_in->duration() + 1, m_timeline->totalDuration()));
    m_shown = -1;
    applyReveal(1.0);
}

void PopupWindow::setLocked(bool locked) {
    if (locked == m_locked)
        return;
    m_locked = locked;
    m_lockButton->setChecked(locked);
    report(ControlEvent::PopupLockChange);
    updateHold();
}

void PopupWindow::lockButtonClicked() {
    report(ControlEvent::PopupLockButtonClick);
    setLocked(!m_locked);
}

void PopupWindow::bodyClicked() {
    report(ControlEvent::PopupClick);
    if (m_settings.lockOnClick && !m_locked) {
        m_closeButton->show();
        setLocked(true);
    }
}

void PopupWindow::dragPress(QPoint global) {
    m_pressed = true;
    m_pressGlobal = global;
    m_pressTopLeft = m_target.topLeft();
}

void PopupWindow::dragMove(QPoint global) {
    if (!m_pressed || !m_settings.allowDrag)
        return;
    if (!m_dragging) {
        if ((global - m_pressGlobal).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
        finishAppearing();
        report(ControlEvent::PopupDragBegin);
        updateHold();
    }
    QScreen* s = QGuiApplication::screenAt(global);
    if (!s)
        s = screen();
    QRect next(m_pressTopLeft + (global - m_pressGlobal), m_target.size());
    if (s)
        next = placement::keepInside(next, s->availableGeometry());
    m_target = next;
    setGeometry(next);
    native::flush();
}

void PopupWindow::dragRelease(QPoint global) {
    if (!m_pressed)
        return;
    m_pressed = false;
    if (!m_dragging) {
        bodyClicked();
        return;
    }
    dragMove(global);
    m_dragging = false;
    report(ControlEvent::PopupDragEnd);
    emit dropped(m_target.topLeft());
    updateHold();
}

void PopupWindow::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    if (!m_settings.processMouseOverEvents || m_hovered)
        return;
    m_hovered = true;
    report(ControlEvent::PopupMouseEnter);
    updateHold();
}

void PopupWindow::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    if (!m_hovered)
        return;
    m_hovered = false;
    report(ControlEvent::PopupMouseLeave);
    updateHold();
}

void PopupWindow::closeEvent(QCloseEvent* e) {
    m_closing = true;
    if (m_timeline)
        m_timeline->stop();
    reportClosed();
    e->accept();
}

void PopupWindow::reportClosed() {
    if (m_closedReported)
        return;
    m_closedReported = true;
    emit windowClosed(m_id);
}

} // namespace popup
