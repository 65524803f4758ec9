// SPDX-License-Identifier: MIT
#include "popup_window.h"

#include "native_window.h"
#include "placement.h"
#include "popup_parts.h"
#include "popup_control_p.h"
#include "popup_timeline.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QWindow>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QTimer>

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

PopupSettings PopupWindow::effective(const PopupSettings& base, const PopupMessage& message) {
    PopupSettings s = base;
    if (!message.picture.isNull()) {
        s.popupPicture = kPictureCustom;
        s.customPicture = pictureFrom(message.picture);
    }
    // Nobody may be left with a popup they cannot close.
    if (message.urgency == Urgency::Critical)
        s.showCloseButton = true;
    return s;
}

PopupWindow::PopupWindow(const PopupSettings& settings, const PopupMessage& message,
                         PopupKey key)
    : QWidget(nullptr, popupFlags()),
      m_base(settings), m_settings(effective(settings, message)), m_message(message),
      m_id(message.id), m_key(key) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A popup left on screen must not keep the program running once its window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("PopupWindow"));
    m_motion = style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, this) > 0;
    m_timeline = new PopupTimeline(timingFor(m_settings, m_message), m_settings.fadeIn(),
                                   m_motion, this);

    const PartLook look{schemeFor(m_settings), styleMetrics(m_settings.popupStyle),
                        m_settings.styleFlag};
    const Scheme& scheme = look.scheme;
    const PopupMetrics metrics = popupMetrics(m_settings);

    m_body = new PopupBody(look, this);
    connect(m_body, &PopupBody::clicked, this, &PopupWindow::bodyClicked);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(metrics.frame);
    m_bodyLayout->setSpacing(0);

    auto* bar = new GrabBar(look, m_settings.allowDrag, m_body);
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
    m_lockButton = addButton(ButtonKind::Lock, m_settings.showLockButton);
    m_arrowButton = addButton(ButtonKind::Arrow, m_settings.showArrowButton);
    // A popup with no countdown can only go by its close button, so it always has one.
    m_closeButton = addButton(ButtonKind::Close, m_settings.showCloseButton ||
                                                     m_timeline->timing().displayMs == 0);
    connect(m_lockButton, &QAbstractButton::clicked, this, &PopupWindow::lockButtonClicked);
    connect(m_arrowButton, &QAbstractButton::clicked, this,
            [this] { report(ControlEvent::PopupArrowButtonClick); });
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        report(ControlEvent::PopupCloseButtonClick);
        dismiss();
    });
    m_bodyLayout->addWidget(bar);
    buildContent();
    connectTimeline();
}

void PopupWindow::buildContent() {
    const PartLook look{schemeFor(m_settings), styleMetrics(m_settings.popupStyle),
                        m_settings.styleFlag};
    const PopupMetrics metrics = popupMetrics(m_settings);
    if (m_content) {
        // The old parts may be inside their own signal (an action's click): they go later.
        m_bodyLayout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(m_body);
    m_content->setObjectName(QStringLiteral("content"));

    const Qt::Alignment align = textAlignmentFlag(m_settings.textAlignment) | Qt::AlignTop;
    QPalette textPalette = palette();
    textPalette.setColor(QPalette::WindowText, look.scheme.text);
    m_active = new ActiveText(normalizeBreaks(m_message.activeText), align,
                              m_settings.highlightActiveText, look.scheme.link, m_content);
    connect(m_active, &ActiveText::clicked, this, [this] {
        report(ControlEvent::PopupActionTextClick);
        if (m_message.activeTextCloses && !m_closing)
            dismiss();
    });
    QFont bold = m_active->font();
    bold.setBold(true);
    m_active->setFont(bold);
    m_messageLabel = new QLabel(normalizeBreaks(m_message.messageText), m_content);
    m_messageLabel->setObjectName(QStringLiteral("messageText"));
    m_active->setPalette(textPalette);
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setAlignment(align);
    m_messageLabel->setPalette(textPalette);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(metrics.textSpacing);
    texts->addWidget(m_active);
    texts->addWidget(m_messageLabel);
    m_progress = nullptr;
    if (m_message.progress != PopupMessage::NoProgress) {
        m_progress = new ProgressBar(look, metrics.progressHeight, m_content);
        m_progress->setProgress(m_message.progress);
        m_progress->setAccessibleName(m_active->text());
        texts->addWidget(m_progress);
    }
    m_actions = nullptr;
    QList<QWidget*> tabOrder{m_active};
    if (!m_message.actions.isEmpty()) {
        m_actions = new QWidget(m_content);
        m_actions->setObjectName(QStringLiteral("actions"));
        auto* row = new QHBoxLayout(m_actions);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(metrics.actionSpacing);
        if (!(align & Qt::AlignLeft))
            row->addStretch();
        for (const PopupAction& action :
             m_message.actions.mid(0, PopupMessage::MaxActions)) {
            auto* b = new ActionButton(action.key, action.label, look, m_actions);
            connect(b, &QAbstractButton::clicked, this, [this, key = action.key] {
                if (m_closing)
                    return;
                emit actionInvoked(key);
                if (!m_message.resident && !m_closing)
                    dismiss();
            });
            row->addWidget(b);
            tabOrder.append(b);
        }
        if (!(align & Qt::AlignRight))
            row->addStretch();
        texts->addWidget(m_actions);
    }
    texts->addStretch();
    tabOrder << m_lockButton << m_arrowButton << m_closeButton;
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    m_hasPicture = m_settings.popupPicture > kPictureNone &&
                   m_settings.popupPicture < kPictureCount &&
                   (m_settings.popupPicture != kPictureCustom || m_settings.customPicture);
    QBoxLayout* content = metrics.pictureAbove ? static_cast<QBoxLayout*>(new QVBoxLayout)
                                               : new QHBoxLayout;
    m_content->setLayout(content);
    content->setContentsMargins(metrics.content);
    content->setSpacing(metrics.pictureSpacing);
    if (m_hasPicture) {
        auto* pic = new PictureWidget(m_settings.popupPicture, m_settings.customPicture,
                                      metrics.pictureSide, m_content);
        content->addWidget(pic, 0,
                           metrics.pictureAbove ? (align & Qt::AlignHorizontal_Mask) : Qt::AlignTop);
    }
    content->addLayout(texts, 1);
    m_bodyLayout->addWidget(m_content, 1);
    if (isVisible())
        m_content->show();

    setAccessibleName(m_active->text());
    setAccessibleDescription(m_messageLabel->text());
    // Window lists and screen readers name the window by its title.
    QString title = m_active->text().isEmpty() ? m_messageLabel->text() : m_active->text();
    setWindowTitle(title.replace(u'\n', u' '));
}

PopupWindow::~PopupWindow() { reportClosed(); }

QString PopupWindow::activeText() const { return m_active->text(); }
QString PopupWindow::messageText() const { return m_messageLabel->text(); }

void PopupWindow::setMessage(const PopupMessage& message, bool restartCountdown) {
    if (m_closing)
        return;
    m_message = message;
    m_message.id = m_id; // the id stays the popup's own
    m_settings = effective(m_base, m_message);
    buildContent();
    if (restartCountdown)
        newTimeline(timingFor(m_settings, m_message));
    if (m_settings.showCloseButton || m_timeline->timing().displayMs == 0)
        m_closeButton->show();
}

bool PopupWindow::setProgress(int progress) {
    if (!m_progress || progress == PopupMessage::NoProgress)
        return false;
    m_message.progress = progress;
    m_progress->setProgress(progress);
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
    m_timeline = new PopupTimeline(again, m_settings.fadeIn(), m_motion, this);
    connectTimeline();
    applyReveal(1.0);
    m_timeline->start();
    updateHold();
}

void PopupWindow::retarget(const QRect& target) {
    if (target == m_target)
        return;
    m_target = target;
    layOut(target.size());
    m_shape = QRegion();
    if (const qreal radius = styleMetrics(m_settings.popupStyle).cornerRadius; radius > 0) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(QPoint(0, 0), target.size()), radius, radius);
        m_shape = QRegion(outline.toFillPolygon().toPolygon());
    }
    const double shown = m_shown;
    m_shown = -1;
    applyReveal(shown < 0 ? 1.0 : shown);
}

void PopupWindow::leave(CloseMode mode) {
    if (m_closing || m_leaving)
        return;
    m_leaving = true;
    m_reason = CloseReason::Closed;
    const int ms = mode == CloseMode::Immediately ? 0 : m_timeline->timing().fadeOutMs;
    if (ms == 0) {
        close();
        return;
    }
    m_timeline->leave(ms);
}

void PopupWindow::dismiss() {
    if (m_closing)
        return;
    m_reason = CloseReason::Dismissed;
    close();
}

QWidget* PopupWindow::layOut(QSize size) {
    m_body->setGeometry(QRect(QPoint(0, 0), size));
    m_body->layout()->activate();
    return m_body;
}

QSize PopupWindow::preferredSize(QSize maximum) const {
    const PopupMetrics metrics = popupMetrics(m_settings);
    int textWidth =
        std::clamp(std::max(widestLine(m_active->text(), QFontMetrics(m_active->font())),
                            widestLine(m_messageLabel->text(), QFontMetrics(m_messageLabel->font()))),
                   metrics.minTextWidth, metrics.maxTextWidth);
    // The buttons stay on one row.
    if (m_actions)
        textWidth = std::max(textWidth, m_actions->sizeHint().width());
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
    native::keepPositionTrue(windowHandle());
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
    if (!m_closing && !m_leaving)
        m_timeline->setHeld(m_locked || m_hovered || m_dragging || m_keyboard);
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

bool PopupWindow::takeKeyboardFocus() {
    if (m_closing || !isVisible())
        return false;
    QWindow* handle = windowHandle();
    if (!handle)
        return false;
    if (QWidget* active = QApplication::activeWindow(); active != this) {
        m_returnFocusTo = active ? active->windowHandle() : QGuiApplication::focusWindow();
        if (m_returnFocusTo == handle)
            m_returnFocusTo = nullptr;
        // Another program's window, on X11.
        m_returnFocusX = m_returnFocusTo ? 0 : native::inputFocus();
    }
    for (QWidget* w : {static_cast<QWidget*>(m_active), m_actions, static_cast<QWidget*>(m_lockButton),
                       static_cast<QWidget*>(m_arrowButton), static_cast<QWidget*>(m_closeButton)}) {
        if (!w)
            continue;
        QWidget* first = w == m_actions ? m_actions->findChild<ActionButton*>() : w;
        if (first && first->isVisibleTo(this) && first->focusPolicy() != Qt::NoFocus) {
            first->setFocus(Qt::TabFocusReason);
            break;
        }
    }
    m_keyboardAsked = true;
    handle->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    activateWindow();
    // A popup the window manager does not handle takes the X input focus itself.
    native::setInputFocus(quint32(winId()));
    if (isActiveWindow()) {
        m_keyboard = true;
        updateHold();
    }
    return true;
}

void PopupWindow::returnFocus() {
    // Once this window is hidden: hiding the active window takes the activation away again.
    if (QWindow* to = m_returnFocusTo) {
        QTimer::singleShot(0, to, [to] { to->requestActivate(); });
    } else if (const quint32 x = m_returnFocusX) {
        QTimer::singleShot(0, qApp, [x] { native::setInputFocus(x); });
    }
    m_returnFocusTo = nullptr;
    m_returnFocusX = 0;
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
        if (QWindow* handle = windowHandle())
            handle->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        updateHold();
        break;
    default:
        break;
    }
    return QWidget::event(e);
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
