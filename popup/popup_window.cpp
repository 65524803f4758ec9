#include "popup_window.h"

#include "native_window.h"
#include "placement.h"
#include "popup_parts.h"
#include "popup_timeline.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace popup {

namespace {

QString normalizeBreaks(QString t) {
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    while (t.endsWith(u'\n'))
        t.chop(1);
    return t;
}

// On X11 a popup bypasses the window manager, as tooltips and notification servers do: it
// maps at once where it is put, with no frame and no round trip through the manager.
Qt::WindowFlags popupFlags() {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::WindowDoesNotAcceptFocus;
    if (native::bypassesWindowManager())
        flags |= Qt::BypassWindowManagerHint;
    return flags;
}

// The window as its first frame shows it, for the X server to show the moment it maps.
QImage firstFrame(QWidget* body, QSize size, QPoint contentOffset, qreal ratio) {
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    body->render(&image, contentOffset);
    return image;
}

} // namespace

PopupWindow::PopupWindow(const PopupSettings& settings, const ShowPopupArgs& args)
    : QWidget(nullptr, popupFlags()),
      m_settings(settings), m_id(args.popupId) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A popup left on screen must not keep the program running once its window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("PopupWindow"));
    m_motion = style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, this) > 0;
    m_timeline = new PopupTimeline(timingFor(settings), settings.fadeIn(), m_motion, this);

    const PartLook look{schemeFor(settings), styleMetrics(settings.popupStyle), settings.styleFlag};
    const Scheme& scheme = look.scheme;
    const PopupMetrics metrics = popupMetrics(settings);

    m_body = new PopupBody(look, this);
    connect(m_body, &PopupBody::clicked, this, &PopupWindow::bodyClicked);
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(metrics.frame);
    bodyLayout->setSpacing(0);

    auto* bar = new GrabBar(look, settings.allowDrag, m_body);
    connect(bar, &GrabBar::pressed, this, &PopupWindow::dragPress);
    connect(bar, &GrabBar::moved, this, &PopupWindow::dragMove);
    connect(bar, &GrabBar::released, this, &PopupWindow::dragRelease);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(metrics.barInside);
    barLayout->setSpacing(metrics.barSpacing);
    barLayout->addStretch();
    auto addButton = [&](ButtonKind kind, bool shown) {
        auto* b = new BarButton(kind, scheme.buttons, look.style.buttonSize, bar);
        b->setVisible(shown);
        barLayout->addWidget(b, 0, Qt::AlignVCenter);
        return b;
    };
    m_lockButton = addButton(ButtonKind::Lock, settings.showLockButton);
    BarButton* arrow = addButton(ButtonKind::Arrow, settings.showArrowButton);
    // A popup with no countdown can only go by its close button, so it always has one.
    m_closeButton = addButton(ButtonKind::Close, settings.showCloseButton ||
                                                     m_timeline->timing().displayMs == 0);
    connect(m_lockButton, &QAbstractButton::clicked, this, &PopupWindow::lockButtonClicked);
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
    connect(m_active, &ActiveText::clicked, this,
            [this] { report(ControlEvent::PopupActionTextClick); });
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
    texts->setSpacing(metrics.textSpacing);
    texts->addWidget(m_active);
    texts->addWidget(m_message);
    texts->addStretch();

    m_hasPicture = settings.popupPicture > kPictureNone && settings.popupPicture < kPictureCount &&
                   (settings.popupPicture != kPictureCustom || settings.customPicture);
    QBoxLayout* content = metrics.pictureAbove ? static_cast<QBoxLayout*>(new QVBoxLayout)
                                               : new QHBoxLayout;
    content->setContentsMargins(metrics.content);
    content->setSpacing(metrics.pictureSpacing);
    if (m_hasPicture) {
        auto* pic = new PictureWidget(settings.popupPicture, settings.customPicture,
                                      metrics.pictureSide, m_body);
        content->addWidget(pic, 0,
                           metrics.pictureAbove ? (align & Qt::AlignHorizontal_Mask) : Qt::AlignTop);
    }
    content->addLayout(texts, 1);
    bodyLayout->addLayout(content, 1);

    setAccessibleName(m_active->text());
    setAccessibleDescription(m_message->text());
    // Window lists and screen readers name the window by its title.
    QString title = m_active->text().isEmpty() ? m_message->text() : m_active->text();
    setWindowTitle(title.replace(u'\n', u' '));
    connectTimeline();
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
    const PopupMetrics metrics = popupMetrics(m_settings);
    const int textWidth =
        std::clamp(std::max(widestLine(m_active->text(), QFontMetrics(m_active->font())),
                            widestLine(m_message->text(), QFontMetrics(m_message->font()))),
                   metrics.minTextWidth, metrics.maxTextWidth);
    QLayout* layout = m_body->layout();
    const auto heightForWidth = [layout](int w) {
        const int h = layout->totalHeightForWidth(w);
        return h > 0 ? h : layout->totalSizeHint().height();
    };
    const placement::SizeRule rule{metrics.minimum, maximum, metrics.defaultWidth};
    return placement::resolveSize(m_settings.autoSize, m_settings.popupWidth,
                                  m_settings.popupHeight,
                                  textWidth + metrics.chromeWidth(m_hasPicture), heightForWidth,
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
    // Placed, shaped and at its first frame before the native window exists, so that the
    // window is created where it stands and maps showing that frame, not one tick later.
    applyReveal(m_timeline->reveal());
    // A notification: no taskbar or pager entry, above other windows. The window manager
    // reads these when the window is mapped, so they go on the still unmapped window.
    const WId window = winId();
    native::setAtoms(window, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_NOTIFICATION"});
    native::setAtoms(window, "_NET_WM_STATE",
                     {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                      "_NET_WM_STATE_ABOVE"});
    if (native::bypassesWindowManager()) {
        // Qt paints a window only once the server reports it exposed; the server shows this
        // picture at the map itself, so a compositor's first frame already has the content.
        // Without a compositor nothing of the window shows before it is painted anyway.
        if (native::compositing()) {
            const placement::Reveal r =
                placement::reveal(m_settings.fadeIn(), m_target.size(), m_shown);
            native::showAtMap(window, firstFrame(m_body, m_target.size(), r.contentOffset,
                                                 devicePixelRatio()));
        }
        native::keepOnTop(windowHandle());
    }
    show();
    native::contentShown(window);
    native::flush();
    report(ControlEvent::PopupWindowShow);
    if (QAccessible::isActive()) {
        QAccessibleEvent announce(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&announce);
    }
    m_timeline->start();
}

void PopupWindow::connectTimeline() {
    using Phase = PopupTimeline::Phase;
    connect(m_timeline, &PopupTimeline::phaseChanged, this, [this](Phase phase) {
        if (m_closing)
            return;
        if (phase != Phase::FadeIn)
            completeFadeIn();
        if (phase == Phase::FadeOut)
            report(ControlEvent::PopupFadeOutBegin);
    });
    connect(m_timeline, &PopupTimeline::revealChanged, this, &PopupWindow::applyReveal);
    connect(m_timeline, &PopupTimeline::finished, this, [this] {
        if (!m_closing)
            close();
    });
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
    const placement::Reveal r = placement::reveal(m_settings.fadeIn(), m_target.size(), shown);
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
    if (!m_closing)
        m_timeline->setHeld(m_locked || m_hovered || m_dragging);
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
        m_timeline->finishAppearing();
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
