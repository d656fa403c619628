#pragma once

#include <memory>

class QWindow;

// Keeps a Wayland compositor from going idle (blanking, locking) while a
// window of the program is on the screen, through the idle-inhibit protocol
// on the window's own surface: what sway, labwc and wayfire honour where no
// desktop portal or screen-saver service exists, and what holds where a
// portal answers success without inhibiting anything. Through XWayland,
// where the X screen saver extension does not reach the compositor, a
// Wayland connection of its own holds the inhibitor on a small surface of its
// own that is never shown. Does nothing on a plain X server or where the
// compositor lacks the protocol. User-interface thread only.
class TWaylandIdleInhibit
{
public:
    TWaylandIdleInhibit();
    ~TWaylandIdleInhibit();
    TWaylandIdleInhibit(const TWaylandIdleInhibit &) = delete;
    TWaylandIdleInhibit &operator=(const TWaylandIdleInhibit &) = delete;

    // Inhibits idling while window is shown; true when the compositor took
    // the request. On native Wayland the window must have been shown (it
    // then has a surface); through XWayland the window only says that a
    // window is up. A second Hold moves the inhibitor to the new window.
    bool Hold(QWindow *window);
    void Release();
    bool Held() const { return FInhibitor != nullptr; }

    // True when the program runs on Wayland and the compositor offers the
    // protocol.
    static bool Offered();

    // The connection of its own, where the program is an X client of
    // XWayland.
    struct TOwnConnection;

private:
    bool HoldOnOwnConnection();

    void *FInhibitor = nullptr;
    std::unique_ptr<TOwnConnection> FOwn;
};
