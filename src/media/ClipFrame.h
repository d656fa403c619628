#pragma once

#include "picture/bitmap/Bitmap24.h"

#include <QString>

// One frame of a clip, for a picture of it (a thumbnail, a preview): turned
// upright by the clip's rotation flag and to square pixels, taken a little
// into the clip (a tenth of its length, at most 1 s) because many clips open
// on a black frame, and the first frame where that point cannot be reached.
// Blocks its caller for at most timeLimitMs: for worker threads. Only a
// regular file is read. The file is opened and decoded on a thread of its
// own, which a file system that stops answering may hold past the limit;
// that thread then tears the pipeline down by itself. False with the reason
// in error when the file holds no frame that could be decoded in time;
// frame is then untouched.
bool ReadClipFrame(const QString &fileName, TBitmap24 &frame, QString &error,
                   int timeLimitMs = 5000);

// How many frame reads have a pipeline that is not torn down yet (those
// whose caller has given up included). Any thread.
int LiveClipFrameReads();
