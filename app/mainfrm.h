// SPDX-License-Identifier: MIT
#pragma once

#include "commands/form.h"

#include <QWidget>

#include <memory>

struct LayoutRow;

// The demo's one window. Built from the layout table, then its handlers are wired and
// start-up runs, all before it is first shown.
class MainFrm : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::unique_ptr<popup::Dispatch> control;  // the real control when empty
        std::unique_ptr<CommonDialog> dialogs;     // Qt's dialogs when empty
    };

    explicit MainFrm(Services services = {});
    ~MainFrm() override;

    Form& form() { return m_form; }
    // A widget (or the timer, control or window itself) by its name; null when unknown.
    QObject* named(const QString& name) const;

    // The first show waits for the window manager's frame, so the framed window appears
    // centred; off X11 it shows at once.
    void setVisible(bool visible) override;
    // The program's first show: popups asked for before it (the welcome popup) are made
    // once the window has drawn its first frame.
    void showAtStart();

protected:
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void setUpWindow();
    void provideMissingServices();
    void build();
    QObject* create(const LayoutRow& row);
    QWidget* createWidget(const LayoutRow& row, QWidget* container);
    void orderTabs();
    void wireHandlers();
    void showPlaced(const QMargins& frame);
    void centreOnScreen(const QMargins& frame);
    void releasePopups();

    std::unique_ptr<popup::Dispatch> m_control;
    std::unique_ptr<CommonDialog> m_dialogs;
    Form m_form;
    enum class Placing { NotYet, WaitingForFrame, Done } m_placing = Placing::NotYet;
    bool m_shownWhenPlaced = true; // shown or hidden while waiting for the frame
    bool m_holdingPopups = false;
};
