#include "XkbTestSupport.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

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

std::vector<uint64_t> StackingOrder()
{
    std::vector<uint64_t> order;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return order;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        order.assign(children, children + count);
        XFree(children);
    }
    XCloseDisplay(display);
    return order;
}

}  // namespace apptest
