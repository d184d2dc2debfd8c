#pragma once
// An analytics database as a searcher sees it, for the search benches: one server (key 1) whose store is the
// database's own, a day index of the bench's choosing, and search adapters on the bench's server; and the
// database made with every table, the server, its cameras and their analytics devices.

#include "BenchWide.h"

#include "analytics/search/QelMetaSearcher.h"
#include "data/DBDataStore.h"
#include "data/DataStore.h"

#include "tables/RegisterTableEntities.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>

class BenchMetaStorage : public IQelMetaStorage {
public:
    // `days`: per family (0 event tables, 1 action tables) the day (YYYYMMDD) -> table layout.
    BenchMetaStorage(const BenchServer& server, std::map<int, std::map<int32_t, int32_t>> days)
        : m_server(server), m_days(std::move(days))
    {
    }
    ~BenchMetaStorage() override
    {
        m_store.Clear();
        m_service.Close();
    }
    bool Open()
    {
        if (!m_service.Open(m_server.host, m_server.port, m_server.database, m_server.user, m_server.password)) {
            return false;
        }
        m_store.SetDataService(&m_service);
        return true;
    }
    int32_t StoreID() const { return m_store.GetStoreID(); }
    bool IsDateInfoLoaded() const override { return true; }
    std::map<int32_t, int32_t> GetDateInfo(int family) const override
    {
        const auto days = m_days.find(family);
        return days == m_days.end() ? std::map<int32_t, int32_t>{} : days->second;
    }
    std::map<QelStorageKey, DataAdapterPtr> CreateSearchAdapters() override
    {
        std::map<QelStorageKey, DataAdapterPtr> adapters;
        DataAdapterPtr adapter = CreateDataAdapter("mariadb");
        if (adapter->Open(m_server.host, m_server.port, m_server.database, m_server.user, m_server.password)) {
            adapters.emplace(MakeQelStorageKey(1, 1), std::move(adapter));
        }
        return adapters;
    }
    IDataStore* GetStore(int32_t storeKey) override { return storeKey == 1 ? &m_store : nullptr; }

private:
    const BenchServer& m_server;
    std::map<int, std::map<int32_t, int32_t>> m_days;
    CDBDataStore m_service;
    CDataStore m_store;
};

// "(SELECT ... AS n ...) numbers": the numbers 0 to 999,999 made by the server from a product of digit tables.
inline std::string BenchNumbersTable()
{
    const std::string digits = "(SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 "
                               "UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL "
                               "SELECT 9)";
    return "(SELECT a.d + 10 * b.d + 100 * c.d + 1000 * e.d + 10000 * f.d + 100000 * g.d AS n FROM " + digits +
           " a, " + digits + " b, " + digits + " c, " + digits + " e, " + digits + " f, " + digits + " g) numbers";
}

// A new database named after the bench with every table of `schema`, analytics server 1 and `devices` cameras
// (1 to devices), each behind the analytics device of its number; `adapter` opened on it. False with a line on
// stderr naming the bench.
inline bool BenchCreateAnalyticsDatabase(BenchServer& server, const char* bench, const std::string& schema,
                                         int devices, DataAdapterPtr& adapter)
{
    RegisterTableEntities();
    server.database = std::string("zem_") + bench + "_" + std::to_string(std::random_device()());
    DataAdapterPtr admin = CreateDataAdapter("mariadb");
    if (!admin->Open(server.host, server.port, "", server.user, server.password) ||
        !admin->Execute("CREATE DATABASE `" + server.database + "` CHARACTER SET utf8mb4")) {
        std::fprintf(stderr, "%s: cannot create the database\n", bench);
        return false;
    }
    adapter = CreateDataAdapter("mariadb");
    const std::string empty = "/tmp/" + server.database + ".sql";
    std::ofstream(empty) << "\n";
    const bool created = adapter->Open(server.host, server.port, server.database, server.user, server.password) &&
                         adapter->CreateDatabase(schema, empty);
    std::remove(empty.c_str());
    if (!created) {
        std::fprintf(stderr, "%s: cannot create the tables: %s\n", bench, adapter->GetLastError().ErrorText.c_str());
        return false;
    }
    const std::string numbers = BenchNumbersTable();
    const bool filled =
        adapter->Execute("INSERT INTO TBL_Qel (QelID, Name, Type, Addr) VALUES (1, 'bench', 1, '127.0.0.1')") &&
        adapter->Execute("INSERT INTO TBL_Camera (no, name, addr) SELECT n + 1, CONCAT('camera ', n + 1), '10.0.0.1' "
                         "FROM " + numbers + " WHERE n < " + std::to_string(devices)) &&
        adapter->Execute("INSERT INTO TBL_QelDevice (QelDeviceID, QelID, DeviceID, ChannelNo, Enable) SELECT n + 1, 1, "
                         "n + 1, n + 1, 1 FROM " + numbers + " WHERE n < " + std::to_string(devices));
    if (!filled) {
        std::fprintf(stderr, "%s: cannot fill the tables: %s\n", bench, adapter->GetLastError().ErrorText.c_str());
    }
    return filled;
}
