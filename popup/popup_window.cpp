// SPDX-License-Identifier: MIT
#include "popup_window.h"

#include "placement.h"
#include "popup_content.h"
#include "popup_parts.h"
#include "popup_surface.h"
#include "popup_timeline.h"
#include "reply_field.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <utility>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace popup {

namespace {

// Pixels needed only for a moment, in pages of their own that go back to the system with
// the image. From the heap, a first frame (a popup's whole size) would leave its room there
// behind, taken from the system for good and growing with the popup's size.
QImage passingImage(QSize size, QImage::Format format) {
#if defined(Q_OS_LINUX)
    constexpr size_t kHeader = 64; // the mapping's length, kept in front of the pixels
    const qsizetype stride = qsizetype(size.width()) * 4;
    const size_t bytes = kHeader + size_t(stride) * size_t(std::max(size.height(), 0));
    void* base = size.isEmpty() ? MAP_FAILED
                                : mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base != MAP_FAILED) {
        *static_cast<size_t*>(base) = bytes;
        return QImage(static_cast<uchar*>(base) + kHeader, size.width(), size.height(), stride,
                      format, [](void* mapping) { munmap(mapping, *static_cast<size_t*>(mapping)); },
                      base);
    }
#endif
    return QImage(size, format);
}

// The window as its first frame shows it, for a platform that can show it at the map.
QImage firstFrame(QWidget* body, QSize size, QPoint contentOffset, qreal ratio, bool alpha) {
    QImage image = passingImage(size * ratio, alpha ? QImage::Format_ARGB32_Premultiplied
                                                    : QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    body->render(&image, contentOffset);
    return image;
}

// Whether a popup with these options moves at all: not where the platform's style asks
// widgets to keep still, nor for a fade nobody could see.
bool movesFor(const PopupOptions& o, const QWidget* w) {
    if (w->style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, w) <= 0)
        return false;
    return !(o.skipInvisibleFades && o.fadeInStyle == FadeInStyle::Fade &&
             !PopupPlatform::current().fadesShow());
}

} // namespace

PopupOptions PopupWindow::effective(const PopupOptions& base, const PopupMessage& message) {
    PopupOptions o = base;
    if (!message.picture.isNull()) {
        o.picture = PopupPicture::Custom;
        o.customPicture = message.picture;
    }
    // Nobody may be left with a popup they cannot close.
    if (message.urgency == Urgency::Critical)
        o.showCloseButton = true;
    return o;
}

PopupWindow::PopupWindow(const PopupOptions& options, const PopupMessage& message, PopupKey key)
    : QWidget(nullptr, PopupPlatform::current().windowFlags()), m_base(options),
      m_options(effective(options, message)), m_message(message), m_id(message.id), m_key(key) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Never the active window, so Qt would show no tooltip in it: an icon's label is one.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // A popup left on screen must not keep the program running once its window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("PopupWindow"));
    m_surface = PopupPlatform::current().surfaceFor(this);
    m_surface->setLostHandler([this] {
        if (!m_closing)
            emit surfaceLost();
    });
    m_paintsTranslucency = PopupPlatform::current().paintsTranslucency();
    m_card = resolveCard();
    // A card's rounded corners show what is behind them wherever the window system
    // composites; elsewhere they are cut out of the window's shape.
    m_alpha = m_card && (m_paintsTranslucency || PopupPlatform::current().fadesShow());
    // Before the native window is made: its buffers then have an alpha channel.
    if (m_paintsTranslucency || m_alpha)
        setAttribute(Qt::WA_TranslucentBackground);
    m_motion = movesFor(m_options, this);
    m_timeline = new PopupTimeline(timingFor(m_options, m_message), m_options.fadeInStyle,
                                   m_motion, this);

    const PartLook look = m_card ? cardLook(*m_card)
                                 : PartLook{schemeFor(m_options), styleMetrics(m_options.style),
                                            m_options.styleFlag, {}};
    const PopupMetrics metrics = popupMetrics(m_options);

    m_body = new PopupBody(look, this);
    QWidget* bar = nullptr;
    QBoxLayout* barLayout = nullptr;
    if (m_card) {
        // The whole card is its handle: a press that does not move is a click. The pointer
        // keeps its arrow, as over any notification: a card is read and clicked far more
        // often than moved.
        m_cardLayout = new CardBoxLayout(*m_card, m_body);
        connect(m_body, &PopupBody::pressed, this, &PopupWindow::dragPress);
        connect(m_body, &PopupBody::moved, this, &PopupWindow::dragMove);
        connect(m_body, &PopupBody::released, this, &PopupWindow::dragRelease);
        connect(m_body, &PopupBody::clicked, this, [this](Qt::MouseButton button, bool touch) {
            // A left press that moved the card was a drag, not a click.
            if (button != Qt::LeftButton || !m_dragged)
                onBodyClick(button, touch);
        });
    } else {
        connect(m_body, &PopupBody::clicked, this, &PopupWindow::onBodyClick);
        m_bodyLayout = new QVBoxLayout(m_body);
        m_bodyLayout->setContentsMargins(metrics.frame);
        m_bodyLayout->setSpacing(0);
        auto* grab = new GrabBar(look, m_options.allowDrag, m_body);
        connect(grab, &GrabBar::pressed, this, &PopupWindow::dragPress);
        connect(grab, &GrabBar::moved, this, &PopupWindow::dragMove);
        connect(grab, &GrabBar::released, this, &PopupWindow::dragRelease);
        barLayout = new QHBoxLayout(grab);
        barLayout->setContentsMargins(metrics.barInside);
        barLayout->setSpacing(metrics.barSpacing);
        barLayout->addStretch();
        bar = grab;
    }
    auto addButton = [&](ButtonKind kind, bool shown) -> BarButton* {
        // A card makes no lock or arrow button it does not show (each widget is memory, for
        // every popup); its close button may be shown later, and the other styles' bars
        // keep all three.
        if (m_card && !shown && kind != ButtonKind::Close)
            return nullptr;
        auto* b = new BarButton(kind, look.scheme.buttons, look.style.buttonSize,
                                bar ? bar : m_body);
        b->setVisible(shown);
        if (barLayout)
            barLayout->addWidget(b, 0, Qt::AlignVCenter);
        return b;
    };
    m_lockButton = addButton(ButtonKind::Lock, m_options.showLockButton);
    m_arrowButton = addButton(ButtonKind::Arrow, m_options.showArrowButton);
    // A popup with no countdown can only go by its close button, so it always has one.
    m_closeButton = addButton(ButtonKind::Close, m_options.showCloseButton ||
                                                     m_timeline->timing().displayMs == 0);
    if (m_lockButton)
        connect(m_lockButton, &QAbstractButton::clicked, this, &PopupWindow::lockButtonClicked);
    if (m_arrowButton)
        connect(m_arrowButton, &QAbstractButton::clicked, this,
                [this] { report(ControlEvent::PopupArrowButtonClick); });
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        report(ControlEvent::PopupCloseButtonClick);
        dismiss();
    });
    if (m_card) {
        QList<QWidget*> corner = cornerButtons();
        std::reverse(corner.begin(), corner.end()); // laid out from the corner: close first
        m_cardLayout->setCornerButtons(corner);
        for (BarButton* b : {m_closeButton, m_arrowButton, m_lockButton})
            if (b)
                b->setQuiet(true);
        showCornerGlyphs(false);
    } else {
        m_bodyLayout->addWidget(bar);
    }
    buildContent();
    connectTimeline();
}

std::optional<PopupTheme> PopupWindow::resolveCard() const {
    if (m_options.style != PopupStyle::Card)
        return std::nullopt;
    return popup::cardTheme(m_options, m_message);
}

QList<QWidget*> PopupWindow::cornerButtons() const {
    QList<QWidget*> buttons;
    for (BarButton* b : {m_lockButton, m_arrowButton, m_closeButton})
        if (b)
            buttons << b;
    return buttons;
}

void PopupWindow::showCornerGlyphs(bool pointerOver) {
    if (!m_card)
        return;
    // A popup that stays until closed always shows how to close it.
    const bool stays = m_message.urgency == Urgency::Critical || m_timeline->timing().displayMs == 0;
    const bool shown = stays || pointerOver;
    m_closeButton->setGlyphShown(shown);
    if (m_arrowButton)
        m_arrowButton->setGlyphShown(shown);
    if (m_lockButton)
        m_lockButton->setGlyphShown(shown || m_locked);
}

void PopupWindow::buildContent() {
    const bool wasTyping = m_content && m_content->replyField() && m_content->replyField()->hasFocus();
    if (m_content) {
        // The old parts may be inside their own signal (an action's click): they go later.
        if (m_bodyLayout)
            m_bodyLayout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new PopupContent(m_options, m_message, m_card, m_body);
    connect(m_content, &PopupContent::activeTextClicked, this, [this] {
        report(ControlEvent::PopupActionTextClick);
        if (m_message.activeTextCloses && !m_closing)
            dismiss();
    });
    connect(m_content, &PopupContent::actionClicked, this, [this](const QString& key) {
        if (m_closing)
            return;
        emit actionInvoked(key);
        if (!m_message.resident && !m_closing)
            dismiss();
    });
    if (ReplyEdit* field = m_content->replyField()) {
        field->setText(m_replyText);
        if (wasTyping)
            field->setFocus(Qt::OtherFocusReason);
        connect(m_content, &PopupContent::replyPressed, this, [this] {
            if (ReplyEdit* f = m_content->replyField())
                takeKeyboardFocus(f);
        });
        connect(m_content, &PopupContent::replySent, this, &PopupWindow::sendReply);
        connect(m_content, &PopupContent::replyLeft, this, &PopupWindow::leaveReply);
        connect(m_content, &PopupContent::replyEdited, this, [this](const QString& text) {
            m_replyText = text;
            updateHold();
        });
    } else {
        m_replyText.clear();
        if (wasTyping)
            leaveReply();
        updateHold();
    }
    // A link opens only for a click on it (or Enter on it), and leaves the popup as it is.
    connect(m_content, &PopupContent::linkClicked, this,
            [](const QUrl& url) { QDesktopServices::openUrl(url); });
    QList<QWidget*> tabOrder = m_content->focusChain();
    for (QWidget* b : cornerButtons())
        tabOrder << b;
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    if (m_cardLayout) {
        m_cardLayout->setContent(m_content);
        m_content->lower(); // under the corner buttons
    } else {
        m_bodyLayout->addWidget(m_content, 1);
    }
    if (isVisible())
        m_content->show();

    setAccessibleName(m_content->activeText());
    setAccessibleDescription(m_content->messageText());
    // Window lists and screen readers name the window by its title.
    QString title = m_content->activeText().isEmpty() ? m_content->messageText()
                                                      : m_content->activeText();
    setWindowTitle(title.replace(u'\n', u' '));
}

PopupWindow::~PopupWindow() { reportClosed(); }

QString PopupWindow::activeText() const { return m_content->activeText(); }
QString PopupWindow::messageText() const { return m_content->messageText(); }

void PopupWindow::setMessage(const PopupMessage& message, bool restartCountdown) {
    if (m_closing)
        return;
    m_message = message;
    m_message.id = m_id; // the id stays the popup's own
    m_options = effective(m_base, m_message);
    if (m_card) {
        m_card = resolveCard();
        m_body->setLook(cardLook(*m_card));
        m_cardLayout->setTheme(*m_card);
    }
    buildContent();
    if (restartCountdown)
        newTimeline(timingFor(m_options, m_message));
    if (m_options.showCloseButton || m_timeline->timing().displayMs == 0)
        m_closeButton->show();
    showCornerGlyphs(underMouse());
}

bool PopupWindow::setProgress(int progress) {
    if (!m_content->setProgress(progress))
        return false;
    m_message.progress = progress;
    return true;
}

void PopupWindow::newTimeline(const PopupTiming& timing) {
    // Back in full view at once: no second fade-in, and the countdown starts again.
    PopupTiming again = timing;
    again.fadeInMs = 0;
    PopupTimeline* old = m_timeline;
    old->disconnect(this);
    old->stop();
    old->deleteLater();
    m_timeline = new PopupTimeline(again, m_options.fadeInStyle, m_motion, this);
    connectTimeline();
    applyReveal(1.0);
    m_timeline->start();
    updateHold();
}

void PopupWindow::applyShape() {
    m_shape = QRegion();
    const qreal radius = m_card ? (m_alpha ? 0 : *m_card->cornerRadius)
                                : styleMetrics(m_options.style).cornerRadius;
    if (radius > 0) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(QPoint(0, 0), m_target.size()), radius, radius);
        m_shape = QRegion(outline.toFillPolygon().toPolygon());
    }
    // Where the window cannot be clipped, the body is: its corners stay transparent.
    if (m_paintsTranslucency) {
        if (m_shape.isEmpty())
            m_body->clearMask();
        else
            m_body->setMask(m_shape);
    }
}

void PopupWindow::retarget(const QRect& target) {
    delete std::exchange(m_slide, nullptr);
    if (target == m_target) {
        layOut(target.size()); // a new message in the same size is cut as the old one was
        return;
    }
    m_target = target;
    layOut(target.size());
    applyShape();
    const double shown = m_shown;
    m_shown = -1;
    applyReveal(shown < 0 ? 1.0 : shown);
}

namespace {
// Long enough to be followed by the eye, short enough never to hold up the next popup.
constexpr int kSlideMs = 120;
} // namespace

QRect PopupWindow::standing() const {
    return m_slide ? QRect(m_slidePos, m_target.size()) : m_target;
}

void PopupWindow::slideTo(const QRect& target) {
    if (target == m_target)
        return;
    const QPoint from = standing().topLeft();
    const bool fadesOff = m_options.fadeInSpeed == 0 && m_options.fadeOutSpeed == 0;
    if (target.size() != m_target.size() || !m_motion || fadesOff || !isVisible() || m_closing) {
        delete std::exchange(m_slide, nullptr);
        retarget(target);
        return;
    }
    m_target = target;
    if (!m_slide) {
        m_slide = new QVariantAnimation(this);
        m_slide->setDuration(kSlideMs);
        m_slide->setEasingCurve(QEasingCurve::OutCubic);
        PopupTimeline::slideBegins();
        connect(m_slide, &QObject::destroyed, [] { PopupTimeline::slideEnds(); });
        connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_slidePos = v.toPoint();
            // Several popups sliding (one went) step together, as fades do: one repaint of
            // the screen for all of them.
            if (!PopupTimeline::slideStepsNow())
                return;
            const QRect now = standing();
            if (geometry() != now) {
                setGeometry(now);
                m_surface->placed(now);
            }
        });
        connect(m_slide, &QVariantAnimation::finished, this, [this] {
            m_slide->deleteLater();
            m_slide = nullptr;
            if (geometry() != m_target) {
                setGeometry(m_target);
                m_surface->placed(m_target);
            }
        });
    } else {
        m_slide->stop();
    }
    m_slidePos = from;
    m_slide->setStartValue(from);
    m_slide->setEndValue(target.topLeft());
    m_slide->start();
}

void PopupWindow::leave(CloseMode mode) {
    if (m_closing || m_leaving)
        return;
    m_leaving = true;
    m_reason = CloseReason::Closed;
    // A fade nobody would see only keeps the popup up: a close asked for takes it at once.
    const int ms = mode == CloseMode::Immediately || !m_motion ? 0 : m_timeline->timing().fadeOutMs;
    if (ms == 0) {
        close();
        return;
    }
    m_timeline->leave(ms);
}

void PopupWindow::sendReply() {
    ReplyEdit* field = m_content->replyField();
    if (m_closing || !field)
        return;
    // One line of text for whoever reads it: a pasted control character (a NUL, which no
    // D-Bus string may hold, an escape) goes as a space.
    QString text = field->text();
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    if (text.trimmed().isEmpty())
        return;
    emit replied(text);
    if (m_closing)
        return;
    if (!m_message.resident) {
        dismiss();
        return;
    }
    // A resident popup stays for the next answer.
    field->clear();
    leaveReply();
}

void PopupWindow::leaveReply() {
    if (ReplyEdit* field = m_content->replyField())
        field->clearFocus();
    if (m_keyboard || isActiveWindow())
        returnFocus();
    m_keyboard = m_keyboardAsked = false;
    setAcceptsFocus(false);
    updateHold();
}

void PopupWindow::dismiss() {
    if (m_closing)
        return;
    m_reason = CloseReason::Dismissed;
    close();
}

QWidget* PopupWindow::layOut(QSize size) {
    // Laid out with the whole texts first: what it lacks in height comes off them (a popup
    // never grows past its screen to show them all).
    m_content->shortenTexts(0);
    relayout(size);
    QLayout* layout = m_body->layout();
    const int asked = layout->totalHeightForWidth(size.width());
    if (asked > size.height()) {
        m_content->shortenTexts(asked - size.height());
        relayout(size);
    }
    return m_body;
}

void PopupWindow::relayout(QSize size) {
    // The layouts keep the heights they measured; the message's text changed under them.
    m_content->updateGeometry();
    for (QLayout* l : m_body->findChildren<QLayout*>())
        l->invalidate();
    m_body->layout()->invalidate();
    m_body->setGeometry(QRect(QPoint(0, 0), size));
    m_body->layout()->activate();
    // A hidden widget's layout waits for its show; the message's width is wanted now.
    for (QWidget* part : m_body->findChildren<QWidget*>())
        if (part->layout())
            part->layout()->activate();
}

QSize PopupWindow::preferredSize(QSize maximum) const {
    m_content->shortenTexts(0);
    if (m_card) {
        // Every card of a theme is one width, so a stack has one straight edge.
        const int width = std::clamp(*m_card->width, 1, std::max(maximum.width(), 1));
        const int height = m_cardLayout->heightForWidth(width);
        return {width, std::clamp(height, 1, std::max(std::min(*m_card->maxHeight, maximum.height()), 1))};
    }
    const PopupMetrics metrics = popupMetrics(m_options);
    QLayout* layout = m_body->layout();
    const auto heightForWidth = [layout](int w) {
        const int h = layout->totalHeightForWidth(w);
        return h > 0 ? h : layout->totalSizeHint().height();
    };
    const placement::SizeRule rule{metrics.minimum, maximum, metrics.defaultWidth};
    return placement::resolveSize(
        m_options.autoSize, m_options.size,
        m_content->textWidth(metrics) + metrics.chromeWidth(m_content->hasPicture()),
        heightForWidth, rule);
}

void PopupWindow::start(const QRect& target, QScreen* screen) {
    m_target = target;
    m_screen = screen;
    layOut(target.size());
    applyShape();
    // Placed, shaped and at its first frame before the native window exists, so that the
    // window is created where it stands and maps showing that frame, not one tick later.
    applyReveal(m_timeline->reveal());
    showOnSurface();
    report(ControlEvent::PopupWindowShow);
    if (QAccessible::isActive()) {
        QAccessibleEvent announce(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&announce);
    }
    m_timeline->start();
}

void PopupWindow::showOnSurface() {
    winId();
    if (QWindow* handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, &PopupWindow::onScreenChanged,
                Qt::UniqueConnection);
    m_surface->prepare(m_screen, m_target, [this] {
        const placement::Reveal r = placement::reveal(m_options.fadeInStyle, m_target.size(),
                                                      std::max(m_shown, 0.0));
        return firstFrame(m_body, m_target.size(), r.contentOffset, devicePixelRatio(),
                          testAttribute(Qt::WA_TranslucentBackground));
    });
    show();
    // Qt queues a repaint for every part shown with the window, but the window's first
    // exposure paints all of them; where that exposure comes at once (Wayland), the queued
    // ones would paint the whole popup a second time, in a second buffer.
    QCoreApplication::removePostedEvents(this, QEvent::UpdateLater);
    for (QWidget* part : findChildren<QWidget*>())
        QCoreApplication::removePostedEvents(part, QEvent::UpdateLater);
    m_surface->shown();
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
        if (m_closing)
            return;
        if (!m_leaving)
            m_reason = CloseReason::Expired;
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
    const placement::Reveal r = placement::reveal(m_options.fadeInStyle, m_target.size(), shown);
    if (const QRect now = standing(); geometry() != now) {
        setGeometry(now);
        m_surface->placed(now);
    }
    m_body->move(r.contentOffset);
    // The outline of a rounded popup moves with its content; a square one in full view
    // needs no mask at all.
    QRegion visible(r.visible);
    if (!m_shape.isEmpty())
        visible &= m_shape.translated(r.contentOffset);
    else if (r.visible.size() == m_target.size())
        visible = QRegion();
    m_surface->reveal(r, visible);
    if (m_paintsTranslucency)
        paintOpacity(r.opacity);
}

void PopupWindow::paintOpacity(double opacity) {
    if (!m_opacity) {
        if (opacity >= 1.0)
            return;
        m_opacity = new QGraphicsOpacityEffect(m_body);
        m_body->setGraphicsEffect(m_opacity);
    }
    m_opacity->setOpacity(opacity);
    // In full view the body paints straight into the window, not through a picture of it.
    m_opacity->setEnabled(opacity < 1.0);
}

void PopupWindow::updateHold() {
    if (!m_closing && !m_leaving)
        m_timeline->setHeld(m_locked || m_hovered || m_dragging || m_keyboard || m_suspended ||
                            m_parked || m_countdownHeld || !m_replyText.isEmpty());
}

void PopupWindow::setSuspended(bool suspended) {
    if (suspended == m_suspended || m_closing)
        return;
    m_suspended = suspended;
    if (suspended) {
        if (m_keyboard || isActiveWindow())
            returnFocus();
        hide();
        // No pointer can be over a hidden popup, and none may hold it once it is back.
        m_hovered = m_pressed = m_dragging = false;
    } else if (!m_parked) {
        showOnSurface();
    }
    updateHold();
}

QScreen* PopupWindow::shownOn() const { return m_screen; }

void PopupWindow::onScreenChanged(QScreen* screen) {
    // Only where the compositor chose the output does the place computed for it mean another.
    if (!m_screen && screen && !m_closing && !screen->geometry().contains(m_target.center()))
        emit screenChanged(screen);
}

void PopupWindow::park() {
    if (m_closing || m_parked)
        return;
    m_parked = true;
    if (m_keyboard || isActiveWindow())
        returnFocus();
    hide();
    m_hovered = m_pressed = m_dragging = false;
    updateHold();
}

void PopupWindow::rehome(const QRect& target, QScreen* screen) {
    if (m_closing)
        return;
    m_parked = false;
    m_screen = screen;
    delete std::exchange(m_slide, nullptr);
    m_target = target;
    layOut(target.size());
    applyShape();
    if (isVisible()) {
        if (m_keyboard || isActiveWindow())
            returnFocus();
        hide();
    }
    m_hovered = m_pressed = m_dragging = false;
    // Placed where it now goes before its new native window exists, as at its start.
    const double shown = m_shown;
    m_shown = -1;
    applyReveal(shown < 0 ? 1.0 : shown);
    if (!m_suspended)
        showOnSurface();
    updateHold();
}

void PopupWindow::setCountdownHeld(bool held) {
    m_countdownHeld = held;
    updateHold();
}

void PopupWindow::setLocked(bool locked) {
    if (locked == m_locked)
        return;
    m_locked = locked;
    if (m_lockButton)
        m_lockButton->setChecked(locked);
    report(ControlEvent::PopupLockChange);
    updateHold();
}

void PopupWindow::lockButtonClicked() {
    report(ControlEvent::PopupLockButtonClick);
    setLocked(!m_locked);
}

void PopupWindow::onBodyClick(Qt::MouseButton button, bool touch) {
    if (button == Qt::LeftButton) {
        report(ControlEvent::PopupClick);
        if (m_options.lockOnClick && !m_locked) {
            m_closeButton->show();
            setLocked(true);
        }
    }
    // One asked to go has had its answer.
    if (!m_closing && !m_leaving)
        emit bodyClicked(button, touch);
}

void PopupWindow::dragPress(QPoint global) {
    m_pressed = true;
    m_dragged = false;
    m_pressGlobal = global;
    if (m_slide) { // what is grabbed stands still, where it was going
        delete std::exchange(m_slide, nullptr);
        setGeometry(m_target);
        m_surface->placed(m_target);
    }
    m_pressTopLeft = m_target.topLeft();
}

void PopupWindow::dragMove(QPoint global) {
    if (!m_pressed || !m_options.allowDrag)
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
    m_surface->placed(next);
}

void PopupWindow::dragRelease(QPoint global) {
    if (!m_pressed)
        return;
    m_pressed = false;
    // A card's body reports its click after this release, one only if nothing moved; a
    // grab bar's is the popup's too.
    m_dragged = m_dragging;
    if (!m_dragging) {
        if (!m_card)
            onBodyClick(Qt::LeftButton, false);
        return;
    }
    dragMove(global);
    m_dragging = false;
    m_keepsPlace = true; // the user put it there
    report(ControlEvent::PopupDragEnd);
    emit dropped(m_target.topLeft());
    updateHold();
}

void PopupWindow::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    // Shown for the pointer also where the pointer holds no countdown.
    showCornerGlyphs(true);
    if (!m_options.processMouseOverEvents || m_hovered)
        return;
    m_hovered = true;
    report(ControlEvent::PopupMouseEnter);
    updateHold();
}

void PopupWindow::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    showCornerGlyphs(false);
    if (!m_hovered)
        return;
    m_hovered = false;
    report(ControlEvent::PopupMouseLeave);
    updateHold();
}

void PopupWindow::closeEvent(QCloseEvent* e) {
    m_closing = true;
    m_timeline->stop();
    if (m_keyboard || isActiveWindow())
        returnFocus();
    reportClosed();
    e->accept();
}

void PopupWindow::reportClosed() {
    if (m_closedReported)
        return;
    m_closedReported = true;
    emit windowClosed(m_id, m_reason);
}

void PopupWindow::setAcceptsFocus(bool accepts) {
    QWindow* handle = windowHandle();
    if (!handle || bool(handle->flags() & Qt::WindowDoesNotAcceptFocus) == !accepts)
        return;
    handle->setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
    m_surface->flagsChanged();
}

bool PopupWindow::takeKeyboardFocus(QWidget* into) {
    if (m_closing || !isVisible())
        return false;
    QWindow* handle = windowHandle();
    if (!handle)
        return false;
    if (into && m_keyboard && isActiveWindow()) {
        into->setFocus(Qt::MouseFocusReason);
        return true;
    }
    bool returnToOutside = !m_returnFocusTo;
    if (QWidget* active = QApplication::activeWindow(); active != this) {
        m_returnFocusTo = active ? active->windowHandle() : QGuiApplication::focusWindow();
        if (m_returnFocusTo == handle)
            m_returnFocusTo = nullptr;
        returnToOutside = !m_returnFocusTo;
    }
    if (into) {
        into->setFocus(Qt::MouseFocusReason);
    } else {
        for (QWidget* w : m_content->focusChain() + cornerButtons()) {
            if (w->isVisibleTo(this) && w->focusPolicy() != Qt::NoFocus) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    m_keyboardAsked = true;
    setAcceptsFocus(true);
    // The surface first: it notes who has the keyboard before the activation takes it (on
    // X11 Qt gives a window that bypasses the window manager the input focus at once).
    m_surface->takeKeyboard(returnToOutside);
    activateWindow();
    if (isActiveWindow()) {
        m_keyboard = true;
        updateHold();
    }
    return true;
}

void PopupWindow::returnFocus() {
    // Once this window is hidden: hiding the active window takes the activation away again.
    if (QWindow* to = m_returnFocusTo)
        QTimer::singleShot(0, to, [to] { to->requestActivate(); });
    else
        m_surface->returnKeyboard();
    m_returnFocusTo = nullptr;
}

bool PopupWindow::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::WindowActivate:
        // Only a popup asked to take the keyboard holds for it; a platform may activate
        // any window it shows.
        m_keyboard = m_keyboardAsked;
        updateHold();
        break;
    case QEvent::WindowDeactivate:
        m_keyboard = m_keyboardAsked = false;
        // Back to a popup that no click or map can make active.
        setAcceptsFocus(false);
        updateHold();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void PopupWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (!m_card || m_closing)
        return;
    switch (e->type()) {
    case QEvent::ApplicationPaletteChange:
    case QEvent::PaletteChange:
    case QEvent::ApplicationFontChange:
    case QEvent::FontChange:
        // A palette and a font change come together: the card is built anew once.
        if (!m_restylePending) {
            m_restylePending = true;
            QTimer::singleShot(0, this, [this] {
                m_restylePending = false;
                if (!m_closing && resolveCard() != m_card)
                    emit lookChanged();
            });
        }
        break;
    default:
        break;
    }
}

void PopupWindow::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Escape:
        dismiss();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto* b = qobject_cast<QAbstractButton*>(focusWidget())) {
            b->animateClick();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(e);
}

} // namespace popup
