#pragma once

#include "picture/bitmap/Bitmap24.h"
#include "picture/geometry/Fit.h"
#include "picture/resample/ScalePyramid.h"

#include <QRect>
#include <QRectF>
#include <QSize>
#include <cstdint>
#include <vector>

// The slow camera move over a standing picture: where the picture lies on
// the screen (its scaled placement, in device pixels) from the start of its
// time to the end. All placements are of the whole picture; the screen shows
// the part of it they cover.

// The chance parts of a move, drawn once per picture.
struct TCameraChoice
{
    // A travel runs top to bottom or left to right; else back.
    bool Forward = true;
    // A zoom goes in towards the point; else out from it.
    bool ZoomIn = true;
    // The point zoomed towards or away from, as a fraction of the picture's
    // width and height; kept within the middle third.
    double PointX = 0.5;
    double PointY = 0.5;
};

// Filling the screen may enlarge a picture up to this factor of its own
// pixels; a smaller picture is fitted and only zooms.
constexpr double CameraMostEnlargement = 2.0;
// A picture whose filled placement overflows the screen by less than this
// fraction counts as the screen's shape and zooms.
constexpr double CameraSameShape = 0.03;

enum class TCameraKind
{
    Travel,
    Zoom
};

struct TCameraPath
{
    TCameraKind Kind = TCameraKind::Zoom;
    QRectF Start;
    QRectF End;
};

// The path of a picture of fullSize on a client of that size. fitted: where
// the view's own fit rule places it (used when filling would enlarge it too
// much). A picture of another shape than the screen fills it and travels
// along the side that overflows; one of the screen's shape zooms by
// CameraZoom towards or away from the chosen point. An empty size gives an
// empty path.
TCameraPath PlanCameraMove(QSize fullSize, QSize client, const QRectF &fitted,
                           const TCameraChoice &choice);

// The placement at progress 0 (start) to 1 (end), eased in and out so the
// move starts and ends without a jolt; outside [0, 1] it holds at the end
// it passed. Left and top, right and bottom are rounded on their own, so a
// move by less than a pixel leaves the placement as it was.
QRect CameraPlacementAt(const TCameraPath &path, double progress);

// Draws a picture's frames of the move: the held pixels scaled to the whole
// placement, the background where the placement leaves the frame uncovered.
// Keeps the halved copies of the picture from one frame to the next; a
// picture of other pixels (another bitmap, or another size) is noticed, a
// change in place is not: call Reset then. Frames of a screen's size are
// drawn on two threads.
// A travel keeps the size of its placement and only moves it: from the
// second frame of one size on, the picture is scaled to that size once and
// each frame copies its part (unless that scaled copy would exceed four
// frames' worth of pixels), so a travelling frame costs a copy.
class TCameraCanvas
{
public:
    void Reset();
    void Draw(const TBitmap24 &picture, const QRect &placement, std::uint32_t background,
              TBitmap24 &frame);

    // Frames drawn from the scaled copy so far.
    int CopiedFrames() const { return FCopied; }

private:
    void CopyPart(const QPoint &at, std::uint32_t background, TBitmap24 &frame) const;

    QSize FLastSize;
    TBitmap24 FScaled; // the picture at FLastSize, when kept
    int FCopied = 0;
    const std::uint8_t *FFirstRow = nullptr;
    int FWidth = 0;
    int FHeight = 0;
    std::vector<const std::uint8_t *> FRows;
    TScalePyramid FPyramid;
};
