#pragma once

#include "picture/bitmap/Bitmap24.h"

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

// The caption band at the lower edge of a view of client size: a shade that
// fades in from the top of the band, with each line of text (cut short with
// an ellipsis where it is too wide) centred over it in white. Returned
// premultiplied, the client's width and the band's height; null for an
// empty text or client. bottomMargin: room kept free below the text, inside
// the band.
QImage MakeCaptionOverlay(const QString &text, const QFont &font, QSize client, int bottomMargin);

// Composes overlay over the rows of bitmap from row top on (cut at its edges).
void BlendOverlay(const QImage &overlay, int top, TBitmap24 &bitmap);
// The same rows of bitmap again into image (Format_RGB32, the bitmap's size).
void CopyRowsToRgb32(const TBitmap24 &bitmap, int top, int rows, QImage &image);
