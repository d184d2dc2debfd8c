#pragma once
// The OpenGL adapter's tests run under an Xvfb server of their own, with Mesa's OpenGL.

#include <gtest/gtest.h>

namespace displaytest {
// True once Xvfb and the QApplication on it are up.
bool XvfbReady();
}  // namespace displaytest

// Inside a test: skips (fails under CI) when no X server could be started.
#define ZEM_REQUIRE_XVFB()                                                       \
    if (!::displaytest::XvfbReady()) {                                           \
        if (::zemtest::RunningUnderCi()) {                                       \
            FAIL() << "Xvfb could not be started";                               \
        } else {                                                                 \
            GTEST_SKIP() << "Xvfb could not be started";                         \
        }                                                                        \
    }
