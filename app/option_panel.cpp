// SPDX-License-Identifier: MIT
#include "option_panel.h"

#include "commands/form.h"
#include "commands/transfer.h"
#include "picture_loader.h"

namespace optionpanel {

void check1Click(Form& f) { f.Label11->setVisible(f.Check1->checkState() != Qt::Unchecked); }

void combo1Click(Form& f) { f.Frame1->setVisible(commands::customColoursChosen(f)); }

void combo2Click(Form& f) {
    if (commands::customPictureChosen(f)) {
        if (f.Option1->isChecked()) {
            f.Image1->hide();
            f.Image2->show();
        } else {
            f.Image2->hide();
            f.Image1->show();
        }
        f.Command3->show();
    } else {
        f.Command3->hide();
        f.Image1->hide();
        f.Image2->hide();
    }
}

void option1Click(Form& f) {
    f.Image2->setVisible(commands::customPictureChosen(f));
    f.Image1->hide();
}

void option2Click(Form& f) {
    f.Image2->hide();
    f.Image1->setVisible(commands::customPictureChosen(f));
}

void swatchClick(Form& f, PictureBox* swatch) {
    // Com1 keeps one colour for all five swatches: a cancel must not hand one swatch the
    // colour confirmed for another, so only a confirmation changes the swatch.
    if (f.Com1->showColor(f.MainFrm, swatch->backColor()))
        swatch->setBackColor(f.Com1->color());
}

void command3Click(Form& f) {
    f.Com1->showOpen(f.MainFrm);
    const QString path = f.Com1->fileName();
    if (path.isEmpty())
        return;
    // Both previews and the popup share one picture object.
    f.Image1->setPicture(pictureloader::load(path));
    f.Image2->setPicture(f.Image1->picture());
}

void command1Click(Form& f) {
    f.Quorvel_Message1->call(popup::DispId::ResetDragLocations, {});
}

} // namespace optionpanel
