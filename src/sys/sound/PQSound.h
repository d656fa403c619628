#pragma once

// Wave sounds that play without blocking the caller: one wave sound at a time
// for the whole process (every start ends the one playing), optionally looped
// without a gap. All functions are called on the user-interface thread.

#include <QString>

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

// Gets the first sound ready ahead of time, so that it starts as quickly as
// later ones: starts GStreamer and loads the decoding elements on a worker
// thread, then opens the wave channel's audio output on this thread. Returns at
// once; call it when the main window is up. Without it the first sound does
// all of this itself. A sound asked for while the preparation runs plays as
// soon as it has finished, if that is within half a second of the request
// (a later request replaces it, a stop drops it).
void PrepareSound();
// True once PrepareSound has finished.
bool SoundPrepared();

// True while a wave sound is playing or looping.
bool WavePlaying();

// Stops the wave sound and releases the channel; start-up registers it to run
// when the application object goes. A later PrepareSound prepares anew.
void ShutdownSound();
