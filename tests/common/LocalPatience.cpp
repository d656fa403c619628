#include "sys/FolderCalls.h"

namespace {

// The window tests that are not about a share take a local folder's answer
// as immediate: a loaded machine must not make them see a window still
// waiting for the local disk. The share tests set the program's own patience.
struct TLocalPatience
{
    TLocalPatience() { TFolderCalls::SetPatience(LocalPatience); }
    static constexpr int LocalPatience = 2000;
};
const TLocalPatience LocalPatienceSet;

} // namespace
