#pragma once

// The goal of a long show, judged from the samples of a soak run: after the
// first two minutes resident memory stays within 5 % (or 20 MB, the larger)
// of its level at two minutes, and file descriptors, threads and GStreamer
// elements stay flat.
//
// A sample shows the level plus the working set of its moment: a camera
// picture being decoded, the neighbours prepared ahead, a transition's
// frames, the colour dialog. Between two samples that working set swings by
// a hundred megabytes and more, which says nothing about growth; what grows
// in a long run is the floor beneath it. So the level at a full minute is
// the lowest sample within a minute either side of it, long enough for the
// show to pass through small pictures as well as camera ones; the level at two
// minutes is the one the later levels are held against, and the highest
// single sample is reported beside it. A count (descriptors, threads,
// elements) depends on what the show is doing at the moment, the pools'
// workers and the music's streaming threads among them, and swings by
// several for minutes at a time; what is left behind raises its floor for
// good. So it is flat when the fewest in the last five minutes are no more
// than the fewest in the five minutes about the middle of the run from
// minute 2 on (a third of that span each, for runs shorter than 17
// minutes).

#include "ProcessProbe.h"

#include <QString>
#include <vector>

struct TSoakVerdict
{
    bool Judged = false; // the run went on long enough after the two minutes
    bool Passed = false;
    QString Line; // the final line of the report
};

constexpr int BaselineMinute = 2;

// Judges the samples (in time order) once the run has covered the minute
// after the baseline; otherwise the verdict is not judged and its line says
// so.
TSoakVerdict JudgeSoak(const std::vector<TProcessSample> &samples);
