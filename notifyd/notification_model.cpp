// SPDX-License-Identifier: MIT
#include "notification_model.h"

#include "history.h"
#include "presenter.h"

namespace notifyd {

class NotificationModel::Impl {};

NotificationModel::NotificationModel(Presenter&, History*, QObject* parent)
    : QAbstractItemModel(parent), d(std::make_unique<Impl>()) {}
NotificationModel::~NotificationModel() = default;
QModelIndex NotificationModel::index(int, int, const QModelIndex&) const { return {}; }
QModelIndex NotificationModel::parent(const QModelIndex&) const { return {}; }
int NotificationModel::rowCount(const QModelIndex&) const { return 0; }
int NotificationModel::columnCount(const QModelIndex&) const { return 1; }
QVariant NotificationModel::data(const QModelIndex&, int) const { return {}; }
QHash<int, QByteArray> NotificationModel::roleNames() const { return QAbstractItemModel::roleNames(); }
bool NotificationModel::activate(const QModelIndex&) { return false; }
bool NotificationModel::invokeAction(const QModelIndex&, const QString&) { return false; }
bool NotificationModel::dismiss(const QModelIndex&) { return false; }
bool NotificationModel::clearGroup(const QModelIndex&) { return false; }
int NotificationModel::clearAll() { return 0; }
int NotificationModel::totalCount() const { return 0; }
QString NotificationModel::groupKey(const Notification& n) {
    return n.desktopEntry.isEmpty() ? n.appName : n.desktopEntry;
}

} // namespace notifyd
