#pragma once

#include "picture/bitmap/Bitmap24.h"
#include "transition/Effects.h"
#include "transition/TransitionHost.h"

// The pan-zoom frame at step: the part of picture between start and end (in
// the picture's pixels, moving with the step) scaled onto the frame. A part
// cut by the picture's edges keeps its proportions, centred on the
// background colour. Returns false when it drew nothing (an empty part, or no
// picture); the frame then keeps what it had.
bool DrawPanZoom(const TEffectFrame &frame, int step, const TBitmap24 *picture,
                 const TPictureRect &start, const TPictureRect &end);
