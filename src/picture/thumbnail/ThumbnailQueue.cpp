/*
 * Feeds a bounded set of workers from a list that can be replaced at any moment. Replace fills the
 * list and reserves worker slots, Take moves a request on to the being-made marks, and Finished
 * clears its mark. One lock guards the list, the marks and the worker count.
 */
#include "picture/thumbnail/ThumbnailQueue.h"

#include <algorithm>

TThumbnailQueue::TThumbnailQueue(int maxWorkers) : FMaxWorkers(std::max(1, maxWorkers)) {}

int TThumbnailQueue::Replace(std::vector<TThumbnailRequest> requests)
{
    const std::lock_guard<std::mutex> guard(FLock);
    std::erase_if(requests, [this](const TThumbnailRequest &request) {
        return std::find(FBeingMade.begin(), FBeingMade.end(),
                         std::make_pair(request.Generation, request.Position)) != FBeingMade.end();
    });
    FWaiting = std::move(requests);
    FNext = 0;
    const int wanted = std::min<int>(FMaxWorkers, static_cast<int>(FWaiting.size()));
    // With FMaxWorkers 4, 10 requests and 3 workers running, wanted is 4 and start 1; with 2
    // requests it is max(0, 2 - 3) = 0.
    const int start = std::max(0, wanted - FRunning);
    FRunning += start;
    return start;
}

bool TThumbnailQueue::Take(TThumbnailRequest &request)
{
    const std::lock_guard<std::mutex> guard(FLock);
    if (FNext >= FWaiting.size()) {
        // Counted down under the same lock as the empty check, so a later Replace sees this worker
        // as gone.
        --FRunning;
        return false;
    }
    request = std::move(FWaiting[FNext++]);
    FBeingMade.emplace_back(request.Generation, request.Position);
    return true;
}

void TThumbnailQueue::Finished(std::uint64_t generation, int position)
{
    const std::lock_guard<std::mutex> guard(FLock);
    const auto found =
        std::find(FBeingMade.begin(), FBeingMade.end(), std::make_pair(generation, position));
    if (found != FBeingMade.end())
        FBeingMade.erase(found);
}

bool TThumbnailQueue::IsBeingMade(std::uint64_t generation, int position) const
{
    const std::lock_guard<std::mutex> guard(FLock);
    return std::find(FBeingMade.begin(), FBeingMade.end(), std::make_pair(generation, position)) !=
           FBeingMade.end();
}

int TThumbnailQueue::WaitingCount() const
{
    const std::lock_guard<std::mutex> guard(FLock);
    return static_cast<int>(FWaiting.size() - FNext);
}

int TThumbnailQueue::RunningWorkers() const
{
    const std::lock_guard<std::mutex> guard(FLock);
    return FRunning;
}
