// SPDX-License-Identifier: MIT
#pragma once

#include "notification.h"
#include "rules.h"
#include "settings.h"
#include "sound.h"

#include "popup/popup_message.h"
#include "popup/popup_options.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>

#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace notifyd {

class History;

// What the presenter needs of the popup control: the control itself in the program
// (ControlSink), a recorder in the tests. What happens to the popups comes back as signals.
class PopupSink : public QObject {
    Q_OBJECT
public:
    // Shows one popup built from these options; popups shown before keep theirs.
    virtual popup::PopupKey show(const popup::PopupMessage& message, const popup::PopupOptions& options) = 0;
    virtual bool update(popup::PopupKey key, const popup::PopupMessage& message) = 0;
    // The picture alone, which leaves the countdown running.
    virtual bool setPicture(popup::PopupKey key, const QIcon& picture) = 0;
    // No buttons any more, and a click on the active text only dismisses; the countdown
    // goes on.
    virtual bool dropActions(popup::PopupKey key) = 0;
    // The card's look alone (the desktop went dark, the settings changed); the countdown
    // goes on.
    virtual bool setTheme(popup::PopupKey key, const popup::PopupTheme& theme) = 0;
    virtual bool close(popup::PopupKey key) = 0;
    // While suspended nothing is on screen: popups shown are hidden with their countdowns
    // held and new ones wait; resuming brings them back.
    virtual void suspend(bool suspended) = 0;
    virtual void setOptions(const popup::PopupOptions& options) = 0;
    // Holds every countdown while the user is away.
    virtual void holdCountdowns(bool held) = 0;
    virtual int visibleCount() const = 0;
    virtual int queuedCount() const = 0;
    // Whether the popup shown with this id is on screen, rather than waiting in the
    // control's queue for room.
    virtual bool onScreen(qint32 id) const = 0;

signals:
    void closed(popup::PopupKey key, popup::CloseReason reason);
    void actionInvoked(popup::PopupKey key, const QString& action);
    // The user sent this from the popup's reply field.
    void replied(popup::PopupKey key, const QString& text);
    void activeTextClicked(qint32 id); // the popup's id, which is the notification's
    // A click on the popup's body (not its active text, a link or a button).
    void bodyClicked(popup::PopupKey key, Qt::MouseButton button, bool touch);
    void shown();                      // a waiting popup came into view
};

ClosedReason closedReason(popup::CloseReason reason);

// What a click on a popup's body is bound to: the rule's binding for that button, else the
// settings'. A tap goes by on-touch.
ClickAction clickAction(const ServerSettings& settings, const RuleOutcome& rule, Qt::MouseButton button, bool touch);

// What a click bound to `action` does to a notification.
enum class ClickOutcome { Nothing, Dismiss, DismissAll, InvokeDefault };
ClickOutcome clickOutcome(ClickAction action, bool hasDefaultAction);

// What becomes of a new notification.
enum class Disposition {
    Show,
    Hold,          // do-not-disturb or the lock: closed at once (reason 4), kept in history
    Suppress,      // a rule: closed at once like a held one
    WaitForUnlock, // critical under the lock: stays open and shows once the screen is unlocked
    WaitForCenter, // the centre is open: stays open, listed there, and shows once it closes
};

struct Counts {
    int shown = 0;
    int waiting = 0; // for room on screen or for the unlock
    int history = 0;
    bool dnd = false;
    bool locked = false;
    friend bool operator==(const Counts&, const Counts&) = default;
};

// The display rules between the protocol and the popups: per-urgency times, rules,
// do-not-disturb and the lock. Owns the map between notification ids and popup keys, and
// reports every way a notification ends once, through closed().
class Presenter : public QObject {
    Q_OBJECT
public:
    // `history` may be null: nothing is kept.
    Presenter(PopupSink& popups, History* history, ServerSettings settings, QObject* parent = nullptr);
    ~Presenter() override;

    void setSettings(const ServerSettings& settings);
    const ServerSettings& settings() const { return m_settings; }
    const Rules& rules() const { return m_settings.rules; }

    // Do-not-disturb in force (set by the user, or a full-screen window).
    void setDoNotDisturb(bool on);
    bool doNotDisturb() const { return m_dnd; }
    // Locked: popups shown are hidden, nothing new is shown until the unlock.
    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }

    // The notification centre is open: nothing shows as a popup, those shown are hidden and
    // new ones wait open. Their time runs all the while: once it closes, those whose time ran
    // out are closed as expired (1) and the rest come back.
    void setCenterOpen(bool open);
    bool centerOpen() const { return m_centerOpen; }

    // Popups wait while the user is away: their countdowns hold.
    void setUserIdle(bool idle);
    bool userIdle() const { return m_idle; }

    // Where an open notification's popup is, as far as the presenter knows: the control does
    // not say which of its popups are on screen and which wait there for room.
    enum class PopupState {
        HeldForUnlock, // no popup yet: shows once the screen is unlocked
        Showing,       // being handed to the control, its key not known yet
        Shown,         // the control has it, on screen or in its queue
        Closing,       // asked to close; ends when the control reports it gone
    };
    // Empty when the notification is not open.
    std::optional<PopupState> stateOf(uint id) const;

    Disposition dispositionOf(const Notification& n) const;
    Counts counts() const;
    // An open notification as the user has it: as the rules left it, on screen or waiting
    // (for room, or for the unlock).
    struct Listed {
        uint id = 0;
        const Notification* n = nullptr;
        bool onScreen = false;
    };
    // Every open notification, oldest first.
    std::vector<Listed> listOpen() const;
    // An open notification as the rules left it; null when it is not open.
    const Notification* openNotification(uint id) const;
    // The newest notification still open (shown or waiting), 0 when none.
    uint newest() const;

    // From the protocol: a new id, a replacement for an open one, its client's close.
    void add(uint id, const Notification& n);
    void replace(uint id, const Notification& n);
    void closeFromClient(uint id);
    // Its client has left the bus: its actions go from the notification and its popup.
    void senderLeft(uint id);

    // From the user, through the control interface; id 0 is the newest. False when there
    // is no such notification (or action).
    // Without `keep` it is not kept in history: the user cleared it from the centre.
    bool dismiss(uint id, bool keep = true);
    int dismissAll(bool keep = true);
    // An empty key is the default action.
    bool invoke(uint id, const QString& key);
    // The user answered in its reply field (the centre's): told to its client as from the
    // popup, then closed for the user unless resident. False when it offers no reply.
    bool reply(uint id, const QString& text);

    // The server ends: every open notification, shown or waiting, is closed (4) and kept as
    // any other would be. How many there were.
    int closeAll();
    // Pictures being decoded off the GUI thread, those no longer wanted included.
    int picturesDecoding() const { return m_decoding; }
    // At most this many bytes of pixels wait to be decoded (kMaxPendingPictureBytes).
    void setPendingPictureLimit(qint64 bytes) { m_pendingPictureLimit = bytes; }

signals:
    void closed(uint id, notifyd::ClosedReason reason);
    void actionInvoked(uint id, const QString& key);
    void replied(uint id, const QString& text);
    void countsChanged();
    // A notification opened (also one taking another's place by its stack tag), and one
    // open that changed (replaced, its picture decoded, its sender gone).
    void opened(uint id);
    void updated(uint id);
    // A rule asks for a program to run for this notification, shown, held or suppressed.
    void runRequested(uint id, const notifyd::Notification& n, const QStringList& command);
    // A sound to play for this notification as it arrives (or is replaced).
    void soundRequested(uint id, const notifyd::SoundRequest& sound);

private:
    enum class Closer { Popup, User, Client };
    struct Open {
        Notification n;
        PopupState state = PopupState::HeldForUnlock;
        popup::PopupKey key = 0; // while Shown or Closing
        Closer closer = Closer::Popup;
        RuleOutcome rule;
        // The id its popup was shown with: a popup taken over by a stack tag keeps it.
        uint popupId = 0;
        qint64 row = 0; // written to history while open; 0 when not kept
        // The decode its picture waits for; 0 when none. A replacement starts another, and
        // what an older one brings is dropped.
        quint64 pictureJob = 0;
        // When its time runs out, counted from its arrival or replacement; never for one that
        // stays until closed.
        QDeadlineTimer deadline = QDeadlineTimer::Forever;
        // Its time ran out while the centre was open: it ends as expired.
        bool expiredInCenter = false;
        bool forget = false; // cleared by the user: not kept

        bool hasPopup() const { return state == PopupState::Shown || state == PopupState::Closing; }
    };

    // The notification as the rules change it, and what else they say of it.
    std::pair<Notification, RuleOutcome> applyRules(uint id, const Notification& sent);
    popup::PopupOptions optionsFor(const Notification& n, const RuleOutcome& rule) const;
    Disposition disposition(const Notification& sent, const RuleOutcome& rule) const;
    void sound(uint id, const Notification& n, const RuleOutcome& rule, SoundMoment moment);
    // An open notification of the same program with the same stack tag, or end().
    std::map<uint, Open>::iterator sameStack(const Notification& n);
    bool takeOver(std::map<uint, Open>::iterator old, uint id, const Notification& n, const RuleOutcome& rule);
    void show(uint id, Open& open);
    // After a change to `open`: its popup changed in place, else (gone meanwhile) a new one
    // under the same id unless locked. True when changed in place or waiting for the unlock.
    bool refresh(uint id, Open& open);
    // The first to close a notification names the reason.
    static void closedBy(Open& open, Closer closer);
    // An action the user took ends the notification, for the user, unless it is resident.
    // Whether it ends.
    static bool endsOnAction(Open& open);
    // Starts the decode of the picture it waits for, if any.
    void decodePicture(uint id, Open& open);
    void pictureDecoded(uint id, quint64 job, const QImage& image, const QString& problem);
    // A decode no longer wanted: one not started yet never runs.
    void dropPicture(quint64 job);
    void popupClosed(popup::PopupKey key, popup::CloseReason reason);
    void popupActionInvoked(popup::PopupKey key, const QString& action);
    void popupReplied(popup::PopupKey key, const QString& text);
    void activeTextClicked(qint32 id);
    void bodyClicked(popup::PopupKey key, Qt::MouseButton button, bool touch);
    void apply(uint id, ClickOutcome outcome);
    void finish(uint id, popup::CloseReason reason);
    void finishHeld(uint id, const Notification& n, bool keep);
    void keep(const Notification& n);
    // Written to history while open as its rule says; then, once it closes, kept or not.
    void track(Open& open);
    void settle(Open& open, bool keepIt);
    void dropOldestWaiting();
    int waitingForUnlock() const;
    // No popup shows: the screen is locked or the centre is open.
    bool screenHeld() const { return m_locked || m_centerOpen; }
    void startDeadline(Open& open);
    // Those waiting show, once neither the lock nor the centre holds them.
    void showWaiting();

    PopupSink& m_popups;
    History* m_history;
    ServerSettings m_settings;
    bool m_dnd = false;
    bool m_idle = false;
    bool m_locked = false;
    bool m_centerOpen = false;
    std::map<uint, Open> m_open; // by id, so the newest is last
    std::unordered_map<popup::PopupKey, uint> m_idOfKey;
    // A popup the control ends while show() is still running (a full queue can drop the new
    // one at once) is known only once show() has returned its key.
    std::vector<std::pair<popup::PopupKey, popup::CloseReason>> m_closedInShow;
    quint64 m_lastPictureJob = 0;
    int m_decoding = 0;
    qint64 m_pendingPictureBytes = 0;
    qint64 m_pendingPictureLimit = kMaxPendingPictureBytes;
    std::unordered_map<quint64, QFutureWatcherBase*> m_pictureJobs;
    // Last, so that it is gone (its jobs finished or dropped) before anything they report to.
    QThreadPool m_decoders;
};

// The popup a notification makes under `settings` and its rules: the rule's time, else the
// time for its urgency when the client left it to us, at most a day.
popup::PopupMessage popupMessage(uint id, const Notification& n, const ServerSettings& settings,
                                 const RuleOutcome& rule = {});

} // namespace notifyd
