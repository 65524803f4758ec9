// SPDX-License-Identifier: MIT
#pragma once

// What a screen reader reaches in the centre's list: its rows, and in each row the buttons
// and links the delegate draws there (its actions, its close or clear button, the links in
// its body) and its reply field. Nothing is made until a reader asks, so a list of a thousand
// costs nothing while none runs.

#include <QModelIndex>

class QAccessibleInterface;
class QObject;
class QString;

namespace notifyd {

class CenterView;

// For QAccessible::installFactory: the list's interface for a CenterView.
QAccessibleInterface* centerAccessibleFactory(const QString& className, QObject* object);
// The interface of a part of a row (its place in CenterDelegate::parts), or of the row itself
// for -1; null while no reader asked for the list.
QAccessibleInterface* centerRowInterface(CenterView* view, const QModelIndex& row, int part);

} // namespace notifyd
