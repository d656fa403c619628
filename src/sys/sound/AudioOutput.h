#pragma once

// What the wave channel and the media channel share: starting GStreamer on
// first use, the audio sink every sound plays into, the sound-only playbin and
// the hand-over of bus messages to the user-interface thread.

#include <QString>
#include <QtGlobal>
#include <functional>

class QObject;
// GStreamer's own struct names, declared ahead so that users need no GStreamer header.
typedef struct _GstElement GstElement; // NOLINT(bugprone-reserved-identifier)
typedef struct _GstMessage GstMessage; // NOLINT(bugprone-reserved-identifier)

// Starts GStreamer on the first call (not at program start, which stays fast);
// later calls return at once. False when it cannot start, with its reason in
// *error when given.
bool StartGStreamer(QString *error = nullptr);

// Makes the sink that a new sound pipeline plays into; returns a new
// (floating) element, or nullptr when it cannot.
using TAudioSinkFactory = std::function<GstElement *()>;

// Test seam: every pipeline created from now on plays into sinks made by the
// factory. An empty factory returns to the default, "autoaudiosink".
void SetAudioSinkFactory(TAudioSinkFactory factory);

// A new audio sink (floating reference) from the installed factory; nullptr
// when it cannot be made.
GstElement *MakeAudioSink();

// A playbin that plays sound only (no video, no subtitles) into a sink of the
// installed factory, with the General MIDI soundfont set on the MIDI
// synthesiser. Caller owns the returned reference; nullptr when GStreamer or
// an element is missing, with the reason in *error.
GstElement *MakeSoundPlaybin(QString *error);

// Receives a message of a watched pipeline on the receiver's thread, with the
// stamp the pipeline bore when the message was posted (see StampBus); the
// message is unreferenced after the call.
using TBusHandler = std::function<void(GstMessage *message, quint64 stamp)>;

// Hands end-of-stream, error and state-change messages of the pipeline to the
// handler, called through the event loop of the receiver's thread (the
// user-interface thread for the channels). The caller must set the pipeline
// to the NULL state and call UnwatchBus before the receiver goes away.
void WatchBus(GstElement *pipeline, QObject *receiver, TBusHandler handler);
void UnwatchBus(GstElement *pipeline);

// Marks the messages the watched pipeline posts from now on with the stamp, so
// that an owner can tell the messages of an earlier start, still on their way
// to it, from those of the current one; forgets the first error.
void StampBus(GstElement *pipeline, quint64 stamp);

// The text of an error message, as GStreamer words it.
QString ErrorText(GstMessage *errorMessage);

// The text of the first error that the watched pipeline posted since its last
// stamp, read at once on the calling thread (the queued hand-over may not have
// arrived yet); empty when none.
QString FirstBusError(GstElement *pipeline);
