// SPDX-License-Identifier: MIT
#pragma once

#include "popup_events.h"
#include "popup_message.h"
#include "popup_options.h"

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <optional>

class QBoxLayout;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace popup {

class BarButton;
class CardBoxLayout;
class PopupBody;
class PopupContent;
class PopupSurface;
class PopupTimeline;
struct PopupTiming;

// One notification window: frameless, above other windows, never takes the focus by itself.
// It fades or scrolls in, waits, leaves and closes by itself; the pointer, the lock and
// dragging hold it in view. Everything it reports goes out through controlEvent and
// windowClosed. What differs between window systems is its PopupSurface's business.
class PopupWindow : public QWidget {
    Q_OBJECT
public:
    PopupWindow(const PopupOptions& options, const PopupMessage& message, PopupKey key = 0);
    ~PopupWindow() override;

    qint32 popupId() const { return m_id; }
    PopupKey key() const { return m_key; }
    QString activeText() const;
    QString messageText() const;
    // The options it was built from, with the message's picture and urgency applied.
    const PopupOptions& options() const { return m_options; }
    const PopupMessage& message() const { return m_message; }

    // New content in the same window: the parts are built again and, with
    // `restartCountdown`, the popup comes back to full view and counts its time anew. The
    // caller places it again (its size may change) with retarget().
    void setMessage(const PopupMessage& message, bool restartCountdown = true);
    // Only the progress bar's value; false when the popup has no bar to show it in.
    bool setProgress(int progress);
    // Moves and resizes a popup that is shown.
    void retarget(const QRect& target);
    // Moves a shown popup to `target` as a short slide (at once where it does not animate);
    // targetRect() is the new place from the start.
    void slideTo(const QRect& target);
    // Where the window stands now: targetRect() but for a slide under way.
    QRect standing() const;
    // Dragged, or put where it stands on purpose: it stays there when its stack changes.
    bool keepsPlace() const { return m_keepsPlace; }
    void setKeepsPlace(bool keeps) { m_keepsPlace = keeps; }

    // Closed by the program: leaves with its fade-out, or at once.
    void leave(CloseMode mode);
    bool isLeaving() const { return m_leaving; }

    // Takes the keyboard focus until Esc, a close or another window takes it back; the
    // window that had it gets it back then. The focus goes to `into`, else to the first part
    // Tab reaches.
    bool takeKeyboardFocus(QWidget* into = nullptr);

    // The size this popup takes within `maximum` (the work area less its margins).
    QSize preferredSize(QSize maximum) const;

    // Shows the popup at `target` on `screen` (null: the compositor's choice), raises
    // PopupWindowShow and starts its timeline.
    void start(const QRect& target, QScreen* screen);
    // Where the popup stands when fully in view.
    QRect targetRect() const { return m_target; }
    bool isClosing() const { return m_closing; }

    bool isLocked() const { return m_locked; }
    void setLocked(bool locked);

    // Hidden while suspended, its countdown held; shown again where it was.
    void setSuspended(bool suspended);
    // The screen it was shown on (null: the compositor's choice).
    QScreen* shownOn() const;
    // Shows it again, on a surface made anew, at `target` on `screen` (null: the
    // compositor's choice): for a popup whose screen went. Its timeline goes on.
    void rehome(const QRect& target, QScreen* screen);
    // Hidden, its time held, until rehome(): there is no screen for it.
    void park();
    // The control holds its countdown, as the pointer does.
    void setCountdownHeld(bool held);

    // The popup's clock: its phases, holds (pointer, lock or drag) and remaining time.
    PopupTimeline* timeline() const { return m_timeline; }
    // False when the platform asks widgets not to animate, or when a fade could not be seen.
    bool animatesMotion() const { return m_motion; }

    // The drawn popup, laid out at `size` (start() does this too); for pictures of it.
    QWidget* layOut(QSize size);

    // A card's theme in force, every field set; none for the other styles.
    const std::optional<PopupTheme>& cardTheme() const { return m_card; }
    // Whether its window has an alpha channel (a card where the window system composites).
    bool hasAlpha() const { return m_alpha; }

signals:
    void controlEvent(popup::ControlEvent event, qint32 popupId);
    // Raised exactly once, when the window goes, however it ends.
    void windowClosed(qint32 popupId, popup::CloseReason reason);
    void actionInvoked(const QString& action);
    // The user sent this from the reply field.
    void replied(const QString& text);
    // A click on the body with this button (after controlEvent's PopupClick for the left
    // one); `touch` when a finger tapped.
    void bodyClicked(Qt::MouseButton button, bool touch);
    // The user dropped the popup here (its top-left corner).
    void dropped(QPoint topLeft);
    // The window system took its surface away: it waits for rehome().
    void surfaceLost();
    // The window system put the window on another screen than the one it was placed on
    // (a compositor that chooses the output).
    void screenChanged(QScreen* screen);
    // The application's palette or font changed a card that follows them: it is built anew
    // and may need another size.
    void lookChanged();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    std::optional<PopupTheme> resolveCard() const;
    // Lock, arrow and close, those the window has, in the order Tab reaches them.
    QList<QWidget*> cornerButtons() const;
    void showCornerGlyphs(bool pointerOver);
    void relayout(QSize size);
    static PopupOptions effective(const PopupOptions& base, const PopupMessage& message);
    void buildContent();
    void newTimeline(const PopupTiming& timing);
    void dismiss();
    void returnFocus();
    // Whether a click or an activation may give the window the keyboard.
    void setAcceptsFocus(bool accepts);
    void sendReply();
    // The reply field lets the keyboard go; its text stays.
    void leaveReply();
    void report(ControlEvent e) { emit controlEvent(e, m_id); }
    void reportClosed();
    void connectTimeline();
    // Fully in view, reported once.
    void completeFadeIn();
    void applyReveal(double shown);
    // The body drawn at `opacity`, where the window system cannot fade the window.
    void paintOpacity(double opacity);
    void applyShape();
    void showOnSurface();
    void updateHold();
    void onScreenChanged(QScreen* screen);

    void onBodyClick(Qt::MouseButton button, bool touch);
    void lockButtonClicked();
    void dragPress(QPoint global);
    void dragMove(QPoint global);
    void dragRelease(QPoint global);

    PopupOptions m_base; // as the control's options were at show()
    PopupOptions m_options;
    PopupMessage m_message;
    qint32 m_id;
    PopupKey m_key;
    bool m_motion = true;
    PopupTimeline* m_timeline = nullptr;
    std::unique_ptr<PopupSurface> m_surface;
    bool m_paintsTranslucency = false;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QPointer<QScreen> m_screen;

    PopupBody* m_body = nullptr;
    QBoxLayout* m_bodyLayout = nullptr; // the styles with a grab bar
    CardBoxLayout* m_cardLayout = nullptr;
    std::optional<PopupTheme> m_card;
    bool m_alpha = false;
    bool m_restylePending = false;
    PopupContent* m_content = nullptr;
    BarButton* m_lockButton = nullptr;
    BarButton* m_arrowButton = nullptr;
    BarButton* m_closeButton = nullptr;
    QRegion m_shape; // rounded outline, empty for square popups

    QRect m_target;
    double m_shown = -1;
    bool m_keepsPlace = false;
    QVariantAnimation* m_slide = nullptr;
    QPoint m_slidePos;

    bool m_fadeInReported = false;
    bool m_closing = false;
    bool m_closedReported = false;
    bool m_leaving = false;
    // Anything that closes the window without saying why is the user's doing.
    CloseReason m_reason = CloseReason::Dismissed;
    bool m_keyboard = false;
    QString m_replyText; // what the reply field holds, kept over a rebuild of the content
    bool m_keyboardAsked = false;
    QPointer<QWindow> m_returnFocusTo;
    bool m_locked = false;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_dragged = false; // the last left press on a card moved it
    bool m_suspended = false;
    bool m_parked = false;
    bool m_countdownHeld = false;
    QPoint m_pressGlobal;
    QPoint m_pressTopLeft;
};

} // namespace popup
