// SPDX-License-Identifier: MIT
#pragma once

#include "dispatch/units.h"
#include "popup/picture.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QWidget>

// The kinds of widget the demo window is made of, where Qt's own need a small addition.

// A pick-only drop-down list. It starts with no selection and appending keeps it that way.
// Click is raised for a user's pick and, at once, when code sets the selected position.
class DropDownList : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownList(QWidget* parent = nullptr);

    void append(const QString& entry);
    void setListIndex(int position);
    qint16 listIndex() const { return qint16(currentIndex()); }
    qint16 listCount() const { return qint16(count()); }

signals:
    void click();
};

// A bordered panel with a background colour that may hold other widgets. Colours are
// 0x00BBGGRR values, as the control takes them.
class PictureBox : public QFrame {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    quint32 backColor() const { return m_back; }
    void setBackColor(quint32 bgr);

    // Children are placed from the inside of the border.
    QPoint contentOrigin() const { return {frameWidth(), frameWidth()}; }

signals:
    void click();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    quint32 m_back = 0;
};

// A borderless picture display that stretches its picture to its own size. From a picture
// holding several sizes it draws the one nearest its size, so it stays sharp.
class ImageBox : public QWidget {
    Q_OBJECT
public:
    explicit ImageBox(QWidget* parent = nullptr);

    popup::PictureRef picture() const { return m_picture; }
    void setPicture(popup::PictureRef picture);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    popup::PictureRef m_picture;
};

// A captioned frame drawn the classic way: its border runs along the widget's edges and the
// caption sits on the top line, so what it holds has all of its area.
class CaptionFrame : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A multi-line text box: Enter is a line break, long lines wrap, no scroll bars. Its text
// is read with CR LF line breaks.
class MultiLineTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MultiLineTextBox(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
};

// Colour conversions between 0x00BBGGRR and QColor, shared with the popup control.
using popup::bgrFromColor;
using popup::colorFromBgr;
