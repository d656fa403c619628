#include "sys/sound/AudioOutput.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <gst/gst.h>
#include <memory>
#include <mutex>

namespace {

// playbin's flag for audio; video, subtitles and visualisations stay off, so
// a file with pictures in it (cover art, a video track) needs no display.
constexpr guint PlayFlagAudio = 1u << 1;

const char *const WatchKey = "vuridev-bus-watch";

TAudioSinkFactory &SinkFactory()
{
    static TAudioSinkFactory factory;
    return factory;
}

std::mutex &SinkFactoryLock()
{
    static std::mutex lock;
    return lock;
}

QString CoreErrorText(GQuark domain, gint code)
{
    gchar *text = gst_error_get_message(domain, code);
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// The General MIDI soundfont of the system; empty lets the synthesiser search
// its own default folders.
const QByteArray &MidiSoundfont()
{
    static const QByteArray path = [] {
        for (const char *candidate :
             {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
              "/usr/share/sounds/sf3/default-GM.sf3"}) {
            if (QFileInfo(QString::fromLatin1(candidate)).isFile())
                return QByteArray(candidate);
        }
        return QByteArray();
    }();
    return path;
}

void SetUpElement(GstElement *, GstElement *element, gpointer)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (factory == nullptr || g_strcmp0(GST_OBJECT_NAME(factory), "fluiddec") != 0)
        return;
    if (!MidiSoundfont().isEmpty())
        g_object_set(element, "soundfont", MidiSoundfont().constData(), nullptr);
}

struct TBusWatch
{
    GstElement *Pipeline = nullptr;
    QObject *Receiver = nullptr;
    TBusHandler Handler;
    std::atomic<quint64> Stamp{0};
    std::mutex Lock;
    QString FirstError;
};

// Whether the handler wants the message: errors, the end of the stream and
// the pipeline's own state changes; its elements' changes are of no interest.
// The first error is kept, as it names the cause; elements further on often
// follow with a general "data stream error".
bool WantedMessage(TBusWatch &watch, GstMessage *message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        std::lock_guard guard(watch.Lock);
        if (watch.FirstError.isEmpty())
            watch.FirstError = ErrorText(message);
        return true;
    }
    case GST_MESSAGE_EOS:
        return true;
    case GST_MESSAGE_STATE_CHANGED:
        return GST_MESSAGE_SRC(message) == GST_OBJECT(watch.Pipeline);
    default:
        return false;
    }
}

GstBusSyncReply ForwardMessage(GstBus *, GstMessage *message, gpointer data)
{
    auto *watch = static_cast<TBusWatch *>(data);
    if (WantedMessage(*watch, message)) {
        std::shared_ptr<GstMessage> held(message, gst_message_unref);
        QMetaObject::invokeMethod(
            watch->Receiver,
            [handler = watch->Handler, held, stamp = watch->Stamp.load()] {
                handler(held.get(), stamp);
            },
            Qt::QueuedConnection);
    } else {
        // A sync handler that drops a message owns it. Every message holds
        // its source element, so one not released keeps the whole pipeline
        // alive after its last user let it go.
        gst_message_unref(message);
    }
    // Passed to the handler, or gone: nothing is left for the bus's queue.
    return GST_BUS_DROP;
}

void DeleteWatch(gpointer data)
{
    delete static_cast<TBusWatch *>(data);
}

// autoaudiosink tries the installed sinks by rank until one opens. OpenAL's
// sink comes after Pulse's and ALSA's and plays through the same two, so
// where they fail (a machine without a sound card) it only adds its own and
// ALSA's error lines to the program's output: it is never tried.
void LeaveOutOpenAlSink()
{
    GstPluginFeature *openal = gst_registry_lookup_feature(gst_registry_get(), "openalsink");
    if (openal == nullptr)
        return;
    gst_plugin_feature_set_rank(openal, GST_RANK_NONE);
    gst_object_unref(openal);
}

} // namespace

bool StartGStreamer(QString *error)
{
    static GError *failure = nullptr;
    static const bool started = [] {
        if (gst_init_check(nullptr, nullptr, &failure) == FALSE)
            return false;
        LeaveOutOpenAlSink();
        return true;
    }();
    if (!started && error != nullptr)
        *error = failure != nullptr ? QString::fromUtf8(failure->message)
                                    : QStringLiteral("GStreamer cannot start.");
    return started;
}

void SetAudioSinkFactory(TAudioSinkFactory factory)
{
    std::lock_guard guard(SinkFactoryLock());
    SinkFactory() = std::move(factory);
}

GstElement *MakeAudioSink()
{
    TAudioSinkFactory factory;
    {
        std::lock_guard guard(SinkFactoryLock());
        factory = SinkFactory();
    }
    if (factory)
        return factory();
    return gst_element_factory_make("autoaudiosink", nullptr);
}

GstElement *MakeSoundPlaybin(QString *error)
{
    if (!StartGStreamer(error))
        return nullptr;
    GstElement *playbin = gst_element_factory_make("playbin", nullptr);
    GstElement *sink = playbin != nullptr ? MakeAudioSink() : nullptr;
    if (playbin == nullptr || sink == nullptr) {
        if (sink != nullptr)
            gst_object_unref(gst_object_ref_sink(sink));
        if (playbin != nullptr)
            gst_object_unref(playbin);
        if (error != nullptr)
            *error = CoreErrorText(GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN);
        return nullptr;
    }
    gst_object_ref_sink(playbin);
    g_object_set(playbin, "flags", PlayFlagAudio, "audio-sink", sink, nullptr);
    g_signal_connect(playbin, "element-setup", G_CALLBACK(SetUpElement), nullptr);
    return playbin;
}

void WatchBus(GstElement *pipeline, QObject *receiver, TBusHandler handler)
{
    auto *watch = new TBusWatch;
    watch->Pipeline = pipeline;
    watch->Receiver = receiver;
    watch->Handler = std::move(handler);
    g_object_set_data_full(G_OBJECT(pipeline), WatchKey, watch, DeleteWatch);
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, ForwardMessage, watch, nullptr);
    gst_object_unref(bus);
}

void UnwatchBus(GstElement *pipeline)
{
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    g_object_set_data(G_OBJECT(pipeline), WatchKey, nullptr);
}

void StampBus(GstElement *pipeline, quint64 stamp)
{
    auto *watch = static_cast<TBusWatch *>(g_object_get_data(G_OBJECT(pipeline), WatchKey));
    if (watch == nullptr)
        return;
    std::lock_guard guard(watch->Lock);
    watch->Stamp = stamp;
    watch->FirstError.clear();
}

QString ErrorText(GstMessage *errorMessage)
{
    GError *error = nullptr;
    gst_message_parse_error(errorMessage, &error, nullptr);
    QString text = error != nullptr ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    return text;
}

QString FirstBusError(GstElement *pipeline)
{
    auto *watch = static_cast<TBusWatch *>(g_object_get_data(G_OBJECT(pipeline), WatchKey));
    if (watch == nullptr)
        return QString();
    std::lock_guard guard(watch->Lock);
    return watch->FirstError;
}
