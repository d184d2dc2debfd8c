// The client program: the process-wide objects, the start-up sequence, the monitor controller's loop and the
// shut-down, whatever way the start-up ended.

#include "MonitorParts.h"
#include "SearchParts.h"

#include "app/CmdLineName.h"
#include "app/DisplayLoss.h"
#include "app/MiniDumper.h"
#include "app/ProcessObjects.h"
#include "app/StartupUi.h"
#include "app/TerminationSignals.h"
#include "app/ZemApp.h"
#include "display/qt/adapters/OpenGLAdapter.h"
#include "management/GlobalDBInfo.h"

#include <QApplication>

#include <csignal>
#include <memory>

int main(int argc, char** argv)
{
    // Peers close connections under the program; a write then fails instead of ending it.
    std::signal(SIGPIPE, SIG_IGN);
    // The password leaves the command line before anything else runs.
    CCmdLineName commandLine;
    commandLine.ParseCommandLine(argc, argv, true);
    // From here on a crash or an abort (an exception nothing caught, std::terminate, abort()) leaves its report in
    // the Dump folder, also while the program starts; the application object keeps the handler.
    std::unique_ptr<CMiniDumper> dumper = CZemApp::MakeDumpHandler();

    // The OpenGL adapter's render thread shares its frames with the window's context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    BuildProcessWideObjects();
    // Asked once, here on the window's thread: without the hardware display the video is decoded in software.
    CGlobalDBInfo::SetHardwareDisplaySupported(COpenGLAdapter::IsSupported());
    InstallMonitorParts();
    InstallSearchParts();

    CZemApp app(commandLine, MakeStartupUi());
    app.AdoptDumpHandler(std::move(dumper));
    CTerminationSignals termination([&app] { app.RequestExit(); });
    // The X server going away ends the program here, not in Qt's exit under the threads that still draw.
    displayloss::Install([&app] { app.EndWithoutDisplay(); });
    if (app.StartUp()) {
        app.RunController();
    }
    app.EndRun();
    return app.ExitInstance();
}
