#include "sys/sound/ShowMusic.h"

#include "sys/PQProg.h"
#include "sys/sound/PQSound.h"

#include <utility>

TMusicKind MusicKind(const QString &soundFile)
{
    const qsizetype dot = soundFile.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < soundFile.lastIndexOf(QLatin1Char('/')))
        return TMusicKind::None;
    const QString extension = soundFile.mid(dot).toLower();
    if (extension == QLatin1String(".wav"))
        return TMusicKind::Wave;
    if (extension == QLatin1String(".mid") || extension == QLatin1String(".mp3") ||
        extension == QLatin1String(".wma"))
        return TMusicKind::Media;
    return TMusicKind::None;
}

QString MusicPath(const QString &soundFile)
{
    // A series' own music comes with its full path.
    if (soundFile.startsWith(QLatin1Char('/')))
        return soundFile;
    const QString folder = PQProg != nullptr ? PQProg->ProgramFolder() : TPQProg().ProgramFolder();
    return folder + QStringLiteral("Sound/") + soundFile;
}

TShowMusic::TShowMusic(QObject *parent) : QObject(parent)
{
    connect(&MediaPlayer, &TMediaChannel::Notify, this, &TShowMusic::MediaPlayerNotify);
}

void TShowMusic::UpdateSound()
{
    const TMusicKind kind = MusicKind(SoundFile);
    const QString path = MusicPath(SoundFile);
    // Music that never started has nothing to stop.
    if (std::exchange(FMusicWaiting, false) && !SoundOn)
        return;
    // Starting GStreamer, or waiting for it while it starts on its own
    // thread, would hold the show's first picture: the music follows.
    if (SoundOn && kind != TMusicKind::None && !SoundPrepared()) {
        FMusicWaiting = true;
        WaitForSoundSystem();
        return;
    }
    if (SoundOn) {
        if (kind == TMusicKind::Wave) {
            PlayWaveFile(path, true);
        } else if (kind == TMusicKind::Media) {
            MediaPlayer.FileName = path;
            MediaPlayer.Open();
            MediaPlayer.Play();
        }
    } else {
        if (kind == TMusicKind::Wave) {
            PlayWaveFile(QString(), false);
        } else if (kind == TMusicKind::Media) {
            MediaPlayer.Stop();
            MediaPlayer.Close();
        }
    }
}

void TShowMusic::Prepare(const QString &soundFile)
{
    const QString path =
        MusicKind(soundFile) == TMusicKind::Media ? MusicPath(soundFile) : QString();
    FPrepareWaiting = !path.isEmpty() && !SoundPrepared();
    if (FPrepareWaiting) {
        FPrepareFile = path;
        // What was prepared before is for another file.
        MediaPlayer.PrepareOpen(QString());
        WaitForSoundSystem();
        return;
    }
    MediaPlayer.PrepareOpen(path);
}

void TShowMusic::WaitForSoundSystem()
{
    if (std::exchange(FWaitingForSoundSystem, true))
        return;
    WhenSoundPrepared(this, [this] {
        FWaitingForSoundSystem = false;
        SoundSystemReady();
    });
}

void TShowMusic::SoundSystemReady()
{
    if (std::exchange(FPrepareWaiting, false))
        MediaPlayer.PrepareOpen(FPrepareFile);
    if (FMusicWaiting)
        UpdateSound();
}

void TShowMusic::SetLevel(double level)
{
    MediaPlayer.SetVolume(level);
    SetWaveVolume(level);
}

void TShowMusic::MediaPlayerNotify()
{
    // A closed device reports no mode of the table, which counts as not
    // stopped: nothing plays.
    if (MediaModeName(MediaPlayer.Mode()) == QLatin1String("Stopped") && SoundOn)
        MediaPlayer.Play();
    MediaPlayer.SetNotify(true);
}

void TShowMusic::Close()
{
    FMusicWaiting = false;
    FPrepareWaiting = false;
    try {
        PlayWaveFile(QString(), false);
        // Closing ends playback; no stop is sent first.
        if (!MediaPlayer.FileName.isEmpty())
            MediaPlayer.Close();
    } catch (...) {
        // Closing is part of ending a show, which must not fail; a channel
        // that cannot close ends with the program at the latest.
    }
}
