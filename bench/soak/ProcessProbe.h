#pragma once

// What a long run watches of its own process: resident memory, the heap's own
// count of bytes in use, open file descriptors, threads and the GStreamer
// elements alive.

#include <QString>
#include <QtGlobal>

struct TProcessSample
{
    double Seconds = 0;      // since the run began
    qint64 ResidentKb = 0;   // VmRSS
    qint64 HeapInUseKb = -1; // what the allocator has handed out and not got back; -1 unknown
    qint64 HeapHeldKb = -1;  // what the allocator holds from the system, in use or not
    int Descriptors = 0;     // entries of /proc/self/fd
    int Threads = 0;
    QString ThreadNames;  // the threads by name, "name n" each, sorted by name
    int GstElements = -1; // -1 when they are not counted
};

// Starts GStreamer and counts from now on the elements it makes and destroys.
// Call before the first sound; false when GStreamer cannot start.
bool TrackGstElements();

// The process as it is now; Seconds is left 0.
TProcessSample SampleProcess();
