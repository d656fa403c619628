/*
 * Builds an Arial font whose pixel size ignores the screen's dots per inch.
 */
#include "ui/Fonts.h"

QFont ArialFont(int pixelSize, bool bold, bool underline)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}
