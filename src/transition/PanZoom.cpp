/*
 * Draws one pan-zoom frame by interpolating the edges of the picture part, cutting it to the
 * picture and scaling what is left onto the frame. An uncut part fills the whole frame; a cut one
 * is fitted and centred over the background. The cuts come before ScaleRect, which gets the cut
 * part.
 */
#include "transition/PanZoom.h"

#include "picture/resample/AreaScale.h"
#include "transition/Drawing.h"

#include <cmath>
#include <vector>

namespace {

int Between(std::int32_t a, std::int32_t b, int step)
{
    // Step 0 gives a and step 1024 gives b: from 100 to 200, step 512 gives 150.
    const double perStep = (double(a) - double(b)) / 1024.0;
    return static_cast<int>(std::trunc(double(a) - step * perStep));
}

} // namespace

bool DrawPanZoom(const TEffectFrame &frame, int step, const TBitmap24 *picture,
                 const TPictureRect &start, const TPictureRect &end)
{
    if (!picture || picture->IsEmpty())
        return false;
    const int W = frame.Width, H = frame.Height;
    int x = Between(start.Left, end.Left, step);
    int y = Between(start.Top, end.Top, step);
    int w = Between(start.Right, end.Right, step) - x;
    int h = Between(start.Bottom, end.Bottom, step) - y;

    bool cut = false;
    if (x < 0) {
        // Keeps the right edge in place: x = -20 with w = 100 becomes x = 0 with w = 80.
        w += x;
        x = 0;
        cut = true;
    }
    if (w > picture->Width()) {
        w = picture->Width();
        cut = true;
    }
    if (y < 0) {
        h += y;
        y = 0;
        cut = true;
    }
    if (h > picture->Height()) {
        h = picture->Height();
        cut = true;
    }
    // A part that starts inside the picture but runs past its right or bottom
    // edge is cut there too, so that nothing outside the picture is read.
    if (x + w > picture->Width()) {
        w = picture->Width() - x;
        cut = true;
    }
    if (y + h > picture->Height()) {
        h = picture->Height() - y;
        cut = true;
    }

    int dx = 0, dy = 0, dw = W, dh = H;
    if (cut) {
        dx = dy = dw = dh = 0;
        if (w != 0 && h != 0) {
            // Takes the smaller of the two scales, so both sides fit: a 400 x 200 part in an 800 x
            // 600 frame gets f = 2, hence 800 x 400 at dy = 100.
            const double f = double(w) / W > double(h) / H ? double(W) / w : double(H) / h;
            dw = Nearest(w * f);
            dh = Nearest(h * f);
            dx = static_cast<int>(std::trunc(W / 2.0 - dw / 2.0));
            dy = static_cast<int>(std::trunc(H / 2.0 - dh / 2.0));
        }
        FillRows(frame.FrameRows, W, H, frame.Background);
    }
    // After a cut the background is already drawn, so the frame counts as drawn even with no
    // picture part left.
    if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0)
        return cut;

    std::vector<const std::uint8_t *> rows(static_cast<std::size_t>(picture->Height()));
    for (int row = 0; row < picture->Height(); ++row)
        rows[static_cast<std::size_t>(row)] = picture->Row(row);
    ScaleRect(rows.data(), x, y, w, h, frame.FrameRows, W, H, dx, dy, dw, dh);
    return true;
}
