#include "app/AppExecuterRegistry.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_lock;
std::unique_ptr<std::map<std::string, AppExecuterPtr>> g_registry;

}  // namespace

void CreateAppExecuterRegistry()
{
    std::lock_guard guard(g_lock);
    if (!g_registry) {
        g_registry = std::make_unique<std::map<std::string, AppExecuterPtr>>();
    }
}

void RegisterAppExecuter(const std::string& name, const AppExecuterPtr& executer)
{
    std::lock_guard guard(g_lock);
    if (g_registry) {
        (*g_registry)[name] = executer;
    }
}

AppExecuterPtr FindAppExecuter(const std::string& name)
{
    std::lock_guard guard(g_lock);
    if (!g_registry) {
        return nullptr;
    }
    const auto found = g_registry->find(name);
    return found != g_registry->end() ? found->second : nullptr;
}

std::vector<std::string> GetAppExecuterNames()
{
    std::lock_guard guard(g_lock);
    std::vector<std::string> names;
    if (g_registry) {
        for (const auto& [name, executer] : *g_registry) {
            names.push_back(name);
        }
    }
    return names;
}

void StopAppExecuters()
{
    std::unique_ptr<std::map<std::string, AppExecuterPtr>> registry;
    {
        std::lock_guard guard(g_lock);
        registry = std::move(g_registry);
    }
    if (!registry) {
        return;
    }
    // Stopping waits for no program: outside the lock all the same, so that a window still asking finds none.
    for (const auto& [name, executer] : *registry) {
        if (executer) {
            executer->Stop();
        }
    }
}
