#pragma once

// The background music of a show: which files play, on which channel, and how
// the music follows the show's switch. The show window owns one TShowMusic,
// sets SoundFile and SoundOn when the show starts, flips SoundOn and calls
// UpdateSound for the key s, and calls Close when it closes.

#include "sys/sound/MediaPlayer.h"

#include <QObject>
#include <QString>

enum class TMusicKind
{
    None,  // plays nothing
    Wave,  // ".wav": the wave channel, looped without a gap
    Media, // ".mid", ".mp3", ".wma": the media channel, started over at its end
};

// The kind of a music file by its extension, without regard to case; a name
// without extension (such as "keine") or with another one is None.
TMusicKind MusicKind(const QString &soundFile);

// Where a music file of the Sound folder beside the program lies:
// ProgramFolder() + "Sound/" + soundFile; a full path (a series' own music)
// as it is.
QString MusicPath(const QString &soundFile);

class TShowMusic : public QObject
{
    Q_OBJECT
public:
    explicit TShowMusic(QObject *parent = nullptr);

    // Bare file name in the Sound folder (the model's SoundFile).
    QString SoundFile;
    // Whether music is wanted; a show starts with it true when SoundFile is
    // not empty.
    bool SoundOn = false;
    // The player of the media kinds.
    TMediaChannel MediaPlayer;

    // Brings the music in line with SoundOn: on starts the file from its
    // beginning, off stops it. Raises EPQError with GStreamer's text when a
    // media file cannot be opened, and "Kein MCI-Gerät geöffnet" when media
    // music is switched off while no file is open. While the sound system is
    // not prepared yet (PrepareSound), music switched on returns at once and
    // starts once it is, through the event loop, where an error is raised as
    // one of a key would be; switched off before that, it never starts and
    // nothing is stopped.
    void UpdateSound();
    // True while music switched on waits for the sound system.
    bool MusicWaiting() const { return FMusicWaiting; }

    // Gets the music of soundFile ready ahead of a show, so that the show's
    // UpdateSound starts it without waiting: a media file is opened ahead
    // (TMediaChannel::PrepareOpen), once the sound system is prepared; wave
    // music needs nothing, and any other name drops what was prepared.
    // Raises nothing.
    void Prepare(const QString &soundFile);

    // The media channel's notification: a file that has played to its end
    // starts over while SoundOn holds.
    void MediaPlayerNotify();

    // The music's loudness, 0 to 1 (1 as recorded): lowered while a clip
    // plays its own sound. Holds for music started later too.
    void SetLevel(double level);
    double Level() const { return MediaPlayer.Volume(); }

    // The music part of closing the show: stops wave music and closes the
    // media channel if a file was ever handed to it; music that waits for the
    // sound system no longer starts. Raises nothing.
    void Close();

private:
    // Asks once for SoundSystemReady to be called when the sound system is
    // prepared.
    void WaitForSoundSystem();
    void SoundSystemReady();

    bool FMusicWaiting = false;
    bool FWaitingForSoundSystem = false;
    // The media file to prepare once the sound system is prepared, when
    // FPrepareWaiting holds.
    QString FPrepareFile;
    bool FPrepareWaiting = false;
};
