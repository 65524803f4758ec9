// SPDX-License-Identifier: MIT
#include "widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

// Small additions to stock Qt widgets, so that they raise click, keep BGR colours, paint their own
// pictures and captions, and exchange text with CR LF breaks. The list and the panel turn user
// input into click; the list also raises it when code selects a position. Setters store state and
// ask for a repaint, and the paint handlers read that state later.
DropDownList::DropDownList(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setMaxVisibleItems(10);
    connect(this, &QComboBox::activated, this, &DropDownList::click);
}

void DropDownList::append(const QString& entry) {
    const int before = currentIndex();
    // Qt selects the first item added to an empty list, so the index goes from -1 to 0 and is put
    // back below; blocked signals hide both changes.
    QSignalBlocker block(this);
    addItem(entry);
    if (currentIndex() != before)
        setCurrentIndex(before);
}

void DropDownList::setListIndex(int position) {
    {
        QSignalBlocker block(this);
        setCurrentIndex(position);
    }
    // Qt emits activated only for a user's pick, so click is raised by hand here, even when the
    // position is unchanged.
    emit click();
}

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    m_back = bgrFromColor(palette().color(QPalette::Window));
}

void PictureBox::setBackColor(quint32 bgr) {
    m_back = bgr & 0x00FFFFFFu;
    QPalette p = palette();
    p.setColor(QPalette::Window, colorFromBgr(m_back));
    setPalette(p);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* e) {
    // Releasing outside the panel cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit click();
    QFrame::mouseReleaseEvent(e);
}

void PictureBox::keyPressEvent(QKeyEvent* e) {
    // Keyboard users reach a swatch by Tab; Space opens it like a click.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
        emit click();
        return;
    }
    QFrame::keyPressEvent(e);
}

ImageBox::ImageBox(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void ImageBox::setPicture(popup::PictureRef picture) {
    m_picture = std::move(picture);
    update();
}

void ImageBox::paintEvent(QPaintEvent*) {
    if (!m_picture)
        return;
    const qreal dpr = devicePixelRatioF();
    // The size is asked for in device pixels: a 32 by 20 box at ratio 1.5 requests 48.
    const QImage image = m_picture->nearest(qRound(std::max(width(), height()) * dpr));
    if (image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), image);
}

void CaptionFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    // With a font height of 16 the top line runs at y = 8, behind the caption's middle.
    const QRect border = rect().adjusted(0, fm.height() / 2, -1, -1);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(border);
    const QString caption = title();
    const QRect label(6, 0, fm.horizontalAdvance(caption) + 4, fm.height());
    // Erases the border behind the caption, so it must come after drawRect and before drawText.
    p.fillRect(label, palette().color(QPalette::Window));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                             QPalette::WindowText));
    p.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, caption);
}

MultiLineTextBox::MultiLineTextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
}

QString MultiLineTextBox::text() const {
    QString t = toPlainText();
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t;
}

void MultiLineTextBox::setText(const QString& text) {
    QString t = text;
    // CR LF pairs go first; otherwise each would become two line breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setPlainText(t);
}

