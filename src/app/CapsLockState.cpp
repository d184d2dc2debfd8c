#include "app/CapsLockState.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>

namespace {

// The X connection of the GUI (the xcb platform's Xlib side), else one of our own on $DISPLAY, kept for
// the life of the process.
Display* GetDisplay()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (Display* display = x11->display()) {
            return display;
        }
    }
    static Display* own = XOpenDisplay(nullptr);
    return own;
}

}  // namespace

std::optional<bool> ReadCapsLockState()
{
    Display* display = GetDisplay();
    if (display == nullptr) {
        return std::nullopt;
    }
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbLibraryVersion(&major, &minor) ||
        !XkbQueryExtension(display, nullptr, nullptr, nullptr, &major, &minor)) {
        return std::nullopt;
    }
    const Atom capsLock = XInternAtom(display, "Caps Lock", True);
    Bool on = False;
    if (capsLock != None && XkbGetNamedIndicator(display, capsLock, nullptr, &on, nullptr, nullptr)) {
        return on != False;
    }
    // A keymap without that indicator: the lock modifier says the same.
    XkbStateRec state;
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) {
        return std::nullopt;
    }
    return (state.locked_mods & LockMask) != 0;
}
