// SPDX-License-Identifier: MIT
#pragma once

#include "notification.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QIcon>

#include <memory>
#include <vector>

namespace notifyd {

class History;
class NotificationServer;
class Presenter;

// Shows a history entry again as a new notification (hid 0: the newest) and takes it out of
// history: its new id, 0 when there is no such entry or the file would not let it go (why in
// `problem`).
uint popHistory(History& history, NotificationServer& protocol, uint hid, QString* problem = nullptr);

// What the notification centre lists: the notifications open (from the presenter) and
// history (from History), grouped by application. A tree: top-level rows, newest first by
// their newest entry, are a group of two or more entries of one application (its entries
// below, newest first) or a lone entry. History is read once and then followed; pictures of
// past entries are looked up by name only when a view asks for them.
class NotificationModel : public QAbstractItemModel {
    Q_OBJECT
    Q_PROPERTY(int totalCount READ totalCount NOTIFY totalCountChanged)
public:
    enum Kind { Group, Open, Past };
    Q_ENUM(Kind)
    enum Role {
        KindRole = Qt::UserRole,
        IdRole,       // uint: the notification's id (Open), the entry's (Past), 0 (Group)
        AppNameRole,  // QString
        SummaryRole,  // QString
        BodyRole,     // QString: simple markup, showing what the popup would show
        IconRole,     // QIcon; for a group the application's
        TimeRole,     // QDateTime it arrived (a group: its newest)
        CountRole,    // int: entries in a group, 1 for an entry
        ActionsRole,  // QVariantList of QVariantMap {"key", "label"}
        HasDefaultActionRole, // bool
        UrgencyRole,  // int, popup::Urgency
        GroupKeyRole, // QString: the application the entry is grouped under
        ReplyRole,    // QVariantMap {"placeholder", "sendLabel"} of an open entry's reply field; none else
    };
    Q_ENUM(Role)

    // `history` may be null: only open notifications are listed.
    NotificationModel(NotificationServer& protocol, Presenter& presenter, History* history,
                      QObject* parent = nullptr);
    ~NotificationModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Each is false (0) when nothing was done.
    // Open: its default action as a popup click, else dismissed; Past: shown again as a
    // popup (a history pop), which takes it out of the past.
    Q_INVOKABLE bool activate(const QModelIndex& index);
    Q_INVOKABLE bool invokeAction(const QModelIndex& index, const QString& key);
    // Open with a reply field: `text` sent to its client as from its popup's field.
    Q_INVOKABLE bool reply(const QModelIndex& index, const QString& text);
    // The open entries with a reply field.
    QModelIndexList repliable() const;
    // Open: closed for the user (2); Past: removed from history; Group: the group cleared.
    Q_INVOKABLE bool dismiss(const QModelIndex& index);
    Q_INVOKABLE bool clearGroup(const QModelIndex& index);
    // Every open notification dismissed (2) and history cleared; how many entries went.
    Q_INVOKABLE int clearAll();
    // Every entry listed, open and past.
    int totalCount() const;
    // The pictures of past entries and groups, looked up for a view, let go: read again
    // when next asked for. For when no view shows them (the centre closed).
    void dropPictures();
    // Reads everything again (history opened late): a reset.
    void reload();

    // The group key of a notification: its desktop entry when sent, else its app name.
    static QString groupKey(const Notification& n);
    // What a screen reader hears of a group's header: "Mail, 2 notifications".
    static QString groupName(const QString& appName, int count);

signals:
    void totalCountChanged(int count);

private:
    struct Entry;
    struct Bucket;
    class Impl;
    std::unique_ptr<Impl> d;
    friend class Impl;
};

} // namespace notifyd
