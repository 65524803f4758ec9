// SPDX-License-Identifier: MIT
#pragma once

#include "popup_parts.h"

#include <QLineEdit>

namespace popup {

// The one-line field a popup is answered in. It asks for the keyboard when clicked into
// (a popup never has it otherwise), sends on Enter and lets go on Esc; its text is plain and
// bounded.
class ReplyEdit : public QLineEdit {
    Q_OBJECT
public:
    ReplyEdit(const QString& placeholder, const PartLook& look, QWidget* parent);

signals:
    // A press of the pointer into it: the popup should take the keyboard for it.
    void pressedInto();
    void submitted();
    // Esc: the keyboard goes back, the text stays.
    void left();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

} // namespace popup
