#pragma once

#include <functional>
#include <system_error>
#include <thread>

// Runs work(0, split) on a second thread and work(split, end) on this one,
// then waits for both, when worthwhile is true and the machine has a second
// processor; otherwise work(0, end) here. The two halves must write disjoint
// memory. Should no thread be had, this one does all of it.
template <typename TWork> void RunInTwoHalves(int split, int end, bool worthwhile, TWork &&work)
{
    std::thread helper;
    if (worthwhile && split > 0 && split < end && std::thread::hardware_concurrency() > 1) {
        try {
            helper = std::thread([&work, split] { work(0, split); });
        } catch (const std::system_error &) {
        }
    }
    if (!helper.joinable()) {
        work(0, end);
        return;
    }
    work(split, end);
    helper.join();
}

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
