#include "media/ClipPlayer.h"

#include "media/SampleBitmap.h"
#include "picture/read/MotionPhoto.h"
#include "sys/FileNames.h"
#include "sys/TickClock.h"
#include "sys/sound/AudioOutput.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <mutex>
#include <thread>
#include <utility>

namespace {

std::atomic<int> LiveCount{0};

void TearDown(GstElement *pipeline)
{
    if (!pipeline)
        return;
    // May wait for a streaming thread stuck in a read: never on the caller's
    // thread.
    std::thread([pipeline] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        --LiveCount;
    }).detach();
}

} // namespace

// What the player shares with GStreamer's threads and the opening worker.
struct TClipPlayer::TLink
{
    std::mutex Mutex;
    GstElement *Pipeline = nullptr;  // under Mutex
    GstElement *VideoSink = nullptr; // the video branch's sink pad owner
    bool Closed = false;             // under Mutex: the player let go
    bool VideoLinked = false;        // under Mutex
    TBitmap24 Latest;                // under Mutex: the newest frame not taken
    bool FramePosted = false;        // under Mutex: a FrameShown is on its way
    bool PrerollSeen = false;        // under Mutex
    bool Sounds = false;             // under Mutex: a sound branch is linked
    TPictureFacts Facts;             // under Mutex: from the container's tags
    TOptions Options;
    // The player, or nullptr once it let go. User-interface thread only.
    TClipPlayer *Player = nullptr;

    // Runs f on the user-interface thread while the player still holds the link.
    template <typename F> static void Post(const std::shared_ptr<TLink> &link, F f)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [link, f = std::move(f)] {
                if (link->Player)
                    f(*link->Player);
            },
            Qt::QueuedConnection);
    }
    static void PostPrepared(const std::shared_ptr<TLink> &link)
    {
        Post(link, [](TClipPlayer &player) { player.OnPrepared(); });
    }
    static void PostFrame(const std::shared_ptr<TLink> &link)
    {
        Post(link, [](TClipPlayer &player) { player.OnFrame(); });
    }
    static void PostEnd(const std::shared_ptr<TLink> &link)
    {
        Post(link, [](TClipPlayer &player) { player.OnEnd(); });
    }
    static void PostFailure(const std::shared_ptr<TLink> &link, const QString &message)
    {
        Post(link, [message](TClipPlayer &player) { player.Fail(message); });
    }
};

namespace {

// What GStreamer's C callbacks get: a heap copy of the shared link, freed
// with what it was given to.
struct TCallbackData
{
    std::shared_ptr<TClipPlayer::TLink> Link;
};

void FreeData(gpointer data)
{
    delete static_cast<TCallbackData *>(data);
}

GstFlowReturn OnPreroll(GstAppSink *sink, gpointer data)
{
    auto &link = static_cast<TCallbackData *>(data)->Link;
    GstSample *sample = gst_app_sink_pull_preroll(sink);
    if (!sample)
        return GST_FLOW_OK;
    TBitmap24 frame;
    const bool converted = SampleToBitmap(sample, frame);
    gst_sample_unref(sample);
    bool first = false;
    {
        std::lock_guard lock(link->Mutex);
        if (link->Closed || !converted)
            return GST_FLOW_OK;
        first = !link->PrerollSeen;
        link->PrerollSeen = true;
        if (first)
            link->Latest = std::move(frame);
    }
    if (first)
        TClipPlayer::TLink::PostPrepared(link);
    return GST_FLOW_OK;
}

GstFlowReturn OnSample(GstAppSink *sink, gpointer data)
{
    auto &link = static_cast<TCallbackData *>(data)->Link;
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    TBitmap24 frame;
    const bool converted = SampleToBitmap(sample, frame);
    gst_sample_unref(sample);
    bool post = false;
    {
        std::lock_guard lock(link->Mutex);
        if (link->Closed)
            return GST_FLOW_FLUSHING;
        if (!converted)
            return GST_FLOW_OK;
        // Only the newest frame waits: a slow receiver skips frames, none
        // pile up.
        link->Latest = std::move(frame);
        post = !std::exchange(link->FramePosted, true);
    }
    if (post)
        TClipPlayer::TLink::PostFrame(link);
    return GST_FLOW_OK;
}

// A bin that plays decoded sound at volume (0 to 1) into a new sink of the
// program's audio output, with a ghost pad "sink"; nullptr when an element
// is missing.
GstElement *MakeSoundBranch(double volume)
{
    GstElement *bin = gst_bin_new(nullptr);
    GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement *resample = gst_element_factory_make("audioresample", nullptr);
    GstElement *loudness = gst_element_factory_make("volume", nullptr);
    GstElement *output = MakeAudioSink();
    if (!bin || !convert || !resample || !loudness || !output) {
        for (GstElement *element : {bin, convert, resample, loudness, output})
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        return nullptr;
    }
    g_object_set(loudness, "volume", std::clamp(volume, 0.0, 1.0), nullptr);
    gst_bin_add_many(GST_BIN(bin), convert, resample, loudness, output, nullptr);
    GstPad *input = gst_element_get_static_pad(convert, "sink");
    const bool made = gst_element_link_many(convert, resample, loudness, output, nullptr) &&
                      gst_element_add_pad(bin, gst_ghost_pad_new("sink", input));
    gst_object_unref(input);
    if (!made) {
        gst_object_unref(gst_object_ref_sink(bin));
        return nullptr;
    }
    return bin;
}

void OnPadAdded(GstElement *, GstPad *pad, gpointer data)
{
    auto &link = static_cast<TCallbackData *>(data)->Link;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const gchar *kind = caps && gst_caps_get_size(caps) > 0
                            ? gst_structure_get_name(gst_caps_get_structure(caps, 0))
                            : "";
    const bool video = g_str_has_prefix(kind, "video/x-raw");
    const bool audio = g_str_has_prefix(kind, "audio/x-raw");
    if (caps)
        gst_caps_unref(caps);

    std::unique_lock lock(link->Mutex);
    GstElement *pipeline = link->Pipeline;
    if (link->Closed || !pipeline)
        return;
    if (video && !link->VideoLinked) {
        GstPad *sinkPad = gst_element_get_static_pad(link->VideoSink, "sink");
        if (gst_pad_link(pad, sinkPad) == GST_PAD_LINK_OK)
            link->VideoLinked = true;
        gst_object_unref(sinkPad);
        return;
    }
    const TClipPlayer::TOptions options = link->Options;
    lock.unlock();
    // Sound when wanted, into the sink the program's other sounds go to;
    // else (and every other stream, and sound whose sink cannot be built)
    // into a sink that drops it, so that no stream stops the others.
    GstElement *branch = audio && options.Sound ? MakeSoundBranch(options.Volume) : nullptr;
    const bool sound = branch != nullptr;
    if (!branch) {
        GError *error = nullptr;
        branch = gst_parse_bin_from_description("fakesink sync=false async=false", TRUE, &error);
        if (error)
            g_error_free(error);
    }
    if (!branch)
        return;
    gst_bin_add(GST_BIN(pipeline), branch);
    gst_element_sync_state_with_parent(branch);
    GstPad *sinkPad = gst_element_get_static_pad(branch, "sink");
    if (sinkPad) {
        if (gst_pad_link(pad, sinkPad) == GST_PAD_LINK_OK && sound) {
            std::lock_guard relock(link->Mutex);
            link->Sounds = true;
        }
        gst_object_unref(sinkPad);
    }
}

void OnNoMorePads(GstElement *, gpointer data)
{
    auto &link = static_cast<TCallbackData *>(data)->Link;
    {
        std::lock_guard lock(link->Mutex);
        if (link->Closed || link->VideoLinked)
            return;
    }
    TClipPlayer::TLink::PostFailure(link, QStringLiteral("the file has no video stream"));
}

GstBusSyncReply OnBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    auto &link = static_cast<TCallbackData *>(data)->Link;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("error");
        if (error)
            g_error_free(error);
        TClipPlayer::TLink::PostFailure(link, text);
        break;
    }
    case GST_MESSAGE_TAG: {
        GstTagList *tags = nullptr;
        gst_message_parse_tag(message, &tags);
        if (!tags)
            break;
        gchar *title = nullptr;
        GstDateTime *when = nullptr;
        std::lock_guard lock(link->Mutex);
        if (link->Facts.Title.isEmpty() && gst_tag_list_get_string(tags, GST_TAG_TITLE, &title))
            link->Facts.Title = QString::fromUtf8(title).trimmed();
        if (!link->Facts.Taken && gst_tag_list_get_date_time(tags, GST_TAG_DATE_TIME, &when) &&
            gst_date_time_has_time(when)) {
            const QDateTime taken(
                QDate(gst_date_time_get_year(when), gst_date_time_get_month(when),
                      gst_date_time_get_day(when)),
                QTime(gst_date_time_get_hour(when), gst_date_time_get_minute(when),
                      gst_date_time_get_second(when)),
                Qt::OffsetFromUTC,
                static_cast<int>(gst_date_time_get_time_zone_offset(when) * 3600));
            if (taken.isValid())
                link->Facts.Taken = taken;
        }
        if (when)
            gst_date_time_unref(when);
        g_free(title);
        gst_tag_list_unref(tags);
        break;
    }
    case GST_MESSAGE_EOS:
        TClipPlayer::TLink::PostEnd(link);
        break;
    default:
        break;
    }
    // Nothing is kept on the bus: no message waits for a reader.
    return GST_BUS_DROP;
}

// What the probe that fits the frames needs: the caps filter after the
// scaler (a reference of its own) and the size to fit.
struct TFitData
{
    GstElement *Size;
    QSize Box;
};

void FreeFitData(gpointer data)
{
    auto *fit = static_cast<TFitData *>(data);
    gst_object_unref(fit->Size);
    delete fit;
}

// Sees the upright frames' caps before the scaler does, and asks the caps
// filter after it for the largest size of the same shape within the box
// (the frames' own size when they fit).
GstPadProbeReturn FitFrames(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps *caps = nullptr;
    gst_event_parse_caps(event, &caps);
    GstVideoInfo video;
    if (!caps || !gst_video_info_from_caps(&video, caps))
        return GST_PAD_PROBE_OK;
    const auto *fit = static_cast<TFitData *>(data);
    // In square pixels, as the frame is shown.
    const int parN = std::max(1, GST_VIDEO_INFO_PAR_N(&video));
    const int parD = std::max(1, GST_VIDEO_INFO_PAR_D(&video));
    const double width = double(GST_VIDEO_INFO_WIDTH(&video)) * parN / parD;
    const double height = GST_VIDEO_INFO_HEIGHT(&video);
    if (width < 1 || height < 1)
        return GST_PAD_PROBE_OK;
    const double scale = std::min({1.0, fit->Box.width() / width, fit->Box.height() / height});
    // Even sizes, as the converters like them, unless the frame stays as it is.
    const bool same = scale == 1.0 && parN == parD;
    const int w =
        same ? GST_VIDEO_INFO_WIDTH(&video) : std::max(2, int(std::lround(width * scale / 2)) * 2);
    const int h = same ? GST_VIDEO_INFO_HEIGHT(&video)
                       : std::max(2, int(std::lround(height * scale / 2)) * 2);
    GstCaps *wanted = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", "width",
                                          G_TYPE_INT, w, "height", G_TYPE_INT, h,
                                          "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    g_object_set(fit->Size, "caps", wanted, nullptr);
    gst_caps_unref(wanted);
    return GST_PAD_PROBE_OK;
}

// The bytes of a clip inside a file, handed to an app source on request:
// GStreamer's threads ask for data and for seeks, so the demuxer reads the
// clip as it would read a file of its own.
struct TRangeReader
{
    std::mutex Mutex;
    QFile File;
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
    std::int64_t Position = 0; // within the clip
};

void FreeRange(gpointer data)
{
    delete static_cast<TRangeReader *>(data);
}

void OnNeedData(GstAppSrc *source, guint wanted, gpointer data)
{
    auto *range = static_cast<TRangeReader *>(data);
    std::lock_guard lock(range->Mutex);
    const std::int64_t left = range->Length - range->Position;
    const std::int64_t count = std::min<std::int64_t>(left, wanted > 0 ? wanted : 65536);
    if (count <= 0 || !range->File.seek(range->Offset + range->Position)) {
        gst_app_src_end_of_stream(source);
        return;
    }
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, gsize(count), nullptr);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        if (buffer)
            gst_buffer_unref(buffer);
        gst_app_src_end_of_stream(source);
        return;
    }
    const qint64 got = range->File.read(reinterpret_cast<char *>(map.data), count);
    gst_buffer_unmap(buffer, &map);
    if (got <= 0) {
        gst_buffer_unref(buffer);
        gst_app_src_end_of_stream(source);
        return;
    }
    gst_buffer_set_size(buffer, gssize(got));
    GST_BUFFER_OFFSET(buffer) = guint64(range->Position);
    range->Position += got;
    gst_app_src_push_buffer(source, buffer);
}

gboolean OnSeekData(GstAppSrc *, guint64 position, gpointer data)
{
    auto *range = static_cast<TRangeReader *>(data);
    std::lock_guard lock(range->Mutex);
    if (std::int64_t(position) > range->Length)
        return FALSE;
    range->Position = std::int64_t(position);
    return TRUE;
}

} // namespace

TClipPlayer::TClipPlayer(QObject *parent) : QObject(parent)
{
    FWatchdog.setInterval(100);
    connect(&FWatchdog, &QTimer::timeout, this, &TClipPlayer::Watch);
}

TClipPlayer::~TClipPlayer()
{
    Close();
}

int TClipPlayer::LivePipelines()
{
    return LiveCount.load();
}

void TClipPlayer::Open(const QString &fileName, const TOptions &options)
{
    Close();
    FFileName = fileName;
    FOptions = options;
    FFacts = {};
    FDuration = -1;
    FFrames = 0;
    FFrame = TBitmap24();
    FError.clear();
    FState = TState::Opening;
    FLastProgress = GetTickCount();
    auto link = std::make_shared<TLink>();
    link->Options = options;
    link->Player = this;
    FLink = link;
    FWatchdog.start();
    const QByteArray uri = QUrl::fromLocalFile(fileName).toEncoded();
    ++LiveCount;
    // Looking at the file, building the pipeline and its first state change
    // open the file, which on a share that stops answering may take for
    // ever: all on a worker, watched by the time limit.
    std::thread([link, uri, fileName, options] {
        // Only a regular file is opened: a named pipe or a device would hold
        // the reading thread for good.
        QFile probe;
        QString openError;
        if (!OpenRegularFile(fileName, probe, openError)) {
            TLink::PostFailure(link, openError);
            --LiveCount;
            return;
        }
        TRangeReader *range = nullptr;
        std::int64_t offset = options.Offset, length = options.Length;
        if (options.MotionPhoto) {
            const std::optional<TEmbeddedClip> clip = ReadMotionPhotoClip(fileName);
            if (!clip) {
                TLink::PostFailure(link, QStringLiteral("the file holds no clip"));
                --LiveCount;
                return;
            }
            offset = clip->Offset;
            length = clip->Length;
        }
        if (length != 0) {
            // A clip inside the file is read through an app source from its range.
            auto reader = std::make_unique<TRangeReader>();
            reader->File.setFileName(fileName);
            reader->Offset = offset;
            reader->Length = length;
            if (length < 0 || offset < 0 || length > probe.size() - offset ||
                !reader->File.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
                TLink::PostFailure(link, QStringLiteral("the clip lies outside the file"));
                --LiveCount;
                return;
            }
            range = reader.release();
        }
        probe.close();
        if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr)) {
            delete range;
            TLink::PostFailure(link, QStringLiteral("GStreamer cannot be started"));
            --LiveCount;
            return;
        }
        GstElement *pipeline = gst_pipeline_new(nullptr);
        // The element whose pads give the decoded streams: the decoder of
        // the whole file, or of the app source's range.
        GstElement *source =
            gst_element_factory_make(range ? "decodebin" : "uridecodebin", nullptr);
        GstElement *feed = range ? gst_element_factory_make("appsrc", nullptr) : nullptr;
        GError *error = nullptr;
        // videoflip turns the pictures upright by the stream's rotation tag;
        // the frames are scaled to the size asked for before they are
        // converted, both on as many threads as the machine has. A frame
        // that comes too late is left out (qos, max-lateness), so that the
        // clip keeps its time on a machine too slow for every frame.
        GstElement *video = gst_parse_bin_from_description(
            "videoflip name=upright video-direction=auto ! videoscale n-threads=0 ! "
            "videoconvert n-threads=0 ! capsfilter name=size caps=video/x-raw,format=BGR ! "
            "appsink name=frames sync=true qos=true max-lateness=40000000 max-buffers=2 "
            "drop=false",
            TRUE, &error);
        if (error)
            g_error_free(error);
        if (!pipeline || !source || !video || (range && !feed)) {
            for (GstElement *element : {pipeline, source, video, feed})
                if (element)
                    gst_object_unref(element);
            delete range;
            TLink::PostFailure(link, QStringLiteral("GStreamer lacks the elements to play clips"));
            --LiveCount;
            return;
        }
        gst_bin_add_many(GST_BIN(pipeline), source, video, nullptr);
        if (range) {
            g_object_set(feed, "stream-type", GST_APP_STREAM_TYPE_RANDOM_ACCESS, "format",
                         GST_FORMAT_BYTES, "size", gint64(range->Length), nullptr);
            GstAppSrcCallbacks feeding{};
            feeding.need_data = OnNeedData;
            feeding.seek_data = OnSeekData;
            gst_app_src_set_callbacks(GST_APP_SRC(feed), &feeding, range, FreeRange);
            gst_bin_add(GST_BIN(pipeline), feed);
            gst_element_link(feed, source);
        } else {
            g_object_set(source, "uri", uri.constData(), nullptr);
        }
        if (options.MaxSize.width() > 0 && options.MaxSize.height() > 0) {
            GstElement *upright = gst_bin_get_by_name(GST_BIN(video), "upright");
            GstElement *size = gst_bin_get_by_name(GST_BIN(video), "size");
            GstPad *out = gst_element_get_static_pad(upright, "src");
            gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, FitFrames,
                              new TFitData{size, options.MaxSize}, FreeFitData);
            gst_object_unref(out);
            gst_object_unref(upright);
        }
        GstElement *sink = gst_bin_get_by_name(GST_BIN(video), "frames");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_preroll = OnPreroll;
        callbacks.new_sample = OnSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new TCallbackData{link},
                                   FreeData);
        gst_object_unref(sink);
        g_signal_connect_data(
            source, "pad-added", G_CALLBACK(OnPadAdded), new TCallbackData{link},
            [](gpointer data, GClosure *) { FreeData(data); }, GConnectFlags(0));
        g_signal_connect_data(
            source, "no-more-pads", G_CALLBACK(OnNoMorePads), new TCallbackData{link},
            [](gpointer data, GClosure *) { FreeData(data); }, GConnectFlags(0));
        GstBus *bus = gst_element_get_bus(pipeline);
        gst_bus_set_sync_handler(bus, OnBusMessage, new TCallbackData{link}, FreeData);
        gst_object_unref(bus);
        {
            std::lock_guard lock(link->Mutex);
            if (link->Closed) {
                TearDown(pipeline);
                return;
            }
            link->Pipeline = pipeline;
            link->VideoSink = video;
        }
        if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
            TLink::PostFailure(link, QStringLiteral("the clip cannot be opened"));
    }).detach();
}

void TClipPlayer::Close()
{
    FWatchdog.stop();
    if (FLink) {
        GstElement *pipeline = nullptr;
        {
            std::lock_guard lock(FLink->Mutex);
            FLink->Closed = true;
            pipeline = std::exchange(FLink->Pipeline, nullptr);
        }
        FLink->Player = nullptr;
        FLink.reset();
        // A pipeline the worker has not handed over yet is torn down by it.
        TearDown(pipeline);
    }
    if (FState != TState::Failed)
        FState = TState::Closed;
}

namespace {

// The pipeline with a reference of the caller's, taken under the link's
// lock and used outside it: GStreamer's threads take that lock in their
// callbacks.
struct TPipelineRef
{
    GstElement *Pipeline = nullptr;
    TPipelineRef(std::mutex &mutex, GstElement *const &pipeline)
    {
        std::lock_guard lock(mutex);
        if (pipeline)
            Pipeline = GST_ELEMENT(gst_object_ref(pipeline));
    }
    ~TPipelineRef()
    {
        if (Pipeline)
            gst_object_unref(Pipeline);
    }
    TPipelineRef(const TPipelineRef &) = delete;
    TPipelineRef &operator=(const TPipelineRef &) = delete;
};

} // namespace

bool TClipPlayer::Sounds() const
{
    if (!FLink)
        return false;
    std::lock_guard lock(FLink->Mutex);
    return FLink->Sounds;
}

void TClipPlayer::Play()
{
    if (FState != TState::Prepared && FState != TState::Paused)
        return;
    const TPipelineRef ref(FLink->Mutex, FLink->Pipeline);
    if (!ref.Pipeline)
        return;
    FState = TState::Playing;
    FLastProgress = GetTickCount();
    gst_element_set_state(ref.Pipeline, GST_STATE_PLAYING);
}

void TClipPlayer::Pause()
{
    if (FState != TState::Playing)
        return;
    FState = TState::Paused;
    const TPipelineRef ref(FLink->Mutex, FLink->Pipeline);
    if (ref.Pipeline)
        gst_element_set_state(ref.Pipeline, GST_STATE_PAUSED);
}

void TClipPlayer::OnPrepared()
{
    if (FState != TState::Opening)
        return;
    {
        std::lock_guard lock(FLink->Mutex);
        FFrame = std::move(FLink->Latest);
        FLink->Latest = TBitmap24();
        FFacts = FLink->Facts;
    }
    const TPipelineRef ref(FLink->Mutex, FLink->Pipeline);
    gint64 duration = -1;
    if (ref.Pipeline && gst_element_query_duration(ref.Pipeline, GST_FORMAT_TIME, &duration) &&
        duration >= 0)
        FDuration = duration / GST_MSECOND;
    ++FFrames;
    FState = TState::Prepared;
    Q_EMIT Prepared();
}

void TClipPlayer::OnFrame()
{
    {
        std::lock_guard lock(FLink->Mutex);
        FLink->FramePosted = false;
        if (FLink->Latest.IsEmpty() || FState != TState::Playing)
            return;
        FFrame = std::move(FLink->Latest);
        FLink->Latest = TBitmap24();
    }
    ++FFrames;
    FLastProgress = GetTickCount();
    Q_EMIT FrameShown();
}

void TClipPlayer::OnEnd()
{
    if (FState != TState::Playing)
        return;
    // The last frame may still wait.
    OnFrame();
    FState = TState::Ended;
    FWatchdog.stop();
    Q_EMIT Ended();
}

void TClipPlayer::Fail(const QString &message)
{
    if (FState == TState::Failed || FState == TState::Closed)
        return;
    FError = message;
    FState = TState::Failed;
    Close();
    Q_EMIT Failed(message);
}

void TClipPlayer::Watch()
{
    const bool waiting = FState == TState::Opening || FState == TState::Playing;
    if (!waiting || GetTickCount() - FLastProgress < std::uint32_t(FOptions.TimeLimitMs))
        return;
    Fail(FState == TState::Opening ? QStringLiteral("the clip did not open in time")
                                   : QStringLiteral("the clip stopped delivering frames"));
}
