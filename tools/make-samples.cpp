// Draws the sample picture folder that the build puts beside the program:
// several series of landscapes and patterns in several formats, two of them at
// camera size, a portrait stored on its side with Exif Orientation 6, one
// with an embedded Adobe RGB compatible colour profile, and the preview logo.
// Every pixel comes from the code below.
//
//   make-samples OUTPUT_FOLDER
//
// Writes OUTPUT_FOLDER/Bilder/<series>/... and OUTPUT_FOLDER/_logo.jpg.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Eight-bit RGB raster that the generators fill and the writers read. The writers work out row
// starts from Width themselves, so Pixels must stay exactly Width * Height * 3 bytes long, and the
// three fields may only change together.
struct TRgbImage
{
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels; // r, g, b, rows top to bottom, no padding

    // The cast makes the product std::size_t before the multiplication. The vector zero-fills its
    // bytes, so a new image is black.
    TRgbImage(int w, int h) : Width(w), Height(h), Pixels(static_cast<std::size_t>(w) * h * 3) {}
    // There is no bounds check, so the caller keeps x and y inside the image. In an image 10 wide,
    // pixel (2, 1) starts at byte (1 * 10 + 2) * 3 = 36. As rows have no padding, the pointer for
    // x = 0 also serves as a whole row, which ConvertToAdobeRgb relies on.
    std::uint8_t *At(int x, int y)
    {
        return &Pixels[(static_cast<std::size_t>(y) * Width + x) * 3];
    }
};

struct TColour
{
    double R, G, B;
};

TColour Mix(TColour a, TColour b, double t)
{
    // Clamping lets callers pass a ratio that runs past the end. Landscape's sky passes y / (h *
    // 0.7), which exceeds 1 in the lower 30 percent and then simply stays at the low colour.
    t = std::clamp(t, 0.0, 1.0);
    return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}

std::uint8_t Byte(double v)
{
    // Grain and bright shades push values outside 0 to 255. Without the clamp, the narrowing cast
    // would wrap 260 round to 4 and leave dark specks in bright areas.
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

// Value noise on an integer lattice, smoothly interpolated; deterministic.
double Hash(int x, int y, std::uint32_t seed)
{
    // Unsigned arithmetic wraps with a defined result, so large or negative coordinates are fine
    // and the same input gives the same picture again.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // Keeps the low 24 bits and divides by the largest such value, so the result lies in 0 to 1
    // with both ends possible.
    return (h & 0xFFFFFF) / double(0xFFFFFF);
}

double Noise(double x, double y, std::uint32_t seed)
{
    // Rounding down rather than towards zero keeps fx and fy in 0 to 1 for negative coordinates
    // too.
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    // The smoothing curve has zero slope at 0 and 1, so neighbouring lattice cells join without
    // visible creases. An fx of 0.25 becomes 0.0625 * 2.5 = 0.15625.
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = Hash(xi, yi, seed), b = Hash(xi + 1, yi, seed);
    const double c = Hash(xi, yi + 1, seed), d = Hash(xi + 1, yi + 1, seed);
    // Interpolates along x on the upper and lower cell edges, then along y between those two
    // results.
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Adds octaves of Noise with halving strength and roughly doubling detail. The sum is not
// normalised: it stays at or below 1 - 0.5^octaves, which is 0.9375 for four octaves and about
// 0.992 for seven.
double Fbm(double x, double y, std::uint32_t seed, int octaves)
{
    double sum = 0, amplitude = 0.5, frequency = 1;
    for (int i = 0; i < octaves; ++i) {
        // Each octave gets its own seed, so that the finer layers are not shrunken copies of the
        // first.
        sum += amplitude * Noise(x * frequency, y * frequency, seed + i * 17);
        amplitude *= 0.5;
        frequency *= 2.03;
    }
    return sum;
}

// A mountain landscape: sky gradient, sun, three ridges of fractal height, a
// lake that mirrors the sky, fine grain over everything.
TRgbImage Landscape(int w, int h, std::uint32_t seed, TColour skyTop, TColour skyLow, TColour rock)
{
    TRgbImage image(w, h);
    // The sun's centre falls between 20 and 80 percent of the width, depending on the seed alone.
    const double sunX = w * (0.2 + 0.6 * Hash(1, 2, seed)), sunY = h * 0.22, sunR = h * 0.06;
    std::vector<double> ridge[3];
    // A ridge height depends only on the column, so it is worked out once per x instead of once
    // per pixel. Since y grows downwards, subtracting the noise raises the ridge: layer 0 starts
    // from 0.35 h and can climb to about 0.10 h. The step of 3.1 per layer samples another part of
    // the noise.
    for (int layer = 0; layer < 3; ++layer) {
        ridge[layer].resize(w);
        for (int x = 0; x < w; ++x)
            ridge[layer][x] = h * (0.35 + 0.12 * layer) -
                              h * 0.25 * Fbm(x * 6.0 / w, layer * 3.1, seed + layer, 7);
    }
    const double lakeTop = h * 0.78;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            TColour c = Mix(skyTop, skyLow, double(y) / (h * 0.7));
            const double d = std::hypot(x - sunX, y - sunY);
            // The glow fades with the square of the distance and ends at four radii. The factor
            // 0.6 outside the disc gives the sun an edge: at d = sunR the blend is 0.5625 just
            // inside and about 0.34 just outside.
            if (d < sunR * 4)
                c = Mix(c, {255, 240, 190},
                        std::pow(1 - d / (sunR * 4), 2.0) * (d < sunR ? 1.0 : 0.6));
            // Layers are painted from back to front and each replaces the colour beneath it, so
            // the order of this loop decides which ridge hides which.
            for (int layer = 0; layer < 3; ++layer) {
                if (y > ridge[layer][x]) {
                    // Both noise coordinates are divided by w, which keeps the rock texture's
                    // cells square whatever the aspect ratio. The shade can pass 1 on the front
                    // layer (0.85 + 0.234); Byte clamps what overflows.
                    const double shade =
                        0.45 + 0.2 * layer + 0.25 * Fbm(x * 40.0 / w, y * 40.0 / w, seed + 9, 4);
                    // Only the rearmost ridge gets snow, in a band of 3 percent of the height
                    // below its crest. Elsewhere the blend factor is 0 and the rock colour stays
                    // as it is.
                    c = Mix({rock.R * shade, rock.G * shade, rock.B * shade}, {250, 250, 255},
                            layer == 0 && y < ridge[0][x] + h * 0.03 ? 0.8 : 0.0);
                }
            }
            // The water comes after the ridges because it must cover them: below lakeTop it
            // replaces whatever was drawn. The wave factor shrinks towards 0 at the bottom edge,
            // so the ripples fade into the darker blue.
            if (y > lakeTop) {
                const double wave =
                    0.5 + 0.5 * std::sin(y * 0.9 + 6 * Fbm(x * 8.0 / w, y * 30.0 / h, seed + 5, 3));
                c = Mix({30, 70, 110}, {120, 170, 210}, wave * (1 - (y - lakeTop) / (h - lakeTop)));
            }
            // One value between -7 and 7 is added to all three channels, so the grain changes
            // brightness and not hue, apart from clamping.
            const double grain = (Hash(x, y, seed + 77) - 0.5) * 14;
            std::uint8_t *p = image.At(x, y);
            p[0] = Byte(c.R + grain);
            p[1] = Byte(c.G + grain);
            p[2] = Byte(c.B + grain);
        }
    }
    return image;
}

// A colourful plasma with rings and squares on it.
TRgbImage Pattern(int w, int h, std::uint32_t seed)
{
    TRgbImage image(w, h);
    // Turns the hash into an angle of up to about one full turn, so each seed shifts the waves
    // differently.
    const double phase = Hash(3, 4, seed) * 6.283;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            const double plasma = std::sin(u * 9 + phase) + std::sin(v * 7 - phase) +
                                  std::sin((u + v) * 6) + 2 * Fbm(u * 5, v * 5, seed, 5);
            // The channels are the same sine about a third of a turn apart, which runs through the
            // hues. Each stays within 8 to 248 before rings and grain.
            TColour c{128 + 120 * std::sin(plasma), 128 + 120 * std::sin(plasma + 2.1),
                      128 + 120 * std::sin(plasma + 4.2)};
            // v is scaled by h / w so that distances are in units of the width on both axes;
            // otherwise the rings would be ellipses in pictures that are not square.
            const double ring = std::hypot(u - 0.5, (v - 0.5) * h / w);
            // Rings repeat every 1/18 of the width and fill 12 percent of that. At 1920 pixels
            // they are about 107 pixels apart and 13 pixels thick.
            if (std::fmod(ring * 18, 1.0) < 0.12)
                c = Mix(c, {255, 255, 255}, 0.7);
            // The sides are fractions of width and height, so this is square only for some aspect
            // ratios: 192 by 240 pixels in a 1200 by 1200 picture. It is applied after the rings
            // and darkens them where they cross.
            if (std::fabs(u - 0.25) < 0.08 && std::fabs(v - 0.7) < 0.1)
                c = Mix(c, {20, 20, 30}, 0.8);
            const double grain = (Hash(x, y, seed + 11) - 0.5) * 10;
            std::uint8_t *p = image.At(x, y);
            p[0] = Byte(c.R + grain);
            p[1] = Byte(c.G + grain);
            p[2] = Byte(c.B + grain);
        }
    }
    return image;
}

// The preview logo: a yellow card with a navy frame and a stylised slide.
TRgbImage Logo()
{
    TRgbImage image(194, 178);
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            // Later tests paint over earlier ones, so the order is card, frame, sky, ground, sun.
            TColour c{255, 220, 60};
            if (x < 6 || y < 6 || x >= image.Width - 6 || y >= image.Height - 6)
                c = {0, 0, 128};
            const bool slide = x > 40 && x < 154 && y > 40 && y < 138;
            // 98 is the distance between the slide's limits 40 and 138, so the gradient spans its
            // full height.
            if (slide)
                c = Mix({40, 110, 200}, {170, 210, 250}, (y - 40) / 98.0);
            // The limit is y = 130 in the middle column 97 and rises to y = 102 at x = 41, so the
            // green climbs towards both sides like a valley.
            if (slide && y > 110 - 0.5 * std::fabs(x - 97.0) + 20)
                c = {50, 120, 60};
            // This is not tested against slide; the circle stays inside it only because its centre
            // and radius are chosen so, spanning x 121 to 139 and y 53 to 71.
            if (std::hypot(x - 130.0, y - 62.0) < 9)
                c = {255, 210, 40};
            std::uint8_t *p = image.At(x, y);
            p[0] = Byte(c.R);
            p[1] = Byte(c.G);
            p[2] = Byte(c.B);
        }
    }
    return image;
}

// What a JPEG carries besides its pixels.
struct TJpegExtras
{
    bool Orientation6 = false;               // an Exif block with Orientation 6
    // When empty, WriteJpeg writes no profile at all.
    std::vector<std::uint8_t> ColourProfile; // ICC bytes, in APP2
};

// The picture as a camera stores it for Exif Orientation 6: turned a quarter
// counter-clockwise, so that the clockwise turn of the tag sets it upright.
TRgbImage StoredForOrientation6(TRgbImage &upright)
{
    // Width and height change places: an upright 3000 by 4000 picture is stored as 4000 by 3000.
    TRgbImage stored(upright.Height, upright.Width);
    // Walking down the stored rows goes from the right edge of the upright picture to its left
    // edge. Stored (0, 0) takes the upright top right corner, and the upright top left corner ends
    // up at the bottom left, from where a clockwise turn brings it back to the top.
    for (int y = 0; y < stored.Height; ++y)
        for (int x = 0; x < stored.Width; ++x)
            std::memcpy(stored.At(x, y), upright.At(upright.Width - 1 - y, x), 3);
    return stored;
}

// An RGB profile with Adobe RGB (1998)'s primaries, white point and gamma.
cmsHPROFILE CreateAdobeRgbProfile()
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    // The exponent is 2.19921875.
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    // All three channels share one curve object, so it is freed once, after the profile has taken
    // its own copy.
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    // The profile may be null here and is returned as such; the caller checks for it. cmsWriteTag
    // stores a copy of the description, so that is freed at once.
    if (profile) {
        cmsMLU *description = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(description, "en", "US", "Adobe RGB (1998) compatible");
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
        cmsMLUfree(description);
    }
    return profile;
}

// Converts image (sRGB) to Adobe RGB in place and returns the profile's
// bytes; empty (and the image untouched) when Little CMS fails.
std::vector<std::uint8_t> ConvertToAdobeRgb(TRgbImage &image)
{
    std::vector<std::uint8_t> bytes;
    cmsHPROFILE adobe = CreateAdobeRgbProfile();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // If either profile is missing there is no transform, and every later step is skipped except
    // the clean-up.
    cmsHTRANSFORM transform = adobe && srgb
                                  ? cmsCreateTransform(srgb, TYPE_RGB_8, adobe, TYPE_RGB_8,
                                                       INTENT_RELATIVE_COLORIMETRIC, 0)
                                  : nullptr;
    cmsUInt32Number size = 0;
    // With a null buffer, Little CMS only reports the size needed; the second call fills the
    // buffer.
    if (transform && cmsSaveProfileToMem(adobe, nullptr, &size) && size > 0) {
        bytes.resize(size);
        // The pixels are converted only once the profile bytes are in hand, so the image cannot
        // end up in Adobe RGB without a profile to describe it. Source and destination may be the
        // same row because both formats use three bytes per pixel.
        if (cmsSaveProfileToMem(adobe, bytes.data(), &size))
            for (int y = 0; y < image.Height; ++y)
                cmsDoTransform(transform, image.At(0, y), image.At(0, y),
                               static_cast<cmsUInt32Number>(image.Width));
        else
            bytes.clear();
    }
    if (transform)
        cmsDeleteTransform(transform);
    if (srgb)
        cmsCloseProfile(srgb);
    if (adobe)
        cmsCloseProfile(adobe);
    return bytes;
}

bool WriteJpeg(const TRgbImage &image, const fs::path &path, int quality,
               const TJpegExtras &extras = {})
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    // The error handler must be in place before jpeg_create_compress, which can already report
    // errors. The standard handler ends the process on a fatal error, so a false result from this
    // function comes from opening or closing the file.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(image.Width);
    cinfo.image_height = static_cast<JDIMENSION>(image.Height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. The quality follows because the
    // defaults would overwrite its tables.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Extra markers are only allowed between this call and the first scanline, which is why the
    // Exif block and the profile are written right after it.
    jpeg_start_compress(&cinfo, TRUE);
    if (extras.Orientation6) {
        // Exif, big-endian TIFF header, one directory with Orientation = 6.
        static const std::uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M',  'M', 0, 42, 0,
                                            0,   0,   8,   0,   1, 1, 0x12, 0,   3, 0,  0,
                                            0,   1,   0,   6,   0, 0, 0,    0,   0, 0};
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
    }
    // libjpeg splits the profile over several APP2 markers when it is too large for one.
    if (!extras.ColourProfile.empty())
        jpeg_write_icc_profile(&cinfo, extras.ColourProfile.data(),
                               static_cast<unsigned>(extras.ColourProfile.size()));
    // jpeg_write_scanlines advances next_scanline itself, so the loop has no counter of its own.
    while (cinfo.next_scanline < cinfo.image_height) {
        // The library's row type is not const, though compression only reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(
            &image.Pixels[static_cast<std::size_t>(cinfo.next_scanline) * image.Width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Closing flushes the buffered rest, so a full disk may show up only here.
    return std::fclose(file) == 0;
}

bool WritePng(const TRgbImage &image, const fs::path &path)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, where setjmp then returns non-zero. A
    // failure in any call below therefore ends in this branch, which frees both structs and closes
    // the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width),
                 static_cast<png_uint_32>(image.Height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.Height; ++y)
        png_write_row(png, &image.Pixels[static_cast<std::size_t>(y) * image.Width * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// Appends the low byte first whatever the host's byte order, as BMP requires: 0x1234 becomes 34
// 12.
void Put16(std::vector<std::uint8_t> &out, unsigned v)
{
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<std::uint8_t> &out, unsigned v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

bool WriteBmp(const TRgbImage &image, const fs::path &path)
{
    // BMP rows are padded to a multiple of four bytes. A width of 5 needs 15 bytes, and (15 + 3) &
    // ~3 gives 16.
    const unsigned stride = (static_cast<unsigned>(image.Width) * 3 + 3) & ~3u;
    const unsigned dataSize = stride * static_cast<unsigned>(image.Height);
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // 54 is the size of both headers, 14 + 40 bytes. It appears again below as the offset of the
    // pixel data, so the fields pushed here must keep adding up to it.
    Put32(out, 54 + dataSize);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<unsigned>(image.Width));
    // A positive height declares the rows as stored bottom to top, which the descending loop below
    // has to match.
    Put32(out, static_cast<unsigned>(image.Height));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, dataSize);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = image.Height - 1; y >= 0; --y) {
        const std::size_t start = out.size();
        for (int x = 0; x < image.Width; ++x) {
            const std::uint8_t *p =
                &image.Pixels[(static_cast<std::size_t>(y) * image.Width + x) * 3];
            // BMP stores blue first, so the channels are written in reverse.
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
        // Fills the row up to stride; rows whose length is already a multiple of four get nothing.
        while (out.size() - start < stride)
            out.push_back(0);
    }
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // fclose comes first in the condition so that the file is closed even after a short write.
    return std::fclose(file) == 0 && ok;
}

bool WriteTiff(const TRgbImage &image, const fs::path &path)
{
    TIFF *tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.Width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.Height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    // Matches the interleaved r, g, b order of Pixels, so a row can be handed over as it is.
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    bool ok = true;
    // TIFFWriteScanline returns -1 on failure, and the loop stops at the first one.
    for (int y = 0; y < image.Height && ok; ++y)
        ok = TIFFWriteScanline(tiff,
                               const_cast<std::uint8_t *>(
                                   &image.Pixels[static_cast<std::size_t>(y) * image.Width * 3]),
                               static_cast<std::uint32_t>(y), 0) >= 0;
    TIFFClose(tiff);
    return ok;
}

// GIF with a fixed 6 x 7 x 6 colour cube and an ordered dither.
bool WriteGif(const TRgbImage &image, const fs::path &path)
{
    // Holds each threshold from 0 to 15 once, spread so that neighbouring pixels round
    // differently.
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // The cube fills 6 * 7 * 6 = 252 entries. The other four stay black and unused, as a GIF
    // colour table must have a power of two as its size.
    std::vector<GifColorType> colours(256);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b) {
                // This index formula must stay the same as the one that fills row below, or pixels
                // would point at the wrong colours.
                GifColorType &c = colours[std::size_t(r * 7 + g) * 6 + std::size_t(b)];
                c.Red = static_cast<GifByteType>(r * 51);
                c.Green = static_cast<GifByteType>(g * 255 / 6);
                c.Blue = static_cast<GifByteType>(b * 51);
            }
    int error = 0;
    // giflib's own opening by name makes the file readable by its owner
    // alone; the samples are opened like every other file, for the umask.
    // Made anew, so that a file left by an older build takes the mode too.
    std::remove(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // After success the GIF handle owns fd and EGifCloseFile closes it, so only the failure branch
    // closes it directly.
    GifFileType *gif = EGifOpenFileHandle(fd, &error);
    if (!gif) {
        ::close(fd);
        return false;
    }
    ColorMapObject *map = GifMakeMapObject(256, colours.data());
    // No local colour map is passed, so the image uses the global one from the screen descriptor.
    bool ok = EGifPutScreenDesc(gif, image.Width, image.Height, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, image.Width, image.Height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(static_cast<std::size_t>(image.Width));
    for (int y = 0; y < image.Height && ok; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            const std::uint8_t *p =
                &image.Pixels[(static_cast<std::size_t>(y) * image.Width + x) * 3];
            // The threshold runs from 0.03125 to 0.96875 and decides whether a value rounds up.
            // Red 100 is 1.96 steps, so it becomes level 2 at 15 of the 16 positions and level 1
            // at the remaining one, which keeps the average close to 100.
            const double t = (bayer[y & 3][x & 3] + 0.5) / 16.0;
            const int r = std::min(5, static_cast<int>(p[0] / 51.0 + t));
            const int g = std::min(6, static_cast<int>(p[1] * 6 / 255.0 + t));
            const int b = std::min(5, static_cast<int>(p[2] / 51.0 + t));
            row[static_cast<std::size_t>(x)] = static_cast<GifPixelType>((r * 7 + g) * 6 + b);
        }
        ok = EGifPutLine(gif, row.data(), image.Width) == GIF_OK;
    }
    // giflib made its own copy of the map for the screen descriptor, so this one is freed
    // separately.
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    return ok;
}

// Picks the writer by the file name's extension, compared case-sensitively. An unknown extension
// leaves ok false and is reported like a failed write. JPEGs written through here carry no extras;
// main calls WriteJpeg directly for those that do.
bool Write(const TRgbImage &image, const fs::path &path)
{
    const std::string ext = path.extension().string();
    bool ok = false;
    if (ext == ".jpg" || ext == ".jpeg")
        ok = WriteJpeg(image, path, 90);
    else if (ext == ".png")
        ok = WritePng(image, path);
    else if (ext == ".bmp")
        ok = WriteBmp(image, path);
    else if (ext == ".tif")
        ok = WriteTiff(image, path);
    else if (ext == ".gif")
        ok = WriteGif(image, path);
    if (!ok)
        std::fprintf(stderr, "make-samples: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-samples OUTPUT_FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path pictures = root / "Bilder";
    // Passing an error code keeps create_directories from throwing. A folder that could not be
    // made shows up when the pictures in it fail to open, and one that already exists is no error.
    std::error_code ec;
    for (const char *series : {"Alpen", "Am Meer", "Farbenspiele"})
        fs::create_directories(pictures / series, ec);

    const TColour dawnTop{30, 60, 140}, dawnLow{250, 170, 120};
    const TColour dayTop{40, 100, 200}, dayLow{190, 220, 250};
    const TColour duskTop{60, 30, 90}, duskLow{240, 120, 80};
    const TColour granite{120, 110, 105}, moss{70, 110, 70}, sand{200, 170, 120};

    // Results are gathered with &=, which unlike && still evaluates the right side, so one failed
    // picture does not stop the rest from being written.
    bool ok = true;
    const fs::path alps = pictures / "Alpen";
    // A picture of this size takes 72,000,000 bytes. As a temporary it is released at the end of
    // the statement, before the next one is drawn.
    ok &= Write(Landscape(6000, 4000, 1, dayTop, dayLow, granite), alps / "Alpen 01 Gipfel.jpg");
    ok &= Write(Landscape(6000, 4000, 2, dawnTop, dawnLow, moss), alps / "Alpen 02 Morgenrot.jpg");
    ok &= Write(Landscape(1920, 1280, 3, duskTop, duskLow, granite), alps / "Alpen 03 Abend.jpg");
    ok &= Write(Landscape(1600, 1200, 4, dayTop, dayLow, moss), alps / "Alpen 04 Almwiese.png");
    ok &= Write(Landscape(1200, 1800, 5, dawnTop, dawnLow, granite),
                alps / "Alpen 05 Hochformat.jpg");
    ok &= Write(Landscape(1024, 768, 6, dayTop, dayLow, sand), alps / "Alpen 06 Geröll.bmp");
    ok &= Write(Landscape(1280, 960, 7, duskTop, duskLow, moss), alps / "Alpen 07 Dämmerung.tif");
    ok &= Write(Landscape(800, 600, 8, dayTop, dayLow, granite), alps / "Alpen 08 Klein.gif");
    ok &= Write(Landscape(2400, 1600, 9, dawnTop, dawnLow, sand), alps / "Alpen 09 See.jpg");
    ok &= Write(Landscape(3000, 2000, 10, dayTop, dayLow, moss), alps / "Alpen 10 Tal.png");
    {
        // A portrait as a phone stores it: on its side, with the tag that
        // turns it upright.
        TRgbImage upright = Landscape(3000, 4000, 11, dawnTop, dawnLow, moss);
        TJpegExtras extras;
        extras.Orientation6 = true;
        ok &= WriteJpeg(StoredForOrientation6(upright), alps / "Alpen 11 Hochformat gedreht.jpg",
                        90, extras);
    }
    {
        // A camera picture in Adobe RGB: with its profile it shows the same
        // colours as the sRGB pictures beside it.
        TRgbImage picture = Landscape(6000, 4000, 12, dayTop, dayLow, granite);
        TJpegExtras extras;
        // This changes picture itself, so the pixels and the returned profile belong together and
        // must go into the same file.
        extras.ColourProfile = ConvertToAdobeRgb(picture);
        const fs::path path = alps / "Alpen 12 Farbprofil Adobe RGB.jpg";
        if (extras.ColourProfile.empty())
            std::fprintf(stderr, "make-samples: cannot make the Adobe RGB profile\n");
        // Here && is intended: without a profile nothing is written, and the run still counts as
        // failed.
        ok &= !extras.ColourProfile.empty() && WriteJpeg(picture, path, 90, extras);
    }

    const fs::path sea = pictures / "Am Meer";
    ok &= Write(Landscape(1920, 1080, 21, dayTop, dayLow, sand), sea / "Strand.jpg");
    ok &= Write(Landscape(1440, 1080, 22, duskTop, duskLow, sand), sea / "Sonnenuntergang.png");
    ok &= Write(Landscape(640, 480, 23, dawnTop, dawnLow, sand), sea / "Düne.gif");
    ok &= Write(Landscape(1600, 900, 24, dayTop, dayLow, granite), sea / "Klippen.bmp");

    const fs::path colours = pictures / "Farbenspiele";
    ok &= Write(Pattern(1920, 1200, 31), colours / "Plasma 1.jpg");
    ok &= Write(Pattern(1200, 1200, 32), colours / "Plasma 2.png");
    ok &= Write(Pattern(1024, 768, 33), colours / "Ringe.tif");
    ok &= Write(Pattern(300, 200, 34), colours / "Klein.bmp");

    // The logo goes into the output folder itself, outside the picture series.
    ok &= Write(Logo(), root / "_logo.jpg");
    // 1 means that at least one picture failed, 2 above means wrong arguments.
    return ok ? 0 : 1;
}
