// SPDX-License-Identifier: MIT
#include "reply_field.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace popup {

namespace {

// A card's field: a quiet shade of its text over its background, as its buttons are.
constexpr int kCardFieldAlpha = 30;
constexpr int kPlaceholderAlpha = 140;

// The mix is worked out here and comes back opaque: at alpha 30 the top colour weighs 30/255,
// about 0.12, so black over white gives a grey of about 225.
QColor over(QColor top, int alpha, QColor under) {
    const qreal a = alpha / 255.0;
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                            float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
}

} // namespace

ReplyEdit::ReplyEdit(const QString& placeholder, const PartLook& look, QWidget* parent)
    : QLineEdit(parent) {
    setObjectName(QStringLiteral("reply"));
    setMaxLength(PopupReply::MaxLength);
    // QLineEdit shows its placeholder as plain text.
    setPlaceholderText(placeholder);
    setAccessibleName(placeholder);
    setFocusPolicy(Qt::StrongFocus);
    setClearButtonEnabled(false);
    QPalette p = palette();
    const QColor text = look.card ? *look.card->text : look.scheme.text;
    const QColor back = look.card ? *look.card->background : p.color(QPalette::Base);
    p.setColor(QPalette::Text, text);
    // In the card style the theme's text, background and accent must all be set, since they are
    // dereferenced unchecked. Without a card the palette's own base stays.
    p.setColor(QPalette::Base, look.card ? over(text, kCardFieldAlpha, back) : back);
    QColor hint = text;
    hint.setAlpha(kPlaceholderAlpha);
    p.setColor(QPalette::PlaceholderText, hint);
    if (look.card)
        p.setColor(QPalette::Highlight, *look.card->accent);
    setPalette(p);
    if (look.card)
        setFrame(false);
}

// The signal goes out before QLineEdit handles the press, so a directly connected popup can ask
// for the keyboard first.
void ReplyEdit::mousePressEvent(QMouseEvent* e) {
    emit pressedInto();
    QLineEdit::mousePressEvent(e);
}

// Enter and Esc end here, accepted: they reach neither QLineEdit, whose returnPressed therefore
// stays silent, nor the parent widget's key handling. Other keys edit as usual.
void ReplyEdit::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit submitted();
        e->accept();
        return;
    case Qt::Key_Escape:
        emit left();
        e->accept();
        return;
    default:
        QLineEdit::keyPressEvent(e);
    }
}

} // namespace popup
