#pragma once
// The column index of each generated table class: its columns' lower-case names, each at its place in
// GetColumnValues (a name that repeats at its later place), one object per table for the life of the program.
// A record read over this very object (CKeyValueData's view form) is taken by the class's SetColumnValues place
// by place, without looking a name up: what makes a list of thousands of rows cheap to read.

#include "entity/KeyValueData.h"

#include <string>

// Files the index under the exact table name (the generated registration functions do); it must outlive every
// use, as the generated ones do. A later one replaces an earlier one.
void RegisterColumnIndex(const std::string& tableName, const CKeyValueData::KeyIndex& index);
// The index filed under exactly that name, or none.
const CKeyValueData::KeyIndex* FindColumnIndex(const std::string& tableName);
