#include "app/PQApplication.h"

int main(int argc, char **argv)
{
    return PQMain(argc, argv);
}
