#pragma once

#include <cstdint>

// Number of a transition effect: 0 none, 1 to 30 the built-in catalogue in the
// order of the options list, 31 to 187 the extended set, 188 the pan-zoom.
// Every other byte value names no effect but is still a valid number.
enum TTransitionType : std::uint8_t
{
    ttNone = 0,
    ttCrossDissolve = 1,
    ttFadeOut = 2,
    ttFadeIn = 3,
    ttFadeOutIn = 4,
    ttLeftRight1 = 5,
    ttLeftRight2 = 6,
    ttRightLeft1 = 7,
    ttRightLeft2 = 8,
    ttUpDown1 = 9,
    ttUpDown2 = 10,
    ttDownUp1 = 11,
    ttDownUp2 = 12,
    ttFromUpLeft = 13,
    ttFromUpRight = 14,
    ttFromBottomLeft = 15,
    ttFromBottomRight = 16,
    ttMoveLeftRight1 = 17,
    ttMoveLeftRight2 = 18,
    ttMoveRightLeft1 = 19,
    ttMoveRightLeft2 = 20,
    ttMoveUpDown1 = 21,
    ttMoveUpDown2 = 22,
    ttMoveDownUp1 = 23,
    ttMoveDownUp2 = 24,
    ttRandomPoints = 25,
    ttRandomBoxes = 26,
    ttCenter1 = 27,
    ttCenter2 = 28,
    ttCenterZoom1 = 29,
    ttCenterZoom2 = 30,
    ttPanZoom = 188,
};

inline constexpr int CatalogueEffectCount = 30;
inline constexpr int ExtendedEffectCount = 187;
