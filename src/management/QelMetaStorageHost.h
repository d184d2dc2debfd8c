#pragma once
// The analytics metadata storage as the global load sees it: opened once the analytics servers are loaded and
// asked which analytics database to connect to. Its manager lives in the analytics library above this one; the
// program installs it with CGlobalDBInfo::SetQelMetaStorage.

#include "tables/analytics/TBLQelDatabase.h"

#include <cstdint>
#include <map>
#include <memory>

class IDataStore;

class IQelMetaStorageHost {
public:
    virtual ~IQelMetaStorageHost() = default;
    // Store key -> configuration store (not owned). Loads the day index once, on a thread of its own when
    // `background` is set. A second call does nothing.
    virtual bool Open(const std::map<int32_t, IDataStore*>& stores, bool background) = 0;
    // After Open: reads the databases the stores name now, in place of those read before (their settings
    // changed). False when there is nothing to read again (not opened, or a storage that keeps none), or when
    // a database of a new or changed row did not open: the storage then stays as it was.
    virtual bool Reload() { return false; }
    // Whether Open was called (a reload then has databases to read).
    virtual bool IsOpened() const { return false; }
    // The analytics database to connect to (a loopback address already replaced), or none.
    virtual std::shared_ptr<CTBLQelDatabase> GetLatestDatabase() = 0;
};
