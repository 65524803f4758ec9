// SPDX-License-Identifier: MIT
#pragma once

// The notification centre's list: one view over the model, its rows painted as cards by a
// delegate, so that a thousand entries cost no widget each.

#include "popup/popup_theme.h"

#include <QDateTime>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QUrl>

namespace notifyd {

class NotificationModel;

// What can be pressed on a row: its close or clear button, an action button, a link.
struct RowPart {
    enum Kind { Close, Action, Link } kind;
    QRect rect;
    QString key; // the action's key, the link's address
};

class CenterDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CenterDelegate(QObject* parent = nullptr);

    // `theme` complete (popup::themeInForce).
    void setLook(const popup::PopupTheme& theme);
    void setNow(const QDateTime& now) { m_now = now; }
    // What an entry's row says of its age at that time.
    QString ageOf(const QModelIndex& index) const;
    // The part the keyboard is on in the current row, -1 for the row itself.
    void setFocusedPart(int part) { m_focusedPart = part; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The reply field of an open entry (a row's widget) goes on its row's last line.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // The parts of the row at `rect`, in Tab order.
    QList<RowPart> parts(const QRect& rect, const QModelIndex& index) const;

private:
    struct Layout;
    Layout layout(const QRect& rect, const QModelIndex& index) const;
    QString bodyHtml(const QModelIndex& index) const;

    popup::PopupTheme m_theme;
    QDateTime m_now;
    int m_focusedPart = -1;
};

class CenterView : public QTreeView {
    Q_OBJECT
public:
    CenterView(NotificationModel& model, QWidget* parent = nullptr);

    CenterDelegate& delegate() { return *m_delegate; }
    // The part of the current row the keyboard is on, -1 for the row itself.
    int focusedPart() const { return m_part; }
    // Presses a part of the row at `index` as a click would.
    void press(const QModelIndex& index, const RowPart& part);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
    bool focusNextPrevChild(bool next) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    // The delegate draws the whole row, its own ring for the current one included.
    void drawRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void setFocusedPart(int part);
    // Open entries with a reply field get one, a widget of their row; others have none.
    void syncReplies();

    NotificationModel& m_model;
    CenterDelegate* m_delegate;
    int m_part = -1;
    QList<QPersistentModelIndex> m_replyRows;
};

} // namespace notifyd
