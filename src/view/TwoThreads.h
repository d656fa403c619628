#pragma once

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
