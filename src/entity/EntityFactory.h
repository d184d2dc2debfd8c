#pragma once
// The process-wide table registry: each table class files a creator under its table name.
//
// Registration is explicit: every folder of table classes has a generated registration function that the
// program calls at start-up, so static linking cannot drop a table.

#include "entity/EntityTypes.h"

#include <string>

using EntityCreator = EntityPtr (*)();

// Files the creator under the exact table name, replacing an earlier one; no creator removes the name.
void RegisterEntity(const std::string& tableName, EntityCreator creator);
// A new, empty entity of the class filed under exactly that name (case-sensitive), or none.
EntityPtr CreateEntity(const std::string& tableName);
// The creator filed under exactly that name, or none: for callers making many rows of one table, which then
// look the name up once.
EntityCreator FindEntityCreator(const std::string& tableName);
