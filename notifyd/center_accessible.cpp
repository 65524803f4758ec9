// SPDX-License-Identifier: MIT
#include "center_accessible.h"

#include "center_view.h"
#include "notification_model.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>

#include <vector>

namespace notifyd {

namespace {

// Gives assistive tools a tree for the view: a list, its rows, and under a row the buttons and
// links that the delegate lays out and that are no widgets of their own. The factory hands Qt a
// ListAccessible, which makes row and part interfaces on demand in interfaceOf, registers them
// with Qt and deletes them when their row goes. Rows and parts keep a persistent index and ask the
// view, delegate and model again on each call, so they hold no text or geometry that could go
// stale. Model and view signals mark the row order for rebuilding.
class ListAccessible;

// A row's part as the delegate lays it out: found again by its place among the row's parts.
class PartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PartAccessible(ListAccessible* list, CenterView* view, const QPersistentModelIndex& row, int part)
        : m_list(list), m_view(view), m_row(row), m_part(part) {}

    // Lays the row out afresh on each call. The result is empty once the view or row is gone, or
    // when the row now has too few parts: part 2 needs at least three. Callers must test it before
    // use.
    std::optional<RowPart> part() const {
        if (!m_view || !m_row.isValid())
            return {};
        const QList<RowPart> parts = m_view->delegate().parts(m_view->visualRect(m_row), m_row);
        if (m_part >= parts.size())
            return {};
        return parts[m_part];
    }
    bool isValid() const override { return part().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        const std::optional<RowPart> p = part();
        if (!p || t != QAccessible::Name)
            return {};
        switch (p->kind) {
        // The same button closes one notification on an entry but clears all of them on a group,
        // so its name depends on the row's kind.
        case RowPart::Close:
            return m_row.data(NotificationModel::KindRole).toInt() == NotificationModel::Group
                       ? CenterView::tr("Clear")
                       : CenterView::tr("Close");
        case RowPart::Action:
            // The part carries the action's key; the label to read out comes from the model's
            // action with that key.
            for (const QVariant& v : m_row.data(NotificationModel::ActionsRole).toList())
                if (v.toMap().value(QStringLiteral("key")).toString() == p->key)
                    return v.toMap().value(QStringLiteral("label")).toString();
            return {};
        case RowPart::Link:
            return p->key;
        }
        return {};
    }
    QRect rect() const override {
        const std::optional<RowPart> p = part();
        if (!p)
            return {};
        // The delegate works in viewport coordinates, while accessibility rectangles are in screen
        // coordinates.
        return QRect(m_view->viewport()->mapToGlobal(p->rect.topLeft()), p->rect.size());
    }
    QAccessible::Role role() const override {
        const std::optional<RowPart> p = part();
        return p && p->kind == RowPart::Link ? QAccessible::Link : QAccessible::Button;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.focusable = true;
        if (!m_view || !m_view->isVisible())
            s.invisible = true;
        // Focus needs all of these: the view has the keyboard, this row is current and this part
        // is the focused one. RowAccessible claims focus when focusedPart() is negative, so a row
        // and its part never both report it.
        s.focused = m_view && m_view->hasFocus() && m_view->currentIndex() == QModelIndex(m_row) &&
                    m_view->focusedPart() == m_part;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // Qt finds the action interface through this call. The cast matters because the second
        // base class has an address of its own within the object.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // The part is looked up at the moment of the press, so the action meets the row's present
        // layout, or does nothing if the part has gone.
        if (const std::optional<RowPart> p = part(); p && name == pressAction())
            m_view->press(m_row, *p);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // A plain pointer is enough: the list's destructor deletes the interfaces it made, so they do
    // not outlive it.
    ListAccessible* m_list;
    QPointer<CenterView> m_view;
    // Follows the row when others are inserted or removed around it, and turns invalid when the
    // row itself is removed.
    QPersistentModelIndex m_row;
    int m_part;
};

// A row: its name and description as the model gives them, its parts its children, then its
// reply field.
class RowAccessible : public QAccessibleInterface {
public:
    RowAccessible(ListAccessible* list, CenterView* view, const QPersistentModelIndex& row)
        : m_list(list), m_view(view), m_row(row) {}

    int partCount() const {
        return m_view && m_row.isValid()
                   ? int(m_view->delegate().parts(m_view->visualRect(m_row), m_row).size())
                   : 0;
    }
    QWidget* replyWidget() const { return m_view && m_row.isValid() ? m_view->indexWidget(m_row) : nullptr; }

    bool isValid() const override { return m_view && m_row.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    // The reply field, when open, counts as one child after the parts; child() must keep to the
    // same order.
    int childCount() const override { return partCount() + (replyWidget() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0, n = childCount(); i < n; ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0, n = childCount(); i < n; ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return m_row.data(Qt::AccessibleTextRole).toString();
        if (t == QAccessible::Description)
            return m_row.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect r = m_view->visualRect(m_row);
        // Covers the viewport's full width, not just the item's own rectangle, which in a tree
        // starts after the indentation.
        return QRect(m_view->viewport()->mapToGlobal(QPoint(0, r.top())), QSize(m_view->viewport()->width(), r.height()));
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.focusable = true;
        s.selectable = true;
        // A row scrolled out of the viewport, or inside a closed group, has no rectangle that
        // meets the viewport and so counts as invisible.
        if (!isValid() || !m_view->isVisible() || !m_view->viewport()->rect().intersects(m_view->visualRect(m_row)))
            s.invisible = true;
        if (isValid()) {
            s.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(m_row);
            s.focused = m_view->hasFocus() && m_view->currentIndex() == QModelIndex(m_row) && m_view->focusedPart() < 0;
            if (m_row.data(NotificationModel::KindRole).toInt() == NotificationModel::Group) {
                s.expandable = true;
                s.expanded = m_view->isExpanded(m_row);
                s.collapsed = !s.expanded;
            }
        }
        return s;
    }

    ListAccessible* m_list;
    QPointer<CenterView> m_view;
    QPersistentModelIndex m_row;
};

// The list: its rows in the order they show, a group's entries after it while it is open.
class ListAccessible : public QAccessibleWidget {
public:
    explicit ListAccessible(CenterView* view) : QAccessibleWidget(view, QAccessible::List), m_view(view) {}
    ~ListAccessible() override {
        // The handlers capture this object but are tied to the view, which may live longer, so
        // they are disconnected first.
        unwatch();
        for (const Cached& c : m_cache)
            QAccessible::deleteAccessibleInterface(c.id);
    }

    int childCount() const override { return int(rows().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<QPersistentModelIndex>& all = rows();
        return index >= 0 && index < int(all.size()) ? interfaceOf(all[std::size_t(index)], -1) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Rows alone are direct children of the list; a part's interface gives -1 here.
        const auto* row = dynamic_cast<const RowAccessible*>(child);
        if (!row)
            return -1;
        const std::vector<QPersistentModelIndex>& all = rows();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == row->m_row)
                return int(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex at = m_view->indexAt(m_view->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? interfaceOf(at, -1) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = m_view->currentIndex();
        if (!m_view->hasFocus() || !current.isValid())
            return nullptr;
        // When a part has the focus this returns the part itself, a grandchild of the list, so
        // that a screen reader announces the button and not the whole row.
        return interfaceOf(current, m_view->focusedPart());
    }

    // The row's (part -1) or its part's interface, made once and kept while the row is.
    QAccessibleInterface* interfaceOf(const QModelIndex& row, int part) const {
        // Row and part together are the key, with part -1 for the row itself. The id is stored and
        // turned back into the interface through Qt.
        for (const Cached& c : m_cache)
            if (c.part == part && c.row == row)
                return QAccessible::accessibleInterface(c.id);
        QAccessibleInterface* made =
            part < 0 ? static_cast<QAccessibleInterface*>(new RowAccessible(const_cast<ListAccessible*>(this), m_view, row))
                     : new PartAccessible(const_cast<ListAccessible*>(this), m_view, row, part);
        m_cache.push_back({QPersistentModelIndex(row), part, QAccessible::registerAccessibleInterface(made)});
        return made;
    }

private:
    struct Cached {
        QPersistentModelIndex row;
        int part;
        QAccessible::Id id;
    };

    // The view may be asked for before it has its model (its name is set first).
    void watch() const {
        QAbstractItemModel* model = m_view->model();
        // Runs on every rows() call, so an unchanged model must return here without connecting
        // again. With no model yet, both sides are null and m_dirty stays true.
        if (model == m_watched)
            return;
        unwatch();
        m_watched = model;
        m_dirty = true;
        if (!model)
            return;
        // The accessibility queries are const, yet the handlers have to change the cache.
        auto* self = const_cast<ListAccessible*>(this);
        const auto stale = [self] { self->forget(); };
        // These signals change which rows show or their order; opening and closing a group does so
        // without any change in the model. The removal and reset signals arrive after Qt has
        // invalidated the persistent indexes, which forget() relies on.
        for (auto c : {QObject::connect(model, &QAbstractItemModel::rowsRemoved, m_view, stale),
                       QObject::connect(model, &QAbstractItemModel::rowsInserted, m_view, stale),
                       QObject::connect(model, &QAbstractItemModel::rowsMoved, m_view, stale),
                       QObject::connect(model, &QAbstractItemModel::modelReset, m_view, stale),
                       QObject::connect(model, &QAbstractItemModel::layoutChanged, m_view, stale),
                       QObject::connect(m_view, &QTreeView::expanded, m_view, stale),
                       QObject::connect(m_view, &QTreeView::collapsed, m_view, stale)})
            m_connections.push_back(c);
    }
    void unwatch() const {
        for (const auto& c : m_connections)
            QObject::disconnect(c);
        m_connections.clear();
    }

    const std::vector<QPersistentModelIndex>& rows() const {
        watch();
        // Rebuilds the flat order from two levels. With group A open on three entries and group B
        // closed, A is 0, its entries 1 to 3 and B is 4.
        if (m_dirty) {
            m_rows.clear();
            // Returns the empty list but leaves m_dirty set, so the rows are read once a model is
            // there.
            if (!m_view->model())
                return m_rows;
            const QAbstractItemModel* model = m_view->model();
            for (int r = 0, n = model->rowCount(); r < n; ++r) {
                const QModelIndex top = model->index(r, 0);
                m_rows.emplace_back(top);
                if (m_view->isExpanded(top))
                    for (int c = 0, k = model->rowCount(top); c < k; ++c)
                        m_rows.emplace_back(model->index(c, 0, top));
            }
            m_dirty = false;
        }
        return m_rows;
    }
    // A row gone takes its interfaces with it; the order is read again when next asked.
    void forget() {
        m_dirty = true;
        std::vector<Cached> kept;
        for (Cached& c : m_cache) {
            // Rows that only moved, or sit in a group now closed, still have a valid index and
            // keep their interfaces. A removed row fails the test for itself and its parts alike,
            // as they share the index.
            if (c.row.isValid())
                kept.push_back(c);
            else
                QAccessible::deleteAccessibleInterface(c.id);
        }
        m_cache.swap(kept);
    }

    CenterView* m_view;
    mutable std::vector<QPersistentModelIndex> m_rows;
    mutable bool m_dirty = true;
    mutable std::vector<Cached> m_cache;
    mutable QPointer<QAbstractItemModel> m_watched;
    mutable std::vector<QMetaObject::Connection> m_connections;
};

// Defined down here because it needs the full ListAccessible.
QAccessibleInterface* PartAccessible::parent() const {
    return m_view && m_row.isValid() ? m_list->interfaceOf(m_row, -1) : nullptr;
}

QAccessibleInterface* RowAccessible::child(int index) const {
    const int parts = partCount();
    if (index >= 0 && index < parts)
        return m_list->interfaceOf(m_row, index);
    // The index just past the parts is the reply field: with three parts, 0 to 2 are parts and 3
    // is the field, or null when none is open.
    if (index == parts)
        if (QWidget* w = replyWidget())
            return QAccessible::queryAccessibleInterface(w);
    return nullptr;
}

} // namespace

// Qt calls this with class names from the object's class upwards; null for the others lets it go
// on to its other factories. Qt takes ownership of the interface returned.
QAccessibleInterface* centerAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("notifyd::CenterView") && object && object->isWidgetType())
        if (auto* view = qobject_cast<CenterView*>(object))
            return new ListAccessible(view);
    return nullptr;
}

QAccessibleInterface* centerRowInterface(CenterView* view, const QModelIndex& row, int part) {
    // With no assistive tool active, no interfaces are made at all.
    if (!QAccessible::isActive())
        return nullptr;
    // The cast gives null if the view's interface is not the one made by the factory above, and
    // the caller then gets null too.
    auto* list = dynamic_cast<ListAccessible*>(QAccessible::queryAccessibleInterface(view));
    return list && row.isValid() ? list->interfaceOf(row, part) : nullptr;
}

} // namespace notifyd
