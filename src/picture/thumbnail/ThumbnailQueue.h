#pragma once

#include <QSize>
#include <QString>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

// One thumbnail wanted by the strip: which filling of the strip it belongs to
// (Generation), the entry's position, the file to make it from and the box in
// device pixels that it must fit.
struct TThumbnailRequest
{
    std::uint64_t Generation = 0;
    int Position = -1;
    QString FileName;
    QSize Box;
};

// The requests that the strip's workers take, shared between the user-interface
// thread and the workers under one lock. The strip replaces the whole list
// whenever what it shows changes, so requests for entries scrolled out of
// sight are dropped before a worker spends time on them, and the newest wish
// is served first. The queue also counts the running workers, so the strip
// starts a worker only when one is missing.
class TThumbnailQueue
{
public:
    explicit TThumbnailQueue(int maxWorkers);

    // User-interface thread. Replaces the waiting requests by requests (in
    // order), leaving out those a worker is making now. Returns how many
    // workers the caller must start; they count as running from here on.
    int Replace(std::vector<TThumbnailRequest> requests);

    // Worker. Takes the next waiting request and marks it as being made.
    // False when none waits: the worker then counts as stopped and must end.
    bool Take(TThumbnailRequest &request);

    // User-interface thread. The result of a taken request has been handled.
    void Finished(std::uint64_t generation, int position);

    bool IsBeingMade(std::uint64_t generation, int position) const;
    int WaitingCount() const;
    int RunningWorkers() const;

private:
    mutable std::mutex FLock;
    const int FMaxWorkers;
    int FRunning = 0;
    std::vector<TThumbnailRequest> FWaiting; // served from the front
    std::size_t FNext = 0;                   // index of the front in FWaiting
    std::vector<std::pair<std::uint64_t, int>> FBeingMade;
};
