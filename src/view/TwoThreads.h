#pragma once

#include <functional>

// Runs work(begin, end) over the rows [0, end) in chunks of `grain` rows (the
// last may be shorter), here and, when worthwhile and the machine has a
// second processor, on a helper thread kept for this: each chunk goes to
// whichever thread takes it first, so a helper that wakes late costs no
// wait. Returns when every chunk is done; the chunks must write disjoint
// memory. Any thread may call it; calls made at once share the one helper,
// and a call it does not get to runs its chunks here alone.
void RunInChunks(int end, int grain, bool worthwhile, const std::function<void(int, int)> &work);

// A chunk size for RunInChunks over `rows` rows: small enough to even out
// the two threads' shares, large enough that each chunk's setup is nothing.
inline int ChunkRows(int rows)
{
    return rows / 32 > 8 ? rows / 32 : 8;
}
