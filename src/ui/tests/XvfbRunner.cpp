#include "XvfbRunner.h"

#include "ScopedEnv.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace uitest {

namespace {

// Runs the tests of the filter in a child process with the environment of the moment; fails when they fail or skip.
void RunChildTests(const std::string& gtestFilter)
{
    std::string output;
    const int status = zemtest::RunProgram({"/proc/self/exe", "--gtest_filter=" + gtestFilter}, &output, 120, true);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ]"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

}  // namespace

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
    RunChildTests(gtestFilter);
}

void RunTestsOnTwoOffscreenScreens(const std::string& gtestFilter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath("screens.json");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "right", "x": 1920, "y": 0, "width": 1080, "height": 1920, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
    ]})");
    file.close();
    zemtest::ScopedEnv platform("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toStdString());
    zemtest::ScopedEnv noScale("QT_SCALE_FACTOR", std::nullopt);
    RunChildTests(gtestFilter);
}

void RunTestsOnOneOffscreenScreen(const std::string& gtestFilter, const QSize& devicePixels, int ratio)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath("screens.json");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QString(R"({"screens": [{"name": "only", "x": 0, "y": 0, "width": %1, "height": %2, )"
                       R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(devicePixels.width())
                   .arg(devicePixels.height())
                   .toUtf8());
    file.close();
    zemtest::ScopedEnv platform("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toStdString());
    zemtest::ScopedEnv scale("QT_SCALE_FACTOR", std::to_string(ratio));
    RunChildTests(gtestFilter);
}

}  // namespace uitest
