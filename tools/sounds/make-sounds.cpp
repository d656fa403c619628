// Makes the sounds of the program, every sample computed by the code below.
//
//   make-sounds OUTPUT_FOLDER        writes OUTPUT_FOLDER/Glockenspiel.wav (a
//                                    short bell tune) and OUTPUT_FOLDER/Melodie.mid
//                                    (a Standard MIDI File of our own melody)
//   make-sounds --signal FILE        writes the half-second signal sound that
//                                    resources/signal.wav holds

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using TSamples = std::vector<double>; // mono, -1 to 1

void PutLittle(std::string &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutBig(std::string &out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A RIFF wave image: 16-bit PCM, one channel.
std::string WaveImage(const TSamples &samples, std::uint32_t rate)
{
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    PutLittle(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    PutLittle(out, 16, 4);
    PutLittle(out, 1, 2); // PCM
    PutLittle(out, 1, 2); // one channel
    PutLittle(out, rate, 4);
    PutLittle(out, rate * 2, 4);
    PutLittle(out, 2, 2);
    PutLittle(out, 16, 2);
    out += "data";
    PutLittle(out, dataBytes, 4);
    for (double s : samples) {
        const double clipped = std::fmax(-1.0, std::fmin(1.0, s));
        const auto value = static_cast<std::int16_t>(std::lround(clipped * 32767.0));
        PutLittle(out, static_cast<std::uint16_t>(value), 2);
    }
    return out;
}

double Frequency(int midiNote)
{
    return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0);
}

// Adds a struck bell of the given pitch: a few inharmonic partials that die
// away at their own speed, with a short attack so the strike does not click.
void AddBell(TSamples &out, std::uint32_t rate, double start, double length, double pitch,
             double loudness)
{
    struct TPartial
    {
        double Ratio, Level, Decay;
    };
    static const TPartial partials[] = {
        {1.0, 1.0, 3.0}, {2.0, 0.45, 5.0}, {2.76, 0.3, 7.0}, {5.4, 0.12, 11.0}};
    const auto first = static_cast<std::size_t>(start * rate);
    const auto count = static_cast<std::size_t>(length * rate);
    if (out.size() < first + count)
        out.resize(first + count, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double attack = std::fmin(1.0, t / 0.004);
        // The last 20 ms fade to zero, so the note ends in silence.
        const double release = std::fmin(1.0, (length - t) / 0.02);
        double value = 0.0;
        for (const TPartial &p : partials)
            value += p.Level * std::exp(-p.Decay * t) *
                     std::sin(2.0 * std::numbers::pi * pitch * p.Ratio * t);
        out[first + i] += loudness * attack * release * value;
    }
}

// Two strikes, high then higher: about half a second in all.
std::string SignalImage()
{
    const std::uint32_t rate = 11025;
    TSamples samples;
    AddBell(samples, rate, 0.0, 0.22, Frequency(81), 0.35);  // A5
    AddBell(samples, rate, 0.12, 0.38, Frequency(88), 0.35); // E6
    return WaveImage(samples, rate);
}

// A bell tune of about four seconds that comes to rest, so that it can loop.
std::string GlockenspielImage()
{
    const std::uint32_t rate = 22050;
    struct TNote
    {
        int Pitch;
        double Beats;
    };
    static const TNote tune[] = {{72, 0.5}, {76, 0.5}, {79, 0.5}, {84, 1.0}, {83, 0.5},
                                 {79, 0.5}, {81, 0.5}, {77, 0.5}, {74, 0.5}, {72, 1.5}};
    const double beat = 0.42;
    TSamples samples;
    double time = 0.0;
    for (const TNote &note : tune) {
        AddBell(samples, rate, time, note.Beats * beat + 0.3, Frequency(note.Pitch), 0.3);
        time += note.Beats * beat;
    }
    samples.resize(static_cast<std::size_t>((time + 0.3) * rate), 0.0);
    return WaveImage(samples, rate);
}

void PutVariable(std::string &out, std::uint32_t value)
{
    std::uint8_t bytes[5];
    int count = 0;
    do {
        bytes[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.push_back(static_cast<char>(bytes[--count] | 0x80));
    out.push_back(static_cast<char>(bytes[0]));
}

// A Standard MIDI File, format 0: a waltz-like melody on the vibraphone over a
// soft acoustic bass (one dotted half note a bar), 96 ticks per quarter note, 112 beats per minute.
std::string MelodieImage()
{
    const std::uint32_t quarter = 96;
    struct TNote
    {
        int Pitch;             // 0: rest
        std::uint32_t Eighths; // length
    };
    static const TNote melody[] = {
        {67, 2}, {71, 2}, {74, 2}, {72, 4}, {71, 2}, {69, 2}, {71, 2}, {72, 2}, {74, 6},
        {76, 2}, {74, 2}, {72, 2}, {71, 4}, {69, 2}, {67, 2}, {69, 2}, {71, 2}, {67, 6},
        {71, 2}, {74, 2}, {79, 2}, {78, 4}, {76, 2}, {74, 2}, {72, 2}, {71, 2}, {69, 6},
        {67, 2}, {69, 2}, {71, 2}, {72, 4}, {74, 2}, {71, 2}, {69, 2}, {66, 2}, {67, 6}};
    static const int bass[] = {43, 43, 48, 50, 48, 45, 50, 43, 43, 48, 47, 45, 43, 50, 43, 43};

    struct TEvent
    {
        std::uint32_t Tick;
        std::string Bytes;
    };
    std::vector<TEvent> events;
    auto add = [&](std::uint32_t tick, std::initializer_list<int> bytes) {
        std::string b;
        for (int v : bytes)
            b.push_back(static_cast<char>(v));
        events.push_back({tick, b});
    };
    add(0, {0xC0, 11}); // channel 1: vibraphone
    add(0, {0xC1, 32}); // channel 2: acoustic bass
    std::uint32_t tick = 0;
    for (const TNote &note : melody) {
        const std::uint32_t length = note.Eighths * quarter / 2;
        if (note.Pitch != 0) {
            add(tick, {0x90, note.Pitch, 90});
            add(tick + length - 8, {0x80, note.Pitch, 64});
        }
        tick += length;
    }
    const std::uint32_t end = tick;
    std::uint32_t bassTick = 0;
    for (int pitch : bass) {
        add(bassTick, {0x91, pitch, 70});
        add(bassTick + 3 * quarter - 12, {0x81, pitch, 64});
        bassTick += 3 * quarter;
    }
    // Stable, so events of the same tick keep the order they were added in.
    std::stable_sort(events.begin(), events.end(),
                     [](const TEvent &a, const TEvent &b) { return a.Tick < b.Tick; });

    std::string track;
    // Tempo: 60,000,000 / 112 microseconds per quarter note.
    track += std::string("\x00\xFF\x51\x03", 4);
    PutBig(track, 60000000 / 112, 3);
    std::uint32_t last = 0;
    for (const TEvent &event : events) {
        PutVariable(track, event.Tick - last);
        track += event.Bytes;
        last = event.Tick;
    }
    PutVariable(track, end + quarter - last);
    track += std::string("\xFF\x2F\x00", 3);

    std::string out = "MThd";
    PutBig(out, 6, 4);
    PutBig(out, 0, 2); // format 0
    PutBig(out, 1, 2); // one track
    PutBig(out, quarter, 2);
    out += "MTrk";
    PutBig(out, static_cast<std::uint32_t>(track.size()), 4);
    out += track;
    return out;
}

bool Write(const fs::path &path, const std::string &bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "make-sounds: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--signal")
        return Write(argv[2], SignalImage()) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sounds OUTPUT_FOLDER | make-sounds --signal FILE\n");
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "make-sounds: cannot create %s\n", folder.c_str());
        return 1;
    }
    const bool written = Write(folder / "Glockenspiel.wav", GlockenspielImage()) &&
                         Write(folder / "Melodie.mid", MelodieImage());
    return written ? 0 : 1;
}
