#pragma once
// How the watchdog asks a watched program whether its user-interface thread still works. Under X11 it sends
// _NET_WM_PING to the program's top-level windows (toolkits answer it from their event loop); without an X
// display the program touches a liveness file "alive_<pid>" beside its marker at least once a second.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct WatchdogSettings;

class ILivenessProbe {
public:
    virtual ~ILivenessProbe() = default;
    // The process's windows that can answer, the top one first; empty when it has none.
    virtual std::vector<uint32_t> GetAppWindowsOfProcess(uint32_t pid) = 0;
    // Whether a window found earlier still exists.
    virtual bool WindowExists(uint32_t window) = 0;
    // Asks the window and waits up to the time-out; true when it answered.
    virtual bool Ask(uint32_t window, int64_t timeoutMs) = 0;
    // What is used, for the log ("_NET_WM_PING on display :0").
    virtual std::string Describe() const = 0;
};

// _NET_WM_PING on the X display of $DISPLAY; none when no display can be opened.
std::unique_ptr<ILivenessProbe> OpenX11Liveness();

// Liveness files "alive_<pid>" in the folder; a file touched within `freshMs` answers.
std::unique_ptr<ILivenessProbe> OpenLivenessFiles(const std::string& folder, int64_t freshMs);

// The X11 probe when a display is there, else the liveness files; the choice is logged.
std::unique_ptr<ILivenessProbe> OpenLivenessProbe(const std::string& folder, const WatchdogSettings& settings);
