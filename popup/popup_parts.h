// SPDX-License-Identifier: MIT
#pragma once

// The painted pieces a popup is made of. Each one only draws itself and reports what the
// pointer did to it through its signals; the popup window decides what that means.

#include "appearance.h"
#include "markup_reader.h"

#include <QAbstractButton>
#include <QBasicTimer>
#include <QLabel>
#include <QMargins>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QTextLayout>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace popup {


// Every distance of a popup's layout, for building it and for measuring the room its texts
// leave, so the two never disagree.
struct PopupMetrics {
    QMargins frame;     // around the grab bar and the content, inside the body
    QMargins barInside; // around the bar's buttons
    int barSpacing;     // between the bar's buttons
    QMargins content;   // around the picture and the texts
    int pictureSpacing; // between the picture and the texts
    int textSpacing;    // between the active text and the message, and below it
    int progressHeight;
    int actionSpacing;  // between action buttons
    int pictureSide;
    bool pictureAbove;
    QSize minimum;      // the smallest popup
    int defaultWidth;   // a popup that neither sizes itself nor is given a width
    int minTextWidth;   // the texts' width when the popup sizes itself
    int maxTextWidth;
    // The width around the texts: frame, content margins and a picture beside them.
    int chromeWidth(bool hasPicture) const;
};
PopupMetrics popupMetrics(const PopupOptions& o);

// How the bar and the body paint themselves: colours, style, and whether with gradients
// and ornaments.
struct PartLook {
    Scheme scheme;
    StyleMetrics style;
    bool styleFlag; // gradients and ornaments
    // PopupStyle::Card: the complete theme it is drawn in, in place of the scheme.
    std::optional<PopupTheme> card;
};
// A card's look: its theme's colours as a scheme too, for the parts both kinds share.
PartLook cardLook(const PopupTheme& theme);

enum class ButtonKind { Lock, Arrow, Close };

// A grab-bar button drawn as a vector glyph in the buttons colour.
class BarButton : public QAbstractButton {
    Q_OBJECT
public:
    BarButton(ButtonKind kind, QColor colour, int size, QWidget* parent);
    // Drawn only while `shown` (a card's, while the pointer is over it), under the pointer
    // or with the focus; it is there for the keyboard and screen readers all the time.
    void setQuiet(bool quiet);
    void setGlyphShown(bool shown);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    ButtonKind m_kind;
    QColor m_colour;
    bool m_quiet = false;
    bool m_glyphShown = true;
};

// The strip along the top: the popup's handle for dragging, and home of its buttons.
class GrabBar : public QWidget {
    Q_OBJECT
public:
    GrabBar(const PartLook& look, bool draggable, QWidget* parent);

signals:
    // Left-button press, pointer moves and release, in global coordinates.
    void pressed(QPoint global);
    void moved(QPoint global);
    void released(QPoint global);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    PartLook m_look;
};

// The popup's face: frame and body colours; a click on it counts as a click on the popup.
class PopupBody : public QWidget {
    Q_OBJECT
public:
    PopupBody(const PartLook& look, QWidget* parent);
    void setLook(const PartLook& look);

signals:
    // A press and a release of the same button on the body; `touch` when a finger made them.
    void clicked(Qt::MouseButton button, bool touch);
    // A card has no grab bar: it is dragged by its body. Left-button press, pointer moves
    // and release, in global coordinates.
    void pressed(QPoint global);
    void moved(QPoint global);
    void released(QPoint global);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    PartLook m_look;
    bool m_down = false;
    // The button whose press the body took; AllButtons once two were down together.
    Qt::MouseButton m_button = Qt::NoButton;
};

// The clickable first line. It reacts, like a link, only where its laid-out text is: the
// rest of its row belongs to the body, so a click there is a click on the popup.
class ActiveText : public QWidget {
    Q_OBJECT
public:
    ActiveText(const QString& text, Qt::Alignment align, bool highlight, QColor link,
               QWidget* parent);

    QString text() const { return m_text; }
    // At most `height` tall: the start that fits ends with "…" (at least its first line
    // shows); negative for the whole text.
    void setMaximumTextHeight(int height);
    bool isElided() const { return m_elided; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // True where a glyph run of the text lies: each laid-out line's own extent.
    bool onText(QPointF pos) const;
    const QTextLayout& laidOut(int width) const;
    qreal layOutText(const QString& text, int width) const;
    void setHighlighted(bool on);

    QString m_text;
    int m_maxHeight = -1;
    mutable bool m_elided = false;
    Qt::Alignment m_align;
    bool m_highlight;
    bool m_on = false;
    QColor m_link;
    QPalette m_normal;
    mutable QTextLayout m_layout;
    mutable int m_laidOutWidth = -1;
};

// The message under the active text, wrapped: plain text, or rich text built from simple
// markup (popup/markup_reader.h), whose links the pointer and Tab reach. It opens nothing
// itself: a link clicked, or entered from the keyboard, is reported; a click anywhere else
// goes on to the body.
class MessageText : public QLabel {
    Q_OBJECT
public:
    explicit MessageText(QWidget* parent);

    void setPlain(const QString& text);
    // `runs` as markup::read() gives them, drawn as rich text with links in `link`.
    void setRich(const QList<markup::Run>& runs, QColor link, bool hasLinks);
    // The whole text without tags, as assistive technology reads it, also when the popup
    // shows only its start.
    QString plainText() const { return m_plain; }
    // Shows as much of the start as fits in `height` at the label's width, ended by "…";
    // the whole text when all of it fits.
    void fitHeight(int height);
    bool isElided() const { return m_elided; }
    // Its longest line's width, unwrapped.
    int naturalWidth() const;
    int heightForWidth(int width) const override;

signals:
    void linkClicked(const QUrl& url);

protected:
    void focusInEvent(QFocusEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // The text's first `length` characters (of the plain text) and "…".
    void showStart(qsizetype length);
    void showWhole();

    QString m_plain;
    QList<markup::Run> m_runs; // empty for plain text
    QColor m_link;
    bool m_elided = false;
    bool m_linkReported = false;
    // The last height measured, and what it was measured for.
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
    mutable Qt::TextFormat m_measuredFormat = Qt::AutoText;
};

// The picture at its exact size, painted at the device's pixel ratio.
class PictureWidget : public QWidget {
    Q_OBJECT
public:
    PictureWidget(PopupPicture picture, QIcon custom, int size, QWidget* parent);
    // A card draws the message-box pictures as flat signs in its accent.
    void setFlatSigns(const QColor& accent) { m_accent = accent; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PopupPicture m_picture;
    QIcon m_custom;
    QColor m_accent; // invalid: the platform style's icons
};

// A slim bar for a popup's progress, in the scheme's colours; Busy runs a block to and fro.
// A QProgressBar underneath, so assistive technology reads it as one, with its value.
class ProgressBar : public QProgressBar {
    Q_OBJECT
public:
    ProgressBar(const PartLook& look, int height, QWidget* parent);
    // 0..100, or PopupMessage::Busy.
    void setProgress(int progress);
    bool isBusy() const { return minimum() == maximum(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void timerEvent(QTimerEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void runBusyClock();
    PartLook m_look;
    QBasicTimer m_busyClock;
    int m_busyStep = 0;
};

// A button under the message, in the grab bar's colours, labelled in the buttons colour.
// Given an icon it shows the icon alone, with the label as its tooltip and accessible name.
class ActionButton : public QPushButton {
    Q_OBJECT
public:
    ActionButton(const QString& key, const QString& label, const QIcon& icon, const PartLook& look,
                 QWidget* parent);
    QString key() const { return m_key; }
    bool showsIcon() const { return !icon().isNull(); }
    // The icon's side for this button's font: a size themes draw, never taller than the button.
    int iconSide() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_key;
    PartLook m_look;
};

// Widest line of `text`, so a popup that sizes itself fits its longest line.
int widestLine(const QString& text, const QFontMetrics& fm);

} // namespace popup
