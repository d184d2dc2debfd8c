#pragma once
// Shared entities and the collections the stores, adapters and serialisers fill.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CDBEntity;

using EntityPtr = std::shared_ptr<CDBEntity>;
// Entities by 32-bit key, ascending.
using EntityMap = std::map<int32_t, EntityPtr>;
// Entities by 64-bit key, ascending.
using EntityMap64 = std::map<int64_t, EntityPtr>;
using EntityList = std::vector<EntityPtr>;
