#pragma once

// The sink the sound tests play into: every pipeline gets a fake sink (in
// real time, so playback takes as long as it would on a speaker) behind a
// converter to 16-bit samples, and a probe that records each buffer that
// reaches it. Tests read the record instead of listening.

#include <QString>
#include <chrono>
#include <vector>

struct TSinkBuffer
{
    int Sink = 0;               // which sink, in the order they were made
    double StreamTime = 0;      // seconds into the file where the buffer starts
    double RunningTime = 0;     // seconds on the pipeline's timeline
    long long Frames = 0;       // samples per channel
    int Rate = 0;               // samples per second
    int Peak = 0;               // largest absolute sample value (16-bit)
    bool Start = false;         // the file starts here: first buffer, or a jump back
    std::vector<short> Samples; // interleaved
    std::chrono::steady_clock::time_point Arrived;

    double EndRunningTime() const { return RunningTime + double(Frames) / Rate; }
};

namespace SoundSink {

// Routes every sound pipeline made from now on to the recording sink.
void Install();
// Forgets what was recorded.
void Reset();
// How many of the sinks made are not destroyed yet: a sink goes with the
// pipeline it plays in.
int Alive();
// A copy of the record from the given position on.
std::vector<TSinkBuffer> Buffers(std::size_t from = 0);
std::size_t Count();
// How often a file started (from its beginning) in the record.
int Starts(std::size_t from = 0);
// The largest sample value in the record.
int Peak(std::size_t from = 0);
// Frames (samples per channel) in the record.
long long Frames(std::size_t from = 0);
// The samples of the record, one after another.
std::vector<short> Samples(std::size_t from = 0);

} // namespace SoundSink

// Path of a sound fixture.
QString SoundFixture(const QString &name);
// The samples of a 16-bit PCM wave fixture.
std::vector<short> WaveFixtureSamples(const QString &name);
