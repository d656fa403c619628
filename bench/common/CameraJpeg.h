#pragma once

// Camera-size JPEGs for the benchmarks, and the plain libjpeg-turbo decode
// they are measured against.

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

// Writes a 6000 x 4000 JPEG of quality 90: noise over a plasma, so the
// entropy coder has real work to do. variant shifts the plasma, so that
// several files differ in every pixel. False when the file cannot be written.
inline bool WriteCameraJpeg(const QByteArray &path, int variant = 0)
{
    constexpr int Width = 6000, Height = 4000;
    FILE *file = std::fopen(path.constData(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = Width;
    cinfo.image_height = Height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(Width * 3);
    unsigned seed = 12345u + static_cast<unsigned>(variant);
    const double shift = variant * 700.0;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const double plasma = std::sin((x + shift) * 0.004) + std::sin(y * 0.006) +
                                  std::sin((x + y + shift) * 0.003);
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) & 31) - 16;
            for (int c = 0; c < 3; ++c) {
                const int v =
                    static_cast<int>(128 + 40 * plasma + 30 * std::sin(plasma * 3 + c * 2.1)) +
                    noise;
                row[static_cast<std::size_t>(x * 3 + c)] =
                    static_cast<unsigned char>(std::clamp(v, 0, 255));
            }
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

// A plain libjpeg-turbo decode of the file at 1/denominator scale into
// blue-green-red rows, each row overwriting the last: the floor for any load
// of that file at that scale.
inline void DecodeJpegScaled(const QByteArray &path, unsigned denominator)
{
    FILE *file = std::fopen(path.constData(), "rb");
    if (!file)
        return;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = denominator;
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    std::vector<unsigned char> row(cinfo.output_width * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW line = row.data();
        jpeg_read_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
}
