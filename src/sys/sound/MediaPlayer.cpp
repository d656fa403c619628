#include "sys/sound/MediaPlayer.h"

#include "sys/FileNames.h"
#include "sys/Messages.h"
#include "sys/sound/AudioOutput.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#include <gst/gst.h>

namespace {

// Opening a MIDI file loads the soundfont, which takes a fraction of a
// second; a device that needs longer than this counts as failed.
constexpr GstClockTime OpenTimeout = 10 * GST_SECOND;
constexpr GstClockTime StopTimeout = 5 * GST_SECOND;
constexpr gulong ErrorWaitStep = 10000; // microseconds
constexpr int ErrorWaitSteps = 50;

QString GStreamerText(GQuark domain, gint code)
{
    gchar *text = gst_error_get_message(domain, code);
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// What a file looks like on disk: a preparation stands for the file only
// while it is the same.
QList<qint64> FileStamp(const QString &fileName)
{
    const QFileInfo info(fileName);
    return {info.size(), info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch(),
            info.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch()};
}

void ReleasePipeline(GstElement *playbin)
{
    gst_element_set_state(playbin, GST_STATE_NULL);
    UnwatchBus(playbin);
    gst_object_unref(playbin);
}

} // namespace

QString MediaModeName(int mode)
{
    const int position = mode - mpNotReady;
    if (position < 0 || position >= static_cast<int>(MediaModeNames.size()))
        return QString();
    return QString::fromLatin1(MediaModeNames[static_cast<std::size_t>(position)]);
}

TMediaChannel::TMediaChannel(QObject *parent) : QObject(parent) {}

TMediaChannel::~TMediaChannel()
{
    Close();
    if (FPrepared != nullptr)
        ReleasePipeline(FPrepared);
}

void TMediaChannel::Open()
{
    GstElement *playbin = TakePrepared(FileName);
    Close();
    FErrorMessage.clear();
    FPlaying = false;
    FAtEnd = false;
    FFailed = false;

    GstStateChangeReturn result = GST_STATE_CHANGE_ASYNC;
    if (playbin == nullptr) {
        QString error;
        playbin = MakePlaybin(FileName, &error);
        if (playbin == nullptr)
            throw EPQError(error);
        result = gst_element_set_state(playbin, GST_STATE_PAUSED);
    }
    // Like the device it stands in for, open returns when the file is ready
    // to play: prerolled at its beginning, or failed with the reason.
    if (result == GST_STATE_CHANGE_ASYNC)
        result = gst_element_get_state(playbin, nullptr, nullptr, OpenTimeout);
    if (result == GST_STATE_CHANGE_FAILURE || result == GST_STATE_CHANGE_ASYNC) {
        // A failed state change and the error that explains it come from
        // different threads; give the error a moment to arrive.
        QString text = FirstBusError(playbin);
        for (int wait = 0; text.isEmpty() && wait < ErrorWaitSteps; ++wait) {
            g_usleep(ErrorWaitStep);
            text = FirstBusError(playbin);
        }
        if (text.isEmpty())
            text = GStreamerText(GST_CORE_ERROR, GST_CORE_ERROR_STATE_CHANGE);
        ReleasePipeline(playbin);
        throw EPQError(text);
    }
    FPlaybin = playbin;
    g_object_set(FPlaybin, "volume", FVolume, nullptr);
    // Whatever a preparation posted before this open is stale from now on.
    Restamp();
}

void TMediaChannel::SetVolume(double volume)
{
    FVolume = std::clamp(volume, 0.0, 1.0);
    if (FPlaybin != nullptr)
        g_object_set(FPlaybin, "volume", FVolume, nullptr);
}

void TMediaChannel::PrepareOpen(const QString &fileName)
{
    if (FPlaybin != nullptr)
        return;
    if (FPrepared != nullptr && fileName == FPreparedFile && FileStamp(fileName) == FPreparedStamp)
        return;
    if (FPrepared != nullptr)
        ReleasePipeline(FPrepared);
    FPrepared = nullptr;
    FPreparedFile.clear();
    FPreparedStamp.clear();
    if (fileName.isEmpty() || !IsRegularFile(fileName))
        return;
    const QList<qint64> stamp = FileStamp(fileName);
    GstElement *playbin = MakePlaybin(fileName, nullptr);
    if (playbin == nullptr)
        return;
    if (gst_element_set_state(playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        ReleasePipeline(playbin);
        return;
    }
    FPrepared = playbin;
    FPreparedFile = fileName;
    FPreparedStamp = stamp;
}

GstElement *TMediaChannel::TakePrepared(const QString &fileName)
{
    GstElement *prepared = std::exchange(FPrepared, nullptr);
    const bool fits =
        prepared != nullptr && fileName == FPreparedFile && FileStamp(fileName) == FPreparedStamp;
    FPreparedFile.clear();
    FPreparedStamp.clear();
    if (prepared != nullptr && !fits) {
        ReleasePipeline(prepared);
        return nullptr;
    }
    return prepared;
}

GstElement *TMediaChannel::MakePlaybin(const QString &fileName, QString *error)
{
    QString reason;
    GstElement *playbin = MakeSoundPlaybin(&reason);
    if (playbin == nullptr) {
        if (error != nullptr)
            *error = reason;
        return nullptr;
    }
    gchar *uri = nullptr;
    // Only a regular file is handed to the player: a named pipe would hold
    // it (and the window waiting for it) for good.
    if (IsRegularFile(fileName)) {
        const QByteArray path = FileNameBytes(QFileInfo(fileName).absoluteFilePath());
        uri = gst_filename_to_uri(path.constData(), nullptr);
    }
    if (uri == nullptr) {
        gst_object_unref(playbin);
        if (error != nullptr)
            *error = GStreamerText(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND);
        return nullptr;
    }
    g_object_set(playbin, "uri", uri, nullptr);
    g_free(uri);
    WatchBus(playbin, this, [this](GstMessage *message, quint64 stamp) { Handle(message, stamp); });
    StampBus(playbin, ++FStamp);
    return playbin;
}

void TMediaChannel::Play()
{
    RequireOpen();
    const bool notify = TakeNotifyRequest();
    EndPendingPlay(TMediaNotifyValue::Superseded);
    if (FFailed) {
        // After a failure the file is played afresh from its beginning, with
        // every element made anew.
        gst_element_set_state(FPlaybin, GST_STATE_NULL);
        FFailed = false;
        FAtEnd = false;
    }
    if (FAtEnd) {
        gst_element_seek_simple(
            FPlaybin, GST_FORMAT_TIME,
            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0);
        FAtEnd = false;
    }
    Restamp();
    if (gst_element_set_state(FPlaybin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        FErrorMessage = FirstBusError(FPlaybin);
        if (FErrorMessage.isEmpty())
            FErrorMessage = GStreamerText(GST_CORE_ERROR, GST_CORE_ERROR_STATE_CHANGE);
        FFailed = true;
        FPlaying = false;
        if (notify)
            PostNotify(TMediaNotifyValue::Failure);
        return;
    }
    FPlaying = true;
    FPlayNotifyPending = notify;
}

void TMediaChannel::Stop()
{
    RequireOpen();
    const bool notify = TakeNotifyRequest();
    if (!FFailed) {
        if (gst_element_set_state(FPlaybin, GST_STATE_PAUSED) == GST_STATE_CHANGE_ASYNC)
            gst_element_get_state(FPlaybin, nullptr, nullptr, StopTimeout);
    }
    Restamp();
    FPlaying = false;
    EndPendingPlay(TMediaNotifyValue::Aborted);
    if (notify)
        PostNotify(TMediaNotifyValue::Successful);
}

void TMediaChannel::Close()
{
    if (FPlaybin == nullptr)
        return;
    ReleasePipeline(FPlaybin);
    FPlaybin = nullptr;
    FPlaying = false;
    FAtEnd = false;
    FFailed = false;
    EndPendingPlay(TMediaNotifyValue::Aborted);
}

int TMediaChannel::Mode() const
{
    if (FPlaybin == nullptr)
        return 0;
    if (FFailed)
        return mpNotReady;
    return FPlaying ? mpPlaying : mpStopped;
}

bool TMediaChannel::TakeNotifyRequest()
{
    const bool notify = FNotifyRequest.value_or(true);
    FNotifyRequest.reset();
    return notify;
}

void TMediaChannel::PostNotify(TMediaNotifyValue value)
{
    QMetaObject::invokeMethod(
        this, [this, value] { Q_EMIT Notify(value); }, Qt::QueuedConnection);
}

void TMediaChannel::EndPendingPlay(TMediaNotifyValue value)
{
    if (!FPlayNotifyPending)
        return;
    FPlayNotifyPending = false;
    PostNotify(value);
}

void TMediaChannel::Handle(GstMessage *message, quint64 stamp)
{
    // Messages of an earlier start, or of a device closed since, are stale.
    if (stamp != FStamp || FPlaybin == nullptr)
        return;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        // At the end the device stops there; the next play starts over.
        gst_element_set_state(FPlaybin, GST_STATE_PAUSED);
        Restamp();
        FAtEnd = true;
        FPlaying = false;
        EndPendingPlay(TMediaNotifyValue::Successful);
        break;
    case GST_MESSAGE_ERROR:
        // The device is not ready after a failure, so nothing restarts it in
        // a loop of failures; a later play tries afresh.
        FErrorMessage = ErrorText(message);
        gst_element_set_state(FPlaybin, GST_STATE_NULL);
        Restamp();
        FFailed = true;
        FPlaying = false;
        EndPendingPlay(TMediaNotifyValue::Failure);
        break;
    default:
        break;
    }
}

void TMediaChannel::Restamp()
{
    if (FPlaybin != nullptr)
        StampBus(FPlaybin, ++FStamp);
}

void TMediaChannel::RequireOpen() const
{
    if (FPlaybin == nullptr)
        throw EPQError(QStringLiteral("Kein MCI-Gerät geöffnet"));
}
