#pragma once

#include "picture/bitmap/Bitmap24.h"
#include "picture/read/DecodeTarget.h"
#include "picture/read/DecodedPicture.h"

#include <QImage>
#include <QSize>
#include <QString>

// Pictures of clips for the thumbnail strip and the main window's preview:
// a frame of the clip with a play mark on it, so that a clip is told from a
// picture at a glance.

// Draws the play mark in the middle of image: a white triangle pointing
// right in a dark translucent disc, its size following the image's shorter
// side. An image too small for a mark is left as it is.
void DrawPlayMark(QImage &image);
void DrawPlayMark(TBitmap24 &pixels);

// The strip's thumbnail of the clip fileName: its frame as MakeThumbnail
// would make the thumbnail of a picture of the frame's size (Format_RGB32 of
// FitThumbnailSize(frame size, box)), with the play mark. False (thumbnail
// untouched) when the clip cannot be read. Blocks for up to
// timeLimitMs: on a worker.
bool MakeClipThumbnail(const QString &fileName, QSize box, QImage &thumbnail,
                       int timeLimitMs = 5000);

// The clip fileName decoded for target as the reader decodes a picture:
// FullSize is the frame's size, the pixels are reduced to
// target.DrawSize(FullSize), with the play mark. False (picture untouched)
// when the clip cannot be read. Blocks for up to timeLimitMs: on a worker.
bool DecodeClipPicture(const QString &fileName, const TDecodeTarget &target,
                       TDecodedPicture &picture, int timeLimitMs = 5000);
