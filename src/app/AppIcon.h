#pragma once

#include <QIcon>

// The program's icon: a framed picture with a mountain and a sun, drawn in
// code at every size the window system asks for.
QIcon ApplicationIcon();
