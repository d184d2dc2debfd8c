#include "XkbTestSupport.h"

#include <X11/XKBlib.h>

namespace apptest {

bool SetCapsLock(bool on)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    const Bool done = XkbLockModifiers(display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    XSync(display, False);
    XCloseDisplay(display);
    return done != False;
}

}  // namespace apptest
