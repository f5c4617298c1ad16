#include "desktopservices.h"

namespace ostrel::runner {

DesktopServices &DesktopServices::shared()
{
    // Never destroyed: D-Bus objects must not outlive the application object
    // in their destructors, and the process ends with them anyway.
    static DesktopServices *services = new DesktopServices;
    return *services;
}

} // namespace ostrel::runner
