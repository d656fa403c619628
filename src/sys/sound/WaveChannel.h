#pragma once

// The one wave channel of the process behind PlayWaveFile and
// PlayWaveResource. Two pipelines: a decoder turns the sound into 16-bit
// samples and hands them over through a short queue to a player, which
// timestamps them one after another into the audio sink. A loop restarts only
// the decoder, so the player's sample stream runs on without a gap, and the
// user-interface thread takes no part in it. The player is kept between
// sounds, so the audio output stays open and the next sound starts quickly.

#include <QByteArray>
#include <QObject>
#include <memory>

// GStreamer's own struct names, declared ahead so that users need no GStreamer header.
typedef struct _GstElement GstElement; // NOLINT(bugprone-reserved-identifier)
typedef struct _GstMessage GstMessage; // NOLINT(bugprone-reserved-identifier)

struct TWaveFeed;

class TWaveChannel : public QObject
{
public:
    TWaveChannel();
    ~TWaveChannel() override;

    // Ends the sound that is playing and starts the file (a path in the
    // file system's encoding), or the wave image in memory when image is not
    // empty; returns at once. A sound
    // that cannot be played leaves the channel silent.
    void Play(const QByteArray &path, const QByteArray &image, bool loop);
    void Stop();
    bool Playing() const { return FPlaying; }

    // Makes the player and opens its audio output ahead of the first sound.
    void Ready();
    // The loudness of what plays, 0 to 1 (1 as recorded); holds for later
    // sounds too.
    void SetVolume(double volume);

private:
    bool MakePlayer();
    GstElement *MakeDecoder(const QByteArray &path, TWaveFeed *feed);
    void Handle(GstMessage *message, quint64 stamp);

    GstElement *FPlayer = nullptr;
    GstElement *FDecoder = nullptr;
    GstElement *FVolumeElement = nullptr; // the player's, owned by it
    double FVolume = 1.0;
    std::shared_ptr<TWaveFeed> FFeed;
    // Where the player's streaming thread finds the current feed; changed
    // only while the player is stopped.
    TWaveFeed **FFeedSlot = nullptr;
    quint64 FStamp = 0;
    bool FPlaying = false;
};
