#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// Who a decode is for, which decides what it does when the pixels it needs
// are taken.
enum class TDecodePriority
{
    // The picture on display: waits for other decodes in flight to end, ahead
    // of all others. Pictures kept after decoding never hold it up: they are
    // given back on the thread the visible picture is decoded on.
    Visible,
    // Thumbnails: wait until the pixels are free and no visible decode waits,
    // or until the caller's give-up test says the thumbnail is no longer wanted.
    Waiting,
    // Prepared pictures: take the pixels only if they are free now.
    GiveUpNow
};

// The pixels that decodes may hold together, shared by every thread that
// decodes, so that a visible picture, the prefetcher and the thumbnail workers
// never hold several giant pictures at once.
//
// Two amounts are counted against the one total: decodes in flight, and
// pictures kept after decoding (prepared pictures waiting to be shown).
// Decodes in flight together never exceed the total. Prefetch and thumbnail
// decodes together with the kept pictures never exceed it either; the
// visible decode alone may come on top of the kept pictures, while the view
// holds no other picture. So the pixels alive stay below twice the total
// whatever the pictures are: one shown picture, or one visible decode,
// beside one budget's worth of everything else.
//
// No wait can chain: a decode that holds pixels never waits for more (it
// adds only what is free now, else gives back all it holds and asks anew),
// so whoever waits holds nothing and waits for holders that end on their own
// or, for a thumbnail, for kept pictures, given up at the latest when its
// give-up test says so.
class TDecodeBudget
{
public:
    explicit TDecodeBudget(std::int64_t pixels) : FTotal(pixels) {}

    // Takes pixels for a decode that holds none yet. A request above the
    // whole budget is cut to the whole budget. False when a GiveUpNow request
    // finds the pixels taken, or when a Waiting request must wait and giveUp
    // says true (asked on the waiting thread under the budget's lock, again
    // after every change of the budget and every WakeWaiters).
    bool Acquire(std::int64_t pixels, TDecodePriority priority,
                 const std::function<bool()> &giveUp = nullptr);
    // Adds pixels to a decode that holds some already. Never waits: false
    // when they are not free now.
    bool TryAdd(std::int64_t pixels, TDecodePriority priority);
    // Gives back pixels of a decode in flight.
    void Release(std::int64_t pixels);
    // Turns pixels of a finished decode into a kept picture, and gives back
    // a kept picture's pixels.
    void Keep(std::int64_t pixels);
    void ReleaseKept(std::int64_t pixels);
    // Lets every waiting request look at its give-up test again.
    void WakeWaiters();

    std::int64_t Total() const { return FTotal; }
    std::int64_t InFlight() const;
    std::int64_t Kept() const;
    // The most pixels decodes in flight have held at once since the last
    // ResetHighWater, and the most of decodes in flight and kept pictures.
    std::int64_t HighWater() const;
    std::int64_t HighWaterWithKept() const;
    void ResetHighWater();

private:
    std::int64_t Clamped(std::int64_t pixels) const;
    bool FitsNow(std::int64_t pixels, TDecodePriority priority) const;
    void Take(std::int64_t pixels);

    const std::int64_t FTotal;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::int64_t FInFlight = 0;
    std::int64_t FKept = 0;
    std::int64_t FHighWater = 0;
    std::int64_t FHighWaterWithKept = 0;
    int FVisibleWaiting = 0;
};

// The budget of the whole process: one picture of the largest size that may
// be decoded at all.
TDecodeBudget &DecodeBudget();

// Pixels of a kept picture, given back when the charge ends or is released.
// Move-only.
class TKeptPixels
{
public:
    TKeptPixels() = default;
    ~TKeptPixels() { Release(); }
    TKeptPixels(TKeptPixels &&other) noexcept : FPixels(other.FPixels) { other.FPixels = 0; }
    TKeptPixels &operator=(TKeptPixels &&other) noexcept;
    TKeptPixels(const TKeptPixels &) = delete;
    TKeptPixels &operator=(const TKeptPixels &) = delete;

    void Release();
    std::int64_t Pixels() const { return FPixels; }

private:
    friend class TDecodeScope;
    std::int64_t FPixels = 0;
};

// The budget held by this thread's current decode: set up by the reader around
// a decode, charged by the decoders as they size their buffers, given back when
// the decode ends. Scopes nest; only the innermost is charged.
class TDecodeScope
{
public:
    explicit TDecodeScope(TDecodePriority priority, std::function<bool()> giveUp = nullptr);
    ~TDecodeScope();
    TDecodeScope(const TDecodeScope &) = delete;
    TDecodeScope &operator=(const TDecodeScope &) = delete;

    // Charges pixels to the current decode of this thread (none: nothing is
    // counted); false when they may not be had. A decode that holds nothing
    // yet asks as its priority says. One that holds pixels already takes
    // more only when they are free now; else it gives back what it holds and
    // asks for the whole sum as a decode holding nothing, so that it never
    // waits while holding.
    static bool Charge(std::int64_t pixels);

    // Ends the charge of the decode and keeps pixels of it (at most what it
    // holds) counted for the picture it made; the rest is given back.
    TKeptPixels Keep(std::int64_t pixels);

    std::int64_t Held() const { return FHeld; }

private:
    TDecodePriority FPriority;
    std::function<bool()> FGiveUp;
    std::int64_t FHeld = 0;
    TDecodeScope *FOuter;
};
