#pragma once

#include "picture/read/DecodeBudget.h"
#include "picture/read/DecodedPicture.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <utility>

// Decodes picture files by the format their extension selects in the format
// table. A reader is cheap; each thread uses its own. Never throws, never
// prints; a failure is recorded in LastError.
class TPictureReader
{
public:
    // Decodes fileName into picture. drawSize: nullptr decodes at full size.
    // background (0xRRGGBB): colour that transparent pixels are composed over.
    // Returns false on failure (picture untouched, LastError set). A truncated
    // file that still gave pixels returns true with Truncated() set.
    bool LoadFromFile(const QString &fileName, TDecodedPicture &picture,
                      const TDrawSizeFunction &drawSize = nullptr, std::uint32_t background = 0);

    // Who the decodes are for: the visible picture (the default) waits for
    // the shared pixel budget ahead of all others; see TDecodePriority.
    // giveUp, for a Waiting decode: true when its result is no longer wanted
    // (called on any thread; DecodeBudget().WakeWaiters() makes a waiting
    // decode look at it again).
    void SetPriority(TDecodePriority priority, std::function<bool()> giveUp = nullptr)
    {
        FPriority = priority;
        FGiveUp = std::move(giveUp);
    }
    // With keep set, the pixels of each picture loaded stay counted against
    // the budget after the load, until the caller releases what
    // TakeKeptPixels hands over; for pictures held for later.
    void SetKeepPixels(bool keep) { FKeepPixels = keep; }
    TKeptPixels TakeKeptPixels() { return std::move(FKept); }

    const QString &LastError() const { return FLastError; }
    bool Truncated() const { return FTruncated; }

private:
    QString FLastError;
    bool FTruncated = false;
    TDecodePriority FPriority = TDecodePriority::Visible;
    std::function<bool()> FGiveUp;
    bool FKeepPixels = false;
    TKeptPixels FKept;
};
