#pragma once

#include "dispids.h"
#include "properties.h"

#include <QRegion>
#include <QWidget>

class QLabel;

namespace popup {

class ActiveText;
class BarButton;
class PopupBody;
class PopupTimeline;
struct PopupTiming;

// One notification window: frameless, above other windows, never takes the focus. It fades
// or scrolls in, waits, leaves and closes by itself; the pointer, the lock and dragging hold
// it in view. Everything it reports goes out through controlEvent and windowClosed.
class PopupWindow : public QWidget {
    Q_OBJECT
public:
    PopupWindow(const PopupSettings& settings, const ShowPopupArgs& args);
    ~PopupWindow() override;

    qint32 popupId() const { return m_id; }
    QString activeText() const;
    QString messageText() const;
    const PopupSettings& settings() const { return m_settings; }

    // The size this popup takes within `maximum` (the work area less its margins).
    QSize preferredSize(QSize maximum) const;

    // Shows the popup at `target`, raises PopupWindowShow and starts its timeline.
    void start(const QRect& target);
    // Where the popup stands when fully in view.
    QRect targetRect() const { return m_target; }
    bool isClosing() const { return m_closing; }

    bool isLocked() const { return m_locked; }
    void setLocked(bool locked);

    // The popup's clock: its phases, holds (pointer, lock or drag) and remaining time.
    PopupTimeline* timeline() const { return m_timeline; }
    // False when the platform asks widgets not to animate.
    bool animatesMotion() const { return m_motion; }

    // The drawn popup, laid out at `size` (start() does this too); for pictures of it.
    QWidget* layOut(QSize size);

signals:
    void controlEvent(popup::ControlEvent event, qint32 popupId);
    // Raised exactly once, when the window goes, however it ends.
    void windowClosed(qint32 popupId);
    // The user dropped the popup here (its top-left corner).
    void dropped(QPoint topLeft);

protected:
    void closeEvent(QCloseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void report(ControlEvent e) { emit controlEvent(e, m_id); }
    void reportClosed();
    void connectTimeline();
    // Fully in view, reported once.
    void completeFadeIn();
    void applyReveal(double shown);
    void updateHold();

    void bodyClicked();
    void lockButtonClicked();
    void dragPress(QPoint global);
    void dragMove(QPoint global);
    void dragRelease(QPoint global);

    PopupSettings m_settings;
    qint32 m_id;
    bool m_motion = true;
    PopupTimeline* m_timeline = nullptr;

    PopupBody* m_body = nullptr;
    ActiveText* m_active = nullptr;
    QLabel* m_message = nullptr;
    BarButton* m_lockButton = nullptr;
    BarButton* m_closeButton = nullptr;
    bool m_hasPicture = false;
    QRegion m_shape; // rounded outline, empty for square popups

    QRect m_target;
    double m_shown = -1;

    bool m_fadeInReported = false;
    bool m_closing = false;
    bool m_closedReported = false;
    bool m_locked = false;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressGlobal;
    QPoint m_pressTopLeft;
};

} // namespace popup
