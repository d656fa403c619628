#pragma once

#include "transition/TransitionType.h"

#include <cstdint>

class TScalePyramid;

// What a frame rule works on: the row tables of the three images of one run
// (row 0 is the top row, each row Width * 3 bytes of blue, green, red) and
// the view's background colour for the fades.
struct TEffectFrame
{
    const std::uint8_t *const *StartRows = nullptr;
    const std::uint8_t *const *TargetRows = nullptr;
    std::uint8_t *const *FrameRows = nullptr;
    int Width = 0;
    int Height = 0;
    std::uint32_t Background = 0; // 0xRRGGBB
    // Optional caches of halved copies for the scaled copies of the whole
    // start and target; kept for one run. Without them the scaled copies read
    // the full images at every call, with the same kind of result.
    TScalePyramid *StartPyramid = nullptr;
    TScalePyramid *TargetPyramid = nullptr;
    // Optional: the step of the last frame drawn into FrameRows in this run,
    // -1 before the first. Rules whose frame differs from the one before only
    // in a small part then redraw just that part and set it to their step.
    // Without it every call composes the whole frame anew.
    int *DrawnStep = nullptr;
};

// Composes the frame of catalogue effect 1 to 30 at step (0 to 1023) into
// frame.FrameRows. randomDone is the count of random pieces copied so far in
// this run (0 at its start); the random effects advance it and draw from
// RandomInt. Other effect numbers draw nothing.
void DrawCatalogueEffect(TTransitionType effect, const TEffectFrame &frame, int step,
                         int &randomDone);

// Round to the nearest integer, halves to the even neighbour.
int Nearest(double value);
