// The raster adapter's tests run on Qt's offscreen platform, which has no OpenGL.

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

#include "TsanQt.h"

namespace {

class COffscreenApp : public ::testing::Environment {
public:
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static int argc = 1;
        static char name[] = "display_qt_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] ::testing::Environment* const g_app = ::testing::AddGlobalTestEnvironment(new COffscreenApp);

}  // namespace
