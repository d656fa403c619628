/*
 * Manages the storage of a 24-bit bitmap and its basic pixel operations. The sized constructor and
 * copying allocate through Resize, so its size limit binds them too, and a failure there shows as
 * an empty bitmap. Size, stride and storage change together, since Row and ByteCount rely on them
 * agreeing. Fill and SamePixels go row by row and leave the padding out.
 */
#include "picture/bitmap/Bitmap24.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void TBitmap24::TFree::operator()(std::uint8_t *p) const
{
    // The storage comes from aligned_alloc, so it must go back through free, not delete[].
    std::free(p);
}

TBitmap24::TBitmap24(int width, int height)
{
    Resize(width, height);
}

TBitmap24::TBitmap24(const TBitmap24 &other)
{
    *this = other;
}

TBitmap24 &TBitmap24::operator=(const TBitmap24 &other)
{
    if (this == &other)
        return *this;
    if (FWidth != other.FWidth || FHeight != other.FHeight)
        Resize(other.FWidth, other.FHeight);
    // Tested after Resize: if that failed, or a side is zero, the stride is 0 and there is nothing
    // to copy.
    if (ByteCount() != 0)
        std::memcpy(FBits.get(), other.FBits.get(), ByteCount());
    return *this;
}

TBitmap24::TBitmap24(TBitmap24 &&other) noexcept
    : FWidth(other.FWidth), FHeight(other.FHeight), FStride(other.FStride),
      FBits(std::move(other.FBits))
{
    // Moving FBits leaves the other without storage, so its size must drop to zero as well.
    other.FWidth = other.FHeight = 0;
    other.FStride = 0;
}

TBitmap24 &TBitmap24::operator=(TBitmap24 &&other) noexcept
{
    if (this != &other) {
        FWidth = other.FWidth;
        FHeight = other.FHeight;
        FStride = other.FStride;
        FBits = std::move(other.FBits);
        other.FWidth = other.FHeight = 0;
        other.FStride = 0;
    }
    return *this;
}

bool TBitmap24::Resize(int width, int height)
{
    Clear();
    if (width < 0 || height < 0)
        return false;
    // Widened before multiplying, as the product of two int sides can overflow int.
    if (static_cast<std::int64_t>(width) * height > MaxPicturePixels)
        return false;
    // A zero side succeeds without storage: the size is kept while the stride stays 0 and Bits()
    // null.
    if (width == 0 || height == 0) {
        FWidth = width;
        FHeight = height;
        return true;
    }
    const std::ptrdiff_t stride = StrideFor(width);
    // Round the allocation up to the alignment, as aligned_alloc requires, and
    // leave 64 spare bytes so that a vector kernel may read past the last pixel.
    const std::size_t bytes =
        ((static_cast<std::size_t>(stride) * height + 63) & ~std::size_t(63)) + 64;
    // For 5 x 3 pixels the stride is 16, the rows take 48 bytes, rounded up to 64, and with the
    // spare 64 the request is 128.
    auto *p = static_cast<std::uint8_t *>(std::aligned_alloc(64, bytes));
    if (!p)
        return false;
    FBits.reset(p);
    FWidth = width;
    FHeight = height;
    FStride = stride;
    return true;
}

void TBitmap24::Clear()
{
    FBits.reset();
    FWidth = FHeight = 0;
    FStride = 0;
}

void TBitmap24::Fill(std::uint32_t rgb)
{
    Fill(rgb, 0, 0, FWidth, FHeight);
}

void TBitmap24::Fill(std::uint32_t rgb, int left, int top, int right, int bottom)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, FWidth);
    bottom = std::min(bottom, FHeight);
    // An empty or inverted range must end here, or the unsigned byte count below would wrap to a
    // huge value.
    if (left >= right || top >= bottom)
        return;
    const std::uint8_t b = rgb & 0xFF, g = (rgb >> 8) & 0xFF, r = (rgb >> 16) & 0xFF;
    const std::size_t bytes = std::size_t(right - left) * 3;
    for (int y = top; y < bottom; ++y) {
        std::uint8_t *p = Row(y) + std::size_t(left) * 3;
        // Grey, black and white are one byte value throughout.
        if (b == g && g == r) {
            std::memset(p, b, bytes);
            continue;
        }
        for (std::size_t x = 0; x < bytes; x += 3) {
            p[x] = b;
            p[x + 1] = g;
            p[x + 2] = r;
        }
    }
}

bool TBitmap24::SamePixels(const TBitmap24 &other) const
{
    if (FWidth != other.FWidth || FHeight != other.FHeight)
        return false;
    // Compared by row because padding bytes are never set by Resize and may differ between equal
    // pictures.
    for (int y = 0; y < FHeight; ++y)
        if (std::memcmp(Row(y), other.Row(y), static_cast<std::size_t>(FWidth) * 3) != 0)
            return false;
    return true;
}
