#pragma once
// Behaviours that need a real X server: a parent test starts a private Xvfb and runs the matching tests of
// this program again, in a child process on the xcb platform. Run by themselves (without the parent test),
// such tests skip unless the platform is xcb.

#include <QSize>

#include <string>
#include <vector>

namespace uitest {

// True on the xcb platform (under the parent test's Xvfb).
bool OnXcb();

// Inside a TEST body: starts Xvfb (skips, or fails under CI, when it is missing) and runs the tests of the
// filter in a child process on it; fails when they fail or skip.
void RunTestsUnderXvfb(const std::string& gtestFilter);
// The same on an X server with the given screen arguments (several "-screen" entries, "+xinerama").
void RunTestsUnderXvfb(const std::string& gtestFilter, const std::vector<std::string>& screenArgs);

// Inside a TEST body: runs the tests of the filter in a child process on two offscreen screens of one desktop, a
// 1920 x 1080 one at 0, 0 and a turned 1080 x 1920 one right of it; fails when they fail or skip.
void RunTestsOnTwoOffscreenScreens(const std::string& gtestFilter);
// The same on one offscreen screen of that size in device pixels, shown at the device pixel ratio given
// (QT_SCALE_FACTOR).
void RunTestsOnOneOffscreenScreen(const std::string& gtestFilter, const QSize& devicePixels, int ratio);

}  // namespace uitest
