// SPDX-License-Identifier: MIT
#pragma once

// Inside the library only: the small card at the end of a stack that says how many popups
// wait for room.

#include "popup_message.h"
#include "popup_options.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>

class QScreen;
class QVariantAnimation;

namespace popup {

class PopupSurface;

// Everything the card's painting reads, in one place.
struct WaitingCardLook {
    QColor background;
    QColor text;
    QColor border;
    int radius = 0;
    QFont font;
    bool operator==(const WaitingCardLook&) const = default;
};

// The card's look for popups built from `o`, the next of which is `next`: their body, text
// and bar colours and their corners; in the card style, the next one's theme.
WaitingCardLook waitingCardLook(const PopupOptions& o, const PopupMessage& next);

// What the card says for `count` waiting popups: "3 more".
QString waitingText(int count);

// Not a popup: no key, no timeline, nothing to click, never the focus. It only stands where
// the next popup would and says how many wait.
class WaitingCard : public QWidget {
    Q_OBJECT
  public:
    // One line of text and its padding.
    static constexpr int kHeight = 30;

    WaitingCard(const WaitingCardLook& look, QScreen* screen);
    ~WaitingCard() override;

    int count() const { return m_count; }
    void setCount(int count);
    QString text() const { return waitingText(m_count); }
    const WaitingCardLook& look() const { return m_look; }
    // Shown there the first time; later it moves there, with `slide` as the popups of its
    // stack slide.
    void place(const QRect& target, bool slide);
    QRect targetRect() const { return m_target; }
    // The screen its surface was made for (null: the compositor's choice).
    QScreen* surfaceScreen() const { return m_screen; }

  signals:
    // The window system took its surface away (its output went): it must be made anew.
    void surfaceLost();

  protected:
    void paintEvent(QPaintEvent* e) override;
    // Clicks are taken and do nothing: they must not fall through to what lies under it.
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

  private:
    void setGeometryOnSurface(const QRect& r);
    void applyShape();
    QImage frame() const;

    WaitingCardLook m_look;
    QPointer<QScreen> m_screen;
    std::unique_ptr<PopupSurface> m_surface;
    bool m_translucent = false;
    int m_count = 0;
    QRect m_target;
    QVariantAnimation* m_slide = nullptr;
};

} // namespace popup
