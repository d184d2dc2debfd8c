#include "eventmonitor/clientarea/EventMonitorSkin.h"

#include <QtCore/qglobal.h>

// The resource file of a static library is brought in by hand (outside any namespace, as the macro wants).
void InitEventMonitorSkin()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(zem_eventmonitor);
        return true;
    }();
    (void)done;
}
