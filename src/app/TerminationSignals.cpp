#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_requested{false};
struct sigaction g_previousTerm {};
struct sigaction g_previousInt {};

void OnSignal(int)
{
    const int saved = errno;
    g_requested = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

CTerminationSignals::CTerminationSignals(std::function<void()> onRequest, QObject* parent)
    : QObject(parent), m_onRequest(std::move(onRequest))
{
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CTerminationSignals::OnReadable);
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &g_previousTerm);
    sigaction(SIGINT, &action, &g_previousInt);
}

CTerminationSignals::~CTerminationSignals()
{
    if (m_notifier) {
        sigaction(SIGTERM, &g_previousTerm, nullptr);
        sigaction(SIGINT, &g_previousInt, nullptr);
    }
}

bool CTerminationSignals::IsRequested()
{
    return g_requested.load();
}

void CTerminationSignals::OnReadable()
{
    char bytes[64];
    bool any = false;
    while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
        any = true;
    }
    if (any && m_onRequest) {
        m_onRequest();
    }
}
