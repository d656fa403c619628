#include "sys/sound/PQSound.h"

#include "sys/TickClock.h"
#include "sys/sound/AudioOutput.h"
#include "sys/sound/WaveChannel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>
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

// ShutdownSound runs once when the application object goes.
void ShutDownWithTheApplication()
{
    qRemovePostRoutine(ShutdownSound);
    qAddPostRoutine(ShutdownSound);
}

// The loudness of the wave sounds, kept for a channel made later.
double WaveVolume = 1.0;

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
        channel->SetVolume(WaveVolume);
        ShutDownWithTheApplication();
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

bool Prepared = false;
// PrepareSound's thread runs; until it has finished, a sound waits for it.
bool Preparing = false;
// Counts the preparations, so that the end of one that ShutdownSound has
// left behind is told from the end of the one running now.
std::uint64_t Preparation = 0;

// The sound system starts on a thread of its own: a job on the shared thread
// pool could wait there behind picture decodes, and GStreamer's first start
// (its plug-in registry) must hold no other thread.
std::thread &PreparationThread()
{
    static std::thread thread;
    return thread;
}

std::function<void()> &StartDelay()
{
    static std::function<void()> delay;
    return delay;
}

std::mutex &StartDelayLock()
{
    static std::mutex lock;
    return lock;
}

// Who waits for the sound system, each with the object it belongs to.
struct TSoundWaiter
{
    QPointer<QObject> Context;
    std::function<void()> Ready;
};
std::vector<TSoundWaiter> &SoundWaiters()
{
    static std::vector<TSoundWaiter> waiters;
    return waiters;
}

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

// A single sound that would start later than this after its request is left
// out: a click sound long after the click would belong to nothing. Looped
// music plays whenever the sound system is ready.
constexpr std::uint32_t LongestWait = 500;

void RunWhenPrepared(const TSoundWaiter &waiter)
{
    if (waiter.Context.isNull())
        return;
    QMetaObject::invokeMethod(
        waiter.Context.data(),
        [context = waiter.Context, ready = waiter.Ready] {
            if (!context.isNull())
                ready();
        },
        Qt::QueuedConnection);
}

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

namespace {

// The preparation's end on the user-interface thread: the channel's output
// opens, and what waited for it runs.
void FinishPreparation(std::uint64_t preparation)
{
    if (preparation != Preparation || !Preparing)
        return;
    WaveResources();
    Channel().Ready();
    Prepared = true;
    Preparing = false;
    std::optional<TWaitingSound> waiting;
    waiting.swap(WaitingSound());
    if (waiting && SoundEnabled &&
        (waiting->Loop || GetTickCount() - waiting->Requested <= LongestWait))
        Channel().Play(waiting->Path, waiting->Image, waiting->Loop);
    std::vector<TSoundWaiter> waiters;
    waiters.swap(SoundWaiters());
    for (const TSoundWaiter &waiter : waiters)
        RunWhenPrepared(waiter);
}

// GStreamer's first start on a machine builds its plug-in registry in a
// helper process that takes a core for a second or more; on a machine of few
// cores it would take it from the decode of the show's first picture. It
// starts on a thread of lower priority (on Linux a thread's own nice value,
// which the helper inherits), which ends with it: the threads GStreamer makes
// later and keeps for playing sound are not made from it.
bool StartGStreamerAside()
{
    bool started = false;
    std::thread aside([&started] {
#ifdef __linux__
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
#endif
        started = StartGStreamer();
    });
    aside.join();
    return started;
}

void JoinPreparationThread()
{
    if (PreparationThread().joinable())
        PreparationThread().join();
}

} // namespace

void SetWaveVolume(double volume)
{
    // No channel is made for it: that would start GStreamer.
    WaveVolume = volume;
    if (TWaveChannel *channel = ChannelSlot())
        channel->SetVolume(volume);
}

void PrepareSound()
{
    if (Preparing || Prepared)
        return;
    Preparing = true;
    ShutDownWithTheApplication();
    // A thread of an earlier preparation has finished its work, or is about
    // to: ShutdownSound waited for it, or its end was posted already.
    JoinPreparationThread();
    std::function<void()> delay;
    {
        std::lock_guard guard(StartDelayLock());
        delay = StartDelay();
    }
    PreparationThread() = std::thread([delay = std::move(delay), preparation = ++Preparation] {
        if (delay)
            delay();
        if (StartGStreamerAside())
            LoadWaveElements();
        if (QCoreApplication *application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application, [preparation] { FinishPreparation(preparation); },
                Qt::QueuedConnection);
    });
}

bool SoundPrepared()
{
    return Prepared;
}

void WhenSoundPrepared(QObject *context, std::function<void()> ready)
{
    TSoundWaiter waiter{context, std::move(ready)};
    if (Prepared) {
        RunWhenPrepared(waiter);
        return;
    }
    SoundWaiters().push_back(std::move(waiter));
    PrepareSound();
}

void SetSoundStartDelay(std::function<void()> delay)
{
    std::lock_guard guard(StartDelayLock());
    StartDelay() = std::move(delay);
}

bool WavePlaying()
{
    return ChannelSlot() != nullptr && ChannelSlot()->Playing();
}

void ShutdownSound()
{
    qRemovePostRoutine(ShutdownSound);
    WaitingSound().reset();
    // A preparation still running ends first: its thread must not outlive
    // the application object it reports to. What it posts is dropped.
    JoinPreparationThread();
    ++Preparation;
    Preparing = false;
    Prepared = false;
    delete ChannelSlot();
    ChannelSlot() = nullptr;
}
