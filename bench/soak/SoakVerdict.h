#pragma once

// The goal of a long show, judged from the samples of a soak run: after the
// first two minutes resident memory stays within 5 % (or 20 MB, the larger)
// of its level at two minutes, and file descriptors, threads and GStreamer
// elements stay flat.

#include "ProcessProbe.h"

#include <QString>
#include <vector>

struct TSoakVerdict
{
    bool Judged = false; // the run went on long enough after the two minutes
    bool Passed = false;
    QString Line; // the final line of the report
};

// The level is the sample at BaselineSeconds. Memory holds when no later
// sample lies more than the tolerance above it. A count is flat when the
// second half of the samples from the level on never goes above the highest
// value of the first half: a count that only wobbles stays within the range
// it showed early on, one that creeps up sets new highs late.
constexpr double BaselineSeconds = 120;
// The run after the level must last this long for a verdict.
constexpr double JudgedSeconds = 60;

TSoakVerdict JudgeSoak(const std::vector<TProcessSample> &samples);
