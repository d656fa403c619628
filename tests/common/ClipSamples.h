#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <gst/gst.h>

// Short clips written by GStreamer's own encoders, for the tests of clips.
// Each is made by one launch line into path; false when GStreamer lacks an
// element of it or the pipeline fails.
inline bool WriteClip(const QString &path, const QByteArray &pipeline, int seconds = 30)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    GError *error = nullptr;
    const QByteArray line = pipeline + " ! filesink location=\"" + QFile::encodeName(path) + "\"";
    GstElement *element = gst_parse_launch(line.constData(), &error);
    if (error) {
        g_error_free(error);
        if (element)
            gst_object_unref(element);
        return false;
    }
    gst_element_set_state(element, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(element);
    GstMessage *message =
        gst_bus_timed_pop_filtered(bus, GstClockTime(seconds) * GST_SECOND,
                                   GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool done = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);
    return done;
}

// frames frames of width x height at 30 a second: the test pattern's
// colour bars (white at the left edge, blue at the right), as H.264 in MP4.
inline QByteArray H264Clip(int width, int height, int frames)
{
    return QByteArrayLiteral("videotestsrc num-buffers=") + QByteArray::number(frames) +
           " ! video/x-raw,width=" + QByteArray::number(width) +
           ",height=" + QByteArray::number(height) +
           ",framerate=30/1 ! videoconvert ! x264enc speed-preset=ultrafast ! mp4mux";
}

// Sets a clip's rotation flag as phones write it (the track's matrix).
inline bool SetClipRotation(const QString &path, int degrees)
{
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"),
                   {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                    QStringLiteral("-Rotation=%1").arg(degrees), path});
    return exiftool.waitForFinished(30000) && exiftool.exitCode() == 0;
}
