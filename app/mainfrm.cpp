// SPDX-License-Identifier: MIT
#include "mainfrm.h"

#include "commands/event_log.h"
#include "commands/pacing.h"
#include "commands/show_commands.h"
#include "error_boundary.h"
#include "help_panel.h"
#include "layout.h"
#include "option_panel.h"
#include "dispatch/quorvel_message.h"
#include "startup.h"
#include "window_hints.h"
#include "window_style.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Longest the popups wait for the window's first frame.
constexpr int kFirstFrameWaitMs = 1000;

} // namespace

MainFrm::MainFrm(Services services)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_control(std::move(services.control)), m_dialogs(std::move(services.dialogs)) {
    setUpWindow();
    provideMissingServices();
    build();
    orderTabs();
    wireHandlers();
    m_form.Command4->setFocus();
    boundary::run(QStringLiteral("Start-up"), [this] { startup(m_form); });
}

MainFrm::~MainFrm() {
    // Popups and their events go before the widgets they report to.
    if (m_control)
        m_control->disconnect(this);
    m_control.reset();
}

QObject* MainFrm::named(const QString& name) const {
    if (name == objectName())
        return m_form.MainFrm;
    return formObject(m_form, name.toLatin1().constData());
}

void MainFrm::setUpWindow() {
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(QString::fromUtf8(kWindowCaption));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.ico")));
    setFixedSize(twipsToPixels(kClientWidthTwips), twipsToPixels(kClientHeightTwips));
    m_form.MainFrm = this;
}

void MainFrm::provideMissingServices() {
    if (!m_control)
        m_control = std::make_unique<popup::Quorvel_Message>();
    if (auto* real = qobject_cast<popup::Quorvel_Message*>(m_control.get()))
        real->setHostWidget(this);
    if (!m_dialogs)
        m_dialogs = std::make_unique<QtCommonDialog>();
}

// Every row in order: the object it makes is named after it and fills its member of the form.
void MainFrm::build() {
    for (const LayoutRow& row : layoutTable()) {
        QObject* made = create(row);
        if (made)
            made->setObjectName(QString::fromLatin1(row.name));
        const bool filled = row.member.fill(m_form, made, m_dialogs.get());
        Q_ASSERT(filled);
    }
}

QObject* MainFrm::create(const LayoutRow& row) {
    switch (row.kind) {
    case WidgetKind::Control: return m_control.get();
    case WidgetKind::CommonDialog: return nullptr; // not an object; the form takes m_dialogs
    case WidgetKind::Timer: {
        auto* t = new QTimer(this);
        t->setTimerType(Qt::PreciseTimer);
        t->setInterval(25);
        return t;
    }
    default: break;
    }

    QWidget* container = this;
    if (std::strcmp(row.container, "window") != 0)
        container = qobject_cast<QWidget*>(formObject(m_form, row.container));
    Q_ASSERT(container);
    QWidget* w = createWidget(row, container);

    QRect r(twipsToPixels(row.left), twipsToPixels(row.top), twipsToPixels(row.width),
            twipsToPixels(row.height));
    if (auto* box = qobject_cast<PictureBox*>(container))
        r.translate(box->contentOrigin());
    if (row.flags & FitsCaption)
        r.setSize(captionExtent(w->font(), QString::fromUtf8(row.caption)));
    w->setGeometry(r);
    if (row.flags & Hidden)
        w->hide();
    return w;
}

QWidget* MainFrm::createWidget(const LayoutRow& s, QWidget* container) {
    const QString caption = s.caption ? QString::fromUtf8(s.caption) : QString();
    switch (s.kind) {
    case WidgetKind::Control:
    case WidgetKind::CommonDialog:
    case WidgetKind::Timer: break; // no widgets
    case WidgetKind::DropDownList: return new DropDownList(container);
    case WidgetKind::CommandButton: {
        auto* b = new QPushButton(caption, container);
        // Enter presses the focused button; no button is the window's default.
        b->setAutoDefault(true);
        b->setDefault(false);
        return b;
    }
    case WidgetKind::CheckBox: {
        auto* c = new QCheckBox(caption, container);
        c->setChecked(s.flags & Ticked);
        return c;
    }
    case WidgetKind::OptionButton: {
        auto* o = new QRadioButton(caption, container);
        o->setChecked(s.flags & Ticked);
        return o;
    }
    case WidgetKind::ListBox: {
        auto* l = new QListWidget(container);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setUniformItemSizes(true);
        return l;
    }
    case WidgetKind::MultiLineTextBox: {
        auto* t = new MultiLineTextBox(container);
        t->setText(caption);
        return t;
    }
    case WidgetKind::TextBox: {
        auto* t = new QLineEdit(caption, container);
        if (s.flags & Centred)
            t->setAlignment(Qt::AlignCenter);
        return t;
    }
    case WidgetKind::PictureBox: {
        auto* p = new PictureBox(container);
        if (s.flags & HasBackColor)
            p->setBackColor(s.backColor);
        return p;
    }
    case WidgetKind::Label: {
        auto* l = new QLabel(caption, container);
        l->setTextFormat(Qt::PlainText);
        l->setFocusPolicy(Qt::NoFocus);
        if (s.flags & HelpFont)
            l->setFont(helpFont());
        if (s.flags & Opaque)
            l->setAutoFillBackground(true);
        if (s.flags & TwoLines) {
            // "Fade-Out" is a fraction of a pixel wider than its box in Liberation Sans;
            // a hair less tracking keeps the word whole.
            QFont tight = l->font();
            tight.setLetterSpacing(QFont::AbsoluteSpacing, -0.1);
            l->setFont(tight);
            l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        }
        else
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setWordWrap(!(s.flags & FitsCaption));
        return l;
    }
    case WidgetKind::Frame: return new CaptionFrame(caption, container);
    case WidgetKind::Image: {
        auto* i = new ImageBox(container);
        if (s.flags & SampleIcon) {
            // Both previews share one picture object: the one made for the first.
            ImageBox* first = m_form.Image2;
            i->setPicture(first && first->picture()
                              ? first->picture()
                              : popup::Picture::fromFile(QStringLiteral(":/icons/sample.ico")));
        }
        return i;
    }
    }
    return nullptr;
}

// Every widget that takes the focus, by increasing tab place.
void MainFrm::orderTabs() {
    std::vector<std::pair<int, QWidget*>> order;
    for (const LayoutRow& row : layoutTable()) {
        auto* w = qobject_cast<QWidget*>(row.member.read(m_form));
        if (row.tab >= 0 && w && w->focusPolicy() != Qt::NoFocus)
            order.emplace_back(row.tab, w);
    }
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1].second, order[i].second);
}

void MainFrm::wireHandlers() {
    Form& f = m_form;
    // Every handler runs through the error boundary.
    auto on = [this](auto* sender, auto signal, const QString& name, auto body) {
        connect(sender, signal, this, [name, body] { boundary::run(name, body); });
    };

    on(f.Command4, &QPushButton::clicked, QStringLiteral("Show Message"),
       [&f] { commands::showMessage(f); });
    on(f.Command5, &QPushButton::clicked, QStringLiteral("Show Multiple"),
       [&f] { commands::showMultiple(f); });
    on(f.Command6, &QPushButton::clicked, QStringLiteral("Multiple Styles"),
       [&f] { commands::multipleStyles(f); });
    on(f.Timer1, &QTimer::timeout, QStringLiteral("Timer"), [&f] { commands::countTick(f); });

    on(f.Check1, &QCheckBox::clicked, QStringLiteral("Autosize"),
       [&f] { optionpanel::check1Click(f); });
    on(f.Combo1, &DropDownList::click, QStringLiteral("Popup Message Color"),
       [&f] { optionpanel::combo1Click(f); });
    on(f.Combo2, &DropDownList::click, QStringLiteral("Popup Message Picture"),
       [&f] { optionpanel::combo2Click(f); });
    on(f.Option1, &QRadioButton::clicked, QStringLiteral("16 x 16 Picture Size"),
       [&f] { optionpanel::option1Click(f); });
    on(f.Option2, &QRadioButton::clicked, QStringLiteral("32 x 32 Picture Size"),
       [&f] { optionpanel::option2Click(f); });
    for (PictureBox* swatch : {f.Picture2, f.Picture3, f.Picture4, f.Picture5, f.Picture6})
        on(swatch, &PictureBox::click, QStringLiteral("Custom colour"),
           [&f, swatch] { optionpanel::swatchClick(f, swatch); });
    on(f.Command3, &QPushButton::clicked, QStringLiteral("Custom Image"),
       [&f] { optionpanel::command3Click(f); });
    on(f.Command1, &QPushButton::clicked, QStringLiteral("Reset Drag Locations"),
       [&f] { optionpanel::command1Click(f); });

    using popup::ControlEvent;
    for (ControlEvent e : {ControlEvent::PopupActionTextClick, ControlEvent::PopupWindowClose,
                           ControlEvent::PopupCloseButtonClick}) {
        connect(f.Quorvel_Message1, &popup::Dispatch::controlEvent, this,
                [&f, e](int position, qint32 id) {
                    if (position == int(e))
                        boundary::run(QString::fromLatin1(popup::controlEventName(e)),
                                      [&f, e, id] { commands::logEvent(f, e, id); });
                });
    }

    helppanel::install(f);
}

void MainFrm::setVisible(bool visible) {
    switch (m_placing) {
    case Placing::Done: QWidget::setVisible(visible); return;
    case Placing::WaitingForFrame: m_shownWhenPlaced = visible; return;
    case Placing::NotYet:
        if (!visible) {
            QWidget::setVisible(false);
            return;
        }
        m_placing = Placing::WaitingForFrame;
        windowhints::prepare(this, [this](const QMargins& frame) { showPlaced(frame); });
        return;
    }
}

void MainFrm::showPlaced(const QMargins& frame) {
    m_placing = Placing::Done;
    if (!m_shownWhenPlaced)
        return;
    centreOnScreen(frame);
    QWidget::setVisible(true);
    // Window managers need not focus a new window without a taskbar button (openbox does
    // not), and then the first keys go nowhere: ask for it. Qt sends the request once the
    // window is mapped.
    activateWindow();
}

void MainFrm::centreOnScreen(const QMargins& frame) {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->geometry();
    const QSize outer = size().grownBy(frame);
    const QPoint client(area.left() + (area.width() - outer.width()) / 2 + frame.left(),
                        area.top() + (area.height() - outer.height()) / 2 + frame.top());
    // Client geometry, not frame position: the window manager keeps the client where asked.
    setGeometry(QRect(client, size()));
}

// The welcome popup, asked for during start-up, would otherwise be made and painted on the
// first turn of the event loop, before the window is; the window comes first, the popups
// right after its first frame, or after a moment if no frame comes (a window started
// minimized or on another desktop).
void MainFrm::showAtStart() {
    auto* real = qobject_cast<popup::Quorvel_Message*>(m_control.get());
    if (real && !isVisible() && !real->control().isSuspended() &&
        real->control().visibleCount() == 0) {
        real->control().setSuspended(true);
        m_holdingPopups = true;
        QTimer::singleShot(kFirstFrameWaitMs, this, [this] { releasePopups(); });
    }
    show();
}

void MainFrm::releasePopups() {
    if (!std::exchange(m_holdingPopups, false))
        return;
    if (auto* real = qobject_cast<popup::Quorvel_Message*>(m_control.get()))
        real->control().setSuspended(false);
}

void MainFrm::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    // The first frame is drawn and flushed before the event loop turns again, and the held
    // popups are made on that turn.
    releasePopups();
}

void MainFrm::closeEvent(QCloseEvent* e) {
    m_form.closing = true;
    e->accept();
    QWidget::closeEvent(e);
    // Popups are windows too; the program ends with this window.
    QCoreApplication::exit(0);
}
