#include "media/ClipFrame.h"

#include "media/SampleBitmap.h"
#include "sys/FileNames.h"

#include <QByteArray>
#include <QFile>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using TClock = std::chrono::steady_clock;

std::atomic<int> LiveReads{0};

// The frame is taken a tenth into the clip, but never later than this: the
// picture of a long clip should show how it begins.
constexpr gint64 LatestFramePoint = GST_SECOND;
// Below this the first frame is as good as any.
constexpr gint64 EarliestFramePoint = GST_SECOND / 20;

// What the caller, the reading thread and GStreamer's threads share.
struct TFrameRead
{
    std::mutex Mutex;
    std::condition_variable Changed;
    GstElement *Pipeline = nullptr; // set before the pipeline starts
    GstElement *VideoBin = nullptr; // set before the pipeline starts
    bool VideoLinked = false;       // under Mutex
    int Prerolls = 0;               // under Mutex: frames the sink has prerolled
    int Settled = 0;                // under Mutex: the pipeline's asynchronous state changes done
    TBitmap24 First;                // under Mutex: the first frame
    TBitmap24 Later;                // under Mutex: the frame a little into the clip
    QString Error;                  // under Mutex: the first failure reported
    bool Abandoned = false;         // under Mutex: the caller has given up
    bool Finished = false;          // under Mutex: the reading thread has decided

    void Fail(const QString &message)
    {
        {
            std::lock_guard lock(Mutex);
            if (Error.isEmpty())
                Error = message;
        }
        Changed.notify_all();
    }
};

// What GStreamer's C callbacks get: a heap copy of the shared state, freed
// with what it was given to.
struct TCallbackData
{
    std::shared_ptr<TFrameRead> Read;
};

void FreeData(gpointer data)
{
    delete static_cast<TCallbackData *>(data);
}

GstFlowReturn OnPreroll(GstAppSink *sink, gpointer data)
{
    TFrameRead &read = *static_cast<TCallbackData *>(data)->Read;
    GstSample *sample = gst_app_sink_pull_preroll(sink);
    if (!sample)
        return GST_FLOW_OK;
    TBitmap24 frame;
    const bool converted = SampleToBitmap(sample, frame);
    gst_sample_unref(sample);
    if (!converted)
        return GST_FLOW_OK;
    {
        std::lock_guard lock(read.Mutex);
        (read.Prerolls == 0 ? read.First : read.Later) = std::move(frame);
        ++read.Prerolls;
    }
    read.Changed.notify_all();
    return GST_FLOW_OK;
}

void OnPadAdded(GstElement *, GstPad *pad, gpointer data)
{
    TFrameRead &read = *static_cast<TCallbackData *>(data)->Read;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const bool video =
        caps && gst_caps_get_size(caps) > 0 &&
        g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/x-raw");
    if (caps)
        gst_caps_unref(caps);
    {
        std::lock_guard lock(read.Mutex);
        if (video && !read.VideoLinked) {
            GstPad *sinkPad = gst_element_get_static_pad(read.VideoBin, "sink");
            if (gst_pad_link(pad, sinkPad) == GST_PAD_LINK_OK)
                read.VideoLinked = true;
            gst_object_unref(sinkPad);
            return;
        }
    }
    // Every other stream (sound, a second picture track) goes into a sink
    // that drops it, so that none holds up the others.
    GError *error = nullptr;
    GstElement *branch =
        gst_parse_bin_from_description("fakesink sync=false async=false", TRUE, &error);
    if (error)
        g_error_free(error);
    if (!branch)
        return;
    gst_bin_add(GST_BIN(read.Pipeline), branch);
    gst_element_sync_state_with_parent(branch);
    GstPad *sinkPad = gst_element_get_static_pad(branch, "sink");
    if (sinkPad) {
        gst_pad_link(pad, sinkPad);
        gst_object_unref(sinkPad);
    }
}

void OnNoMorePads(GstElement *, gpointer data)
{
    TFrameRead &read = *static_cast<TCallbackData *>(data)->Read;
    {
        std::lock_guard lock(read.Mutex);
        if (read.VideoLinked)
            return;
    }
    read.Fail(QStringLiteral("the file has no video stream"));
}

GstBusSyncReply OnBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    TFrameRead &read = *static_cast<TCallbackData *>(data)->Read;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        read.Fail(error ? QString::fromUtf8(error->message) : QStringLiteral("error"));
        if (error)
            g_error_free(error);
        break;
    }
    case GST_MESSAGE_ASYNC_DONE:
        // A pipeline that settles without handing over a frame (a seek past
        // the last one) is noticed here instead of at the time limit.
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(read.Pipeline)) {
            {
                std::lock_guard lock(read.Mutex);
                ++read.Settled;
            }
            read.Changed.notify_all();
        }
        break;
    default:
        break;
    }
    // Nothing is kept on the bus: no message waits for a reader.
    return GST_BUS_DROP;
}

// The pipeline: the file's decoder, whose picture stream is turned upright
// by its rotation tag and to square pixels, into a sink that keeps the
// prerolled frame.
GstElement *BuildPipeline(const std::shared_ptr<TFrameRead> &read, const QByteArray &uri)
{
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *source = gst_element_factory_make("uridecodebin", nullptr);
    GError *error = nullptr;
    GstElement *video = gst_parse_bin_from_description(
        "videoflip video-direction=auto ! videoconvert ! videoscale ! "
        "video/x-raw,format=BGR,pixel-aspect-ratio=1/1 ! "
        "appsink name=frames sync=false max-buffers=1 enable-last-sample=false",
        TRUE, &error);
    if (error)
        g_error_free(error);
    if (!pipeline || !source || !video) {
        for (GstElement *element : {pipeline, source, video})
            if (element)
                gst_object_unref(element);
        return nullptr;
    }
    gst_bin_add_many(GST_BIN(pipeline), source, video, nullptr);
    g_object_set(source, "uri", uri.constData(), nullptr);
    read->Pipeline = pipeline;
    read->VideoBin = video;

    GstElement *sink = gst_bin_get_by_name(GST_BIN(video), "frames");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = OnPreroll;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new TCallbackData{read}, FreeData);
    gst_object_unref(sink);
    g_signal_connect_data(
        source, "pad-added", G_CALLBACK(OnPadAdded), new TCallbackData{read},
        [](gpointer data, GClosure *) { FreeData(data); }, GConnectFlags(0));
    g_signal_connect_data(
        source, "no-more-pads", G_CALLBACK(OnNoMorePads), new TCallbackData{read},
        [](gpointer data, GClosure *) { FreeData(data); }, GConnectFlags(0));
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, OnBusMessage, new TCallbackData{read}, FreeData);
    gst_object_unref(bus);
    return pipeline;
}

// Waits until the pipeline has settled more than settled times (its sink
// prerolled, or found nothing to preroll), something failed, the caller gave
// up or the deadline passed. True when the sink has prerolled more than
// prerolls frames by then.
bool WaitForFrame(TFrameRead &read, int prerolls, int settled, TClock::time_point deadline)
{
    std::unique_lock lock(read.Mutex);
    read.Changed.wait_until(lock, deadline, [&] {
        return read.Settled > settled || !read.Error.isEmpty() || read.Abandoned;
    });
    return read.Prerolls > prerolls && !read.Abandoned;
}

// Only a regular file is opened: a named pipe or a device would hold the
// streaming thread for good.
bool Openable(const QString &fileName, QString &error)
{
    QFile probe;
    return OpenRegularFile(fileName, probe, error);
}

// The reading thread: opens the clip, takes its first frame, seeks a little
// into it for a better one, and tears the pipeline down, however long
// GStreamer takes for that.
void Read(const std::shared_ptr<TFrameRead> &read, const QString &fileName,
          TClock::time_point deadline)
{
    GstElement *pipeline = nullptr;
    QString openError;
    if (!Openable(fileName, openError))
        read->Fail(openError);
    else if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr))
        read->Fail(QStringLiteral("GStreamer cannot be started"));
    else if (!(pipeline = BuildPipeline(read, QUrl::fromLocalFile(fileName).toEncoded())))
        read->Fail(QStringLiteral("GStreamer lacks the elements to decode clips"));
    else if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        read->Fail(QStringLiteral("the clip cannot be opened"));
    else if (WaitForFrame(*read, 0, 0, deadline)) {
        gint64 duration = -1;
        const gint64 point =
            gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration > 0
                ? std::min(duration / 10, LatestFramePoint)
                : 0;
        int settled = 0;
        {
            std::lock_guard lock(read->Mutex);
            settled = read->Settled;
        }
        // An accurate seek decodes from the key frame before the point: the
        // frame is the one at the point, not a key frame far from it.
        if (point >= EarliestFramePoint &&
            gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                    point))
            WaitForFrame(*read, 1, settled, deadline);
    }
    {
        std::lock_guard lock(read->Mutex);
        read->Finished = true;
    }
    read->Changed.notify_all();
    if (pipeline) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
    --LiveReads;
}

} // namespace

bool ReadClipFrame(const QString &fileName, TBitmap24 &frame, QString &error, int timeLimitMs)
{
    const TClock::time_point deadline =
        TClock::now() + std::chrono::milliseconds(std::max(1, timeLimitMs));
    auto read = std::make_shared<TFrameRead>();
    ++LiveReads;
    // The file is opened, and GStreamer called, on the reading thread alone:
    // a file system that stops answering holds that thread, never the
    // caller.
    std::thread([read, fileName, deadline] { Read(read, fileName, deadline); }).detach();

    std::unique_lock lock(read->Mutex);
    read->Changed.wait_until(lock, deadline, [&] { return read->Finished; });
    read->Abandoned = true;
    lock.unlock();
    read->Changed.notify_all();
    lock.lock();
    // The frame a little into the clip where the seek got there in time,
    // else the first one.
    TBitmap24 &best = !read->Later.IsEmpty() ? read->Later : read->First;
    if (best.IsEmpty()) {
        error = !read->Error.isEmpty() ? read->Error
                : read->Finished       ? QStringLiteral("the clip holds no frame")
                                       : QStringLiteral("the clip did not open in time");
        return false;
    }
    frame = std::move(best);
    return true;
}

int LiveClipFrameReads()
{
    return LiveReads.load();
}
