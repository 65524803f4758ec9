// SPDX-License-Identifier: MIT
#pragma once

// The surface a popup is shown on: all that differs between an X11 window, a Wayland layer
// surface and a plain Qt window. The popup window talks to these two interfaces only.

#include "placement.h"
#include "popup_internal.h"

#include <QByteArray>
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
// Exported for the server's notification centre, whose panel has one too.
class QUORVEL_POPUP_INTERNAL PopupSurface {
public:
    explicit PopupSurface(QWidget* window) : m_window(window) {}
    virtual ~PopupSurface() = default;

    // The window has its native window, unmapped, made where it stands, and is about to be
    // shown at `target` on `screen` (null: wherever the platform puts it). `firstFrame` draws
    // the frame it appears with, for a platform that can show it at the map itself. The
    // target is given because a window system may have moved the window meanwhile (Qt's
    // wayland plugin puts a window at the top-left of each output it enters).
    virtual void prepare(QScreen* screen, const QRect& target,
                         const std::function<QImage()>& firstFrame);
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
    // The window's flags were set again (whether it takes the focus): what the platform set
    // on the native window itself, and Qt set anew from the flags, is set again.
    virtual void flagsChanged() {}

    // Called when the window system takes the surface away while the window is shown (its
    // output went): the window must be shown again, on a surface made anew.
    void setLostHandler(std::function<void()> lost) { m_lost = std::move(lost); }
    // Called when a panel's surface saw a press or touch outside it, where the window system
    // tells the panel of none itself (a Wayland panel with the keyboard exclusive).
    void setOutsideHandler(std::function<void()> outside) { m_outside = std::move(outside); }

protected:
    QWidget* window() const { return m_window; }
    void lost() {
        if (m_lost)
            m_lost();
    }
    void outside() {
        if (m_outside)
            m_outside();
    }

private:
    QWidget* m_window;
    std::function<void()> m_lost;
    std::function<void()> m_outside;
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
    // Whether the window system can neither change a window's opacity nor clip it to its
    // mask (a mask only limits input there): the popup's window is then translucent and the
    // popup paints its own opacity and outline.
    virtual bool paintsTranslucency() const { return false; }
    // The screen of the active window of any program; null when the platform does not say.
    virtual QScreen* activeWindowScreen() { return nullptr; }
    // Whether the compositor, not the program, decides which screen a popup goes on unless
    // the program names one (a Wayland compositor does).
    virtual bool compositorChoosesScreen() const { return false; }
    // Sends what is queued for the window system once this pass of the event loop is done:
    // one write for every popup that stepped on the same animation tick.
    virtual void flush() {}

    // A panel: a window at one edge of a screen at the full height of its work area, less
    // `margin` on the three sides it stands against, above every other window and taking
    // the keyboard while shown (a notification centre). Made like a popup's surface.
    virtual Qt::WindowFlags panelWindowFlags() const;
    virtual std::unique_ptr<PopupSurface> panelSurfaceFor(QWidget* window, Qt::Edge edge, int margin);
};

// For a program's panel (see PopupPlatform::panelSurfaceFor): the window flags, and its
// surface.
QUORVEL_POPUP_INTERNAL Qt::WindowFlags panelWindowFlags();
QUORVEL_POPUP_INTERNAL std::unique_ptr<PopupSurface> panelSurfaceFor(QWidget* window, Qt::Edge edge, int margin);
// Whether the compositor puts a window on the output the user is on unless it is given one.
QUORVEL_POPUP_INTERNAL bool compositorChoosesScreen();
// The screen `choice` names, as popups choose theirs (`host`: the host window's screen);
// the primary screen when it names none.
QUORVEL_POPUP_INTERNAL QScreen* chooseScreen(ScreenChoice choice, const QString& name, QScreen* host = nullptr);

// What a Wayland compositor offers popups. NotBuilt: the library was built without Wayland
// support.
enum class LayerShell { NoCompositor, Absent, Offered, NotBuilt };

// Whether the Wayland compositor this process would connect to offers layer surfaces, asked
// over a connection of its own; callable before the application object exists.
QUORVEL_POPUP_INTERNAL LayerShell probeLayerShell();

// The Qt platform for a program whose only windows are popups (a notification server), given
// the user's QT_QPA_PLATFORM (`chosen`), whether this is a Wayland session and, asked only
// then, what its compositor offers. Empty: leave Qt its own choice. `why` says, for the log,
// why popups go through X11 when they do.
QByteArray popupOnlyPlatform(const QByteArray& chosen, bool waylandSession,
                             LayerShell (*offered)(), QString* why);

// Applies popupOnlyPlatform() to this process's environment and says once in the log why X11
// is used; on Wayland it also leaves out Qt's window decorations, which popups do not have.
// Call before the application object.
QUORVEL_POPUP_INTERNAL void startOnPopupOnlyPlatform();

} // namespace popup
