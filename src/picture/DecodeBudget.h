#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// Who a decode is for, which decides what it does when the pixels it needs
// are taken by other decodes in flight.
enum class TDecodePriority
{
    Visible,  // the picture on display: waits for decodes in flight, ahead of all others
    Waiting,  // thumbnails: wait until the pixels are free and no visible decode waits
    GiveUpNow // prepared pictures: take the pixels only if they are free now
};

// The pixels that decodes in flight may hold together, shared by every thread
// that decodes, so that a visible picture, the prefetcher and the thumbnail
// workers never hold several giant pictures at once.
class TDecodeBudget
{
public:
    explicit TDecodeBudget(std::int64_t pixels) : FTotal(pixels) {}

    // Takes pixels for a decode; false when a request of GiveUpNow finds them
    // taken. A request above the whole budget waits for an empty budget and
    // then takes all of it. Blocks only for Visible and Waiting.
    bool Acquire(std::int64_t pixels, TDecodePriority priority);
    void Release(std::int64_t pixels);

    std::int64_t Total() const { return FTotal; }
    std::int64_t InUse() const;

private:
    const std::int64_t FTotal;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::int64_t FInUse = 0;
    int FVisibleWaiting = 0;
};

// The budget of the whole process.
TDecodeBudget &DecodeBudget();

// The budget held by this thread's current decode: set up by the reader around
// a decode, charged by the decoders as they size their bitmaps, given back when
// the decode ends.
class TDecodeScope
{
public:
    explicit TDecodeScope(TDecodePriority priority);
    ~TDecodeScope();
    TDecodeScope(const TDecodeScope &) = delete;
    TDecodeScope &operator=(const TDecodeScope &) = delete;

    // Charges pixels to the current decode of this thread (none: the whole
    // budget is not consulted); false when they may not be had.
    static bool Charge(std::int64_t pixels);

private:
    TDecodePriority FPriority;
    std::int64_t FHeld = 0;
    TDecodeScope *FOuter;
};
