// SPDX-License-Identifier: MIT
#include "waiting_card.h"

#include "appearance.h"
#include "popup_surface.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVariantAnimation>
#include <QWindow>

#include <utility>

namespace popup {

namespace {
// As long as the popups' own slide, so the card keeps up with the stack it ends.
constexpr int kSlideMs = 120;
constexpr int kTextPadding = 8;
} // namespace

WaitingCardLook waitingCardLook(const PopupOptions& o, const PopupMessage& next) {
    WaitingCardLook look;
    // cardTheme() has to fill every field read here, because each is dereferenced without a check.
    if (o.style == PopupStyle::Card) {
        // A small card of the next one's theme.
        const PopupTheme t = cardTheme(o, next);
        look.background = *t.background;
        look.text = *t.text;
        look.border = *t.border;
        // Capped at half the height, 15, where the ends become half circles: a theme's 20 turns
        // into 15, its 8 stays.
        look.radius = std::min(*t.cornerRadius, WaitingCard::kHeight / 2);
        look.font = *t.bodyFont;
        return look;
    }
    const Scheme scheme = schemeFor(o);
    // The flat body and bar colours: a card this small has no room for gradients.
    look.background = scheme.bodyStart;
    look.text = scheme.text;
    look.border = scheme.barEnd;
    look.radius = styleMetrics(o.style).cornerRadius;
    look.font = QFont();
    return look;
}

QString waitingText(int count) {
    // Qt puts the count in place of %n and uses it to pick the translation's plural form.
    return QCoreApplication::translate("popup::WaitingCard", "%n more", nullptr, count);
}

WaitingCard::WaitingCard(const WaitingCardLook& look, QScreen* screen)
    : QWidget(nullptr, PopupPlatform::current().windowFlags()), m_look(look), m_screen(screen) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A card left open does not keep the application running once its other windows are closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("WaitingCard"));
    setFont(m_look.font);
    m_surface = PopupPlatform::current().surfaceFor(this);
    m_surface->setLostHandler([this] { emit surfaceLost(); });
    // Before the native window is made, so that its buffers have an alpha channel.
    m_translucent = PopupPlatform::current().paintsTranslucency() && m_look.radius > 0;
    if (m_translucent)
        setAttribute(Qt::WA_TranslucentBackground);
}

WaitingCard::~WaitingCard() = default;

void WaitingCard::setCount(int count) {
    // The count starts at 0, so setCount(0) on a new card returns here and leaves title and
    // accessible name unset.
    if (count == m_count)
        return;
    m_count = count;
    const QString said = text();
    setWindowTitle(said);
    // Raises the accessibility NameChanged event for screen readers.
    setAccessibleName(said);
    update();
}

// A hidden card is set up and shown at the target at once; a visible one jumps or slides there.
// m_target holds the destination throughout, while geometry() follows the slide.
void WaitingCard::place(const QRect& target, bool slide) {
    // A slide already on its way to this target runs on undisturbed.
    if (isVisible() && target == m_target)
        return;
    const bool resized = target.size() != m_target.size();
    // Where the card stands now, perhaps midway through a slide, so that a new target bends the
    // movement without a jump.
    const QPoint from = geometry().topLeft();
    m_target = target;
    if (!isVisible()) {
        // A slide left from before the card was hidden would go on moving it.
        delete std::exchange(m_slide, nullptr);
        setGeometry(target);
        applyShape();
        // Makes the native window, which the surface needs in prepare() before the card is shown.
        winId();
        m_surface->prepare(m_screen, target, [this] { return frame(); });
        show();
        m_surface->shown();
        return;
    }
    if (resized)
        applyShape();
    // A style that gives a duration of 0 has animations turned off.
    const bool motion = style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, this) > 0;
    // A slide moves only the top left corner, so a change of size is applied in one step.
    if (!slide || !motion || resized) {
        delete std::exchange(m_slide, nullptr);
        setGeometryOnSurface(target);
        return;
    }
    if (!m_slide) {
        m_slide = new QVariantAnimation(this);
        m_slide->setDuration(kSlideMs);
        m_slide->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            setGeometryOnSurface(QRect(v.toPoint(), m_target.size()));
        });
        connect(m_slide, &QVariantAnimation::finished, this, [this] {
            // The animation is still emitting this signal, so it is deleted later; clearing
            // m_slide now makes the next move create a new one.
            std::exchange(m_slide, nullptr)->deleteLater();
            setGeometryOnSurface(m_target);
        });
    } else {
        // Stopping short of the end does not emit finished, so the animation survives and is used
        // again with new end points.
        m_slide->stop();
    }
    m_slide->setStartValue(from);
    m_slide->setEndValue(target.topLeft());
    m_slide->start();
}

// Widget and surface are moved together, and the surface hears only of real changes.
void WaitingCard::setGeometryOnSurface(const QRect& r) {
    if (geometry() == r)
        return;
    setGeometry(r);
    m_surface->placed(r);
}

// Works from m_target rather than the widget's size, because place() calls it before a resize has
// been applied. Square corners leave the region empty.
void WaitingCard::applyShape() {
    QRegion shape;
    if (m_look.radius > 0) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(QPoint(0, 0), m_target.size()), m_look.radius, m_look.radius);
        shape = QRegion(outline.toFillPolygon().toPolygon());
    }
    // Where the window cannot be clipped, its corners are painted transparent instead.
    m_surface->reveal(placement::Reveal{QRect(QPoint(0, 0), m_target.size()), {}, 1.0},
                      m_translucent ? QRegion() : shape);
}

QImage WaitingCard::frame() const {
    const qreal ratio = devicePixelRatio();
    // Sized in device pixels: a 200 by 30 card at ratio 2 gives 400 by 60, and the ratio set on
    // the image lets render() go on in logical units.
    QImage image(m_target.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    const_cast<WaitingCard*>(this)->render(&image);
    return image;
}

void WaitingCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, m_look.radius > 0);
    p.setPen(QPen(m_look.border, 1));
    p.setBrush(m_look.background);
    // A pen one pixel wide is centred on its path, so the half pixel inset keeps the antialiased
    // border sharp and inside the card. The plain drawRect() covers one pixel more than its width
    // and height, hence the -1.
    if (m_look.radius > 0)
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_look.radius,
                          m_look.radius);
    else
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(m_look.text);
    p.setFont(m_look.font);
    // A card 100 wide leaves 84 for the text; anything longer ends in an ellipsis.
    const QRect inside = rect().adjusted(kTextPadding, 0, -kTextPadding, 0);
    p.drawText(inside, Qt::AlignCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(text(), Qt::ElideRight, inside.width()));
}

void WaitingCard::mousePressEvent(QMouseEvent* e) {
    e->accept();
}
void WaitingCard::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
}
void WaitingCard::mouseDoubleClickEvent(QMouseEvent* e) {
    e->accept();
}

} // namespace popup
