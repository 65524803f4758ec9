// SPDX-License-Identifier: MIT
#include "center_panel.h"

#include "center_state.h"
#include "center_view.h"
#include "do_not_disturb.h"
#include "notification_model.h"

#include "popup/popup_surface.h"
#include "popup/popup_theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace notifyd {

namespace {

// The age labels say minutes at the finest.
constexpr int kAgeStepMs = 30 * 1000;

// Moves red, green and blue from a towards b by t: 0 gives a, 1 gives b, and black to white at
// 0.10 gives a grey of about 26 in 255. The alpha of both is dropped, so the result is opaque.
QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                            float(a.blueF() * (1 - t) + b.blueF() * t));
}

} // namespace

// Builds the widgets and wires them; showing and hiding is left to m_state, whose openChanged runs
// open() and close(). The last three calls fill in what the signals would bring only at the next
// change. setSettings() uses the layout and the labels, so it has to come after both.
CenterPanel::CenterPanel(CenterState& state, NotificationModel& model, DoNotDisturb& dnd,
                         const ServerSettings& settings, QWidget* parent)
    : QWidget(parent, popup::panelWindowFlags()), m_state(state), m_model(model), m_dnd(dnd) {
    setObjectName(QStringLiteral("notificationCenter"));
    setWindowTitle(tr("Notifications"));
    setAccessibleName(tr("Notification centre"));
    setAttribute(Qt::WA_ShowWithoutActivating, false);

    m_title = new QLabel(tr("Notifications"), this);
    m_title->setObjectName(QStringLiteral("centerTitle"));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("centerCount"));
    m_dndSwitch = new QCheckBox(tr("Do not disturb"), this);
    m_dndSwitch->setObjectName(QStringLiteral("centerDnd"));
    m_clearAll = new QPushButton(tr("Clear all"), this);
    m_clearAll->setObjectName(QStringLiteral("centerClearAll"));
    m_clearAll->setFlat(true);
    m_view = new CenterView(model, this);
    m_empty = new QLabel(tr("No notifications"), this);
    m_empty->setObjectName(QStringLiteral("centerEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(m_view);
    m_pages->addWidget(m_empty);

    auto* heading = new QHBoxLayout;
    heading->addWidget(m_title);
    heading->addWidget(m_count);
    heading->addStretch(1);
    heading->addWidget(m_clearAll);
    auto* column = new QVBoxLayout(this);
    column->addLayout(heading);
    column->addWidget(m_dndSwitch);
    column->addWidget(m_pages, 1);
    setTabOrder(m_view, m_dndSwitch);
    setTabOrder(m_dndSwitch, m_clearAll);

    connect(m_dndSwitch, &QCheckBox::toggled, this, [this](bool on) {
        // Writes only a real difference, a second stop beside the blocker in dndChanged() against
        // the switch and the setting answering each other.
        if (on != m_dnd.isOn())
            m_dnd.set(on);
    });
    connect(&m_dnd, &DoNotDisturb::changed, this, &CenterPanel::dndChanged);
    connect(m_clearAll, &QPushButton::clicked, &m_model, [this] { m_model.clearAll(); });
    connect(&m_model, &NotificationModel::totalCountChanged, this, &CenterPanel::countChanged);
    connect(&m_state, &CenterState::openChanged, this, &CenterPanel::openChanged);
    connect(this, &CenterPanel::outsideClicked, this, [this] {
        if (isVisible())
            m_state.setOpen(false);
    });
    m_ages.setInterval(kAgeStepMs);
    connect(&m_ages, &QTimer::timeout, this, [this] {
        // The time goes to the delegate first, since the repaint measures and draws the age labels
        // from it.
        m_view->delegate().setNow(m_now());
        m_view->viewport()->update();
    });
    setSettings(settings);
    countChanged();
    dndChanged();
}

// Defined here, where PopupSurface is a complete type: the header only declares it, and the
// unique_ptr needs the whole type to delete it.
CenterPanel::~CenterPanel() = default;

void CenterPanel::setClock(std::function<QDateTime()> now, int stepMs) {
    // The function must hold something callable, as open() and the timer call it unchecked.
    // Nothing is redrawn here: the labels take the new time at the next tick or opening.
    m_now = std::move(now);
    m_ages.setInterval(stepMs);
}

void CenterPanel::setSettings(const ServerSettings& settings) {
    m_settings = settings;
    const Style style = settings.styleFor(popup::Urgency::Normal);
    const popup::PopupTheme theme =
        popup::themeInForce(style.theme, {}, {}, popup::Urgency::Normal, QApplication::palette(), QApplication::font());
    m_view->delegate().setLook(theme);
    QPalette pal = palette();
    // The theme's fields are optionals read without a test, so themeInForce() must hand back each
    // one this method uses filled in.
    const QColor bg = *theme.background, text = *theme.text, accent = *theme.accent;
    pal.setColor(QPalette::Window, bg);
    // The switch's box is drawn in Base: a shade off the background, to be seen on dark ones.
    pal.setColor(QPalette::Base, mix(bg, text, 0.10));
    pal.setColor(QPalette::AlternateBase, bg);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::Button, mix(bg, text, 0.08));
    pal.setColor(QPalette::Highlight, accent);
    pal.setColor(QPalette::HighlightedText, bg);
    pal.setColor(QPalette::PlaceholderText, mix(bg, text, 0.55));
    setPalette(pal);
    QPalette faint = pal;
    faint.setColor(QPalette::WindowText, mix(bg, text, 0.55));
    m_count->setPalette(faint);
    m_empty->setPalette(faint);
    QFont title = *theme.summaryFont;
    title.setPointSizeF(title.pointSizeF() * 1.25);
    m_title->setFont(title);
    m_empty->setFont(*theme.bodyFont);
    const QMargins pad = *theme.padding;
    // The insets follow the theme up to 16, the right one halved: a padding of 20 all round gives
    // left 16, top 16, right 8 and bottom 16.
    layout()->setContentsMargins(std::min(pad.left(), 16), std::min(pad.top(), 16), std::min(pad.right(), 16) / 2,
                                 std::min(pad.bottom(), 16));
    m_view->viewport()->update();
}

// On an area of 1920 by 1040 at 0,0 with margin 8 and width 400, the right edge gives x = 1920 - 8
// - 400 = 1512, y = 8 and a height of 1024. Without a screen a fixed area stands in.
QRect CenterPanel::placeOn(const QScreen* screen) const {
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const int margin = std::max(0, m_settings.styleFor(popup::Urgency::Normal).margin.value_or(8));
    // The upper bound is held at 1 or more because std::clamp needs its low bound not above its
    // high one, which a very narrow area would break.
    const int width = std::clamp(m_settings.centerWidth, 1, std::max(1, area.width() - 2 * margin));
    const int height = std::max(1, area.height() - 2 * margin);
    const bool left = m_settings.centerPosition == ServerSettings::CenterPosition::Left;
    const int x = left ? area.left() + margin : area.left() + area.width() - margin - width;
    return {x, area.top() + margin, width, height};
}

void CenterPanel::openChanged(bool open) {
    // The parameter hides the method of the same name, hence this->. The close() below is the
    // panel's own, not QWidget::close().
    if (open)
        this->open();
    else
        close();
}

void CenterPanel::open() {
    if (isVisible())
        return;
    // The screen popups would go on; on Wayland the compositor's output the user is on.
    QScreen* screen = popup::compositorChoosesScreen()
                          ? nullptr
                          : popup::chooseScreen(m_settings.screen, m_settings.screenName);
    // When the compositor chooses, screen stays null for prepare() and the primary screen only
    // serves to work out a size.
    const QRect place = placeOn(screen ? screen : QGuiApplication::primaryScreen());
    const bool left = m_settings.centerPosition == ServerSettings::CenterPosition::Left;
    const int margin = std::max(0, m_settings.styleFor(popup::Urgency::Normal).margin.value_or(8));
    setGeometry(place);
    // Makes the native window now, as close() destroyed the last one, so that it exists when the
    // surface is set up and before show().
    winId();
    m_surface = popup::panelSurfaceFor(this, left ? Qt::LeftEdge : Qt::RightEdge, margin);
    m_surface->setOutsideHandler([this] { emit outsideClicked(); });
    m_surface->prepare(screen, place, {});
    m_view->delegate().setNow(m_now());
    // Reset before show(), which can bring on the activation and the first frame that these three
    // flags track.
    m_active = false;
    m_keyboardLost = false;
    m_framePending = true;
    show();
    m_surface->shown();
    m_surface->takeKeyboard(true);
    raise();
    activateWindow();
    m_view->setFocus(Qt::OtherFocusReason);
    // On the newest, wherever it was left.
    if (m_model.rowCount() > 0)
        m_view->setCurrentIndex(m_model.index(0, 0));
    m_view->scrollToTop();
    m_ages.start();
}

void CenterPanel::close() {
    m_ages.stop();
    if (!isVisible())
        return;
    // Given back only when it was still ours: one the user clicked has it now.
    if (m_surface && !m_keyboardLost)
        m_surface->returnKeyboard();
    // The keyboard is handed back above while the window still shows. Once hidden, the loss of
    // activation is ignored by changeEvent(), which tests isVisible().
    hide();
    m_surface.reset();
    // Its native window and back buffer go until it opens again, and what the painting took
    // from the heap goes back to the system rather than stay with a server that idles.
    destroy(true, true);
    // The pictures the rows looked up are read again when it opens.
    m_model.dropPictures();
    // Put off to the next turn of the event loop, so that the trim comes after this call and its
    // callers have let go of their memory.
    QTimer::singleShot(0, this, [] {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
    });
}

void CenterPanel::countChanged() {
    const int n = m_model.totalCount();
    m_count->setText(QString::number(n));
    // A reader would otherwise say a bare number, without what it counts.
    m_count->setAccessibleName(n == 1 ? tr("1 notification") : tr("%1 notifications").arg(n));
    m_pages->setCurrentWidget(n > 0 ? static_cast<QWidget*>(m_view) : m_empty);
    m_clearAll->setEnabled(n > 0);
}

void CenterPanel::dndChanged() {
    // Without the blocker, setChecked() would emit toggled and run the handler that writes to
    // m_dnd.
    const QSignalBlocker quiet(m_dndSwitch);
    m_dndSwitch->setChecked(m_dnd.isOn());
}

void CenterPanel::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // Goes through the state rather than close(), so that the others who read it learn of it
        // as well. Esc gets here when the focused child leaves the key unaccepted.
        m_state.setOpen(false);
        return;
    }
    QWidget::keyPressEvent(e);
}

void CenterPanel::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange) {
        // Another window took the keyboard (a click elsewhere): the centre closes. Not before
        // it has had it once, as it may still be on the way.
        if (isActiveWindow())
            m_active = true;
        else if (m_active && isVisible())
            QTimer::singleShot(0, this, [this] {
                // Asked again a turn later, as the activation may have come back by then. The flag
                // is set before setOpen() because close() runs inside that call and reads it to
                // leave the keyboard where it went.
                if (!isActiveWindow() && isVisible()) {
                    m_keyboardLost = true;
                    m_state.setOpen(false);
                }
            });
    }
    QWidget::changeEvent(e);
}

void CenterPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor bg = palette().window().color();
    p.fillRect(rect(), bg);
    p.setPen(QPen(mix(bg, palette().windowText().color(), 0.18), 1));
    // A one pixel pen draws a rectangle one pixel wider and taller than its size, so without the
    // -1 the right and bottom lines would fall outside.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool CenterPanel::event(QEvent* e) {
    // The base class paints on an UpdateRequest, so the signal comes after it; the flag keeps it
    // to one per opening.
    const bool done = QWidget::event(e);
    if (e->type() == QEvent::UpdateRequest && m_framePending) {
        m_framePending = false;
        emit firstFramePainted();
    }
    return done;
}

} // namespace notifyd
