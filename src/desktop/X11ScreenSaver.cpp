/*
 * Sends the request over Qt's own X connection, so a suspension ends at the latest when that
 * connection closes.
 */
#include "desktop/X11ScreenSaver.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

void SuspendX11ScreenSaver(bool suspend)
{
    const auto *x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return;
    int event = 0, error = 0;
    if (!XScreenSaverQueryExtension(display, &event, &error))
        return;
    // The server counts suspensions per client: two calls with true need two with false.
    XScreenSaverSuspend(display, suspend ? True : False);
    // Xlib buffers requests; unflushed, this one could wait there.
    XFlush(display);
}
