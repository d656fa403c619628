// Compiled against one library's usage requirements only: the library's own
// header must compile; with VURIDEV_PROBE_FORBIDDEN it also asks for a header
// across an arrow the layering forbids, which must not be found.
#include VURIDEV_PROBE_HEADER
#ifdef VURIDEV_PROBE_FORBIDDEN
#include VURIDEV_PROBE_FORBIDDEN
#endif

int ProbeLayering()
{
    return 0;
}
