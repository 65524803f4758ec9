// SPDX-License-Identifier: MIT
#pragma once

// The notification centre's window: a panel at one edge of the screen the user is on, with
// the count, the do-not-disturb switch and "Clear all" above the list of notifications, open
// and past. Shown while CenterState says the centre is open; Esc or a click elsewhere closes it.

#include "settings.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace popup {
class PopupSurface;
}

namespace notifyd {

class CenterState;
class CenterView;
class DoNotDisturb;
class NotificationModel;

class CenterPanel : public QWidget {
    Q_OBJECT
public:
    CenterPanel(CenterState& state, NotificationModel& model, DoNotDisturb& dnd, const ServerSettings& settings,
                QWidget* parent = nullptr);
    ~CenterPanel() override;

    // Theme, edge and width; a panel that is open takes them the next time it opens.
    void setSettings(const ServerSettings& settings);
    CenterView& view() { return *m_view; }
    // Where the age labels read the time, and how often they look again while open.
    void setClock(std::function<QDateTime()> now, int stepMs);

signals:
    // The panel's first frame after it opened has been painted.
    void firstFramePainted();
    // A press or touch outside the open panel that the window system told of through its
    // surface (Wayland), not by taking the keyboard away (X11).
    void outsideClicked();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

private:
    void openChanged(bool open);
    void open();
    void close();
    void countChanged();
    void dndChanged();
    // Where the panel stands on `screen`.
    QRect placeOn(const QScreen* screen) const;

    CenterState& m_state;
    NotificationModel& m_model;
    DoNotDisturb& m_dnd;
    ServerSettings m_settings;
    QLabel* m_title;
    QLabel* m_count;
    QCheckBox* m_dndSwitch;
    QPushButton* m_clearAll;
    QStackedWidget* m_pages;
    CenterView* m_view;
    QLabel* m_empty;
    std::unique_ptr<popup::PopupSurface> m_surface;
    QTimer m_ages; // while open: the age labels move on
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    bool m_active = false; // it had the keyboard since it opened
    bool m_keyboardLost = false; // another window took it
    bool m_framePending = false;
};

} // namespace notifyd
