#pragma once

#include "sys/sound/AudioOutput.h"

#include <gst/gst.h>

// Routes every sound pipeline made from now on to a fake sink that takes its
// samples in real time, as a sound card plays them; an empty factory
// (SetAudioSinkFactory({})) returns to the default.
inline void InstallRealTimeFakeSink()
{
    SetAudioSinkFactory([] {
        GstElement *sink = gst_element_factory_make("fakesink", nullptr);
        if (sink != nullptr)
            g_object_set(sink, "sync", TRUE, nullptr);
        return sink;
    });
}
