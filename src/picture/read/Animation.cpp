/*
 * Recognises a GIF, PNG or WebP by its first bytes, hands it to that format's structure walk or
 * decoder, and adds what the formats have in common. Open runs ReadAnimationInfo first, so that
 * the canvas is measured against the pixel budget before a decoder allocates it. Next and Rewind
 * then drive the format's DecodeFrame and Restart through FNext, which keeps the frames in order.
 * A frame that fails sets FDamaged, and from then on Next gives Damaged and Rewind does nothing.
 */
#include "picture/read/Animation.h"

#include "picture/read/AnimationFormats.h"

#include <algorithm>
#include <cstring>
#include <new>

int PlayedDelay(int fileMilliseconds)
{
    // The limit itself counts as short: 0 and 10 play for 100, 11 stays 11.
    return fileMilliseconds <= ShortDelayLimit ? ShortDelayPlayed : fileMilliseconds;
}

namespace {

enum class TAnimationKind
{
    None,
    Gif,
    Png,
    Webp
};

TAnimationKind KindOf(const std::uint8_t *data, std::size_t size)
{
    // Each size test comes before its comparison, so that short data is not read past its end.
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        return TAnimationKind::Gif;
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
        return TAnimationKind::Png;
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0)
        return TAnimationKind::Webp;
    return TAnimationKind::None;
}

} // namespace

bool ReadAnimationInfo(const std::uint8_t *data, std::size_t size, TAnimationInfo &info)
{
    // The GIF and PNG walks append to Delays, so entries of an earlier call have to go first.
    info = TAnimationInfo();
    bool found = false;
    switch (KindOf(data, size)) {
    case TAnimationKind::Gif:
        found = ReadGifAnimationInfo(data, size, info);
        break;
    case TAnimationKind::Png:
        found = ReadPngAnimationInfo(data, size, info);
        break;
    case TAnimationKind::Webp:
        found = ReadWebpAnimationInfo(data, size, info);
        break;
    case TAnimationKind::None:
        break;
    }
    // A walk can fill part of info for a file that is then turned down; the reset keeps that from
    // the caller.
    if (!found || info.Delays.size() < 2 || info.CanvasSize.isEmpty()) {
        info = TAnimationInfo();
        return false;
    }
    info.FrameCount = static_cast<int>(info.Delays.size());
    info.LoopMilliseconds = 0;
    for (int &delay : info.Delays) {
        // Written back through the reference, so that Delays and the sum agree: 0 and 50 become
        // 100 and 50, a loop of 150.
        delay = PlayedDelay(delay);
        info.LoopMilliseconds += delay;
    }
    return true;
}

std::unique_ptr<TAnimationDecoder> TAnimationDecoder::Open(const QByteArray &file,
                                                           std::uint32_t background, QString &error,
                                                           std::int64_t maxPixels)
{
    const auto *data = reinterpret_cast<const std::uint8_t *>(file.constData());
    const auto size = static_cast<std::size_t>(file.size());
    TAnimationInfo info;
    if (!ReadAnimationInfo(data, size, info)) {
        error = QStringLiteral("no animation");
        return nullptr;
    }
    // The canvas and a frame's own pixels are the most a decoder holds at once,
    // each within the budget of a still picture.
    const std::int64_t budget = std::min(maxPixels, MaxPicturePixels);
    // In 64 bits the product of two int sides cannot overflow.
    const std::int64_t width = info.CanvasSize.width(), height = info.CanvasSize.height();
    if (width * height > budget) {
        error = QStringLiteral("%1 x %2 pixels exceed the limit of %3 pixels")
                    .arg(width)
                    .arg(height)
                    .arg(budget);
        return nullptr;
    }
    std::unique_ptr<TAnimationDecoder> decoder;
    try {
        switch (KindOf(data, size)) {
        case TAnimationKind::Gif:
            decoder = OpenGifAnimation(file, info, background, error);
            break;
        case TAnimationKind::Png:
            decoder = OpenPngAnimation(file, info, background, error);
            break;
        case TAnimationKind::Webp:
            decoder = OpenWebpAnimation(file, info, background, error);
            break;
        case TAnimationKind::None:
            break;
        }
    } catch (const std::bad_alloc &) {
        error = QStringLiteral("out of memory for the canvas");
        return nullptr;
    }
    if (decoder) {
        // These fields are set after the format's constructor has run, so a constructor cannot use
        // them; the GIF one takes the background as a parameter instead.
        decoder->FInfo = info;
        decoder->FBackground = background;
        decoder->FFile = file;
        decoder->FMaxPixels = budget;
    }
    return decoder;
}

TAnimationStep TAnimationDecoder::Next(TAnimationFrame &frame)
{
    if (FDamaged)
        return TAnimationStep::Damaged;
    if (FNext >= FInfo.FrameCount)
        return TAnimationStep::LoopEnd;
    bool decoded = false;
    try {
        decoded = DecodeFrame(FNext, frame.Pixels);
    } catch (const std::bad_alloc &) {
        FError = QStringLiteral("out of memory for frame %1").arg(FNext + 1);
    }
    if (!decoded) {
        FDamaged = true;
        // A reason given by the format, or by the handler above, stands; the general one fills in
        // when there is none.
        if (FError.isEmpty())
            FError = QStringLiteral("frame %1 is damaged").arg(FNext + 1);
        return TAnimationStep::Damaged;
    }
    frame.Index = FNext;
    frame.DelayMilliseconds = FInfo.Delays[static_cast<std::size_t>(FNext)];
    ++FNext;
    return TAnimationStep::Frame;
}

void TAnimationDecoder::Rewind()
{
    if (FDamaged)
        return;
    FNext = 0;
    Restart();
}
