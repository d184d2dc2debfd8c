#include "app/DisplayLoss.h"

#include "core/Log.h"
#include "core/SimpleThreadPool.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace displayloss {
namespace {

std::mutex g_installLock;
QtMessageHandler g_previous = nullptr;
bool g_installed = false;
std::function<void()> g_endWork;
std::chrono::milliseconds g_deadline{10000};
std::atomic<bool> g_lost{false};

// Every thread but the one that ends the process stays here until the process has gone.
[[noreturn]] void WaitForTheEnd()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

[[noreturn]] void EndProcess()
{
    WriteLogLevel(ZEM_LOG_SITE("displayloss::EndProcess"), 1,
                  "ERROR - The connection to the display was lost: the program ends.\r\n");
    const std::chrono::milliseconds deadline = g_deadline;
    // Two workers of their own, which the process ends under (no destructor runs after _exit): one ends it at the
    // deadline, the other runs the end work, as the thread that heard of the loss may be one the end work stops.
    static CSimpleThreadPool ending;
    ending.Create("DisplayLossEnd", 2);
    ending.AddJob([deadline] {
        std::this_thread::sleep_for(deadline);
        WriteLogLevel(ZEM_LOG_SITE("displayloss::EndProcess"), 1,
                      "ERROR - The program's work did not stop within %lld ms after the display was lost.\r\n",
                      static_cast<long long>(deadline.count()));
        _exit(kExitCode);
    });
    std::promise<void> done;
    ending.AddJob([&done] {
        if (g_endWork) {
            g_endWork();
        }
        done.set_value();
    });
    done.get_future().wait();
    WriteLog(ZEM_LOG_SITE("displayloss::EndProcess"), "INFO - Exit Program (no display)\r\n");
    _exit(kExitCode);
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_previous != nullptr) {
        g_previous(type, context, message);
    }
    if (type != QtWarningMsg || !IsLossMessage(message.toStdString())) {
        return;
    }
    if (g_lost.exchange(true)) {
        WaitForTheEnd();
    }
    EndProcess();
}

}  // namespace

bool IsLossMessage(const std::string& text)
{
    return text.rfind("The X11 connection broke", 0) == 0;
}

void Install(std::function<void()> endWork, std::chrono::milliseconds deadline)
{
    std::lock_guard guard(g_installLock);
    g_endWork = std::move(endWork);
    g_deadline = deadline;
    if (!g_installed) {
        g_previous = qInstallMessageHandler(&OnQtMessage);
        g_installed = true;
    }
}

void Uninstall()
{
    std::lock_guard guard(g_installLock);
    if (g_installed) {
        qInstallMessageHandler(g_previous);
        g_previous = nullptr;
        g_installed = false;
    }
}

bool IsLost()
{
    return g_lost.load();
}

}  // namespace displayloss
