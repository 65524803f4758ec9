// SPDX-License-Identifier: MIT
#pragma once

#include "dispids.h"
#include "variant.h"

#include <QList>
#include <QObject>

#include <stdexcept>

namespace popup {

// Raised by a call on the dispatch boundary that cannot be honoured. The message names what
// was wrong in words a user understands.
class DispatchError : public std::runtime_error {
public:
    explicit DispatchError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The control's late-bound interface: property put, put by reference and method call by
// dispatch identifier, and the control's events as signals. The demo window talks to the
// control only through this, so a recorder can stand in for it in tests.
class Dispatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void put(DispId id, const Variant& value) = 0;
    virtual void putRef(DispId id, const Variant& value) = 0;
    virtual Variant call(DispId id, const QList<Variant>& args) = 0;

signals:
    // Every event, by its position in the control's event list.
    void controlEvent(int position, qint32 popupId);

    void PopupWindowShow(qint32 popupId);
    void PopupFadeInComplete(qint32 popupId);
    void PopupFadeOutBegin(qint32 popupId);
    void PopupClick(qint32 popupId);
    void PopupMouseEnter(qint32 popupId);
    void PopupMouseLeave(qint32 popupId);
    void PopupLockButtonClick(qint32 popupId);
    void PopupArrowButtonClick(qint32 popupId);
    void PopupDragBegin(qint32 popupId);
    void PopupDragEnd(qint32 popupId);
    void PopupActionTextClick(qint32 popupId);
    void PopupWindowClose(qint32 popupId);
    void PopupCloseButtonClick(qint32 popupId);
    void PopupLockChange(qint32 popupId);

protected:
    // Emits the named signal of `event`, then the general one.
    void raiseEvent(ControlEvent event, qint32 popupId);
};

} // namespace popup
