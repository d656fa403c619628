#include "app/PQApplication.h"
#include "sys/DetachedWorkers.h"

int main(int argc, char **argv)
{
    // A decode on a worker that has not ended by now (a share that stopped
    // answering) does not outlive the static objects it uses.
    return EndWithoutBusyWorkers(PQMain(argc, argv), 2000);
}
