// SPDX-License-Identifier: MIT
#pragma once

// What assistive technology (screen readers, AT-SPI) is told about a popup's painted parts,
// which Qt would otherwise show as plain fillers with nothing to do.

#include <QAccessibleWidget>

namespace popup {

class ActiveText;

// The active text as a link: named by its text, focusable, and pressed like a click.
class ActiveTextAccessible : public QAccessibleWidget {
public:
    explicit ActiveTextAccessible(ActiveText* text);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& action) override;

private:
    ActiveText* activeText() const;
};

// Makes Qt use the interfaces above for every popup from now on; calling it again does
// nothing.
void installAccessibility();

} // namespace popup
