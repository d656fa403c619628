/*
 * Replaces the audio output with a sink that plays to nobody and records what arrives. Once
 * Install has set the factory, each sink it makes gets a pad probe that runs on GStreamer's
 * streaming threads and appends to one record shared by the process, guarded by its mutex. Tests
 * take Count() as a mark and pass it to the query functions, which look at the buffers from that
 * index on. Two helpers at the end locate fixtures and read a wave file's samples for comparison.
 */
#include "TestSoundSink.h"

#include "sys/sound/AudioOutput.h"

#include <QFile>

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Lock guards all other members, since streaming threads write while the test thread reads. The
// maps are keyed by sink number and survive Reset, so a sink that plays on is not mistaken for a
// new one.
struct TRecord
{
    std::mutex Lock;
    std::vector<TSinkBuffer> Buffers;
    std::map<int, GstSegment> Segments;
    std::map<int, bool> FreshSegment; // a segment came since the sink's last buffer
    std::map<int, double> LastStreamTime;
    // Numbers are not reused, so each identifies one sink for the whole run.
    int NextSink = 0;
    int Alive = 0; // sinks made and not yet destroyed
};

TRecord &Record()
{
    static TRecord record;
    return record;
}

std::vector<short> SamplesOf(GstBuffer *buffer)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return {};
    // Two bytes per sample hold because the capsfilter in front of the probed pad admits only
    // S16LE.
    std::vector<short> samples(map.size / 2);
    std::memcpy(samples.data(), map.data, samples.size() * 2);
    gst_buffer_unmap(buffer, &map);
    return samples;
}

GstPadProbeReturn Observe(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    const int sink = GPOINTER_TO_INT(data);
    TRecord &record = Record();
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            const GstSegment *segment = nullptr;
            gst_event_parse_segment(event, &segment);
            std::lock_guard guard(record.Lock);
            // Copied, because the parsed segment belongs to the event and may vanish with it.
            record.Segments[sink] = *segment;
            record.FreshSegment[sink] = true;
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstCaps *caps = gst_pad_get_current_caps(pad);
    GstAudioInfo audio;
    const bool known = caps != nullptr && gst_audio_info_from_caps(&audio, caps);
    if (caps != nullptr)
        gst_caps_unref(caps);
    // Without a known format the size cannot be turned into frames, and a frame size of zero would
    // divide by zero; such a buffer passes on unrecorded.
    if (!known || GST_AUDIO_INFO_BPF(&audio) == 0)
        return GST_PAD_PROBE_OK;

    TSinkBuffer entry;
    entry.Sink = sink;
    // Bytes divided by bytes per frame: 4096 bytes of 16-bit stereo, at 4 bytes a frame, are 1024
    // frames.
    entry.Frames = gst_buffer_get_size(buffer) / GST_AUDIO_INFO_BPF(&audio);
    entry.Rate = GST_AUDIO_INFO_RATE(&audio);
    entry.Samples = SamplesOf(buffer);
    for (short sample : entry.Samples)
        entry.Peak = std::max(entry.Peak, std::abs(int(sample)));
    entry.Arrived = std::chrono::steady_clock::now();
    std::lock_guard guard(record.Lock);
    const GstSegment &segment = record.Segments[sink];
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    // Stream time is the position within the file, while running time follows the pipeline's
    // playback; restarts are recognised by the former.
    entry.StreamTime =
        double(gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, pts)) / GST_SECOND;
    entry.RunningTime =
        double(gst_segment_to_running_time(&segment, GST_FORMAT_TIME, pts)) / GST_SECOND;
    // A file starts where a sink sees its first buffer, where the stream
    // jumps back, and where a new segment begins at the file's beginning.
    const auto last = record.LastStreamTime.find(sink);
    // After a buffer at 0.18 s, one at 0.0 s is a jump back. A file that fits into one buffer
    // repeats as 0.0 after 0.0, which is no jump; there the fresh segment marks the start.
    entry.Start = last == record.LastStreamTime.end() || entry.StreamTime < last->second ||
                  (record.FreshSegment[sink] && entry.StreamTime < 0.001);
    record.FreshSegment[sink] = false;
    record.LastStreamTime[sink] = entry.StreamTime;
    record.Buffers.push_back(entry);
    return GST_PAD_PROBE_OK;
}

// Called when a bin is disposed of, on whichever thread drops the last reference, hence the lock.
void SinkDestroyed(gpointer, GObject *)
{
    std::lock_guard guard(Record().Lock);
    --Record().Alive;
}

GstElement *MakeRecordingSink()
{
    GstElement *bin = gst_bin_new(nullptr);
    GstElement *filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    // Rate and channel count stay open; only the sample format is fixed, which SamplesOf depends
    // on.
    GstCaps *caps = gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved");
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // By default fakesink does not wait for the clock. Without this a file would rush through at
    // once, and no test could stop it halfway.
    g_object_set(sink, "sync", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(bin), filter, sink, nullptr);
    gst_element_link(filter, sink);
    // The ghost pad makes the filter's input the input of the bin, so the bin can be linked like a
    // single sink element.
    GstPad *target = gst_element_get_static_pad(filter, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", target));
    gst_object_unref(target);

    int index;
    {
        std::lock_guard guard(Record().Lock);
        index = Record().NextSink++;
        ++Record().Alive;
    }
    g_object_weak_ref(G_OBJECT(bin), SinkDestroyed, nullptr);
    // The probe sits behind the filter and sees a buffer on arrival, before the sink waits for its
    // time; a prerolled buffer is therefore recorded before playback begins.
    GstPad *observed = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(
        observed, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        Observe, GINT_TO_POINTER(index), nullptr);
    gst_object_unref(observed);
    return bin;
}

} // namespace

namespace SoundSink {

void Install()
{
    SetAudioSinkFactory(MakeRecordingSink);
}

int Alive()
{
    std::lock_guard guard(Record().Lock);
    return Record().Alive;
}

// Marks taken from Count() before this call no longer fit the emptied list.
void Reset()
{
    std::lock_guard guard(Record().Lock);
    Record().Buffers.clear();
}

// Returns a copy made under the lock, so callers can walk it while streaming threads go on
// appending. A mark at or past the end gives an empty list.
std::vector<TSinkBuffer> Buffers(std::size_t from)
{
    std::lock_guard guard(Record().Lock);
    const auto &all = Record().Buffers;
    if (from >= all.size())
        return {};
    return std::vector<TSinkBuffer>(all.begin() + std::ptrdiff_t(from), all.end());
}

std::size_t Count()
{
    std::lock_guard guard(Record().Lock);
    return Record().Buffers.size();
}

int Starts(std::size_t from)
{
    // Buffers takes the lock itself; holding it here as well would deadlock, as std::mutex is not
    // recursive.
    const auto buffers = Buffers(from);
    return int(std::count_if(buffers.begin(), buffers.end(),
                             [](const TSinkBuffer &b) { return b.Start; }));
}

int Peak(std::size_t from)
{
    int peak = 0;
    for (const TSinkBuffer &b : Buffers(from))
        peak = std::max(peak, b.Peak);
    return peak;
}

long long Frames(std::size_t from)
{
    long long frames = 0;
    for (const TSinkBuffer &b : Buffers(from))
        frames += b.Frames;
    return frames;
}

// Joins the samples in order of arrival, whichever sink they came from, with channels interleaved.
std::vector<short> Samples(std::size_t from)
{
    std::vector<short> samples;
    for (const TSinkBuffer &b : Buffers(from))
        samples.insert(samples.end(), b.Samples.begin(), b.Samples.end());
    return samples;
}

} // namespace SoundSink

QString SoundFixture(const QString &name)
{
    // VURIDEV_FIXTURES must be a string literal, as it is joined to the next one at compile time.
    // The file need not exist.
    return QStringLiteral(VURIDEV_FIXTURES "/sound/") + name;
}

std::vector<short> WaveFixtureSamples(const QString &name)
{
    QFile file(SoundFixture(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray image = file.readAll();
    // The chunk name is followed by a 4-byte size and then the samples: with the name at offset
    // 36, the size is at 40 and the sound at 44.
    const qsizetype data = image.indexOf("data");
    if (data < 0 || data + 8 > image.size())
        return {};
    quint32 size = 0;
    std::memcpy(&size, image.constData() + data + 4, 4);
    // If the size claims more than the file holds, mid returns just the bytes that are there.
    const QByteArray bytes = image.mid(data + 8, qsizetype(size));
    std::vector<short> samples(std::size_t(bytes.size() / 2));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}
