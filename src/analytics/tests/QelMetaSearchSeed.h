#pragma once
// An analytics database for the stored-metadata search tests: a MariaDB database of the test's own with every
// table made by the tables' schema script, one analytics server (key 1) with three cameras and their analytics
// devices, the stored function sum_of_matched_letters (tools/qel/sum_of_matched_letters.sql, as the demo's
// database has it), and per-day (or per-hour) copies of the metadata tables that the tests fill. It stands in
// for the storage manager: day index, search adapters and the server's store.

#include "analytics/search/QelMetaSearcher.h"
#include "analytics/search/QelMetaSearcherPlay.h"
#include "tables/tests/TablesTestSupport.h"

#include <chrono>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qelsearchtest {

// The server's storage key (store 1, database 70000: more than 16 bits) and its cameras (camera key -> analytics device): 11 -> 101 (channel 1, plates), 12 -> 102
// (channel 2, no plates), 13 -> 103 (channel 3, plates). The server does face recognition.
constexpr QelStorageKey kServerKey = MakeQelStorageKey(1, 70000);

class MetaSearchSeed : public IQelMetaStorage {
public:
    // The database with the configuration rows and the stored function; none, with `error`, when it fails.
    static std::unique_ptr<MetaSearchSeed> Create(const zemtest::MariaDbService& server, std::string& error);
    ~MetaSearchSeed() override;

    tablestest::TablesDatabase& Db() { return *m_db; }
    // A SEARCH_DEVICE naming the camera key on this server.
    SEARCH_DEVICE Camera(uint32_t key) const;

    // Runs a statement; false (with the database's error as a test failure) when it fails.
    bool Exec(const std::string& statement);
    // "CREATE TABLE <base>_<suffix> LIKE <base>" for each base table.
    bool MakeCopies(std::initializer_list<const char*> baseTables, const std::string& suffix);
    bool Insert(const std::string& table, std::initializer_list<std::pair<const char*, std::string>> values);
    // The day index of the family (0 event tables, 1 action tables).
    void SetDays(int family, std::map<int32_t, int32_t> days);

    // IQelMetaStorage
    bool IsDateInfoLoaded() const override { return true; }
    std::map<int32_t, int32_t> GetDateInfo(int family) const override;
    std::map<QelStorageKey, DataAdapterPtr> CreateSearchAdapters() override;
    IDataStore* GetStore(int32_t storeKey) override;

private:
    MetaSearchSeed() = default;

    std::unique_ptr<tablestest::TablesDatabase> m_db;
    zemtest::MariaDbService m_server;
    std::string m_name;
    mutable std::mutex m_lock;
    std::map<int32_t, int32_t> m_days[2];
};

// A number as the text a seeded column gets.
inline std::string Num(int64_t value)
{
    return std::to_string(value);
}

// One query a searcher sent: the entity table and the SQL.
struct SentQuery {
    std::string table;
    std::string sql;
};

// Waits (generously) until the searcher is idle; false when it never becomes so.
template <class Searcher>
bool WaitIdle(Searcher& searcher)
{
    for (int i = 0; i < 6000; ++i) {
        if (searcher.IsIdle()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Runs the request to its end on the (configured, not yet opened) searcher: the results found, and the queries sent
// into `queries` when given.
template <class Searcher>
auto RunSearch(Searcher& searcher, MetaSearchSeed& seed, const META_SEARCH_PARM& request,
               std::vector<SentQuery>* queries)
{
    std::mutex lock;
    std::vector<SentQuery> sent;
    searcher.SetQueryObserver([&](const std::string& table, const std::string& sql) {
        std::lock_guard<std::mutex> guard(lock);
        sent.push_back({table, sql});
    });
    searcher.Open(&seed);
    EXPECT_TRUE(searcher.AddSearch(request));
    EXPECT_TRUE(WaitIdle(searcher));
    EXPECT_EQ(searcher.GetProgress(), 100);
    std::vector<typename Searcher::ResultPtr> results;
    searcher.TakeResults(results);
    EXPECT_EQ(searcher.GetCount(), static_cast<int32_t>(results.size()));
    searcher.CloseAndClear();
    if (queries != nullptr) {
        std::lock_guard<std::mutex> guard(lock);
        *queries = sent;
    }
    return results;
}

// The playback searcher's groups as they come.
class GroupSink : public IQelMetaPlayStore {
public:
    void AddGroup(QelMetaVARGroupPtr group) override
    {
        std::lock_guard guard(m_lock);
        m_groups.push_back(std::move(group));
    }
    // The n-th group (from 0) once it has come; none after a generous wait.
    QelMetaVARGroupPtr WaitGroup(size_t n)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard guard(m_lock);
                if (m_groups.size() > n) {
                    return m_groups[n];
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return nullptr;
    }

private:
    std::mutex m_lock;
    std::vector<QelMetaVARGroupPtr> m_groups;
};

}  // namespace qelsearchtest
