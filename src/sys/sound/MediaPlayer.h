#pragma once

// The media channel: plays one MIDI, MP3 or WMA file at a time on GStreamer
// with the operations of a media control device (file name, open, play, stop,
// close, mode, notification). Lives on the user-interface thread, which is
// where every call comes from and every notification arrives.

#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <optional>

// GStreamer's own struct names, declared ahead so that users need no GStreamer header.
typedef struct _GstElement GstElement; // NOLINT(bugprone-reserved-identifier)
typedef struct _GstMessage GstMessage; // NOLINT(bugprone-reserved-identifier)

// Mode values a media device reports; the name of a mode is
// MediaModeNames[mode - mpNotReady].
enum TMediaMode : int
{
    mpNotReady = 524,
    mpStopped,
    mpPlaying,
    mpRecording,
    mpSeeking,
    mpPaused,
    mpOpen,
};

inline constexpr std::array<const char *, 7> MediaModeNames = {
    "Not ready", "Stopped", "Playing", "Recording", "Seeking", "Paused", "Open"};

// The name of a mode value; empty for a value outside the seven.
QString MediaModeName(int mode);

// How a command that asked for notification ended.
enum class TMediaNotifyValue
{
    Successful, // done, or played to the end
    Superseded, // a later play took over
    Aborted,    // stopped or closed before it was done
    Failure,    // playback failed
};

class TMediaChannel : public QObject
{
    Q_OBJECT
public:
    explicit TMediaChannel(QObject *parent = nullptr);
    ~TMediaChannel() override;

    // The file the next Open plays.
    QString FileName;

    // Opens FileName, closing an open device first, and waits (bounded) until
    // it is ready to play from its beginning. Raises EPQError with
    // GStreamer's message when the file cannot be opened or played. A file
    // prepared by PrepareOpen and unchanged since is taken over, waiting
    // only for what is left of its preparation.
    void Open();
    // Starts getting fileName ready to play ahead of an Open, in GStreamer's
    // own threads (loading a MIDI file's soundfont among it), and returns at
    // once. Replaces an earlier preparation; an empty name, or one that
    // is no regular file, drops it. Raises nothing: a file that cannot be
    // prepared is reported by the Open that follows. Does nothing while a
    // device is open.
    void PrepareOpen(const QString &fileName);
    // The file prepared ahead, or empty.
    QString PreparedFile() const { return FPreparedFile; }
    // Starts playback and returns at once; from the end of the file it starts
    // over at the beginning. With notification the end of playback (or its
    // interruption) is reported. A failure is kept in ErrorMessage and raises
    // nothing. Raises "Kein MCI-Gerät geöffnet" when nothing is open.
    void Play();
    // Stops playback at its position and waits until it has stopped. Raises
    // "Kein MCI-Gerät geöffnet" when nothing is open.
    void Stop();
    // Releases the device, ending playback; does nothing when nothing is open.
    void Close();
    // The device's mode (TMediaMode), or 0 when no device is open.
    int Mode() const;
    bool IsOpen() const { return FPlaybin != nullptr; }
    // The loudness of what plays, 0 to 1 (1 as recorded); holds for files
    // opened later too.
    void SetVolume(double volume);
    double Volume() const { return FVolume; }

    // Whether the next Play or Stop reports its completion through Notify;
    // applies to that one command. Without a request they report it.
    void SetNotify(bool notify) { FNotifyRequest = notify; }

    // The error of the last play that failed; empty after a successful open.
    QString ErrorMessage() const { return FErrorMessage; }

Q_SIGNALS:
    // A command that asked for notification has finished; always queued, so it
    // arrives through the event loop, never inside the call that caused it.
    void Notify(TMediaNotifyValue value);

private:
    bool TakeNotifyRequest();
    void PostNotify(TMediaNotifyValue value);
    // Reports the pending play as ended with value, when it asked for it.
    void EndPendingPlay(TMediaNotifyValue value);
    void Handle(GstMessage *message, quint64 stamp);
    void Restamp();
    void RequireOpen() const;
    // A playbin for fileName (a regular file), watched and stamped, not yet
    // started; nullptr with the reason in *error.
    GstElement *MakePlaybin(const QString &fileName, QString *error);
    // The prepared playbin when it stands for fileName as it is now, else
    // nullptr; either way nothing stays prepared.
    GstElement *TakePrepared(const QString &fileName);

    GstElement *FPlaybin = nullptr;
    GstElement *FPrepared = nullptr;
    QString FPreparedFile;
    // Size, modification and status change time of the prepared file when
    // its preparation began.
    QList<qint64> FPreparedStamp;
    quint64 FStamp = 0;
    bool FPlaying = false;
    double FVolume = 1.0;
    bool FAtEnd = false;
    bool FFailed = false;
    bool FPlayNotifyPending = false;
    std::optional<bool> FNotifyRequest;
    QString FErrorMessage;
};
