#pragma once

// A show over pictures of the largest size there is: the files are written
// row by row (so the writer never holds a picture), and the run drives a show
// view, its thumbnail strip and the prefetcher at once, as a show does. Shared
// by the memory test and the peak-memory benchmark.

#include "picture/read/DecodeBudget.h"
#include "view/PicturePrefetch.h"
#include "view/PictureView.h"
#include "view/ThumbnailStrip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRgb>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace HugeSeries {

// Writes a width x height RGB PNG whose every row is the same: stripes of
// colour and of its inverse, 64 pixels wide. Rows filtered against the row
// above are all zero and compress to almost nothing. False on any failure.
inline bool WriteStripedPng(const QString &fileName, int width, int height, QRgb colour)
{
    FILE *file = std::fopen(fileName.toLocal8Bit().constData(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    bool written = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_compression_level(png, 1);
        png_set_compression_strategy(png, Z_RLE);
        png_write_info(png, info);
        for (int x = 0; x < width; ++x) {
            const bool inverse = (x / 64) % 2 == 1;
            row[3 * x] = static_cast<png_byte>(inverse ? 255 - qRed(colour) : qRed(colour));
            row[3 * x + 1] = static_cast<png_byte>(inverse ? 255 - qGreen(colour) : qGreen(colour));
            row[3 * x + 2] = static_cast<png_byte>(inverse ? 255 - qBlue(colour) : qBlue(colour));
        }
        for (int y = 0; y < height; ++y)
            png_write_row(png, row.data());
        png_write_end(png, info);
        written = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return std::fclose(file) == 0 && written;
}

// Runs the event loop until done() holds or timeoutMs have passed, looking
// at done() after every event and every 20 ms; idle in between.
inline bool WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(20);
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct TRun
{
    int Shown = 0;           // steps after which the view held its picture, whole
    int Taken = 0;           // of those, pictures the prefetcher had ready
    int ThumbnailsReady = 0; // thumbnails made by the end
    bool Settled = false;    // the prefetcher and the strip finished in time
};

// Shows steps pictures of files, one after another (wrapping around), with the
// next and previous one prepared ahead as a show does and every file's
// thumbnail wanted in the strip; then drops the prepared pictures and waits
// for the strip. The files are of size; colours[i] is the colour at the left
// edge of files[i].
inline TRun Run(const QStringList &files, QSize size, const std::vector<QRgb> &colours, int steps,
                int timeoutMs)
{
    TRun run;
    const int count = static_cast<int>(files.size());
    if (count == 0)
        return run;
    TPictureView view;
    view.SetZoomFilter(rfNone);
    view.resize(640, 480);
    view.show();
    TThumbnailStrip strip;
    strip.resize(240, 480);
    for (const QString &file : files)
        strip.SetFileName(strip.AppendEntry(), file);
    strip.show();
    TPicturePrefetch prefetch;
    run.Settled = true;
    for (int step = 0; step < steps; ++step) {
        const int index = step % count;
        TDecodedPicture prepared;
        TPreparedDisplay display;
        if (prefetch.Take(files[index], view.DecodeTarget(), prepared, &display)) {
            view.SetPreparedPicture(std::move(prepared), std::move(display));
            ++run.Taken;
        } else {
            view.LoadFromFile(files[index]);
        }
        // A PNG is decoded at full size: the view holds all of it.
        const TBitmap24 &picture = view.Picture();
        const QRgb colour = colours[static_cast<std::size_t>(index)];
        if (picture.Width() == size.width() && picture.Height() == size.height()) {
            const std::uint8_t *pixel = picture.Row(picture.Height() / 2);
            if (pixel[2] == qRed(colour) && pixel[1] == qGreen(colour) && pixel[0] == qBlue(colour))
                ++run.Shown;
        }
        prefetch.Prepare({files[(index + 1) % count], files[(index + count - 1) % count]},
                         view.DecodeTarget());
        run.Settled = WaitFor([&prefetch] { return !prefetch.Busy(); }, timeoutMs) && run.Settled;
    }
    prefetch.Clear();
    const auto stripDone = [&strip] {
        for (int position = 0; position < strip.Count(); ++position)
            if (strip.ThumbnailState(position) == TThumbnailStrip::TThumbnailState::Missing)
                return false;
        return true;
    };
    run.Settled = WaitFor(stripDone, timeoutMs) && run.Settled;
    for (int position = 0; position < strip.Count(); ++position)
        if (strip.ThumbnailState(position) == TThumbnailStrip::TThumbnailState::Ready)
            ++run.ThumbnailsReady;
    return run;
}

} // namespace HugeSeries
