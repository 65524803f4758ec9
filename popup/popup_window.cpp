#include "popup_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace popup {

namespace {
QString normalizeBreaks(QString t) {
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    while (t.endsWith(u'\n'))
        t.chop(1);
    return t;
}
} // namespace

PopupWindow::PopupWindow(const PopupSettings& settings, const ShowPopupArgs& args,
                         QScreen* screen)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      m_id(args.popupId) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("PopupWindow"));
    m_active = new QLabel(normalizeBreaks(args.activeText), this);
    m_message = new QLabel(normalizeBreaks(args.messageText), this);
    for (QLabel* l : {m_active, m_message}) {
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_active);
    layout->addWidget(m_message);
    setFixedSize(240, 120);
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.right() - width() - 8, area.bottom() - height() - 8);
    }
    const int delayMs = settings.popupDelay == 0 ? 0 : 1000 + settings.popupDelay * 500;
    if (delayMs > 0)
        QTimer::singleShot(delayMs, this, &QWidget::close);
}

PopupWindow::~PopupWindow() {
    if (!m_closedReported) {
        m_closedReported = true;
        emit windowClosed(m_id);
    }
}

QString PopupWindow::activeText() const { return m_active->text(); }
QString PopupWindow::messageText() const { return m_message->text(); }

void PopupWindow::closeEvent(QCloseEvent* e) {
    if (!m_closedReported) {
        m_closedReported = true;
        emit windowClosed(m_id);
    }
    e->accept();
}

} // namespace popup
