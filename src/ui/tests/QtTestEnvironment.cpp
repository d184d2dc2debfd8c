// One QApplication for the whole test process, on the offscreen platform unless the caller chose another.
#include "QtTestEnvironment.h"

#include "ui/windows/UiThreadRunner.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // The windows open on a monitor of 1920 by 1080 logical pixels, at device pixel ratio 2 a 4K one: the
        // offscreen platform's own screen (800 by 800 pixels) is smaller than the windows, which are fitted to it.
        if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && m_screens.isValid()) {
            const bool four = qgetenv("QT_SCALE_FACTOR") == "2";
            const QString config = m_screens.filePath("screens.json");
            QFile file(config);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(QString(R"({"screens": [{"name": "monitor", "x": 0, "y": 0, "width": %1, "height": %2, )"
                                   R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                               .arg(four ? 3840 : 1920)
                               .arg(four ? 2160 : 1080)
                               .toUtf8());
                file.close();
                qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
            }
        }
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        // One font for every screenshot, whatever the desktop settings.
        QApplication::setFont(QFont("DejaVu Sans", 9));
    }
    void TearDown() override
    {
        // Work a test left beside the windows' thread (a picture being scaled) uses the application's own thread
        // pool: it ends before the application goes, or the process's exit waits for it for ever.
        CSimpleThreadPool& workers = OffUiWorkers();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until && Busy(workers)) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_app.reset();
    }

private:
    static bool Busy(const CSimpleThreadPool& pool)
    {
        if (pool.GetQueuedJobCount() > 0) {
            return true;
        }
        for (int i = 0; i < pool.GetWorkerCount(); ++i) {
            if (pool.IsWorkerBusy(i)) {
                return true;
            }
        }
        return false;
    }

    QTemporaryDir m_screens;
    std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] ::testing::Environment* const g_qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
