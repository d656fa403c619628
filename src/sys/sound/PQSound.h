#pragma once

// Wave sounds that play without blocking the caller: one wave sound at a time
// for the whole process (every start ends the one playing), optionally looped
// without a gap. All functions are called on the user-interface thread.

#include <QString>

#include <functional>

class QObject;

// The program-wide switch: false until start-up calls InitializeSound; while it
// is false PlayWaveFile and PlayWaveResource do nothing at all.
extern bool SoundEnabled;

// Switches wave playback on. Cheap: GStreamer starts with the first sound.
void InitializeSound();

// Plays the wave file asynchronously, repeating it without a gap when loop is
// set, until the next call of either function. An empty name, or a name that
// is no existing file, stops the sound that is playing instead. A file that
// cannot be played is not reported; it leaves the channel silent.
void PlayWaveFile(const QString &fileName, bool loop);

// Plays the wave sound of that name built into the program (the resource
// "signal.wav" is found as "signal", "SIGNAL" or "Signal"). With no such
// sound the one that is playing goes on.
void PlayWaveResource(const QString &name, bool loop);
// The loudness of the wave sounds, 0 to 1 (1 as recorded), from now on.
void SetWaveVolume(double volume);

// Gets the sound system ready on a thread of its own: starts GStreamer (which
// builds its plug-in registry when it finds none, as on a first start after
// an install) and loads the elements a wave sound needs, then opens the wave
// channel's audio output on this thread. Returns at once; call it as early as
// the program can, once the application object exists. Without it the first
// sound does all of this itself. A sound asked for while the preparation runs
// plays as soon as it has finished: a looped one whenever that is, a single
// one only within half a second of the request (a later request replaces it,
// a stop drops it).
void PrepareSound();
// True once PrepareSound has finished.
bool SoundPrepared();
// Calls ready on this thread, through its event loop, once the sound system is
// prepared, unless context has gone by then; starts the preparation when none
// runs. Called while the sound system is prepared, it calls ready through the
// event loop all the same.
void WhenSoundPrepared(QObject *context, std::function<void()> ready);

// Test seam: work done on the sound system's thread before GStreamer starts,
// as a slow start of the sound system takes its time; an empty function does
// nothing there again.
void SetSoundStartDelay(std::function<void()> delay);

// True while a wave sound is playing or looping.
bool WavePlaying();

// Stops the wave sound and releases the channel, after waiting for a
// preparation that is still running; start-up registers it to run when the
// application object goes. A later PrepareSound prepares anew.
void ShutdownSound();
