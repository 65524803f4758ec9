// SPDX-License-Identifier: MIT
#include "help_panel.h"

#include "commands/form.h"
#include "layout.h"

#include <QEvent>
#include <QHash>
#include <QMouseEvent>

#include <array>

namespace helppanel {

namespace {

// The texts are shown exactly as written, spacing and wording included.
const std::array<HelpText, 19> kHelp = {{
    {"Check1",
     "This option will Autosize the popup form. When selected, the Height and Width are used as "
     "additional width and height, i.e. when autosize is selected and 1000 is entered in the "
     "width, the popup message form will be autosized then an additional 1000 will be added to "
     "the width."},
    {"Check2",
     "This option will display a Lock Button (Pin) on the popup form, when clicked it prevent "
     "the popup form from disappearing until it is either un-checked or the close button is "
     "clicked."},
    {"Check3",
     "This option will display a Close Button (X) on the popup form, when clicked it closes the "
     "popup form."},
    {"Check4",
     "This option will display a Arrow Button (Down Arrow) on the popup form, when clicked it "
     "fires an event that can be captured to use as you see fit."},
    {"Check5",
     "This option will allow the user to click on the popup message and Lock it in place. If "
     "not displayed the Close button will appear when the popup is clicked, if visible the Lock "
     "Button will highlight showing the locked state."},
    {"Check6",
     "This option will highlight the active text line by underlining, turning blue and making "
     "the cursor a hand."},
    {"Check7",
     "This option will remember the users last location that a popup message was dragged to "
     "and display subsequent popups at that location."},
    {"Label1",
     "The popup message window has 8 built in color schemes, or you specify your own."},
    {"Label4",
     "The popup message window has 6 commonly used built in 16x16 and 32x32 Pictures, or you "
     "specify your own."},
    {"Label22",
     "Unlike other popup message controls, This option will display a a message in any of the "
     "four corners of the screen, taking into account task bars."},
    {"Label12",
     "The popup message window has the ability to prevent multiple windows from overlaying "
     "each other. The Horizontal and Vertical options dictate the direction where a popup will "
     "be placed to prevent overlay."},
    {"Label5",
     "The text within the popup message window can be aligned using the standard Left, Center "
     "and Right options"},
    {"Label25",
     "This option allows for the message box to either Fade in or Scroll into view."},
    {"Label26",
     "This option will display the message as the new Office 2003 style or the Classic "
     "Messenger style."},
    {"Label9",
     "This setting will set the Width of the message box. When Autosize is selected, the "
     "Height and Width are used as additional width and height, i.e. when autosize is selected "
     "and 1000 is entered in the width, the popup message form will be autosized then an "
     "additional 1000 will be added to the width."},
    {"Label10",
     "This setting will set the Height of the message box. When Autosize is selected, the "
     "Height and Width are used as additional width and height, i.e. when autosize is selected "
     "and 1000 is entered in the width, the popup message form will be autosized then an "
     "additional 1000 will be added to the width."},
    {"Label8",
     "The speed at which the popup message window will fade into view (NOTE: These are NOT "
     "seconds, merely a numeric identifier to allow None, Slow, Medium and Fast type settings)"},
    {"Label6",
     "The speed at which the popup message window stay into view before beginning its fade.  "
     "Setting this to Zero will cause the message window to stay visible until the close "
     "button is clicked. (NOTE: These are NOT seconds, merely a numeric identifier to allow "
     "None, Slow, Medium and Fast type settings)"},
    {"Label7",
     "The speed at which the popup message window will fade out of view (NOTE: These are NOT "
     "seconds, merely a numeric identifier to allow None, Slow, Medium and Fast type settings)"},
}};

// Both strings are row names of the layout table, resolved by formObject() in install(). The first
// must name a QLabel and the second a widget, because install() uses both results without a null
// check.
struct Heading {
    const char* label;
    const char* field;
};

// Each field and the label that heads it.
const std::array<Heading, 18> kHeadings = {{
    {"Label1", "Combo1"},   {"Label4", "Combo2"},
    {"Label9", "Text3"},    {"Label10", "Text4"},
    {"Label22", "Combo8"},  {"Label24", "Text6"},
    {"Label23", "Text5"},   {"Label12", "Combo7"},
    {"Label5", "Combo3"},   {"Label8", "Combo4"},
    {"Label6", "Combo5"},   {"Label7", "Combo6"},
    {"Label27", "Combo11"}, {"Label25", "Combo9"},
    {"Label26", "Combo10"}, {"Label2", "Text1"},
    {"Label3", "Text2"},    {"Label18", "List1"},
}};

// Sets Label13 from the mouse moves of the described widgets and of the bare window.
class HitAreas : public QObject {
public:
    // Being a child of the main window, the filter is deleted with it. Label13 is read here once,
    // so the form must already be filled.
    explicit HitAreas(Form& f) : QObject(f.MainFrm), m_label(f.Label13) {}

    // Adding the same widget again replaces its text. The widget is only watched, not owned.
    void add(QWidget* w, const QString& text) {
        m_texts.insert(w, text);
        // Without tracking, Qt delivers moves only while a mouse button is held down.
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseMove) {
            // Qt passes a move a widget leaves unhandled on to its parent: the event counts
            // only for the widget under the pointer, so a move over a list or a text box
            // never reaches the window's handler.
            auto* w = static_cast<QWidget*>(watched);
            // The position is relative to the watched widget. If a move over Label11, which has no
            // text of its own, is passed on to the window, childAt() finds the label there and the
            // panel keeps its previous text.
            if (!w->childAt(static_cast<QMouseEvent*>(e)->position().toPoint())) {
                const auto it = m_texts.constFind(watched);
                if (it != m_texts.constEnd())
                    m_label->setText(*it);
            }
        }
        // The move is only observed. Returning true would keep it from the widget, and selecting
        // text with the mouse in a text box would stop working.
        return false;
    }

private:
    QLabel* m_label;
    // Keyed by widget address; the bare window is an entry like the others, with an empty text.
    QHash<const QObject*, QString> m_texts;
};

// Drops one colon at the end, so "Grab Bar:" becomes "Grab Bar". A text without one, or an empty
// text, comes back unchanged.
QString withoutColon(QString s) {
    if (s.endsWith(u':'))
        s.chop(1);
    return s;
}

// Builds each swatch's accessible name from the captions around it, as a swatch has no caption of
// its own. Picture2 joins "Main Form:" and "Start:" into "Main Form Start colour"; Picture6 has no
// column label and becomes "Grab Bar Buttons colour". The captions are read once, so the labels
// must exist by then.
void nameSwatches(Form& f) {
    const struct {
        PictureBox* swatch;
        QLabel* row;
        QLabel* column;
    } swatches[] = {
        {f.Picture2, f.Label19, f.Label14}, {f.Picture3, f.Label19, f.Label15},
        {f.Picture4, f.Label20, f.Label16}, {f.Picture5, f.Label20, f.Label17},
        {f.Picture6, f.Label21, nullptr},
    };
    for (const auto& s : swatches) {
        QString name = withoutColon(s.row->text());
        if (s.column)
            name += u' ' + withoutColon(s.column->text());
        s.swatch->setAccessibleName(name + QStringLiteral(" colour"));
    }
}

} // namespace

// Looks the widget up afresh on each call. The result is null when the name has no row or the
// row's object is not a widget.
QWidget* HelpText::widget(const Form& f) const {
    return qobject_cast<QWidget*>(formObject(f, name));
}

std::span<const HelpText> helpTexts() { return kHelp; }

// Needs a form whose rows are all filled, which is why the window calls it after build(). Call it
// once per form: a second call would install a second filter on the same widgets.
void install(Form& f) {
    auto* areas = new HitAreas(f);
    // The empty text clears the panel when the pointer moves onto the bare window.
    areas->add(f.MainFrm, QString());
    for (const HelpText& h : kHelp)
        areas->add(h.widget(f), QString::fromUtf8(h.text));

    // The same help for keyboard and screen-reader users: each field is named by the label
    // above it and described by that label's text; a check box by its own.
    auto helpOf = [&f](const QWidget* w) {
        for (const HelpText& h : kHelp)
            if (h.widget(f) == w)
                return QString::fromUtf8(h.text);
        // Some headings have no help text, Label24 and Label27 among them. Their fields get an
        // empty description.
        return QString();
    };
    for (const Heading& h : kHeadings) {
        auto* label = qobject_cast<QLabel*>(formObject(f, h.label));
        auto* field = qobject_cast<QWidget*>(formObject(f, h.field));
        label->setBuddy(field);
        // Copies the caption as it stands now, colon included, as in "Width:". A later change to
        // the label does not reach the field's name.
        field->setAccessibleName(label->text());
        field->setAccessibleDescription(helpOf(label));
    }
    // Check8 and Check9 are left out because they have no entry in kHelp.
    for (QCheckBox* c : {f.Check1, f.Check2, f.Check3, f.Check4, f.Check5, f.Check6, f.Check7})
        c->setAccessibleDescription(helpOf(c));
    nameSwatches(f);
}

} // namespace helppanel
