#include "sys/sound/PQSound.h"

#include "sys/TickClock.h"
#include "sys/sound/AudioOutput.h"
#include "sys/sound/WaveChannel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <optional>
#include <vector>

bool SoundEnabled = false;

// The resource bundle sits in a static library; naming its initialiser here
// makes the linker keep it wherever the wave sounds are linked in.
static void RegisterResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(vuridev);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

TWaveChannel *&ChannelSlot()
{
    static TWaveChannel *channel = nullptr;
    return channel;
}

// The channel, created on first use (GStreamer starts with it).
TWaveChannel &Channel()
{
    TWaveChannel *&channel = ChannelSlot();
    if (channel == nullptr) {
        channel = new TWaveChannel;
        qAddPostRoutine(ShutdownSound);
    }
    return *channel;
}

struct TWaveResource
{
    QString Name; // the file name without ".wav"
    QByteArray Image;
};

// The wave sounds of the resource bundle (its ".wav" files), read once and
// kept for the life of the process, as asynchronous playback needs.
const std::vector<TWaveResource> &WaveResources()
{
    static const std::vector<TWaveResource> resources = [] {
        RegisterResources();
        std::vector<TWaveResource> found;
        const QFileInfoList entries = QDir(QStringLiteral(":/")).entryInfoList(QDir::Files);
        for (const QFileInfo &entry : entries) {
            if (entry.suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) != 0)
                continue;
            QFile file(entry.filePath());
            if (file.open(QIODevice::ReadOnly))
                found.push_back({entry.completeBaseName(), file.readAll()});
        }
        return found;
    }();
    return resources;
}

const QByteArray *FindWaveResource(const QString &name)
{
    for (const TWaveResource &resource : WaveResources()) {
        if (!name.isEmpty() && !resource.Image.isEmpty() &&
            resource.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &resource.Image;
    }
    return nullptr;
}

std::atomic<bool> Prepared{false};
// PrepareSound's worker runs; until it has finished, a sound waits for it.
bool Preparing = false;

// A sound asked for while the sound system was still starting: touching the
// channel then would hold the user-interface thread until GStreamer has
// started, or lose the sound when its elements are not loaded yet.
struct TWaitingSound
{
    QByteArray Path;
    QByteArray Image;
    bool Loop = false;
    std::uint32_t Requested = 0; // GetTickCount at the request
};
std::optional<TWaitingSound> &WaitingSound()
{
    static std::optional<TWaitingSound> waiting;
    return waiting;
}

// A sound that would start later than this after its request is left out: a
// click sound long after the click would belong to nothing.
constexpr std::uint32_t LongestWait = 500;

void PlayOnChannel(const QByteArray &path, const QByteArray &image, bool loop)
{
    if (Preparing) {
        WaitingSound() = TWaitingSound{path, image, loop, GetTickCount()};
        return;
    }
    Channel().Play(path, image, loop);
}

// A wave image of a few milliseconds of silence, 8-bit mono.
QByteArray SilentWave()
{
    const int samples = 80;
    QByteArray image("RIFF");
    auto put = [&image](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            image.append(char((value >> (8 * i)) & 0xFF));
    };
    put(36 + samples, 4);
    image.append("WAVEfmt ");
    put(16, 4);
    put(1, 2);    // PCM
    put(1, 2);    // one channel
    put(8000, 4); // samples per second
    put(8000, 4); // bytes per second
    put(1, 2);    // block alignment
    put(8, 2);    // bits per sample
    image.append("data");
    put(samples, 4);
    image.append(samples, char(0x80));
    return image;
}

void FeedSilence(GstElement *, GstElement *source, gpointer data)
{
    const auto *image = static_cast<const QByteArray *>(data);
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, gsize(image->size()), nullptr);
    gst_buffer_fill(buffer, 0, image->constData(), gsize(image->size()));
    g_object_set(source, "format", GST_FORMAT_BYTES, nullptr);
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
    gst_app_src_end_of_stream(GST_APP_SRC(source));
}

// Runs a silent wave sound through a playbin into a fake sink and makes the
// channel's other elements once: this loads every plug-in that a wave sound
// touches. Worker thread; bounded.
void LoadWaveElements()
{
    GstElement *playbin = gst_element_factory_make("playbin", nullptr);
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    if (playbin == nullptr || sink == nullptr) {
        if (playbin != nullptr)
            gst_object_unref(gst_object_ref_sink(playbin));
        if (sink != nullptr)
            gst_object_unref(gst_object_ref_sink(sink));
        return;
    }
    const QByteArray image = SilentWave();
    g_object_set(sink, "sync", FALSE, nullptr);
    g_object_set(playbin, "uri", "appsrc://", "audio-sink", sink, nullptr);
    g_signal_connect(playbin, "source-setup", G_CALLBACK(FeedSilence),
                     const_cast<QByteArray *>(&image));
    gst_element_set_state(playbin, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(playbin);
    GstMessage *message = gst_bus_timed_pop_filtered(
        bus, 2 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message != nullptr)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    for (const char *name : {"filesrc", "appsink", "audioresample"}) {
        if (GstElement *element = gst_element_factory_make(name, nullptr))
            gst_object_unref(gst_object_ref_sink(element));
    }
}

} // namespace

void InitializeSound()
{
    SoundEnabled = true;
}

void PlayWaveFile(const QString &fileName, bool loop)
{
    if (!SoundEnabled)
        return;
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        WaitingSound().reset();
        // Nothing has ever played when there is no channel yet.
        if (ChannelSlot() != nullptr)
            ChannelSlot()->Stop();
        return;
    }
    PlayOnChannel(QFile::encodeName(QFileInfo(fileName).absoluteFilePath()), QByteArray(), loop);
}

void PlayWaveResource(const QString &name, bool loop)
{
    if (!SoundEnabled)
        return;
    const QByteArray *image = FindWaveResource(name);
    if (image == nullptr)
        return;
    PlayOnChannel(QByteArray(), *image, loop);
}

void PrepareSound()
{
    if (Preparing || Prepared)
        return;
    Preparing = true;
    QThreadPool::globalInstance()->start([] {
        if (StartGStreamer())
            LoadWaveElements();
        QCoreApplication *application = QCoreApplication::instance();
        if (application == nullptr)
            return;
        QMetaObject::invokeMethod(
            application,
            [] {
                WaveResources();
                Channel().Ready();
                Prepared = true;
                Preparing = false;
                std::optional<TWaitingSound> waiting;
                waiting.swap(WaitingSound());
                if (waiting && SoundEnabled && GetTickCount() - waiting->Requested <= LongestWait)
                    Channel().Play(waiting->Path, waiting->Image, waiting->Loop);
            },
            Qt::QueuedConnection);
    });
}

bool SoundPrepared()
{
    return Prepared;
}

bool WavePlaying()
{
    return ChannelSlot() != nullptr && ChannelSlot()->Playing();
}

void ShutdownSound()
{
    qRemovePostRoutine(ShutdownSound);
    WaitingSound().reset();
    delete ChannelSlot();
    ChannelSlot() = nullptr;
    // A preparation still running finishes on its own; one that has finished
    // is done again by the next PrepareSound for the next channel.
    Prepared = false;
}
