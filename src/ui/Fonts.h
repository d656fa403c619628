#pragma once

#include <QFont>

// The font the windows name, "Arial", at a size in pixels (fontconfig puts a
// metric-compatible font in its place where Arial is missing).
QFont ArialFont(int pixelSize, bool bold = false, bool underline = false);
