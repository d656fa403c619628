/*
 * Limits how many pixels concurrent decodes hold together. A TDecodeScope makes itself its
 * thread's current scope; Charge finds it through the thread-local pointer, takes pixels from the
 * process-wide budget and records them in the scope, whose destructor returns them in one go.
 * Scopes may nest, so they must end in reverse order, on the thread that opened them.
 */
#include "picture/DecodeBudget.h"

#include "picture/Bitmap24.h"

#include <algorithm>

namespace {
thread_local TDecodeScope *CurrentScope = nullptr;
}

bool TDecodeBudget::Acquire(std::int64_t pixels, TDecodePriority priority)
{
    // A request above FTotal would otherwise never fit and wait forever. Release clamps the same
    // way, so both sides count equal amounts.
    pixels = std::clamp<std::int64_t>(pixels, 0, FTotal);
    std::unique_lock lock(FLock);
    const auto fits = [&] { return FInUse + pixels <= FTotal; };
    switch (priority) {
    case TDecodePriority::Visible:
        ++FVisibleWaiting;
        FChanged.wait(lock, fits);
        --FVisibleWaiting;
        break;
    case TDecodePriority::Waiting:
        FChanged.wait(lock, [&] { return FVisibleWaiting == 0 && fits(); });
        break;
    case TDecodePriority::GiveUpNow:
        if (FVisibleWaiting > 0 || !fits())
            return false;
        break;
    }
    FInUse += pixels;
    return true;
}

void TDecodeBudget::Release(std::int64_t pixels)
{
    {
        std::lock_guard guard(FLock);
        FInUse -= std::clamp<std::int64_t>(pixels, 0, FTotal);
    }
    // Waiters differ in size and condition; waking just one could pick a thread that still cannot
    // go on.
    FChanged.notify_all();
}

std::int64_t TDecodeBudget::InUse() const
{
    std::lock_guard guard(FLock);
    return FInUse;
}

TDecodeBudget &DecodeBudget()
{
    // One picture of the largest size that may be decoded at all.
    static TDecodeBudget budget(MaxPicturePixels);
    return budget;
}

TDecodeScope::TDecodeScope(TDecodePriority priority) : FPriority(priority), FOuter(CurrentScope)
{
    CurrentScope = this;
}

TDecodeScope::~TDecodeScope()
{
    DecodeBudget().Release(FHeld);
    CurrentScope = FOuter;
}

bool TDecodeScope::Charge(std::int64_t pixels)
{
    TDecodeScope *scope = CurrentScope;
    if (scope == nullptr || pixels <= 0)
        return true;
    // What the decode holds already is given back first: a decoder that sizes
    // its bitmap anew must not wait for itself.
    const std::int64_t wanted = std::min(scope->FHeld + pixels, DecodeBudget().Total());
    if (wanted <= scope->FHeld)
        return true;
    // Only the difference is acquired: with 300 million held and 200 million charged, wanted is
    // capped at 400 million and 100 million more are taken.
    if (!DecodeBudget().Acquire(wanted - scope->FHeld, scope->FPriority))
        return false;
    scope->FHeld = wanted;
    return true;
}
