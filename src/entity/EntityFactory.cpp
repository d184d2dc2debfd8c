#include "entity/EntityFactory.h"

#include "entity/DBEntity.h"

#include <map>
#include <shared_mutex>

namespace {

struct EntityRegistry {
    std::shared_mutex lock;
    std::map<std::string, EntityCreator, std::less<>> creators;
};

EntityRegistry& GetEntityRegistry()
{
    static EntityRegistry registry;
    return registry;
}

}  // namespace

void RegisterEntity(const std::string& tableName, EntityCreator creator)
{
    EntityRegistry& registry = GetEntityRegistry();
    std::unique_lock<std::shared_mutex> lock(registry.lock);
    if (creator == nullptr) {
        registry.creators.erase(tableName);
    } else {
        registry.creators[tableName] = creator;
    }
}

EntityCreator FindEntityCreator(const std::string& tableName)
{
    EntityRegistry& registry = GetEntityRegistry();
    std::shared_lock<std::shared_mutex> lock(registry.lock);
    auto it = registry.creators.find(tableName);
    return it == registry.creators.end() ? nullptr : it->second;
}

EntityPtr CreateEntity(const std::string& tableName)
{
    EntityCreator creator = FindEntityCreator(tableName);
    return creator != nullptr ? creator() : nullptr;
}
