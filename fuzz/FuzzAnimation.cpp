// libFuzzer target for the animation decoder: the structure walks of animated
// GIF, WebP and PNG, and the frames of whatever opens, for two loops.

#include "picture/read/Animation.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {

// Small enough that one input never takes long, large enough for real pictures.
constexpr std::int64_t FuzzPixelBudget = 4'000'000;
// Frames decoded per input at most, so that a file of many frames stays quick.
constexpr int FuzzFrameLimit = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TAnimationInfo info;
    ReadAnimationInfo(data, size, info);
    QString error;
    const auto decoder = TAnimationDecoder::Open(
        QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)), 0x336699,
        error, FuzzPixelBudget);
    if (!decoder)
        return 0;
    TAnimationFrame frame;
    int decoded = 0;
    for (int loop = 0; loop < 2; ++loop) {
        while (decoded < FuzzFrameLimit && decoder->Next(frame) == TAnimationStep::Frame)
            ++decoded;
        decoder->Rewind();
    }
    return 0;
}
