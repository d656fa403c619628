#pragma once

#include "picture/bitmap/Bitmap24.h"
#include "transition/TransitionType.h"

#include <array>
#include <string>

struct TEffectRect
{
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Draws one frame of an extended effect into frame from start and target
// (all of the same size) within rect; level is a quality setting (1) and
// percent the progress from 0 to 100.
using TExtendedEffectRoutine = void (*)(TBitmap24 &frame, const TBitmap24 &start,
                                        const TBitmap24 &target, const TEffectRect &rect, int level,
                                        int percent);

struct TExtendedEffect
{
    std::string Name;
    TExtendedEffectRoutine Draw = nullptr; // nullptr: the frame keeps what it has
};

// The name of catalogue effect 1 to 30 as the options list shows it
// ("CrossDissolve", "LeftRight 2", ...); nullptr outside the catalogue.
const char *CatalogueEffectName(int number);

// One entry for each effect number 1 to 187 (entry number - 1). The catalogue
// numbers 1 to 30 carry no routine, as the engine draws them itself.
const std::array<TExtendedEffect, ExtendedEffectCount> &ExtendedEffectTable();
