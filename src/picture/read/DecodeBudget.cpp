/*
 * Counts the pixels of decodes against one shared limit and lets a request go on, wait or fail by
 * its priority. A decoder calls the static Charge, which finds its thread's innermost scope and
 * draws on the process-wide budget. The scope gives back what it holds when it ends, or turns part
 * of it into a kept charge that outlives it. The counters are read and changed under one lock.
 */
#include "picture/read/DecodeBudget.h"

#include "picture/bitmap/Bitmap24.h"

#include <algorithm>
#include <utility>

namespace {
// One per thread, so a decoder that charges from a helper thread without a scope of its own is not
// counted.
thread_local TDecodeScope *CurrentScope = nullptr;
}

std::int64_t TDecodeBudget::Clamped(std::int64_t pixels) const
{
    // Uncut, a request above the total could never fit: with a total of 100, 250 becomes 100.
    // Release cuts the same way, so the same number may be passed to both.
    return std::clamp<std::int64_t>(pixels, 0, FTotal);
}

// The caller holds FLock. With a total of 100, 30 in flight and 60 kept, 20 more fit for a visible
// decode (50) but not for the others (110).
bool TDecodeBudget::FitsNow(std::int64_t pixels, TDecodePriority priority) const
{
    // A visible decode counts only decodes in flight: the kept pictures are
    // given back on its own thread, which is busy with it.
    if (priority == TDecodePriority::Visible)
        return FInFlight + pixels <= FTotal;
    return FVisibleWaiting == 0 && FInFlight + FKept + pixels <= FTotal;
}

void TDecodeBudget::Take(std::int64_t pixels)
{
    FInFlight += pixels;
    FHighWater = std::max(FHighWater, FInFlight);
    FHighWaterWithKept = std::max(FHighWaterWithKept, FInFlight + FKept);
}

bool TDecodeBudget::Acquire(std::int64_t pixels, TDecodePriority priority,
                            const std::function<bool()> &giveUp)
{
    pixels = Clamped(pixels);
    std::unique_lock lock(FLock);
    switch (priority) {
    case TDecodePriority::Visible:
        // Every decode in flight ends on its own, and none starts while this
        // one waits, so the wait ends.
        ++FVisibleWaiting;
        FChanged.wait(lock, [&] { return FitsNow(pixels, TDecodePriority::Visible); });
        --FVisibleWaiting;
        break;
    case TDecodePriority::Waiting: {
        bool givenUp = false;
        FChanged.wait(lock, [&] {
            // A request that fits goes ahead without asking giveUp. That test runs under FLock, so
            // it must not call into the budget: the mutex is not recursive.
            if (FitsNow(pixels, priority))
                return true;
            givenUp = giveUp && giveUp();
            return givenUp;
        });
        if (givenUp)
            return false;
        break;
    }
    case TDecodePriority::GiveUpNow:
        if (!FitsNow(pixels, priority))
            return false;
        break;
    }
    Take(pixels);
    return true;
}

bool TDecodeBudget::TryAdd(std::int64_t pixels, TDecodePriority priority)
{
    pixels = Clamped(pixels);
    const std::lock_guard guard(FLock);
    if (!FitsNow(pixels, priority))
        return false;
    Take(pixels);
    return true;
}

void TDecodeBudget::Release(std::int64_t pixels)
{
    {
        const std::lock_guard guard(FLock);
        FInFlight -= std::min(Clamped(pixels), FInFlight);
    }
    FChanged.notify_all();
}

void TDecodeBudget::Keep(std::int64_t pixels)
{
    const std::lock_guard guard(FLock);
    pixels = std::min(Clamped(pixels), FInFlight);
    FInFlight -= pixels;
    FKept += pixels;
}

void TDecodeBudget::ReleaseKept(std::int64_t pixels)
{
    {
        const std::lock_guard guard(FLock);
        FKept -= std::min(Clamped(pixels), FKept);
    }
    FChanged.notify_all();
}

void TDecodeBudget::WakeWaiters()
{
    // Taken and dropped so that a waiter between its test and its wait
    // cannot miss the call.
    {
        const std::lock_guard guard(FLock);
    }
    FChanged.notify_all();
}

std::int64_t TDecodeBudget::InFlight() const
{
    const std::lock_guard guard(FLock);
    return FInFlight;
}

std::int64_t TDecodeBudget::Kept() const
{
    const std::lock_guard guard(FLock);
    return FKept;
}

std::int64_t TDecodeBudget::HighWater() const
{
    const std::lock_guard guard(FLock);
    return FHighWater;
}

std::int64_t TDecodeBudget::HighWaterWithKept() const
{
    const std::lock_guard guard(FLock);
    return FHighWaterWithKept;
}

void TDecodeBudget::ResetHighWater()
{
    const std::lock_guard guard(FLock);
    // Starts from what is held now, not from zero, as those pixels still count.
    FHighWater = FInFlight;
    FHighWaterWithKept = FInFlight + FKept;
}

TDecodeBudget &DecodeBudget()
{
    static TDecodeBudget budget(MaxPicturePixels);
    return budget;
}

TKeptPixels &TKeptPixels::operator=(TKeptPixels &&other) noexcept
{
    if (this != &other) {
        Release();
        FPixels = std::exchange(other.FPixels, 0);
    }
    return *this;
}

void TKeptPixels::Release()
{
    if (FPixels > 0)
        DecodeBudget().ReleaseKept(FPixels);
    FPixels = 0;
}

// Scopes must end in reverse order on the thread that made them, because the destructor puts the
// outer one back.
TDecodeScope::TDecodeScope(TDecodePriority priority, std::function<bool()> giveUp)
    : FPriority(priority), FGiveUp(std::move(giveUp)), FOuter(CurrentScope)
{
    CurrentScope = this;
}

TDecodeScope::~TDecodeScope()
{
    if (FHeld > 0)
        DecodeBudget().Release(FHeld);
    CurrentScope = FOuter;
}

bool TDecodeScope::Charge(std::int64_t pixels)
{
    TDecodeScope *scope = CurrentScope;
    if (scope == nullptr || pixels <= 0)
        return true;
    TDecodeBudget &budget = DecodeBudget();
    // With a total of 100 and 70 held, charging 50 wants 100 and tries to add 30. If those are
    // taken, the 70 go back and the whole 100 is asked for; if that fails too, the scope holds
    // nothing.
    const std::int64_t wanted = std::min(scope->FHeld + pixels, budget.Total());
    if (wanted <= scope->FHeld)
        return true;
    if (scope->FHeld > 0) {
        if (budget.TryAdd(wanted - scope->FHeld, scope->FPriority)) {
            scope->FHeld = wanted;
            return true;
        }
        // Never wait while holding: a holder that waits could wait on
        // another holder that waits for it.
        budget.Release(std::exchange(scope->FHeld, 0));
    }
    if (!budget.Acquire(wanted, scope->FPriority, scope->FGiveUp))
        return false;
    scope->FHeld = wanted;
    return true;
}

TKeptPixels TDecodeScope::Keep(std::int64_t pixels)
{
    TKeptPixels kept;
    // Of 100 held, keeping 30 moves 30 to the kept amount and releases 70, so the destructor has
    // nothing left to give back.
    kept.FPixels = std::clamp<std::int64_t>(pixels, 0, FHeld);
    if (kept.FPixels > 0)
        DecodeBudget().Keep(kept.FPixels);
    FHeld -= kept.FPixels;
    if (FHeld > 0)
        DecodeBudget().Release(std::exchange(FHeld, 0));
    return kept;
}
