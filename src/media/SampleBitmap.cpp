/*
 * Checks the sample's caps, maps its buffer for reading and copies the pixels into a local bitmap.
 * The frame is unmapped before the caller's bitmap is replaced by a move.
 */
#include "media/SampleBitmap.h"

#include <cstring>
#include <gst/video/video.h>
#include <utility>

bool SampleToBitmap(GstSample *sample, TBitmap24 &bitmap)
{
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGR)
        return false;
    const int width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
    GstVideoFrame frame;
    if (width <= 0 || height <= 0 || !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return false;
    TBitmap24 pixels;
    const bool sized = pixels.Resize(width, height);
    if (sized) {
        const auto *data = static_cast<const std::uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        // Each row has its own copy because a stride may include padding: 5 pixels need 15 bytes
        // but often occupy 16.
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels.Row(y), data + std::ptrdiff_t(y) * stride, std::size_t(width) * 3);
    }
    // Reached even when Resize failed, since a successful map needs its unmap.
    gst_video_frame_unmap(&frame);
    if (sized)
        bitmap = std::move(pixels);
    return sized;
}
