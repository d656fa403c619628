/*
 * Works out how large a picture must be decoded for its target, and later draws the decoded pixels
 * into a finished view. DrawSize may ask for less than the full size; PrepareDisplay still places
 * the picture by its full size, and DrawDisplay scales whatever pixels there are onto that
 * rectangle.
 */
#include "picture/read/DecodeTarget.h"
#include "picture/bitmap/Bitmap24Image.h"
#include "picture/resample/Resample.h"
#include "picture/resample/Rgb32.h"

#include <algorithm>
#include <cmath>

QSize TDecodeTarget::DrawSize(QSize fullSize) const
{
    if (fullSize.isEmpty())
        return fullSize;
    const auto fillZoom = [this](QSize size) {
        return 100.0 * CameraZoom *
               std::max(double(Area.width()) / size.width(), double(Area.height()) / size.height());
    };
    // The larger zoom of both orientations wins, so the pixels also suffice for a picture turned
    // by 90 degrees. Filling 1000x500 from 4000x2000 at a CameraZoom of 1 takes 25% upright and
    // 50% turned, which gives 2000x1000.
    const double zoom =
        Fill ? std::max(fillZoom(fullSize), fillZoom(fullSize.transposed()))
             : std::max(FitZoom(fullSize, Area, Fit), FitZoom(fullSize.transposed(), Area, Fit));
    if (zoom >= 100.0)
        return fullSize;
    const auto side = [zoom](int full) {
        return std::clamp(static_cast<int>(std::ceil(full * zoom / 100.0)), 1, full);
    };
    return {side(fullSize.width()), side(fullSize.height())};
}

TDrawSizeFunction TDecodeTarget::DrawSizeFunction() const
{
    // The lambda holds its own copy, so it may outlive this target.
    return [target = *this](QSize fullSize) { return target.DrawSize(fullSize); };
}

bool TDecodeTarget::operator==(const TDecodeTarget &other) const
{
    return Area == other.Area && Fit.AutoShrink == other.Fit.AutoShrink &&
           Fit.AutoStretch == other.Fit.AutoStretch && Fit.AutoFit == other.Fit.AutoFit &&
           Background == other.Background && Fill == other.Fill;
}

void DrawDisplay(const TBitmap24 &picture, const QRect &pictureRect, std::uint32_t background,
                 TResampleFilter filter, TBitmap24 &display)
{
    if (picture.IsEmpty() || pictureRect.isEmpty()) {
        display.Fill(background);
        return;
    }
    // The resampler writes every pixel of the picture's rectangle: only the
    // bands around it take the background.
    const int left = pictureRect.left(), top = pictureRect.top();
    // QRect's right and bottom are the last pixels inside, hence the + 1: a rectangle 600 wide at
    // left 100 has right() 699, and the band beside it starts at 700.
    const int right = pictureRect.right() + 1, bottom = pictureRect.bottom() + 1;
    display.Fill(background, 0, 0, display.Width(), top);
    display.Fill(background, 0, bottom, display.Width(), display.Height());
    display.Fill(background, 0, top, left, bottom);
    display.Fill(background, right, top, display.Width(), bottom);
    Resample(picture, display, pictureRect,
             MapSourceOnto(QSize(picture.Width(), picture.Height()), pictureRect), filter);
}

TPreparedDisplay PrepareDisplay(const TDecodedPicture &picture, const TDecodeTarget &target)
{
    TPreparedDisplay prepared;
    const QSize client = target.Display.Client;
    if (client.isEmpty() || picture.Pixels.IsEmpty() || picture.FullSize.isEmpty())
        return prepared;
    const double zoom = FitZoom(picture.FullSize, client, target.Fit);
    const QRect rect = PictureRectInView(picture.FullSize, zoom, client, target.Display.Center);
    if (!prepared.Pixels.Resize(client.width(), client.height()))
        return prepared;
    DrawDisplay(picture.Pixels, rect, target.Background, target.Display.Filter, prepared.Pixels);
    BitmapToRgb32(prepared.Pixels, prepared.Image);
    if (prepared.Image.isNull()) {
        // Drops the pixels too, so that a failed conversion returns an empty result and not half
        // of one.
        prepared.Pixels = TBitmap24();
        return prepared;
    }
    prepared.Target = target.Display;
    prepared.Background = target.Background;
    prepared.PictureRect = rect;
    return prepared;
}
