#pragma once

#include "picture/bitmap/Bitmap24.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Animated GIF, WebP and PNG (APNG), read one frame at a time. A file of one
// frame is no animation: it stays a still picture of the reader.

// A frame's delay as played: delays of at most ShortDelayLimit milliseconds (0
// or 1 hundredths in a GIF) play for ShortDelayPlayed milliseconds, as browsers
// do, since such files were written for them.
inline constexpr int ShortDelayLimit = 10;
inline constexpr int ShortDelayPlayed = 100;
int PlayedDelay(int fileMilliseconds);

// What an animation is, read from its structure without decoding pixels.
struct TAnimationInfo
{
    QSize CanvasSize;
    // Frames the file holds (a damaged one among them); at least 2.
    int FrameCount = 0;
    // How often the animation plays in all; 0: forever. A GIF's loop
    // extension counts the repetitions after the first play (as browsers read
    // it), a GIF without one plays once; WebP and APNG give the plays in all.
    int LoopCount = 0;
    // One loop: the sum of the delays as played.
    std::int64_t LoopMilliseconds = 0;
    // Each frame's delay as played, in file order.
    std::vector<int> Delays;
};

// True with info when data is an animated GIF, WebP or PNG of two frames or
// more; false for a still picture, another format or a structure too damaged
// to find two frames in. Cheap: walks the file's blocks, decodes no pixels.
bool ReadAnimationInfo(const std::uint8_t *data, std::size_t size, TAnimationInfo &info);

// An APNG whose IDAT image is not part of its animation; its still picture
// is the animation's first frame, as browsers show it. Reads only the chunks
// before the first IDAT.
bool IsApngWithHiddenDefaultImage(const std::uint8_t *data, std::size_t size);

struct TAnimationFrame
{
    // The whole canvas after this frame, composed over the background colour.
    TBitmap24 Pixels;
    int Index = 0;
    int DelayMilliseconds = 0; // as played
};

enum class TAnimationStep
{
    Frame,   // the frame was given
    LoopEnd, // the last frame of the loop was given before; Rewind plays it again
    Damaged  // the frame cannot be read; nothing more comes (Error says why)
};

// Decodes the frames of an animation in order, one per call. Holds the
// canvas, the area a frame restores when it is disposed of, and one frame's
// own pixels, never the whole animation. One thread at a time.
class TAnimationDecoder
{
public:
    virtual ~TAnimationDecoder() = default;
    TAnimationDecoder(const TAnimationDecoder &) = delete;
    TAnimationDecoder &operator=(const TAnimationDecoder &) = delete;

    // The decoder for the file's bytes (kept by the decoder), with transparent
    // pixels composed over background (0xRRGGBB); a canvas of more than
    // maxPixels (at most MaxPicturePixels) is refused. nullptr with the reason
    // in error when the file is no animation or cannot be set up.
    static std::unique_ptr<TAnimationDecoder> Open(const QByteArray &file, std::uint32_t background,
                                                   QString &error,
                                                   std::int64_t maxPixels = MaxPicturePixels);

    const TAnimationInfo &Info() const { return FInfo; }
    // The next frame into frame, reusing its pixels' storage.
    TAnimationStep Next(TAnimationFrame &frame);
    // Starts the loop again from the first frame (not after Damaged).
    void Rewind();
    QString Error() const { return FError; }

protected:
    TAnimationDecoder() = default;
    // The format's own step: composes frame index on its canvas and copies the
    // canvas to output; false with FError set when the frame cannot be read.
    // Frames come in order from 0, or from 0 again after Restart.
    virtual bool DecodeFrame(int index, TBitmap24 &output) = 0;
    virtual void Restart() = 0;

    TAnimationInfo FInfo;
    std::uint32_t FBackground = 0;
    std::int64_t FMaxPixels = MaxPicturePixels; // what one frame's own pixels may take
    QByteArray FFile;
    QString FError;

private:
    int FNext = 0;
    bool FDamaged = false;
};
