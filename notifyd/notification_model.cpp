// SPDX-License-Identifier: MIT
#include "notification_model.h"

#include "history.h"
#include "presenter.h"
#include "server.h"

#include "popup/markup.h"

#include <QLocale>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace notifyd {

// Presents open notifications and those kept in history as one two-level item model, newest first.
// Entries sharing a group key sit in one bucket: a bucket of one shows as a plain top-level row, a
// larger one as a group row with its entries as children. The constructor loads everything; from
// then on, signals from Presenter and History drive Impl, which keeps buckets, id maps and row
// signals in step. Calls such as activate() and dismiss() go out to the presenter, or take a past
// entry from the model and then from history. popHistory() hands a history entry back to the
// server.
uint popHistory(History& history, NotificationServer& protocol, uint hid, QString* problem) {
    auto entry = history.take(hid, problem);
    if (!entry)
        return 0;
    // Has to be set before add(), so that the server receives the notification already marked as
    // one whose actions answer no one.
    entry->n.fromHistory = true;
    return protocol.add(entry->n);
}


struct NotificationModel::Entry {
    Kind kind = Open;
    // The notification's id while open, the history's hid once past. The two are numbered apart
    // and may coincide, hence a map for each kind.
    uint id = 0;
    QString key;
    QString appName;
    QString summary;
    QString body;
    QString iconName;
    mutable QIcon icon;
    mutable bool iconRead = false; // a past entry's picture is looked up when first asked for
    QDateTime time;
    // The same instant as `time`, in milliseconds: sorting and the match against history use this
    // one, so the two must be set together.
    qint64 timeMs = 0;
    QVariantList actions;
    std::optional<popup::PopupReply> reply;
    bool hasDefault = false;
    int urgency = int(popup::Urgency::Normal);
    // Not owned. It stays good while buckets change place, because each Bucket has its own heap
    // allocation and only the unique_ptr to it moves.
    Bucket* bucket = nullptr;
};

// The entries of one group key. A bucket in the model is never empty: newest() reads the front
// unchecked, and remove() drops the whole bucket with its last entry.
struct NotificationModel::Bucket {
    QString key;
    std::vector<std::unique_ptr<Entry>> entries; // newest first
    // This bucket's position in Impl::buckets, kept so that indexOf() need not search. Any
    // insertion, removal or move there must be followed by renumber().
    int row = 0;
    mutable QIcon icon;
    mutable bool iconRead = false;

    const Entry& newest() const { return *entries.front(); }
    bool lone() const { return entries.size() == 1; }
};

namespace {

// Newest first; among entries of the same instant, the later id first.
template <typename E>
bool newer(const E& a, const E& b) {
    // A strict order, false for an entry against itself, as the binary searches and the sort
    // require. With times 1000 and 2000 the 2000 comes first; with both at 1000 and of the same
    // kind, id 7 comes before id 5.
    if (a.timeMs != b.timeMs)
        return a.timeMs > b.timeMs;
    if (a.kind != b.kind)
        return a.kind < b.kind; // open before past
    return a.id > b.id;
}

} // namespace

class NotificationModel::Impl {
public:
    Impl(NotificationModel& q, NotificationServer& protocol, Presenter& presenter, History* history)
        : q(q), protocol(protocol), presenter(presenter), history(history) {}

    NotificationModel& q;
    NotificationServer& protocol;
    Presenter& presenter;
    // May be null, in which case the model holds open notifications only.
    History* history;
    std::vector<std::unique_ptr<Bucket>> buckets; // newest first
    // The three maps only point into what `buckets` owns, so an entry or bucket must leave its map
    // no later than it is destroyed.
    std::unordered_map<QString, Bucket*> byKey;
    std::unordered_map<uint, Entry*> open;
    std::unordered_map<uint, Entry*> past;
    // The total last announced, so that countChanged() signals real differences only.
    int lastTotal = 0;

    // Kind and id are set before fill(), which reads both. A notification without a valid arrival
    // time counts as arriving now.
    std::unique_ptr<Entry> makeEntry(Kind kind, uint id, const Notification& n) const {
        auto e = std::make_unique<Entry>();
        e->kind = kind;
        e->id = id;
        fill(*e, n);
        e->time = n.received.isValid() ? n.received : QDateTime::currentDateTimeUtc();
        e->timeMs = e->time.toMSecsSinceEpoch();
        return e;
    }

    // Copies what views show from the notification, but leaves id, kind and time alone, so a
    // refilled entry keeps its place in the order.
    void fill(Entry& e, const Notification& n) const {
        e.key = groupKey(n);
        e.appName = n.appName;
        e.summary = n.summary;
        // As the popup shows it, under the markup setting in force, and always as markup: text
        // the popup shows as plain is escaped, so that a view reading markup shows it as sent.
        const popup::PopupMessage m = popupMessage(e.id, n, presenter.settings());
        // Plain text such as "a < b" is stored as "a &lt; b", while simple markup is stored
        // unchanged.
        e.body = m.textFormat == popup::TextFormat::SimpleMarkup ? m.messageText : m.messageText.toHtmlEscaped();
        e.iconName = n.iconName;
        // An open entry brings its picture with it. A past one has only a name, which iconOf()
        // looks up on first request, so loading a long history reads no image files.
        e.iconRead = e.kind == Open;
        e.icon = e.kind == Open ? n.picture : QIcon();
        e.actions.clear();
        for (const popup::PopupAction& a : n.actions)
            e.actions.append(QVariantMap{{QStringLiteral("key"), a.key}, {QStringLiteral("label"), a.label}});
        e.hasDefault = n.hasDefaultAction;
        // Only while the client that asked can hear it.
        e.reply = e.kind == Open ? m.reply : std::nullopt;
        e.urgency = int(n.urgency);
    }

    QIcon iconOf(const Entry& e) const {
        // The flag is set before the lookup, so a name that yields nothing is not tried again.
        // Only a picture available at once is taken; one that would have to be decoded later
        // leaves the icon null.
        if (!e.iconRead) {
            e.iconRead = true;
            if (!e.iconName.isEmpty())
                e.icon = pictureFromName(e.iconName).now;
        }
        // An open notification may have no picture yet, for instance while a large image is still
        // being decoded. Its name is then tried as a theme icon, again on each call until one is
        // found.
        if (e.icon.isNull() && e.kind == Open && !e.iconName.isEmpty())
            e.icon = QIcon::fromTheme(e.iconName);
        return e.icon;
    }

    // The group key is tried as a theme icon name first, since it is often a desktop entry;
    // without such an icon the group borrows that of its newest entry.
    QIcon iconOf(const Bucket& b) const {
        if (!b.iconRead) {
            b.iconRead = true;
            b.icon = QIcon::fromTheme(b.key);
        }
        return b.icon.isNull() ? iconOf(b.newest()) : b.icon;
    }

    // Rows before `from` must be right already; callers pass the first position that shifted.
    void renumber(std::size_t from = 0) {
        for (std::size_t i = from; i < buckets.size(); ++i)
            buckets[i]->row = int(i);
    }

    // A null internal pointer marks a top-level row, be it a group or a lone entry. A child row
    // carries its group's Bucket instead, which is how parent(), entryAt() and groupAt() tell the
    // levels apart.
    QModelIndex indexOf(const Bucket& b) const { return q.createIndex(b.row, 0, nullptr); }
    int rowIn(const Bucket& b, const Entry& e) const {
        for (std::size_t i = 0; i < b.entries.size(); ++i)
            if (b.entries[i].get() == &e)
                return int(i);
        return -1;
    }
    // A lone entry has no row of its own below its bucket: the bucket's top-level row stands for
    // it.
    QModelIndex indexOf(const Entry& e) const {
        const Bucket& b = *e.bucket;
        if (b.lone())
            return indexOf(b);
        return q.createIndex(rowIn(b, e), 0, const_cast<Bucket*>(&b));
    }

    // Where a bucket goes among the others (it not among them).
    std::size_t placeOf(const Bucket& b) const {
        // The binary search needs the other buckets in order, which is why a bucket is taken out
        // before its place is sought.
        const auto it = std::lower_bound(buckets.begin(), buckets.end(), &b,
                                         [](const std::unique_ptr<Bucket>& x, const Bucket* y) {
                                             return newer(x->newest(), y->newest());
                                         });
        return std::size_t(it - buckets.begin());
    }

    void insertBucket(std::unique_ptr<Bucket> b) {
        const std::size_t at = placeOf(*b);
        q.beginInsertRows({}, int(at), int(at));
        buckets.insert(buckets.begin() + std::ptrdiff_t(at), std::move(b));
        // Rows are renumbered before endInsertRows(), because views may ask for indexes as soon as
        // that signal arrives.
        renumber(at);
        q.endInsertRows();
    }

    // Hands over ownership, so the caller either puts the bucket back with insertBucket() or lets
    // it be destroyed. `byKey` is left alone: a bucket that is not coming back must be erased from
    // it by the caller.
    std::unique_ptr<Bucket> takeBucket(Bucket& b) {
        const int row = b.row;
        q.beginRemoveRows({}, row, row);
        auto owned = std::move(buckets[std::size_t(row)]);
        buckets.erase(buckets.begin() + row);
        renumber(std::size_t(row));
        q.endRemoveRows();
        return owned;
    }

    // After its newest entry changed: the bucket moves to its place.
    void reposition(Bucket& b) {
        const int row = b.row;
        int at = 0;
        // Counts the buckets that belong before this one. A binary search would not do, since this
        // bucket is still in the list and may be out of order there.
        for (const auto& x : buckets)
            if (x.get() != &b && newer(x->newest(), b.newest()))
                ++at;
        if (at == row)
            return;
        // Qt wants the destination as it is numbered before the move. Going from row 0 to row 2
        // therefore passes 3, while going from row 2 to row 0 passes 0.
        q.beginMoveRows({}, row, row, {}, at > row ? at + 1 : at);
        auto owned = std::move(buckets[std::size_t(row)]);
        buckets.erase(buckets.begin() + row);
        buckets.insert(buckets.begin() + at, std::move(owned));
        renumber(std::size_t(std::min(row, at)));
        q.endMoveRows();
    }

    // Takes one of three paths: a new key gets a new bucket, a lone bucket is removed and inserted
    // again as a group, and a group gains one child row. The returned pointer is borrowed from the
    // bucket.
    Entry* add(std::unique_ptr<Entry> e) {
        Entry* raw = e.get();
        (raw->kind == Open ? open : past)[raw->id] = raw;
        const auto found = byKey.find(raw->key);
        if (found == byKey.end()) {
            auto b = std::make_unique<Bucket>();
            b->key = raw->key;
            raw->bucket = b.get();
            b->entries.push_back(std::move(e));
            byKey[b->key] = b.get();
            insertBucket(std::move(b));
            return raw;
        }
        Bucket& b = *found->second;
        raw->bucket = &b;
        // This iterator remains valid across takeBucket() below, which moves the pointer to the
        // bucket but leaves its vector of entries untouched.
        const auto at = std::lower_bound(b.entries.begin(), b.entries.end(), raw,
                                         [](const std::unique_ptr<Entry>& x, const Entry* y) { return newer(*x, *y); });
        if (b.lone()) {
            // A lone entry becomes a group: its row is another thing now.
            auto owned = takeBucket(b);
            owned->entries.insert(at, std::move(e));
            insertBucket(std::move(owned));
            return raw;
        }
        const int row = int(at - b.entries.begin());
        q.beginInsertRows(indexOf(b), row, row);
        b.entries.insert(at, std::move(e));
        q.endInsertRows();
        // Called after endInsertRows(), since reposition() starts a row change of its own and
        // those may not overlap.
        groupChanged(b);
        return raw;
    }

    // For a group that gained or lost an entry: its count, and perhaps its newest entry, differ.
    // The data signal goes out while the old row still holds, then the bucket moves if it must.
    void groupChanged(Bucket& b) {
        const QModelIndex i = indexOf(b);
        emit q.dataChanged(i, i);
        reposition(b);
    }

    // Destroys the entry, so callers copy whatever they still need from it first. The total is not
    // announced here; that is left to countChanged().
    void remove(Entry* e) {
        (e->kind == Open ? open : past).erase(e->id);
        Bucket& b = *e->bucket;
        if (b.lone()) {
            byKey.erase(b.key);
            // The returned bucket is dropped at once, and the entry with it, after the rows have
            // been reported as removed.
            takeBucket(b);
            return;
        }
        // Going from two entries to one mirrors add(): the group row is removed with its children,
        // and a plain row is inserted where the remaining entry's time puts it.
        if (b.entries.size() == 2) {
            // The one left is shown alone.
            auto owned = takeBucket(b);
            owned->entries.erase(owned->entries.begin() + rowIn(*owned, *e));
            insertBucket(std::move(owned));
            return;
        }
        const int row = rowIn(b, *e);
        q.beginRemoveRows(indexOf(b), row, row);
        b.entries.erase(b.entries.begin() + row);
        q.endRemoveRows();
        groupChanged(b);
    }

    void changed(Entry& e) {
        const QModelIndex i = indexOf(e);
        emit q.dataChanged(i, i);
        // The group row takes its name, summary and time from the entry in row 0, so a change
        // there is a change to the group as well.
        if (!e.bucket->lone() && rowIn(*e.bucket, e) == 0) {
            const QModelIndex g = indexOf(*e.bucket);
            emit q.dataChanged(g, g);
        }
    }

    void countChanged() {
        const int now = int(open.size() + past.size());
        if (now != std::exchange(lastTotal, now))
            emit q.totalCountChanged(now);
    }

    // --- fed by the presenter ---
    void opened(uint id) {
        const Notification* n = presenter.openNotification(id);
        if (!n)
            return;
        // An id already listed is refreshed instead of added, since a second entry would take over
        // its slot in `open` and leave the first one unreachable by id.
        if (const auto it = open.find(id); it != open.end()) {
            updated(id);
            return;
        }
        add(makeEntry(Open, id, *n));
        countChanged();
    }

    void updated(uint id) {
        const auto it = open.find(id);
        const Notification* n = presenter.openNotification(id);
        if (it == open.end() || !n)
            return;
        Entry& e = *it->second;
        if (groupKey(*n) != e.key) {
            // Another application's now: it moves to that one's group, where it arrived.
            const QDateTime time = e.time;
            // This frees the entry behind `e`, hence the copy of its time above; `e` must not be
            // used from here on. The total stays the same, as the entry is added again below.
            remove(&e);
            auto moved = makeEntry(Open, id, *n);
            moved->time = time;
            moved->timeMs = time.toMSecsSinceEpoch();
            add(std::move(moved));
            return;
        }
        // In place, where it first arrived.
        fill(e, *n);
        changed(e);
    }

    void closed(uint id) {
        // Finds nothing when addPast() has already turned the entry into a past one, so that entry
        // stays listed.
        if (const auto it = open.find(id); it != open.end()) {
            remove(it->second);
            countChanged();
        }
    }

    // --- fed by history ---
    // An open entry whose notification has just closed into history becomes that past
    // entry in place.
    Entry* closedInto(const HistoryEntry& h) {
        const qint64 ms = h.n.received.toMSecsSinceEpoch();
        const QString key = groupKey(h.n);
        // History does not know the open id, so arrival time, group and summary identify the
        // entry. The presenter must also have let go of the id, or a notification still on show
        // could be taken for the closed one.
        for (auto& [id, e] : open)
            if (e->timeMs == ms && e->key == key && e->summary == h.n.summary && !presenter.openNotification(id))
                return e;
        return nullptr;
    }

    void addPast(const HistoryEntry& h) {
        if (Entry* e = closedInto(h)) {
            open.erase(e->id);
            // Kind and id change before fill(), so that it drops the reply field and leaves the
            // picture to be looked up by name.
            e->kind = Past;
            e->id = h.hid;
            fill(*e, h.n);
            past[e->id] = e;
            changed(*e);
            return;
        }
        add(makeEntry(Past, h.hid, h.n));
    }

    // History not opened yet is read once it is (reload()).
    bool historyOpen() const { return history && !history->path().isEmpty(); }

    void historyChanged() {
        if (!historyOpen())
            return;
        // New entries come first; when they and those known make up all of it, nothing
        // else changed.
        std::vector<HistoryEntry> fresh;
        // Stops at the first entry already known, so an ordinary addition costs a few steps
        // however long the history is.
        history->visit(0, [&](const HistoryEntry& h) {
            if (past.count(h.hid))
                return false;
            fresh.push_back(h);
            return true;
        });
        // With 5 known and 1 fresh, a count of 6 means a plain addition. A count of 5 means an
        // older entry went as the new one came, so all of it has to be compared.
        if (past.size() + fresh.size() != std::size_t(history->count())) {
            resync();
            return;
        }
        for (auto it = fresh.rbegin(); it != fresh.rend(); ++it)
            addPast(*it);
        countChanged();
    }

    void resync() {
        std::unordered_set<uint> seen;
        std::vector<HistoryEntry> fresh;
        // Visits the whole history: hids not seen are gone from it, and those not in `past` are
        // new.
        history->visit(0, [&](const HistoryEntry& h) {
            seen.insert(h.hid);
            if (!past.count(h.hid))
                fresh.push_back(h);
            return true;
        });
        // Collected first and removed afterwards, because remove() erases from `past` and would
        // upset a loop over it.
        std::vector<Entry*> gone;
        for (const auto& [hid, e] : past)
            if (!seen.count(hid))
                gone.push_back(e);
        // With 150 gone and 60 fresh, the 210 changes are replaced by a single reset, which spares
        // views a signal for each row but costs them their selection and expanded groups.
        if (gone.size() + fresh.size() > 200) {
            // Most of it changed (cleared, trimmed): read again at once.
            q.beginResetModel();
            load();
            q.endResetModel();
        } else {
            for (Entry* e : gone)
                remove(e);
            for (auto it = fresh.rbegin(); it != fresh.rend(); ++it)
                addPast(*it);
        }
        countChanged();
    }

    // Everything read anew, with no signals: for the start and a reset.
    void load() {
        // Frees every entry and bucket, so pointers and indexes from before are dead. Outside the
        // constructor, this must run between beginResetModel() and endResetModel().
        buckets.clear();
        byKey.clear();
        open.clear();
        past.clear();
        std::vector<std::unique_ptr<Entry>> all;
        for (const Presenter::Listed& l : presenter.listOpen())
            all.push_back(makeEntry(Open, l.id, *l.n));
        if (historyOpen())
            history->visit(0, [&](const HistoryEntry& h) {
                all.push_back(makeEntry(Past, h.hid, h.n));
                return true;
            });
        std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return newer(*a, *b); });
        for (auto& e : all) {
            Entry* raw = e.get();
            (raw->kind == Open ? open : past)[raw->id] = raw;
            // A reference into the map, so assigning to `b` below also registers the new bucket
            // under its key.
            Bucket*& b = byKey[raw->key];
            if (!b) {
                buckets.push_back(std::make_unique<Bucket>());
                b = buckets.back().get();
                b->key = raw->key;
            }
            raw->bucket = b;
            b->entries.push_back(std::move(e));
        }
        // Already newest first: each bucket came in when its newest entry did.
        renumber();
        lastTotal = int(open.size() + past.size());
    }

    // Gives the entry for a child row or a lone top-level row, and null for a group row; groupAt()
    // is its counterpart, so no index satisfies both.
    Entry* entryAt(const QModelIndex& index) const {
        if (!index.isValid() || index.model() != &q)
            return nullptr;
        if (auto* b = static_cast<Bucket*>(index.internalPointer()))
            return index.row() < int(b->entries.size()) ? b->entries[std::size_t(index.row())].get() : nullptr;
        if (index.row() >= int(buckets.size()))
            return nullptr;
        const Bucket& b = *buckets[std::size_t(index.row())];
        return b.lone() ? b.entries.front().get() : nullptr;
    }

    Bucket* groupAt(const QModelIndex& index) const {
        if (!index.isValid() || index.model() != &q || index.internalPointer() || index.row() >= int(buckets.size()))
            return nullptr;
        Bucket* b = buckets[std::size_t(index.row())].get();
        return b->lone() ? nullptr : b;
    }

    // Cleared from the centre: gone from it, history included.
    bool dismiss(Entry* e) {
        // The entry is not removed here: it goes, or becomes a past one, when the presenter or
        // history reports the change.
        if (e->kind == Open)
            return presenter.dismiss(e->id, false);
        return removePast(e, nullptr);
    }

    bool removePast(Entry* e, QString* problem) {
        // Out of the model first, so that history's change finds it gone.
        const uint hid = e->id;
        remove(e);
        countChanged();
        if (history && history->remove(hid, problem))
            return true;
        // History still has the entry, so the comparison with it puts the entry back into the
        // model.
        historyChanged();
        return false;
    }
};

NotificationModel::NotificationModel(NotificationServer& protocol, Presenter& presenter, History* history,
                                     QObject* parent)
    : QAbstractItemModel(parent), d(std::make_unique<Impl>(*this, protocol, presenter, history)) {
    // Loaded before the signals are connected, so that each later signal finds the maps filled.
    d->load();
    connect(&presenter, &Presenter::opened, this, [this](uint id) { d->opened(id); });
    connect(&presenter, &Presenter::updated, this, [this](uint id) { d->updated(id); });
    connect(&presenter, &Presenter::closed, this, [this](uint id) { d->closed(id); });
    if (history)
        connect(history, &History::changed, this, [this] { d->historyChanged(); });
}

NotificationModel::~NotificationModel() = default;

// The desktop entry wins over the name, so programs that vary their appName still share a group.
// Notifications with neither all fall under the empty key.
QString NotificationModel::groupKey(const Notification& n) {
    return n.desktopEntry.isEmpty() ? n.appName : n.desktopEntry;
}

QModelIndex NotificationModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid())
        return row < int(d->buckets.size()) ? createIndex(row, 0, nullptr) : QModelIndex();
    // A lone entry's row is no group, so asking for children below it yields an invalid index, in
    // agreement with rowCount().
    Bucket* b = d->groupAt(parent);
    if (!b || row >= int(b->entries.size()))
        return {};
    return createIndex(row, 0, b);
}

QModelIndex NotificationModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    const auto* b = static_cast<const Bucket*>(child.internalPointer());
    return b ? d->indexOf(*b) : QModelIndex();
}

int NotificationModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(d->buckets.size());
    if (parent.column() != 0)
        return 0;
    const Bucket* b = d->groupAt(parent);
    return b ? int(b->entries.size()) : 0;
}

int NotificationModel::columnCount(const QModelIndex&) const { return 1; }

QVariant NotificationModel::data(const QModelIndex& index, int role) const {
    // Groups are answered first; a lone entry is not one and falls through to the entry roles
    // below.
    if (const Bucket* b = d->groupAt(index)) {
        const Entry& newest = b->newest();
        const int count = int(b->entries.size());
        switch (role) {
        case Qt::DisplayRole:
        case AppNameRole:
            return newest.appName;
        case Qt::AccessibleTextRole:
            return groupName(newest.appName, count);
        case Qt::AccessibleDescriptionRole:
            return tr("Newest: %1").arg(newest.summary);
        case KindRole:
            return int(Group);
        case IdRole:
            return 0u;
        case IconRole:
        case Qt::DecorationRole:
            return d->iconOf(*b);
        case TimeRole:
            return newest.time;
        case CountRole:
            return count;
        case UrgencyRole:
            // The highest urgency in the group, not that of the newest: entries of 1, 2 and 0 give
            // 2, so an urgent one is not hidden by later arrivals.
            return std::max_element(b->entries.begin(), b->entries.end(),
                                    [](const auto& x, const auto& y) { return x->urgency < y->urgency; })
                ->get()
                ->urgency;
        case GroupKeyRole:
            return b->key;
        case ActionsRole:
            return QVariantList();
        case HasDefaultActionRole:
            return false;
        default:
            return {};
        }
    }
    const Entry* e = d->entryAt(index);
    if (!e)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case SummaryRole:
        return e->summary;
    case Qt::AccessibleTextRole:
        return e->appName.isEmpty() ? e->summary : tr("%1: %2").arg(e->appName, e->summary);
    case Qt::AccessibleDescriptionRole:
        // The stored body is markup, which a screen reader should not read out.
        return popup::plainTextOf(e->body);
    case KindRole:
        return int(e->kind);
    case IdRole:
        return e->id;
    case AppNameRole:
        return e->appName;
    case BodyRole:
        return e->body;
    case IconRole:
    case Qt::DecorationRole:
        return d->iconOf(*e);
    case TimeRole:
        return e->time;
    case CountRole:
        return 1;
    case ActionsRole:
        return e->actions;
    case HasDefaultActionRole:
        return e->hasDefault;
    case UrgencyRole:
        return e->urgency;
    case GroupKeyRole:
        return e->key;
    case ReplyRole:
        if (!e->reply || e->kind != Open)
            return {};
        return QVariantMap{{QStringLiteral("placeholder"), e->reply->placeholder},
                           {QStringLiteral("sendLabel"), e->reply->sendLabel}};
    default:
        return {};
    }
}

QHash<int, QByteArray> NotificationModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert({{KindRole, "kind"},
                  {IdRole, "notificationId"},
                  {AppNameRole, "appName"},
                  {SummaryRole, "summary"},
                  {BodyRole, "body"},
                  {IconRole, "icon"},
                  {TimeRole, "time"},
                  {CountRole, "count"},
                  {ActionsRole, "actions"},
                  {HasDefaultActionRole, "hasDefaultAction"},
                  {UrgencyRole, "urgency"},
                  {GroupKeyRole, "groupKey"},
                  {ReplyRole, "reply"}});
    return names;
}

// An open entry runs its default action, asked for by an empty key, or is dismissed if it has
// none. A past one is taken out of history and shown again.
bool NotificationModel::activate(const QModelIndex& index) {
    Entry* e = d->entryAt(index);
    if (!e)
        return false;
    if (e->kind == Open) {
        // As a click on its popup.
        const uint id = e->id;
        return e->hasDefault ? d->presenter.invoke(id, QString()) : d->presenter.dismiss(id);
    }
    if (!d->history)
        return false;
    // Copied because remove() destroys the entry. It leaves the model first, so that the change
    // history reports finds nothing left to do.
    const uint hid = e->id;
    d->remove(e);
    d->countChanged();
    if (popHistory(*d->history, d->protocol, hid) != 0)
        return true;
    // Brings the entry back if history still holds it.
    d->historyChanged();
    return false;
}

bool NotificationModel::invokeAction(const QModelIndex& index, const QString& key) {
    const Entry* e = d->entryAt(index);
    if (!e || e->kind != Open)
        return false;
    return d->presenter.invoke(e->id, key);
}

QString NotificationModel::groupName(const QString& appName, int count) {
    // English has no translation file to choose the form: both written out. One arg() call,
    // so that a "%2" in the name stays as sent.
    return count == 1 ? tr("%1, 1 notification").arg(appName)
                      : tr("%1, %2 notifications").arg(appName, QString::number(count));
}

bool NotificationModel::reply(const QModelIndex& index, const QString& text) {
    const Entry* e = d->entryAt(index);
    if (!e || e->kind != Open || !e->reply)
        return false;
    return d->presenter.reply(e->id, text);
}

// The indexes come in the hash map's order, not in row order, and hold only until the model next
// changes.
QModelIndexList NotificationModel::repliable() const {
    QModelIndexList out;
    for (const auto& [id, e] : d->open)
        if (e->reply)
            out.append(d->indexOf(*e));
    return out;
}

bool NotificationModel::dismiss(const QModelIndex& index) {
    if (d->groupAt(index))
        return clearGroup(index);
    Entry* e = d->entryAt(index);
    return e && d->dismiss(e);
}

bool NotificationModel::clearGroup(const QModelIndex& index) {
    Bucket* b = d->groupAt(index);
    if (!b) {
        // A lone entry is a group of one.
        Entry* e = d->entryAt(index);
        return e && d->dismiss(e);
    }
    // Ids are copied first, because each dismissal can change this bucket or destroy it; `b` and
    // its entries are not touched after this loop.
    std::vector<uint> opens;
    std::vector<uint> pasts;
    for (const auto& e : b->entries)
        (e->kind == Open ? opens : pasts).push_back(e->id);
    bool any = false;
    for (uint id : opens)
        any = d->presenter.dismiss(id, false) || any;
    // Looked up anew each time, since an earlier removal may already have taken the entry away.
    for (uint hid : pasts)
        if (const auto it = d->past.find(hid); it != d->past.end())
            any = d->removePast(it->second, nullptr) || any;
    // True if at least one went, even when others could not be dismissed.
    return any;
}

int NotificationModel::clearAll() {
    const int open = d->presenter.dismissAll(false);
    // History that is absent or not opened yet adds 0 to the result.
    return open + (d->historyOpen() ? d->history->clear() : 0);
}

void NotificationModel::reload() {
    beginResetModel();
    d->load();
    endResetModel();
    // Sent directly: load() has already stored the new total, so countChanged() would see no
    // difference.
    emit totalCountChanged(totalCount());
}

// Frees what can be read again by name; the next request for an icon does so. Open entries keep
// theirs, as a picture sent as pixels has no name to read it from.
void NotificationModel::dropPictures() {
    for (const auto& b : d->buckets) {
        b->icon = QIcon();
        b->iconRead = false;
        for (const auto& e : b->entries)
            if (e->kind == Past) {
                e->icon = QIcon();
                e->iconRead = false;
            }
    }
}

// Counts entries, not rows: a group of 5 and a lone entry make 6, although there are 2 top-level
// rows.
int NotificationModel::totalCount() const { return int(d->open.size() + d->past.size()); }

} // namespace notifyd
