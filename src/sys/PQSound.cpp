#include "PQSound.h"

#include "AudioOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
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

// The one wave channel of the process. Its playbin is kept between sounds in
// the READY state, so the audio device stays open and the next sound starts
// quickly. A loop is re-queued by playbin's about-to-finish signal on the
// streaming thread, which joins the repetitions without a gap and without
// waiting for the user-interface thread.
class TWaveChannel : public QObject
{
public:
    ~TWaveChannel() override { Release(); }

    // uri names what to play; memory, when not empty, is a wave image that an
    // "appsrc://" uri reads from.
    void Play(const QByteArray &uri, const QByteArray &memory, bool loop)
    {
        if (!Prepare())
            return;
        StopStreaming();
        // The streaming threads are joined now, so they cannot read these.
        FUri = uri;
        FMemory = memory;
        FLoop = loop;
        g_object_set(FPlaybin, "uri", FUri.constData(), nullptr);
        FPlaying = gst_element_set_state(FPlaybin, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
        if (!FPlaying)
            StopStreaming();
    }

    void Stop()
    {
        if (FPlaybin != nullptr)
            StopStreaming();
    }

    bool Playing() const { return FPlaying; }

    // Makes the playbin and opens its audio output, unless a sound came
    // first and did it.
    void Ready()
    {
        if (FPlaybin == nullptr && Prepare())
            gst_element_set_state(FPlaybin, GST_STATE_READY);
    }

private:
    bool Prepare()
    {
        if (FPlaybin != nullptr)
            return true;
        FPlaybin = MakeSoundPlaybin(nullptr);
        if (FPlaybin == nullptr)
            return false;
        g_signal_connect(FPlaybin, "about-to-finish", G_CALLBACK(AboutToFinish), this);
        g_signal_connect(FPlaybin, "source-setup", G_CALLBACK(SetUpSource), this);
        WatchBus(FPlaybin, this,
                 [this](GstMessage *message, quint64 stamp) { Handle(message, stamp); });
        return true;
    }

    // Ends the current sound; READY joins the streaming threads and keeps the
    // audio device open. Messages still on their way belong to the old stamp.
    void StopStreaming()
    {
        gst_element_set_state(FPlaybin, GST_STATE_READY);
        StampBus(FPlaybin, ++FStamp);
        FPlaying = false;
    }

    void Release()
    {
        if (FPlaybin == nullptr)
            return;
        gst_element_set_state(FPlaybin, GST_STATE_NULL);
        UnwatchBus(FPlaybin);
        gst_object_unref(FPlaybin);
        FPlaybin = nullptr;
        FPlaying = false;
    }

    void Handle(GstMessage *message, quint64 stamp)
    {
        if (stamp != FStamp || FPlaybin == nullptr)
            return;
        // The end of a single sound, or a sound that cannot be played: both
        // leave the channel silent without a word. A playbin that failed is
        // not trusted again; the next sound gets a new one.
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
            StopStreaming();
        else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            Release();
    }

    static void AboutToFinish(GstElement *playbin, gpointer data)
    {
        auto *self = static_cast<TWaveChannel *>(data);
        if (self->FLoop)
            g_object_set(playbin, "uri", self->FUri.constData(), nullptr);
    }

    static void SetUpSource(GstElement *, GstElement *source, gpointer data)
    {
        auto *self = static_cast<TWaveChannel *>(data);
        if (!GST_IS_APP_SRC(source) || self->FMemory.isEmpty())
            return;
        // The buffer holds its own reference to the image, so the bytes stay
        // valid for as long as any element still reads them.
        auto *image = new QByteArray(self->FMemory);
        GstBuffer *buffer = gst_buffer_new_wrapped_full(
            GST_MEMORY_FLAG_READONLY, const_cast<char *>(image->constData()),
            static_cast<gsize>(image->size()), 0, static_cast<gsize>(image->size()), image,
            [](gpointer bytes) { delete static_cast<QByteArray *>(bytes); });
        g_object_set(source, "stream-type", GST_APP_STREAM_TYPE_STREAM, "format", GST_FORMAT_BYTES,
                     "size", static_cast<gint64>(image->size()), nullptr);
        gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
        gst_app_src_end_of_stream(GST_APP_SRC(source));
    }

    GstElement *FPlaybin = nullptr;
    quint64 FStamp = 0;
    QByteArray FUri;
    QByteArray FMemory;
    bool FLoop = false;
    bool FPlaying = false;
};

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

// Runs a silent wave sound through a playbin into a fake sink: this loads
// every plug-in the path of a wave sound touches. Worker thread; bounded.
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
}

QByteArray FileUri(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(QFileInfo(fileName).absoluteFilePath());
    gchar *uri = gst_filename_to_uri(path.constData(), nullptr);
    QByteArray result(uri);
    g_free(uri);
    return result;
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
        // Nothing has ever played when there is no channel yet.
        if (ChannelSlot() != nullptr)
            ChannelSlot()->Stop();
        return;
    }
    if (!StartGStreamer())
        return;
    const QByteArray uri = FileUri(fileName);
    if (!uri.isEmpty())
        Channel().Play(uri, QByteArray(), loop);
    else
        Channel().Stop();
}

void PlayWaveResource(const QString &name, bool loop)
{
    if (!SoundEnabled)
        return;
    const QByteArray *image = FindWaveResource(name);
    if (image == nullptr)
        return;
    Channel().Play(QByteArrayLiteral("appsrc://"), *image, loop);
}

void PrepareSound()
{
    static bool started = false;
    if (started)
        return;
    started = true;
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
    delete ChannelSlot();
    ChannelSlot() = nullptr;
}
