// SPDX-License-Identifier: MIT
#include "event_log.h"

#include "form.h"

namespace commands {

namespace {

// Null marks an event the log leaves out; eventLine turns it into an empty string, on which
// logEvent returns before touching the list.
const char* logLabel(popup::ControlEvent event) {
    using popup::ControlEvent;
    switch (event) {
    case ControlEvent::PopupActionTextClick: return "PopupActionTextClick: ";
    case ControlEvent::PopupWindowClose: return "Popup Window Close: ";
    case ControlEvent::PopupCloseButtonClick: return "PopupCloseButtonClick: ";
    default: return nullptr;
    }
}

} // namespace

QString eventLine(popup::ControlEvent event, qint32 popupId) {
    const char* label = logLabel(event);
    return label ? QString::fromLatin1(label) + QString::number(popupId) : QString();
}

void logEvent(Form& f, popup::ControlEvent event, qint32 popupId) {
    const QString line = eventLine(event, popupId);
    if (line.isEmpty())
        return;
    // Removing row 0 before adding keeps the count within kLogCapacity. takeItem ends the list's
    // ownership of the item, so it must be deleted here.
    if (f.List1->count() >= kLogCapacity)
        delete f.List1->takeItem(0);
    f.List1->addItem(line);
    // addItem returns nothing, so the new line is fetched back as the last row.
    QListWidgetItem* last = f.List1->item(f.List1->count() - 1);
    f.List1->setCurrentItem(last);
    f.List1->scrollToItem(last);
}

void clearLog(Form& f) { f.List1->clear(); }

} // namespace commands
