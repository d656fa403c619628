#pragma once

// Suspends the X server's screen saver (true) or lets it run again (false),
// through the X screen saver extension; the last resort of a show that keeps
// the screen awake where no desktop service answers. Does nothing outside
// X11 or where the server lacks the extension. User-interface thread only.
void SuspendX11ScreenSaver(bool suspend);
