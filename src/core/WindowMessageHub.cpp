#include "core/WindowMessageHub.h"

#include <mutex>
#include <utility>

namespace {

class CNullWindowMessageHub final : public IWindowMessageHub {
public:
    intptr_t SendToAll(uint32_t, uintptr_t, intptr_t) override { return 0; }
    void PostToAll(uint32_t, uintptr_t, intptr_t, std::any) override {}
};

std::mutex& HubLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<IWindowMessageHub>& InstalledHub()
{
    static std::shared_ptr<IWindowMessageHub> hub;
    return hub;
}

}  // namespace

std::shared_ptr<IWindowMessageHub> GetWindowMessageHub()
{
    {
        std::lock_guard guard(HubLock());
        if (InstalledHub()) {
            return InstalledHub();
        }
    }
    static const auto nullHub = std::make_shared<CNullWindowMessageHub>();
    return nullHub;
}

void InstallWindowMessageHub(std::shared_ptr<IWindowMessageHub> hub)
{
    std::shared_ptr<IWindowMessageHub> previous;
    {
        std::lock_guard guard(HubLock());
        previous = std::exchange(InstalledHub(), std::move(hub));
    }
    // The previous hub goes outside the lock: its destructor may wait for senders that are asking for it.
}
