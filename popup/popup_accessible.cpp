// SPDX-License-Identifier: MIT
#include "popup_accessible.h"

#include "popup_parts.h"

namespace popup {

// Presents a popup's active text to assistive technology as a link. installAccessibility registers
// accessibleFor with Qt, which consults it when it needs an object's interface; an ActiveText gets
// an ActiveTextAccessible, and other objects fall through to Qt's own choice. A press asked for
// through that interface ends in the text's clicked signal.
ActiveTextAccessible::ActiveTextAccessible(ActiveText* text)
    : QAccessibleWidget(text, QAccessible::Link) {}

ActiveText* ActiveTextAccessible::activeText() const {
    return static_cast<ActiveText*>(widget());
}

QString ActiveTextAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return activeText()->text();
    return QAccessibleWidget::text(t);
}

QAccessible::State ActiveTextAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.focusable = true;
    s.linked = true;
    return s;
}

QStringList ActiveTextAccessible::actionNames() const {
    QStringList names = QAccessibleWidget::actionNames();
    // Removed before it is prepended, so the press action is listed once, and first, even when the
    // base class offers it too.
    names.removeAll(pressAction());
    names.prepend(pressAction());
    return names;
}

void ActiveTextAccessible::doAction(const QString& action) {
    if (action != pressAction()) {
        QAccessibleWidget::doAction(action);
        return;
    }
    // What a click on the text would do, as long as a click could reach it.
    if (widget()->isEnabled() && widget()->isVisible())
        emit activeText()->clicked();
}

namespace {

QAccessibleInterface* accessibleFor(const QString&, QObject* object) {
    if (auto* text = qobject_cast<ActiveText*>(object))
        return new ActiveTextAccessible(text);
    return nullptr;
}

} // namespace

void installAccessibility() {
    // The static's initializer runs once per process, however many controls call this.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace popup
