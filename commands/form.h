// SPDX-License-Identifier: MIT
#pragma once

#include "widgets/common_dialog.h"
#include "widgets/widgets.h"
#include "dispatch/dispatch.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

// The demo window as the handlers see it: every widget by its name, the control, the common
// dialogs and the window's one variable. Owned by the window; each row of its layout table
// fills one member when the window is built, and the pointers stay fixed from then on.
struct Form {
    QWidget* MainFrm = nullptr;
    popup::Dispatch* Quorvel_Message1 = nullptr;
    CommonDialog* Com1 = nullptr;
    QTimer* Timer1 = nullptr;
    qint16 tickCounter = 0;
    bool closing = false; // set when the window is closed; running commands stop

    DropDownList *Combo1 = nullptr, *Combo2 = nullptr, *Combo3 = nullptr, *Combo4 = nullptr,
                 *Combo5 = nullptr, *Combo6 = nullptr, *Combo7 = nullptr, *Combo8 = nullptr,
                 *Combo9 = nullptr, *Combo10 = nullptr, *Combo11 = nullptr;
    QCheckBox *Check1 = nullptr, *Check2 = nullptr, *Check3 = nullptr, *Check4 = nullptr,
              *Check5 = nullptr, *Check6 = nullptr, *Check7 = nullptr, *Check8 = nullptr,
              *Check9 = nullptr;
    QRadioButton *Option1 = nullptr, *Option2 = nullptr;
    MultiLineTextBox *Text1 = nullptr, *Text2 = nullptr;
    QLineEdit *Text3 = nullptr, *Text4 = nullptr, *Text5 = nullptr, *Text6 = nullptr;
    PictureBox *Picture1 = nullptr, *Picture2 = nullptr, *Picture3 = nullptr,
               *Picture4 = nullptr, *Picture5 = nullptr, *Picture6 = nullptr;
    ImageBox *Image1 = nullptr, *Image2 = nullptr;
    QListWidget* List1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QPushButton *Command1 = nullptr, *Command3 = nullptr, *Command4 = nullptr,
                *Command5 = nullptr, *Command6 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr,
           *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr,
           *Label9 = nullptr, *Label10 = nullptr, *Label11 = nullptr, *Label12 = nullptr,
           *Label13 = nullptr, *Label14 = nullptr, *Label15 = nullptr, *Label16 = nullptr,
           *Label17 = nullptr, *Label18 = nullptr, *Label19 = nullptr, *Label20 = nullptr,
           *Label21 = nullptr, *Label22 = nullptr, *Label23 = nullptr, *Label24 = nullptr,
           *Label25 = nullptr, *Label26 = nullptr, *Label27 = nullptr;
};
