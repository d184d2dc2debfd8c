#pragma once
// Under ThreadSanitizer: Qt and the GLib event loop under its threads are not instrumented, so their own
// locks are invisible to it and the work their thread pools share looks like races. Those reports are dropped; races in our code, whose
// accesses are instrumented, are still reported.

#if defined(ZEM_SANITIZE_thread)
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libfontconfig.so.1\n"
           "called_from_lib:libfreetype.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "race:libQt6Core.so.6\n"
           "race:libQt6Gui.so.6\n"
           "race:libfontconfig.so.1\n"
           "race:libglib-2.0.so.0\n";
}
#endif
