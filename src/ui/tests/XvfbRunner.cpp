#include "XvfbRunner.h"

#include "ScopedEnv.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace uitest {

bool OnXcb()
{
    return QGuiApplication::platformName() == "xcb";
}

void RunTestsUnderXvfb(const std::string& gtestFilter)
{
    RunTestsUnderXvfb(gtestFilter, {});
}

void RunTestsUnderXvfb(const std::string& gtestFilter, const std::vector<std::string>& screenArgs)
{
    if (!zemtest::FindProgram("Xvfb")) {
        if (zemtest::RunningUnderCi()) {
            FAIL() << "Xvfb is missing (package xvfb)";
        }
        GTEST_SKIP() << "Xvfb is not installed";
    }
    zemtest::XvfbServer server;
    ASSERT_TRUE(server.Start(screenArgs)) << "Xvfb did not come up";
    const std::string display = server.Display();

    zemtest::ScopedEnv onDisplay("DISPLAY", display);
    zemtest::ScopedEnv onXcb("QT_QPA_PLATFORM", std::string("xcb"));
    zemtest::ScopedEnv noScale("QT_SCALE_FACTOR", std::nullopt);
    std::string output;
    const int status = zemtest::RunProgram({"/proc/self/exe", "--gtest_filter=" + gtestFilter}, &output, 120, true);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ]"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

}  // namespace uitest
