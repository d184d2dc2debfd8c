#include "device/makers/NvsSession.h"

#include "core/Log.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex g_nvsFactoryLock;
std::shared_ptr<INvsSessionFactory> g_nvsFactory;
std::atomic<bool> g_nvsAbsentLogged{false};

}  // namespace

void SetNvsSessionFactory(std::shared_ptr<INvsSessionFactory> factory)
{
    std::lock_guard lock(g_nvsFactoryLock);
    g_nvsFactory = std::move(factory);
}

std::shared_ptr<INvsSession> NETSESSION_InitEx(const std::string& address, uint16_t port, uint8_t channel,
                                               const char* relay, const std::string& login,
                                               const std::string& password, uint8_t mode)
{
    std::shared_ptr<INvsSessionFactory> factory;
    {
        std::lock_guard lock(g_nvsFactoryLock);
        factory = g_nvsFactory;
    }
    if (!factory) {
        if (!g_nvsAbsentLogged.exchange(true)) {
            WriteLogLevel(ZEM_LOG_SITE("NETSESSION_InitEx"), 1,
                          "ERROR - The Cellinx session library is not available on this system: Cellinx devices "
                          "cannot open sessions.\r\n");
        }
        return nullptr;
    }
    return factory->InitEx(address, port, channel, relay, login, password, mode);
}
