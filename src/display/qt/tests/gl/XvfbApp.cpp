#include "gl/XvfbApp.h"

#include "TestServices.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

bool g_ready = false;

class CXvfbApp : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!m_display.Start()) {
            std::fprintf(stderr, "Xvfb could not be started\n");
            return;
        }
        setenv("DISPLAY", m_display.Display().c_str(), 1);
        qputenv("QT_QPA_PLATFORM", "xcb");
        // The render thread's context shares its frames with the window's.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static int argc = 1;
        static char name[] = "display_gl_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        g_ready = true;
    }
    void TearDown() override
    {
        g_ready = false;
        m_app.reset();
    }

private:
    zemtest::XvfbServer m_display;
    std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] ::testing::Environment* const g_app = ::testing::AddGlobalTestEnvironment(new CXvfbApp);

}  // namespace

namespace displaytest {
bool XvfbReady()
{
    return g_ready;
}
}  // namespace displaytest
