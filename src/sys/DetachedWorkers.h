#pragma once

#include <functional>

// Work that touches files runs here: on worker threads that the program never
// waits for. A call into a share that stops answering may keep its thread in
// the kernel for minutes or for good; such a thread holds no window and no
// settings, and the program ends without it (the kernel ends it with the
// process). Idle workers end on their own after a while; a worker is started
// whenever none is idle, up to a bound, beyond which work waits its turn.
// Any thread.
void RunDetached(std::function<void()> work);

// Workers that are running a piece of work now (those stuck in the file
// system included). Any thread.
int BusyDetachedWorkers();
