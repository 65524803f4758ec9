// SPDX-License-Identifier: MIT
#pragma once

// The surface a popup is shown on: all that differs between an X11 window, a Wayland layer
// surface and a plain Qt window. The popup window talks to these two interfaces only.

#include "placement.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>

#include <functional>
#include <memory>

class QScreen;
class QWidget;

namespace popup {

// One popup's surface, made for its window before the window is first shown.
class PopupSurface {
public:
    explicit PopupSurface(QWidget* window) : m_window(window) {}
    virtual ~PopupSurface() = default;

    // The window has its native window, unmapped, made where it stands, and is about to be
    // shown on `screen` (null: wherever the platform puts it). `firstFrame` draws the frame
    // it appears with, for a platform that can show it at the map itself.
    virtual void prepare(QScreen* screen, const std::function<QImage()>& firstFrame);
    // After each show() of the window.
    virtual void shown() {}
    // The window has moved or changed size while shown (a drag, an update).
    virtual void placed(const QRect& target);
    // Shows `r` of the popup; `visible` is the part in view, within its outline, or empty for
    // the whole window.
    virtual void reveal(const placement::Reveal& r, const QRegion& visible);
    // The popup takes the keyboard, asked by the program. With `returnToOutside` the window of
    // another program that has it now gets it back from returnKeyboard(), when the popup goes
    // or lets it go; a window of this program is given back by the popup itself.
    virtual void takeKeyboard(bool returnToOutside) { Q_UNUSED(returnToOutside); }
    virtual void returnKeyboard() {}

protected:
    QWidget* window() const { return m_window; }

private:
    QWidget* m_window;
};

// What one platform offers popups, chosen once for the process by the Qt platform it runs on.
class PopupPlatform {
public:
    virtual ~PopupPlatform() = default;

    // X11, a Wayland layer shell or plain Qt, whichever applies to this process.
    static PopupPlatform& current();

    virtual QString name() const = 0;
    // The flags a popup's window is made with.
    virtual Qt::WindowFlags windowFlags() const;
    virtual std::unique_ptr<PopupSurface> surfaceFor(QWidget* window);
    // Whether a change of a window's opacity can be seen now (on X11, only while a
    // compositing manager runs).
    virtual bool fadesShow() { return true; }
    // The screen of the active window of any program; null when the platform does not say.
    virtual QScreen* activeWindowScreen() { return nullptr; }
    // Whether the compositor, not the program, decides which screen a popup goes on unless
    // the program names one (a Wayland compositor does).
    virtual bool compositorChoosesScreen() const { return false; }
    // Sends what is queued for the window system once this pass of the event loop is done:
    // one write for every popup that stepped on the same animation tick.
    virtual void flush() {}
};

} // namespace popup
