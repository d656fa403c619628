#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Pixel budget shared by every decoder and every allocation of a bitmap: a
// picture larger than this is refused before any memory is taken.
inline constexpr std::int64_t MaxPicturePixels = 400'000'000;

// A 24-bit bitmap: bytes blue, green, red; row 0 is the top row; rows are
// 4-byte aligned (the stride may exceed Width * 3). The storage is owned and
// aligned to 64 bytes so row kernels may use wide loads.
class TBitmap24
{
public:
    TBitmap24() = default;
    TBitmap24(int width, int height);
    TBitmap24(const TBitmap24 &other);
    TBitmap24 &operator=(const TBitmap24 &other);
    TBitmap24(TBitmap24 &&other) noexcept;
    TBitmap24 &operator=(TBitmap24 &&other) noexcept;
    ~TBitmap24() = default;

    // Reallocates for width x height (contents undefined). Returns false and
    // leaves the bitmap empty when a side is negative or the size exceeds
    // MaxPicturePixels.
    bool Resize(int width, int height);
    void Clear();

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    std::ptrdiff_t Stride() const { return FStride; }
    bool IsEmpty() const { return FWidth == 0 || FHeight == 0; }
    std::size_t ByteCount() const { return static_cast<std::size_t>(FStride) * FHeight; }

    std::uint8_t *Bits() { return FBits.get(); }
    const std::uint8_t *Bits() const { return FBits.get(); }
    std::uint8_t *Row(int y) { return FBits.get() + FStride * y; }
    const std::uint8_t *Row(int y) const { return FBits.get() + FStride * y; }

    // Fills every pixel with one colour given as 0xRRGGBB.
    void Fill(std::uint32_t rgb);
    // Fills the columns left to right - 1 of the rows top to bottom - 1,
    // as far as they lie within the bitmap.
    void Fill(std::uint32_t rgb, int left, int top, int right, int bottom);

    // True when both have the same size and the same pixel bytes (padding ignored).
    bool SamePixels(const TBitmap24 &other) const;

    static std::ptrdiff_t StrideFor(int width)
    {
        return (static_cast<std::ptrdiff_t>(width) * 3 + 3) & ~std::ptrdiff_t(3);
    }

private:
    struct TFree
    {
        void operator()(std::uint8_t *p) const;
    };
    int FWidth = 0;
    int FHeight = 0;
    std::ptrdiff_t FStride = 0;
    std::unique_ptr<std::uint8_t[], TFree> FBits;
};
