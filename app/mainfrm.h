#pragma once

#include "commands/form.h"

#include <QHash>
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
    QObject* named(const QString& name) const { return m_named.value(name); }

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void build();
    QWidget* create(const LayoutRow& entry, QWidget* container);
    void bindForm();
    void wireHandlers();
    // On X11: no taskbar button, move and close only, and ask for the frame size.
    void prepareNativeWindow();
    // The frame the window manager will add, when it says (none elsewhere).
    QMargins frameExtents();
    void centreOnScreen(const QMargins& frame);

    std::unique_ptr<popup::Dispatch> m_control;
    std::unique_ptr<CommonDialog> m_dialogs;
    Form m_form;
    QHash<QString, QObject*> m_named;
    bool m_placed = false;
};

// The one-line extent of a caption: what a label that fits its caption takes.
QSize captionExtent(const QFont& font, const QString& caption);

// Application-wide look: style and fonts the layout is measured with.
void setupApplication();
