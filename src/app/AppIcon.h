#pragma once

#include <QIcon>
#include <QImage>

// The program's icon: a framed picture with a mountain and a sun, drawn in
// code at every size the window system asks for.
QIcon ApplicationIcon();

// The icon drawn at size × size pixels with a transparent background; needs
// no display, so the build draws the desktop's icon files with it.
QImage ApplicationIconImage(int size);
