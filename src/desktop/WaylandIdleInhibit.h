#pragma once

class QWindow;

// Keeps a Wayland compositor from going idle (blanking, locking) while a
// window of the program is on the screen, through the idle-inhibit protocol
// on the window's own surface: what sway, labwc and wayfire honour where no
// desktop portal or screen-saver service exists, and what holds where a
// portal answers success without inhibiting anything. Does nothing outside
// the native Wayland platform or where the compositor lacks the protocol.
// User-interface thread only.
class TWaylandIdleInhibit
{
public:
    TWaylandIdleInhibit() = default;
    ~TWaylandIdleInhibit();
    TWaylandIdleInhibit(const TWaylandIdleInhibit &) = delete;
    TWaylandIdleInhibit &operator=(const TWaylandIdleInhibit &) = delete;

    // Inhibits idling while window is shown; true when the compositor took
    // the request. The window must have been shown (it then has a surface).
    // A second Hold moves the inhibitor to the new window.
    bool Hold(QWindow *window);
    void Release();
    bool Held() const { return FInhibitor != nullptr; }

    // True when the program runs on Wayland and the compositor offers the
    // protocol.
    static bool Offered();

private:
    void *FInhibitor = nullptr;
};
