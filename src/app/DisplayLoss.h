#pragma once
// The X server going away under the program. Qt reports it ("The X11 connection broke ...") and then ends the
// process with exit() on whichever thread saw it: the process's destructors run while the walls' render threads,
// the players and the analytics threads still work, and the program crashes on its way out.
//
// The guard takes that path over before Qt's exit: the first thread that hears of the loss stops the program's
// work on a thread of its own (the given end work: what shut-down does that needs no window) and ends the process
// without running its destructors; every other thread that hears of it waits there for that end, so that none
// reaches Qt's exit. Should the end work hang, the process ends after the deadline all the same.

#include <chrono>
#include <functional>
#include <string>

namespace displayloss {

// The exit code of a program whose display went away (Qt's own).
constexpr int kExitCode = 1;

// Installs the guard (a Qt message handler in front of the one before it). The end work runs once, on a thread
// of its own, with no window to touch.
void Install(std::function<void()> endWork, std::chrono::milliseconds deadline = std::chrono::seconds(10));
// Takes the guard out again (the handler before it comes back).
void Uninstall();
// Whether the display went away.
bool IsLost();
// Whether a Qt message says that the display went away.
bool IsLossMessage(const std::string& text);

}  // namespace displayloss
