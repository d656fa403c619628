/*
 * Plans a slow travel or zoom of a still picture as a start and an end rectangle, turns a progress
 * value into a whole-pixel placement between the two, and paints the picture there. Planning and
 * placing keep no state. The canvas does: it holds row pointers into the caller's picture, a
 * pyramid over them and a copy scaled to one size, and checks these against the picture and
 * placement before it uses them.
 */
#include "transition/CameraMove.h"

#include "picture/bitmap/RowChunks.h"
#include "transition/Drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

QRectF Centred(double width, double height, QSize client)
{
    return {(client.width() - width) / 2.0, (client.height() - height) / 2.0, width, height};
}

// Blends the edges, not position and size, so an edge that is the same in both rectangles stays
// put throughout the move.
QRectF Between(const QRectF &a, const QRectF &b, double t)
{
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QRectF(QPointF(mix(a.left(), b.left()), mix(a.top(), b.top())),
                  QPointF(mix(a.right(), b.right()), mix(a.bottom(), b.bottom())));
}

} // namespace

TCameraPath PlanCameraMove(QSize fullSize, QSize client, const QRectF &fitted,
                           const TCameraChoice &choice)
{
    TCameraPath path;
    // Keeps the divisions below from a zero size. The default path has null rectangles, whose
    // placement is empty, so Draw paints plain background for it.
    if (fullSize.isEmpty() || client.isEmpty())
        return path;
    const double width = fullSize.width(), height = fullSize.height();
    // The larger ratio covers the client on both sides: 3000 x 2000 on 1920 x 1080 gives max(0.64,
    // 0.54) = 0.64, a base of 1920 x 1280.
    const double fill = std::max(client.width() / width, client.height() / height);

    QRectF base;
    if (fill > CameraMostEnlargement) {
        // Too small to fill the screen without turning to mush: where the
        // view would place it anyway, zooming only.
        base = fitted.isEmpty() ? Centred(width, height, client) : fitted;
    } else {
        base = Centred(width * fill, height * fill, client);
        const double overflowX = base.width() / client.width() - 1.0;
        const double overflowY = base.height() / client.height() - 1.0;
        // In that example overflowX is 0 and overflowY is 1280 / 1080 - 1, about 0.19, so the
        // picture travels vertically, its top going from 0 to -200.
        if (std::max(overflowX, overflowY) > CameraSameShape) {
            // Filled, it overflows along one side only: it travels along it
            // from one edge to the other.
            path.Kind = TCameraKind::Travel;
            QRectF first = base, last = base;
            if (overflowX > overflowY) {
                first.moveLeft(0);
                last.moveRight(client.width());
            } else {
                first.moveTop(0);
                last.moveBottom(client.height());
            }
            path.Start = choice.Forward ? first : last;
            path.End = choice.Forward ? last : first;
            return path;
        }
    }
    // A zoom about a point of the picture's middle third, which stays where
    // it is on the screen. Scaled about a point inside it, a placement that
    // covers the screen still covers it.
    const double px = std::clamp(choice.PointX, 1.0 / 3.0, 2.0 / 3.0);
    const double py = std::clamp(choice.PointY, 1.0 / 3.0, 2.0 / 3.0);
    const QPointF point(base.left() + px * base.width(), base.top() + py * base.height());
    const QRectF zoomed(point.x() - (point.x() - base.left()) * CameraZoom,
                        point.y() - (point.y() - base.top()) * CameraZoom,
                        base.width() * CameraZoom, base.height() * CameraZoom);
    path.Kind = TCameraKind::Zoom;
    path.Start = choice.ZoomIn ? base : zoomed;
    path.End = choice.ZoomIn ? zoomed : base;
    return path;
}

QRect CameraPlacementAt(const TCameraPath &path, double progress)
{
    // clamp would pass NaN through, so NaN counts as the start.
    const double p = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    // Half a cosine wave: 0 and 1 map to themselves, 0.25 to about 0.15, and the speed is zero at
    // both ends.
    const double eased = (1.0 - std::cos(std::numbers::pi * p)) / 2.0;
    const QRectF at = Between(path.Start, path.End, eased);
    const auto whole = [](double v) {
        // The limit keeps each edge, and also the difference of two edges (at most 2e9), within an
        // int.
        return static_cast<int>(std::lround(std::clamp(v, -1e9, 1e9)));
    };
    const int left = whole(at.left()), top = whole(at.top());
    return {left, top, whole(at.right()) - left, whole(at.bottom()) - top};
}

// Also forgets the last size, so the next frame is scaled directly again. FCopied counts on across
// resets.
void TCameraCanvas::Reset()
{
    FLastSize = QSize();
    FScaled = TBitmap24();
    FFirstRow = nullptr;
    FWidth = FHeight = 0;
    FRows.clear();
    FPyramid.Reset();
}

void TCameraCanvas::Draw(const TBitmap24 &picture, const QRect &placement, std::uint32_t background,
                         TBitmap24 &frame)
{
    const int W = frame.Width(), H = frame.Height();
    if (W <= 0 || H <= 0)
        return;
    std::vector<std::uint8_t *> frameRows(static_cast<std::size_t>(H));
    for (int row = 0; row < H; ++row)
        frameRows[static_cast<std::size_t>(row)] = frame.Row(row);
    if (picture.IsEmpty() || placement.isEmpty()) {
        FillRows(frameRows.data(), W, H, background);
        return;
    }
    // The row pointers are borrowed, so the picture's pixels must stay where they are between
    // frames. Only the first row's address and the size are compared.
    if (picture.Row(0) != FFirstRow || picture.Width() != FWidth || picture.Height() != FHeight) {
        Reset();
        FFirstRow = picture.Row(0);
        FWidth = picture.Width();
        FHeight = picture.Height();
        FRows.resize(static_cast<std::size_t>(FHeight));
        for (int row = 0; row < FHeight; ++row)
            FRows[static_cast<std::size_t>(row)] = picture.Row(row);
    }
    const bool twoThreads = WorthSharing(std::int64_t(W) * H);
    // A new size drops the copy and this frame is scaled straight into the frame; only a second
    // frame of the same size in a row builds a copy. A zoom, whose size keeps changing, thus
    // seldom pays for one.
    if (placement.size() != FLastSize) {
        FScaled = TBitmap24();
    } else if (FScaled.IsEmpty() &&
               std::int64_t(placement.width()) * placement.height() <= 4 * std::int64_t(W) * H &&
               FScaled.Resize(placement.width(), placement.height())) {
        std::vector<std::uint8_t *> scaledRows(static_cast<std::size_t>(FScaled.Height()));
        for (int row = 0; row < FScaled.Height(); ++row)
            scaledRows[static_cast<std::size_t>(row)] = FScaled.Row(row);
        FPyramid.ScaleInto(FRows.data(), FWidth, FHeight, scaledRows.data(), FScaled.Width(),
                           FScaled.Height(), 0, 0, FScaled.Width(), FScaled.Height(), twoThreads);
    }
    FLastSize = placement.size();
    if (!FScaled.IsEmpty()) {
        CopyPart(placement.topLeft(), background, frame);
        ++FCopied;
        return;
    }
    // A placement that covers the whole frame leaves no background to see, so the fill is skipped.
    if (!placement.contains(QRect(0, 0, W, H)))
        FillRows(frameRows.data(), W, H, background);
    FPyramid.ScaleInto(FRows.data(), FWidth, FHeight, frameRows.data(), W, H, placement.x(),
                       placement.y(), placement.width(), placement.height(), twoThreads);
}

void TCameraCanvas::CopyPart(const QPoint &at, std::uint32_t background, TBitmap24 &frame) const
{
    const int W = frame.Width(), H = frame.Height();
    // Frame pixels that the scaled copy reaches, in frame coordinates; the background is needed
    // only if this is less than the whole frame.
    const QRect covered = QRect(at, QSize(FScaled.Width(), FScaled.Height())) & QRect(0, 0, W, H);
    if (covered != QRect(0, 0, W, H)) {
        std::vector<std::uint8_t *> rows(static_cast<std::size_t>(H));
        for (int row = 0; row < H; ++row)
            rows[static_cast<std::size_t>(row)] = frame.Row(row);
        FillRows(rows.data(), W, H, background);
    }
    if (covered.isEmpty())
        return;
    const std::size_t bytes = std::size_t(covered.width()) * 3;
    // QRect's bottom() is the last row inside, hence <=. Subtracting the placement's corner gives
    // the place in the copy: with at.y() = -200, frame row 0 reads scaled row 200.
    for (int y = covered.top(); y <= covered.bottom(); ++y)
        std::memcpy(frame.Row(y) + std::size_t(covered.left()) * 3,
                    FScaled.Row(y - at.y()) + std::size_t(covered.left() - at.x()) * 3, bytes);
}
