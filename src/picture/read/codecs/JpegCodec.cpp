// JPEG through libjpeg-turbo, decoded at the smallest DCT scale that still
// covers the size the picture is drawn at.

#include "picture/colour/ColourProfile.h"
#include "picture/read/codecs/Codecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jerror.h>
#include <jpeglib.h>
#include <vector>

namespace {

// A crafted progressive file can hold thousands of tiny scans that take
// minutes to decode; real files have a dozen or so.
constexpr int MaxScans = 1000;

struct TJpegError
{
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
    bool SawEndOfFile;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    auto *error = reinterpret_cast<TJpegError *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->Message);
    std::longjmp(error->Jump, 1);
}

// Warnings are not printed; the end of data is remembered, because then the
// rest of the picture is filler.
void EmitMessage(j_common_ptr cinfo, int level)
{
    auto *error = reinterpret_cast<TJpegError *>(cinfo->err);
    if (level < 0) {
        ++cinfo->err->num_warnings;
        if (cinfo->err->msg_code == JWRN_JPEG_EOF)
            error->SawEndOfFile = true;
    }
}

void OutputMessage(j_common_ptr) {}

void Progress(j_common_ptr cinfo)
{
    auto *dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->is_decompressor && dinfo->input_scan_number > MaxScans) {
        auto *error = reinterpret_cast<TJpegError *>(cinfo->err);
        std::snprintf(error->Message, sizeof error->Message, "more than %d scans", MaxScans);
        std::longjmp(error->Jump, 1);
    }
}

// The ICC profile spread over the APP2 markers, or nothing when there is
// none or its pieces do not fit together.
void ReadProfile(jpeg_decompress_struct &cinfo, QByteArray &profile)
{
    JOCTET *data = nullptr;
    unsigned int length = 0;
    if (jpeg_read_icc_profile(&cinfo, &data, &length) && data && length > 0)
        profile = QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(length));
    std::free(data);
}

struct TDecompress
{
    jpeg_decompress_struct Info{};
    ~TDecompress() { jpeg_destroy_decompress(&Info); }
};

} // namespace

bool DecodeJpeg(const TCodecInput &input, TDecodedPicture &picture, TCodecResult &result)
{
    TDecompress decompress;
    jpeg_decompress_struct &cinfo = decompress.Info;
    TJpegError error{};
    jpeg_progress_mgr progress{};
    cinfo.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = ErrorExit;
    error.Manager.emit_message = EmitMessage;
    error.Manager.output_message = OutputMessage;
    // Declared before setjmp so that a jump back skips no destructor.
    std::vector<std::uint8_t> cmykRow;
    TSrgbTransform cmykTransform;
    volatile int rowsDone = 0;

    // Nothing with a destructor lives between here and the longjmp targets
    // except what was built above.
    if (setjmp(error.Jump)) {
        if (rowsDone > 0) {
            // Keep the rows decoded so far; the rest shows the background.
            FillRowsFrom(picture.Pixels, rowsDone, input.Background);
            result.Truncated = true;
            return true;
        }
        result.Error = CodecError("JPEG", QString::fromLatin1(error.Message));
        return false;
    }

    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = Progress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, input.Data, static_cast<unsigned long>(input.Size));
    // The colour profile travels in APP2 markers.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);

    const std::int64_t fullWidth = cinfo.image_width, fullHeight = cinfo.image_height;
    if (!CheckPictureSize(input, fullWidth, fullHeight, "JPEG", result))
        return false;
    picture.FullSize = QSize(static_cast<int>(fullWidth), static_cast<int>(fullHeight));

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    ReadProfile(cinfo, result.ColourProfile);
    if (cmyk) {
        // Ink is converted row by row, as it is decoded; without a usable
        // CMYK profile the plain ink arithmetic stands in.
        cmykTransform = TSrgbTransform::Find(result.ColourProfile, cinfo.saw_Adobe_marker
                                                                       ? TColourSource::InvertedCmyk
                                                                       : TColourSource::Cmyk);
        result.ColourProfile.clear();
    }

    // The smallest scale M/8 whose result still covers the drawn size, with
    // two exceptions: 4/8 and 8/8 have vectorised transforms in libjpeg-turbo
    // and decode a camera picture faster than 3/8 and 7/8 do (bench_codecs
    // measures it), so those two give way to the next larger scale.
    const QSize wanted = WantedSize(input, picture.FullSize);
    for (unsigned scale = 1; scale <= 8; ++scale) {
        cinfo.scale_num = scale;
        cinfo.scale_denom = 8;
        jpeg_calc_output_dimensions(&cinfo);
        if (static_cast<int>(cinfo.output_width) >= wanted.width() &&
            static_cast<int>(cinfo.output_height) >= wanted.height()) {
            if (scale == 3 || scale == 7) {
                cinfo.scale_num = scale + 1;
                jpeg_calc_output_dimensions(&cinfo);
            }
            break;
        }
    }

    jpeg_start_decompress(&cinfo);
    if (!AllocatePixels(input, picture.Pixels, cinfo.output_width, cinfo.output_height, "JPEG",
                        result)) {
        jpeg_abort_decompress(&cinfo);
        return false;
    }
    TBitmap24 &pixels = picture.Pixels;
    if (cmyk)
        cmykRow.resize(static_cast<std::size_t>(pixels.Width()) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        if (cmyk) {
            JSAMPROW row = cmykRow.data();
            jpeg_read_scanlines(&cinfo, &row, 1);
            if (cmykTransform.IsValid())
                cmykTransform.ConvertRow(cmykRow.data(), pixels.Row(y), pixels.Width());
            else
                CmykToBgrRow(cmykRow.data(), pixels.Row(y), pixels.Width(), cinfo.saw_Adobe_marker);
        } else {
            // Straight into the bitmap, several rows at a time where the
            // decoder offers them.
            JSAMPROW rows[4];
            const int count = std::min<int>(4, pixels.Height() - y);
            for (int i = 0; i < count; ++i)
                rows[i] = pixels.Row(y + i);
            jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
        }
        rowsDone = static_cast<int>(cinfo.output_scanline);
    }
    jpeg_finish_decompress(&cinfo);
    result.Truncated = error.SawEndOfFile;
    return true;
}

QByteArray JpegColourProfile(const std::uint8_t *data, std::size_t size)
{
    TDecompress decompress;
    jpeg_decompress_struct &cinfo = decompress.Info;
    TJpegError error{};
    cinfo.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = ErrorExit;
    error.Manager.emit_message = EmitMessage;
    error.Manager.output_message = OutputMessage;
    QByteArray profile;
    if (setjmp(error.Jump))
        return {};
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    ReadProfile(cinfo, profile);
    return profile;
}
