#include "entity/ColumnIndex.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace {

struct ColumnIndexRegistry {
    std::shared_mutex lock;
    std::map<std::string, const CKeyValueData::KeyIndex*, std::less<>> indexes;
};

ColumnIndexRegistry& GetColumnIndexRegistry()
{
    static ColumnIndexRegistry registry;
    return registry;
}

}  // namespace

void RegisterColumnIndex(const std::string& tableName, const CKeyValueData::KeyIndex& index)
{
    ColumnIndexRegistry& registry = GetColumnIndexRegistry();
    std::unique_lock<std::shared_mutex> lock(registry.lock);
    registry.indexes[tableName] = &index;
}

const CKeyValueData::KeyIndex* FindColumnIndex(const std::string& tableName)
{
    ColumnIndexRegistry& registry = GetColumnIndexRegistry();
    std::shared_lock<std::shared_mutex> lock(registry.lock);
    const auto it = registry.indexes.find(tableName);
    return it == registry.indexes.end() ? nullptr : it->second;
}
