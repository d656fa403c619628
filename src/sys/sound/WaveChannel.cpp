/*
 * Plays one wave sound at a time through two GStreamer pipelines: a decoder that turns a file or a
 * memory image into 16-bit samples, and a player that sends them to the audio sink. TakeSample
 * puts decoded buffers into a TWaveFeed and PlayerNeedData takes them out on another streaming
 * thread, both under the feed's lock. Play begins with Stop, so feed and decoder belong to a
 * single sound, while the player stays for the next one. FStamp goes up as sounds start and stop,
 * and Handle drops bus messages that carry an older stamp.
 */
#include "sys/sound/WaveChannel.h"

#include "sys/sound/AudioOutput.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

// What the decoder hands to the player, shared between the decoder's and the
// player's streaming threads and the user-interface thread.
struct TWaveFeed
{
    std::mutex Lock;
    // One condition serves both directions: TakeSample waits on it for room and PlayerNeedData for
    // samples, so changes are announced with notify_all.
    std::condition_variable Changed;
    std::deque<GstBuffer *> Queue;
    gsize QueuedBytes = 0;
    // Set once by Stop and not cleared again, since the next sound gets a feed of its own.
    bool Stopping = false;
    bool DecoderEnded = false;
    bool Loop = false;
    GstCaps *Caps = nullptr; // of the decoded samples, once known
    bool CapsHandedOn = false;
    int Rate = 0;
    int BytesPerFrame = 0;
    guint64 FramesOut = 0;      // frames given to the player so far
    guint64 FramesThisPass = 0; // frames decoded since the sound last began
    QByteArray Image;           // the wave image of a sound held in memory
    guint64 ImageOffset = 0;
    // A looped sound's samples, kept from its first pass so that the
    // repetitions come from memory; a sound too long for that is decoded
    // anew for each pass instead.
    std::vector<GstBuffer *> Recorded;
    gsize RecordedBytes = 0;
    bool RecordingComplete = false;
    bool RecordingAbandoned = false;
    std::size_t ReplayIndex = 0;

    // Gives back what the player never took; Queue and Recorded each hold their own reference,
    // even to the same buffer.
    ~TWaveFeed()
    {
        for (GstBuffer *buffer : Queue)
            gst_buffer_unref(buffer);
        DropRecording();
        if (Caps != nullptr)
            gst_caps_unref(Caps);
    }

    // The decoder runs at most this far ahead of the player.
    gsize QueueLimit() const { return gsize(Rate) * gsize(BytesPerFrame) / 2; }

    // Expects Lock to be held while streaming threads run. Buffers still in Queue stay valid,
    // because the queue has its own references.
    void DropRecording()
    {
        for (GstBuffer *buffer : Recorded)
            gst_buffer_unref(buffer);
        Recorded.clear();
        RecordedBytes = 0;
    }
};

namespace {

const char *const DecodedCaps = "audio/x-raw,format=S16LE,layout=interleaved";
constexpr guint ImageChunk = 16384;
// With RewindPause this makes 50 tries 10 ms apart, about half a second in all.
constexpr int RewindAttempts = 50;
// About six minutes of CD-quality stereo.
constexpr gsize RecordingBudget = 64u * 1024u * 1024u;
constexpr gulong RewindPause = 10000; // microseconds

// The memory source of the decoder: random access into the wave image.
void ImageNeedData(GstAppSrc *source, guint length, gpointer data)
{
    auto *feed = static_cast<TWaveFeed *>(data);
    const auto size = guint64(feed->Image.size());
    if (feed->ImageOffset >= size) {
        gst_app_src_end_of_stream(source);
        return;
    }
    // The last piece is cut to what is left: for an image of 124 bytes and a request for 4096 the
    // buffer has 124 bytes, and the next request finds the offset at the end and ends the stream.
    const guint64 count =
        std::min<guint64>(length > 0 ? length : ImageChunk, size - feed->ImageOffset);
    GstBuffer *buffer =
        gst_buffer_new_memdup(feed->Image.constData() + feed->ImageOffset, gsize(count));
    GST_BUFFER_OFFSET(buffer) = feed->ImageOffset;
    feed->ImageOffset += count;
    gst_app_src_push_buffer(source, buffer);
}

// Only moves the offset; the bytes follow with the next ImageNeedData, which also handles an
// offset at or beyond the end.
gboolean ImageSeekData(GstAppSrc *, guint64 offset, gpointer data)
{
    static_cast<TWaveFeed *>(data)->ImageOffset = offset;
    return TRUE;
}

GstFlowReturn TakeSample(GstAppSink *sink, gpointer data)
{
    auto *feed = static_cast<TWaveFeed *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr)
        return GST_FLOW_EOS;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    std::unique_lock lock(feed->Lock);
    // The first sample fixes the format. Rate and BytesPerFrame must be known before the wait
    // below, as QueueLimit is 0 without them, and a frame size of 0 is refused because frame
    // counts are divided by it.
    if (feed->Caps == nullptr) {
        GstAudioInfo info;
        GstCaps *caps = gst_sample_get_caps(sample);
        if (caps == nullptr || !gst_audio_info_from_caps(&info, caps) ||
            GST_AUDIO_INFO_BPF(&info) == 0) {
            lock.unlock();
            gst_sample_unref(sample);
            return GST_FLOW_NOT_NEGOTIATED;
        }
        feed->Caps = gst_caps_ref(caps);
        feed->Rate = GST_AUDIO_INFO_RATE(&info);
        feed->BytesPerFrame = GST_AUDIO_INFO_BPF(&info);
    }
    // Holds the decoder back while about half a second is queued: at 44100 Hz in 16-bit stereo the
    // limit is 44100 * 4 / 2 = 88200 bytes. The test comes before the push, so the last buffer may
    // exceed the limit.
    feed->Changed.wait(lock,
                       [feed] { return feed->Stopping || feed->QueuedBytes < feed->QueueLimit(); });
    if (feed->Stopping || buffer == nullptr) {
        lock.unlock();
        gst_sample_unref(sample);
        return GST_FLOW_FLUSHING;
    }
    // The buffer belongs to the sample, so the queue takes a reference before the sample is
    // released.
    feed->Queue.push_back(gst_buffer_ref(buffer));
    feed->QueuedBytes += gst_buffer_get_size(buffer);
    if (feed->Loop && !feed->RecordingAbandoned) {
        feed->Recorded.push_back(gst_buffer_ref(buffer));
        feed->RecordedBytes += gst_buffer_get_size(buffer);
        // RecordingAbandoned stays set, so later passes are not recorded either; the empty
        // Recorded list then sends DecoderAtEnd to the rewind.
        if (feed->RecordedBytes > RecordingBudget) {
            feed->RecordingAbandoned = true;
            feed->DropRecording();
        }
    }
    feed->FramesThisPass += gst_buffer_get_size(buffer) / gsize(feed->BytesPerFrame);
    feed->Changed.notify_all();
    lock.unlock();
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// A seek can be refused while the pipeline is busy; it is tried again for a
// while, as long as the decoder is meant to run.
void Rewind(GstElement *decoder, gpointer)
{
    for (int attempt = 0; attempt < RewindAttempts; ++attempt) {
        // Leaving PLAYING means that the sound is being stopped, so no more seeks are tried. The
        // seek touches the decoder alone; the player's time stamps run on.
        if (GST_STATE(decoder) != GST_STATE_PLAYING ||
            gst_element_seek_simple(decoder, GST_FORMAT_TIME,
                                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0))
            return;
        g_usleep(RewindPause);
    }
}

// The decoder reached the end of the sound: a loop goes on from the recorded
// samples, or, for a sound too long to keep, rewinds the decoder from a
// GStreamer worker thread (never from the streaming thread itself).
void DecoderAtEnd(GstAppSink *sink, gpointer data)
{
    auto *feed = static_cast<TWaveFeed *>(data);
    std::lock_guard guard(feed->Lock);
    // The decoder delivers nothing more after this, so Recorded keeps its size while
    // PlayerNeedData steps through it.
    if (feed->Loop && !feed->Stopping && !feed->Recorded.empty()) {
        feed->RecordingComplete = true;
        feed->Changed.notify_all();
        return;
    }
    if (feed->Loop && !feed->Stopping && feed->FramesThisPass > 0) {
        // Counting anew shows at the next end whether that pass brought any frames.
        feed->FramesThisPass = 0;
        GstObject *decoder = gst_object_get_parent(GST_OBJECT(sink));
        if (decoder != nullptr) {
            gst_element_call_async(GST_ELEMENT(decoder), Rewind, nullptr, nullptr);
            gst_object_unref(decoder);
            return;
        }
    }
    // A sound without a single frame would rewind for ever; it ends instead.
    feed->DecoderEnded = true;
    feed->Changed.notify_all();
}

// The decodebin makes its pads while running, so this link cannot be made in MakeDecoder. Once the
// converter's input is taken, further pads stay unlinked.
void LinkDecoded(GstElement *, GstPad *pad, gpointer convert)
{
    GstPad *target = gst_element_get_static_pad(GST_ELEMENT(convert), "sink");
    if (!gst_pad_is_linked(target))
        gst_pad_link(pad, target);
    gst_object_unref(target);
}

// The player asks for samples: the next buffer of the queue, stamped right
// after the one before, so repetitions join without a gap.
void PlayerNeedData(GstAppSrc *source, guint, gpointer data)
{
    // The data is the address of a slot, not a feed: the player outlives each sound, and Play and
    // Stop change what the slot points to.
    auto *feed = *static_cast<TWaveFeed **>(data);
    if (feed == nullptr)
        return;
    std::unique_lock lock(feed->Lock);
    feed->Changed.wait(lock, [feed] {
        return feed->Stopping || feed->DecoderEnded || feed->RecordingComplete ||
               !feed->Queue.empty();
    });
    if (feed->Stopping)
        return;
    GstBuffer *buffer = nullptr;
    // The queue goes first even when the decoder has ended, so the tail of a sound is played
    // before the stream ends, and a loop's first pass before its replay.
    if (!feed->Queue.empty()) {
        buffer = feed->Queue.front();
        feed->Queue.pop_front();
        feed->QueuedBytes -= gst_buffer_get_size(buffer);
    } else if (feed->RecordingComplete) {
        // The push hands a reference over, so the recording keeps its own. With three buffers the
        // index runs 0, 1, 2, 0.
        buffer = gst_buffer_ref(feed->Recorded[feed->ReplayIndex]);
        feed->ReplayIndex = (feed->ReplayIndex + 1) % feed->Recorded.size();
    } else {
        lock.unlock();
        gst_app_src_end_of_stream(source);
        return;
    }
    GstCaps *caps = nullptr;
    if (!feed->CapsHandedOn) {
        // Caps is set by now, because TakeSample stores it before it queues or records a buffer.
        caps = gst_caps_ref(feed->Caps);
        feed->CapsHandedOn = true;
    }
    const guint64 frames = gst_buffer_get_size(buffer) / gsize(feed->BytesPerFrame);
    // Both ends come from the running frame total, so rounding does not add up. At 44100 Hz two
    // buffers of 1024 frames last 23219954 and 23219955 ns, and the second starts exactly where
    // the first ends.
    const GstClockTime start =
        gst_util_uint64_scale(feed->FramesOut, GST_SECOND, guint64(feed->Rate));
    feed->FramesOut += frames;
    const GstClockTime end =
        gst_util_uint64_scale(feed->FramesOut, GST_SECOND, guint64(feed->Rate));
    // Wakes a decoder that waits in TakeSample for room.
    feed->Changed.notify_all();
    lock.unlock();

    if (caps != nullptr) {
        g_object_set(source, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }
    // A recorded buffer is shared with Recorded; this yields a separate one to stamp, so the
    // recording is not changed by each repetition.
    buffer = gst_buffer_make_writable(buffer);
    GST_BUFFER_PTS(buffer) = start;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = end - start;
    gst_app_src_push_buffer(source, buffer);
}

} // namespace

TWaveChannel::TWaveChannel() = default;

TWaveChannel::~TWaveChannel()
{
    Stop();
    if (FPlayer != nullptr) {
        gst_element_set_state(FPlayer, GST_STATE_NULL);
        UnwatchBus(FPlayer);
        gst_object_unref(FPlayer);
    }
    // Freed last, as the player's callback reads the slot until the pipeline is down.
    delete FFeedSlot;
}

// Opens the audio output ahead of the first sound. If no player can be made nothing is kept, and
// Play tries again.
void TWaveChannel::Ready()
{
    if (FPlayer == nullptr && MakePlayer())
        gst_element_set_state(FPlayer, GST_STATE_READY);
}

// A non-empty image takes precedence over the path. On failure the channel is left stopped and
// nothing is reported.
void TWaveChannel::Play(const QByteArray &path, const QByteArray &image, bool loop)
{
    Stop();
    if (!MakePlayer())
        return;
    auto feed = std::make_shared<TWaveFeed>();
    feed->Loop = loop;
    feed->Image = image;
    GstElement *decoder = MakeDecoder(path, feed.get());
    if (decoder == nullptr)
        return;
    // The feed is published while the player is not yet running, so its first request for data
    // already finds this sound.
    FFeed = feed;
    *FFeedSlot = feed.get();
    FDecoder = decoder;
    ++FStamp;
    WatchBus(FDecoder, this,
             [this](GstMessage *message, quint64 stamp) { Handle(message, stamp); });
    StampBus(FDecoder, FStamp);
    StampBus(FPlayer, FStamp);
    // The decoder starts first; if it fails the player is not started. Stop then undoes whatever
    // had begun.
    if (gst_element_set_state(FDecoder, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ||
        gst_element_set_state(FPlayer, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        Stop();
        return;
    }
    FPlaying = true;
}

// Each part checks its own pointer, so this also works with nothing playing or after a start that
// failed halfway.
void TWaveChannel::Stop()
{
    // Wake every thread that waits on the feed before the states change, so
    // that the streaming threads can be joined.
    if (FFeed) {
        // Taking the lock keeps a thread that has just tested its condition, but does not sleep
        // yet, from missing the wake-up.
        std::lock_guard guard(FFeed->Lock);
        FFeed->Stopping = true;
        FFeed->Changed.notify_all();
    }
    if (FDecoder != nullptr) {
        // The decoder's callbacks hold a bare pointer to the feed, so its threads must end here,
        // before FFeed is reset.
        gst_element_set_state(FDecoder, GST_STATE_NULL);
        UnwatchBus(FDecoder);
        gst_object_unref(FDecoder);
        FDecoder = nullptr;
    }
    if (FPlayer != nullptr) {
        // READY ends the streaming but keeps the pipeline for the next sound; the new stamp makes
        // Handle ignore what this one still reports.
        gst_element_set_state(FPlayer, GST_STATE_READY);
        StampBus(FPlayer, ++FStamp);
    }
    if (FFeedSlot != nullptr)
        *FFeedSlot = nullptr;
    FFeed.reset();
    FPlaying = false;
}

void TWaveChannel::SetVolume(double volume)
{
    // Values outside the range are cut, 1.5 to 1.0 for example. The result is kept so that
    // MakePlayer can give it to a player made later.
    FVolume = std::clamp(volume, 0.0, 1.0);
    if (FVolumeElement != nullptr)
        g_object_set(FVolumeElement, "volume", FVolume, nullptr);
}

bool TWaveChannel::MakePlayer()
{
    if (FPlayer != nullptr)
        return true;
    if (!StartGStreamer())
        return false;
    GstElement *player = gst_pipeline_new(nullptr);
    GstElement *source = gst_element_factory_make("appsrc", nullptr);
    GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement *resample = gst_element_factory_make("audioresample", nullptr);
    GstElement *volume = gst_element_factory_make("volume", nullptr);
    GstElement *sink = MakeAudioSink();
    if (player == nullptr || source == nullptr || convert == nullptr || resample == nullptr ||
        volume == nullptr || sink == nullptr) {
        // No bin owns these elements yet; their floating references are sunk first so that the
        // release frees them.
        for (GstElement *element : {player, source, convert, resample, volume, sink})
            if (element != nullptr)
                gst_object_unref(gst_object_ref_sink(element));
        return false;
    }
    gst_bin_add_many(GST_BIN(player), source, convert, resample, volume, sink, nullptr);
    gst_element_link_many(source, convert, resample, volume, sink, nullptr);
    g_object_set(volume, "volume", FVolume, nullptr);
    // A borrowed pointer: the bin owns the element, so it is valid only as long as FPlayer.
    FVolumeElement = volume;
    g_object_set(source, "format", GST_FORMAT_TIME, "stream-type", GST_APP_STREAM_TYPE_STREAM,
                 nullptr);
    // The slot is kept when Handle discards a failed player, and the next player uses it again.
    if (FFeedSlot == nullptr)
        FFeedSlot = new TWaveFeed *(nullptr);
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = PlayerNeedData;
    gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, FFeedSlot, nullptr);
    FPlayer = GST_ELEMENT(gst_object_ref_sink(player));
    WatchBus(FPlayer, this, [this](GstMessage *message, quint64 stamp) { Handle(message, stamp); });
    StampBus(FPlayer, FStamp);
    return true;
}

// Returns a pipeline that the caller owns, or null. The feed must outlive its streaming threads,
// as the callbacks get it as a bare pointer.
GstElement *TWaveChannel::MakeDecoder(const QByteArray &path, TWaveFeed *feed)
{
    GstElement *decoder = gst_pipeline_new(nullptr);
    GstElement *source = feed->Image.isEmpty() ? gst_element_factory_make("filesrc", nullptr)
                                               : gst_element_factory_make("appsrc", nullptr);
    GstElement *decode = gst_element_factory_make("decodebin", nullptr);
    GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement *sink = gst_element_factory_make("appsink", nullptr);
    if (decoder == nullptr || source == nullptr || decode == nullptr || convert == nullptr ||
        sink == nullptr) {
        for (GstElement *element : {decoder, source, decode, convert, sink})
            if (element != nullptr)
                gst_object_unref(gst_object_ref_sink(element));
        return nullptr;
    }
    gst_bin_add_many(GST_BIN(decoder), source, decode, convert, sink, nullptr);
    gst_element_link(source, decode);
    gst_element_link(convert, sink);
    g_signal_connect(decode, "pad-added", G_CALLBACK(LinkDecoded), convert);

    if (feed->Image.isEmpty()) {
        g_object_set(source, "location", path.constData(), nullptr);
    } else {
        g_object_set(source, "stream-type", GST_APP_STREAM_TYPE_RANDOM_ACCESS, "format",
                     GST_FORMAT_BYTES, "size", gint64(feed->Image.size()), nullptr);
        GstAppSrcCallbacks callbacks{};
        callbacks.need_data = ImageNeedData;
        callbacks.seek_data = ImageSeekData;
        gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, feed, nullptr);
    }
    GstCaps *caps = gst_caps_from_string(DecodedCaps);
    // Without sync the sink takes samples as fast as they are decoded; the pace is set by the
    // queue limit in TakeSample.
    g_object_set(sink, "caps", caps, "sync", FALSE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = TakeSample;
    callbacks.eos = DecoderAtEnd;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, feed, nullptr);
    return GST_ELEMENT(gst_object_ref_sink(decoder));
}

void TWaveChannel::Handle(GstMessage *message, quint64 stamp)
{
    if (stamp != FStamp)
        return;
    GstObject *source = GST_MESSAGE_SRC(message);
    // Errors usually come from an element inside the pipeline, so ancestors count too.
    const bool fromPlayer =
        FPlayer != nullptr && source != nullptr &&
        (source == GST_OBJECT(FPlayer) || gst_object_has_as_ancestor(source, GST_OBJECT(FPlayer)));
    // The decoder's own end of stream is passed over, because samples may still be queued for the
    // player.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS && fromPlayer) {
        // The sound has played out.
        Stop();
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        // A sound that cannot be played leaves the channel silent without a
        // word. A player that failed is not trusted again.
        Stop();
        // With FPlayer null the next Play builds a new one. FVolumeElement went with the old
        // pipeline and must be cleared, or SetVolume would use a freed element.
        if (fromPlayer) {
            gst_element_set_state(FPlayer, GST_STATE_NULL);
            UnwatchBus(FPlayer);
            gst_object_unref(FPlayer);
            FPlayer = nullptr;
            FVolumeElement = nullptr;
        }
    }
}
