// Compiled against one headless library's usage requirements only: with
// VURIDEV_PROBE_WIDGETS it asks for a widget header, which must not be found.
#ifdef VURIDEV_PROBE_WIDGETS
#include <QWidget>
#endif
#include VURIDEV_PROBE_HEADER

int ProbeLayering()
{
    return 0;
}
