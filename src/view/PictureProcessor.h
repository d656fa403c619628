#pragma once

#include "picture/colour/Adjustment.h"

#include <vector>

class TPictureView;

// The operations that change a view's picture in place: quarter turns and the
// colour adjustment dialog. The file is never touched. Owned by its view.
class TPictureProcessor
{
public:
    explicit TPictureProcessor(TPictureView &view) : FView(view) {}

    // Turns the view's picture by angle degrees: +90 counter-clockwise, -90
    // clockwise (any multiple of 90 works). The view refits and repaints.
    // Returns false, picture unchanged, for other angles or without memory.
    bool Rotate(int angle);

    // Opens the adjustment dialog modally with pages (the first one active).
    // OK applies the active page's adjustment to the view's picture, which
    // repaints; Cancel changes nothing. Does nothing for a picture smaller
    // than 2 pixels in both directions. Returns true when the picture changed.
    bool DoAdjustDialog(const std::vector<TAdjustKind> &pages = AllAdjustKinds());

    // Applies adjustment to the view's picture and repaints. Returns false,
    // picture unchanged, when it cannot be made.
    bool Apply(const TAdjustment &adjustment);

private:
    TPictureView &FView;
};
