#include "mainfrm.h"

#include "commands/event_log.h"
#include "commands/show_commands.h"
#include "error_boundary.h"
#include "help_panel.h"
#include "layout.h"
#include "option_panel.h"
#include "popup/native_window.h"
#include "popup/quorvel_message.h"
#include "startup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QThread>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTimer>

#include <algorithm>
#include <cmath>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define QUORVEL_HAVE_XCB 1
#endif

namespace {

QFont dialogFont() {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSizeF(8);
    return f;
}

QFont helpFont() {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSizeF(9.75);
    return f;
}

} // namespace

QSize captionExtent(const QFont& font, const QString& caption) {
    const QFontMetricsF fm(font);
    return {int(std::ceil(fm.horizontalAdvance(caption))), int(std::ceil(fm.height()))};
}

namespace {

QRect pixelRect(const LayoutRow& s) {
    return {twipsToPixels(s.left), twipsToPixels(s.top), twipsToPixels(s.width),
            twipsToPixels(s.height)};
}

} // namespace

namespace {

// Fusion with the compact check marks of a classic dialog, so captions fit their boxes, and
// drop-down lists that open below (or above) themselves.
class DemoStyle : public QProxyStyle {
public:
    DemoStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
        switch (m) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight: return 13;
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing: return 3;
        default: return QProxyStyle::pixelMetric(m, o, w);
        }
    }
    int styleHint(StyleHint h, const QStyleOption* o, const QWidget* w,
                  QStyleHintReturn* r) const override {
        // Fusion opens a pick-only list as a column over its current entry, as tall as the
        // screen allows; an ordinary drop-down below the list keeps to its visible rows.
        if (h == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(h, o, w, r);
    }
};

} // namespace

void setupApplication() {
    QApplication::setStyle(new DemoStyle);
    QApplication::setFont(dialogFont());
    QApplication::setApplicationName(QString::fromUtf8(kWindowCaption));
    // Ties the window to its installed menu entry and icon (the Wayland app id).
    QApplication::setDesktopFileName(QStringLiteral("com.quorvel.PopupDemo"));
}

MainFrm::MainFrm(Services services)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_control(std::move(services.control)), m_dialogs(std::move(services.dialogs)) {
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(QString::fromUtf8(kWindowCaption));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.ico")));
    setFixedSize(twipsToPixels(kClientWidthTwips), twipsToPixels(kClientHeightTwips));
    m_named.insert(objectName(), this);

    if (!m_control)
        m_control = std::make_unique<popup::Quorvel_Message>();
    if (auto* real = qobject_cast<popup::Quorvel_Message*>(m_control.get()))
        real->setHostWidget(this);
    if (!m_dialogs)
        m_dialogs = std::make_unique<QtCommonDialog>();

    build();
    bindForm();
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

void MainFrm::build() {
    for (const LayoutRow& entry : layoutTable()) {
        QWidget* container = this;
        if (std::strcmp(entry.container, "window") != 0)
            container = qobject_cast<QWidget*>(m_named.value(QString::fromLatin1(entry.container)));
        Q_ASSERT(container);
        if (QWidget* w = create(entry, container)) {
            w->setObjectName(QString::fromLatin1(entry.name));
            m_named.insert(w->objectName(), w);
        }
    }

    // Tab order: every widget that takes the focus, by increasing tab place.
    std::vector<const LayoutRow*> order;
    for (const LayoutRow& s : layoutTable()) {
        auto* w = qobject_cast<QWidget*>(m_named.value(QString::fromLatin1(s.name)));
        if (s.tab >= 0 && w && w->focusPolicy() != Qt::NoFocus)
            order.push_back(&s);
    }
    std::sort(order.begin(), order.end(),
              [](const LayoutRow* a, const LayoutRow* b) { return a->tab < b->tab; });
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(qobject_cast<QWidget*>(m_named.value(QString::fromLatin1(order[i - 1]->name))),
                    qobject_cast<QWidget*>(m_named.value(QString::fromLatin1(order[i]->name))));
}

QWidget* MainFrm::create(const LayoutRow& s, QWidget* container) {
    const QString caption = s.caption ? QString::fromUtf8(s.caption) : QString();
    QWidget* w = nullptr;
    switch (s.kind) {
    case WidgetKind::Control:
        m_control->setObjectName(QString::fromLatin1(s.name));
        m_named.insert(m_control->objectName(), m_control.get());
        return nullptr;
    case WidgetKind::CommonDialog:
        return nullptr;
    case WidgetKind::Timer: {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(s.name));
        t->setTimerType(Qt::PreciseTimer);
        t->setInterval(25);
        m_named.insert(t->objectName(), t);
        return nullptr;
    }
    case WidgetKind::DropDownList: w = new DropDownList(container); break;
    case WidgetKind::CommandButton: {
        auto* b = new QPushButton(caption, container);
        // Enter presses the focused button; no button is the window's default.
        b->setAutoDefault(true);
        b->setDefault(false);
        w = b;
        break;
    }
    case WidgetKind::CheckBox: {
        auto* c = new QCheckBox(caption, container);
        c->setChecked(s.flags & Ticked);
        w = c;
        break;
    }
    case WidgetKind::OptionButton: {
        auto* o = new QRadioButton(caption, container);
        o->setChecked(s.flags & Ticked);
        w = o;
        break;
    }
    case WidgetKind::ListBox: {
        auto* l = new QListWidget(container);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setUniformItemSizes(true);
        w = l;
        break;
    }
    case WidgetKind::MultiLineTextBox: {
        auto* t = new MultiLineTextBox(container);
        t->setText(caption);
        w = t;
        break;
    }
    case WidgetKind::TextBox: {
        auto* t = new QLineEdit(caption, container);
        if (s.flags & Centred)
            t->setAlignment(Qt::AlignCenter);
        w = t;
        break;
    }
    case WidgetKind::PictureBox: {
        auto* p = new PictureBox(container);
        if (s.flags & HasBackColor)
            p->setBackColor(s.backColor);
        w = p;
        break;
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
        w = l;
        break;
    }
    case WidgetKind::Frame: w = new CaptionFrame(caption, container); break;
    case WidgetKind::Image: {
        auto* i = new ImageBox(container);
        if (s.flags & SampleIcon) {
            // Both previews share one picture object: the one Image1 already holds.
            auto* first = qobject_cast<ImageBox*>(m_named.value(QStringLiteral("Image2")));
            i->setPicture(first && first->picture()
                              ? first->picture()
                              : popup::Picture::fromFile(QStringLiteral(":/icons/sample.ico")));
        }
        w = i;
        break;
    }
    }

    QRect r = pixelRect(s);
    if (auto* box = qobject_cast<PictureBox*>(container))
        r.translate(box->contentOrigin());
    if (s.flags & FitsCaption)
        r.setSize(captionExtent(w->font(), caption));
    w->setGeometry(r);
    if (s.flags & Hidden)
        w->hide();
    return w;
}

void MainFrm::bindForm() {
    Form& f = m_form;
    f.MainFrm = this;
    f.Quorvel_Message1 = m_control.get();
    f.Com1 = m_dialogs.get();
    auto get = [this](const char* name) { return m_named.value(QString::fromLatin1(name)); };
#define BIND(name)                                                                                 \
    f.name = qobject_cast<std::remove_reference_t<decltype(*f.name)>*>(get(#name));                \
    Q_ASSERT(f.name)
    BIND(Timer1);
    BIND(Combo1); BIND(Combo2); BIND(Combo3); BIND(Combo4); BIND(Combo5); BIND(Combo6);
    BIND(Combo7); BIND(Combo8); BIND(Combo9); BIND(Combo10); BIND(Combo11);
    BIND(Check1); BIND(Check2); BIND(Check3); BIND(Check4); BIND(Check5); BIND(Check6);
    BIND(Check7); BIND(Check8); BIND(Check9);
    BIND(Option1); BIND(Option2);
    BIND(Text1); BIND(Text2); BIND(Text3); BIND(Text4); BIND(Text5); BIND(Text6);
    BIND(Picture1); BIND(Picture2); BIND(Picture3); BIND(Picture4); BIND(Picture5);
    BIND(Picture6);
    BIND(Image1); BIND(Image2);
    BIND(List1);
    BIND(Frame1);
    BIND(Command1); BIND(Command3); BIND(Command4); BIND(Command5); BIND(Command6);
    BIND(Label1); BIND(Label2); BIND(Label3); BIND(Label4); BIND(Label5); BIND(Label6);
    BIND(Label7); BIND(Label8); BIND(Label9); BIND(Label10); BIND(Label11); BIND(Label12);
    BIND(Label13); BIND(Label14); BIND(Label15); BIND(Label16); BIND(Label17); BIND(Label18);
    BIND(Label19); BIND(Label20); BIND(Label21); BIND(Label22); BIND(Label23); BIND(Label24);
    BIND(Label25); BIND(Label26); BIND(Label27);
#undef BIND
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
    on(f.Timer1, &QTimer::timeout, QStringLiteral("Timer"), [&f] { commands::timerTick(f); });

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
    const bool first = visible && !m_placed;
    if (first) {
        m_placed = true;
        prepareNativeWindow();
        centreOnScreen(frameExtents());
    }
    QWidget::setVisible(visible);
    // Window managers need not focus a new window without a taskbar button (openbox does
    // not), and then the first keys go nowhere: ask for it. Qt sends the request once the
    // window is mapped.
    if (first)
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

void MainFrm::prepareNativeWindow() {
#ifdef QUORVEL_HAVE_XCB
    xcb_connection_t* c = popup::native::connection();
    if (!c)
        return;
    const auto window = static_cast<xcb_window_t>(winId()); // creates the window, still unmapped

    // No taskbar button: the window manager reads this state when the window is mapped.
    popup::native::setAtoms(window, "_NET_WM_STATE", {"_NET_WM_STATE_SKIP_TASKBAR"}, true);

    // Window manager functions: move and close only, so no minimize or maximize button.
    const xcb_atom_t motif = popup::native::atom("_MOTIF_WM_HINTS");
    if (motif != XCB_ATOM_NONE) {
        enum : uint32_t { Functions = 1, Decorations = 2 };
        enum : uint32_t { FuncMove = 4, FuncClose = 32 };
        enum : uint32_t { DecorBorder = 2, DecorTitle = 8, DecorMenu = 16 };
        const uint32_t hints[5] = {Functions | Decorations, FuncMove | FuncClose,
                                   DecorBorder | DecorTitle | DecorMenu, 0, 0};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, motif, motif, 32, 5, hints);
    }

    // Ask the window manager what frame it will put around us, so the whole framed window
    // can be centred before it first appears.
    const xcb_atom_t request = popup::native::atom("_NET_REQUEST_FRAME_EXTENTS");
    if (request != XCB_ATOM_NONE) {
        const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = window;
        ev.type = request;
        xcb_send_event(c, 0, root->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
    }
    xcb_flush(c);
#endif
}

QMargins MainFrm::frameExtents() {
#ifdef QUORVEL_HAVE_XCB
    xcb_connection_t* c = popup::native::connection();
    if (!c)
        return {};
    const auto window = static_cast<xcb_window_t>(winId());
    const xcb_atom_t extents = popup::native::atom("_NET_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE)
        return {};
    // The answer takes one trip through the window manager; one that does not answer costs a
    // moment.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 250) {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        QMargins frame;
        const bool got = r && r->format == 32 && xcb_get_property_value_length(r) == 16;
        if (got) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
            frame = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
        }
        free(r);
        if (got)
            return frame;
        QThread::usleep(200);
    }
#endif
    return {};
}

void MainFrm::closeEvent(QCloseEvent* e) {
    m_form.closing = true;
    e->accept();
    QWidget::closeEvent(e);
    // Popups are windows too; the program ends with this window.
    QCoreApplication::exit(0);
}
