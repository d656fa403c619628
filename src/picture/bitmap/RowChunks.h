#pragma once

#include <cstdint>
#include <functional>

// Row chunks shared with one helper thread: the one place where the pixel
// code uses a second processor.
//
// RunInChunks runs work(begin, end) over the rows [0, end) in chunks of
// `grain` rows (the last may be shorter), here and, when `worthwhile`, the
// second thread is allowed and the machine has a second processor, on a
// helper thread kept for this. Each chunk goes to whichever thread takes it
// first, so a helper that wakes late costs no wait. Returns when every chunk
// is done; the chunks must write disjoint memory.
//
// Who may call it: any thread. Calls made at once share the one helper; a
// call it does not get to runs its chunks here alone, so nothing waits on
// another caller.
// The helper: started on first need and never joined. After a job it spins
// for a quarter of a millisecond before it sleeps, because waking a sleeping
// thread costs tens of microseconds, a tenth of a frame, while frames of a
// transition follow each other within that time.
// Exceptions: one thrown by `work` on the calling thread stops further
// chunks, waits for the chunk the helper has in hand, and goes on to the
// caller. `work` must not throw on the helper (the process would end); the
// pixel code it runs does not throw.
void RunInChunks(int end, int grain, bool worthwhile, const std::function<void(int, int)> &work);

// Whether `pixels` pixels of work are worth sharing with the helper: from
// about half a million on (a screen-sized frame or more), where the work
// outweighs waking the helper many times over.
inline bool WorthSharing(std::int64_t pixels)
{
    return pixels >= (std::int64_t(1) << 19);
}

// The one knob: false keeps all work on the calling thread (the same bytes),
// for measuring and testing one thread against two. Any thread.
void AllowSecondThread(bool allowed);

// A chunk size for RunInChunks over `rows` rows: small enough to even out
// the two threads' shares, large enough that each chunk's setup is nothing.
inline int ChunkRows(int rows)
{
    return rows / 32 > 8 ? rows / 32 : 8;
}
