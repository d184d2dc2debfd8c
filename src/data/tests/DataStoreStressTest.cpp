// Loads, cached reads, related-row lookups, updates, adds, deletes, cascades, batches and unloads of one store
// from 8 threads at once against the test MariaDB server. Run under ThreadSanitizer in CI: no data race, no
// lock-order inversion, no deadlock. Readers look only at the store's maps (keys, counts, versions), never at
// the columns of shared rows, which other threads change in place.

#include "DataTestSupport.h"

#include "data/DBDataStore.h"
#include "data/DataStore.h"
#include "data/tests/TBLDataGroup.h"
#include "data/tests/TBLDataItem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using datatest::Backend;
using datatest::TestDatabase;

namespace {

constexpr int kStressThreads = 8;
constexpr auto kStressDuration = std::chrono::milliseconds(1500);
// A loaded machine may give a worker little time: each still mixes this many operations.
constexpr int kStressMinOperations = 20;
constexpr auto kStressDeadlock = std::chrono::seconds(120);

std::shared_ptr<CTBLDataItem> StressItem(int32_t key, int32_t group, const std::string& name)
{
    auto item = std::make_shared<CTBLDataItem>();
    item->SetItemID(key);
    item->SetGroupID(group);
    item->SetNameColumn(name);
    return item;
}

// One worker: groups and items of its own, updates of two seeded items, and reads of everything.
void StressWorker(int t, CDataStore& store, CDBDataStore& service, std::chrono::steady_clock::time_point end,
                  std::atomic<int>& failures, std::atomic<int>& operations)
{
    if (t % 2 == 1) {
        service.GetConnectionID();  // half the workers use a connection of their own
    }
    std::mt19937 random(static_cast<unsigned>(t) * 7919u + 1u);
    for (int done = 0; done < kStressMinOperations || std::chrono::steady_clock::now() < end; ++done) {
        const int choice = static_cast<int>(random() % 10);
        const int32_t shared = static_cast<int32_t>(random() % 4) + 1;  // the seeded groups 1-4
        switch (choice) {
        case 0:
        case 1: {
            const EntityMap items = store.GetEntityList("TBL_DataItem");
            const EntityMap related = store.GetRelatedEntities("TBL_DataGroup", shared, "TBL_DataItem", "GroupID");
            for (const auto& [key, item] : related) {
                if (item == nullptr || key <= 0) {
                    ++failures;
                }
            }
            if (store.GetTableVersion("TBL_DataItem") <= 0 && !items.empty()) {
                ++failures;
            }
            break;
        }
        case 2:
            if (store.GetEntity("TBL_DataGroup", shared) == nullptr) {
                ++failures;  // the seeded groups are never deleted
            }
            store.GetEntityCount("TBL_DataGroup");
            break;
        case 3: {
            // A whole-row update of a seeded item, written by this thread only from a fresh object.
            auto item = StressItem(shared * 10 + t % 2, shared, "u" + std::to_string(t));
            if (t < 2 && !store.UpdateEntity(*item)) {
                ++failures;
            }
            break;
        }
        case 4: {
            // A group of its own with two items, then a cascade delete of it (the keys are generated).
            auto group = std::make_shared<CTBLDataGroup>();
            group->SetParentID(0);
            group->SetNameColumn("own" + std::to_string(t));
            if (!store.AddEntity(*group)) {
                ++failures;
                break;
            }
            auto first = StressItem(0, group->GetKey(), "a");
            auto second = StressItem(0, group->GetKey(), "b");
            if (!store.AddEntity(*first) || !store.AddEntity(*second)) {
                ++failures;
                break;
            }
            if (!store.DeleteEntityEx(*group, true) || store.GetEntity("TBL_DataItem", first->GetKey()) != nullptr ||
                store.GetEntity("TBL_DataItem", second->GetKey()) != nullptr ||
                store.GetEntity("TBL_DataGroup", group->GetKey()) != nullptr) {
                ++failures;
            }
            break;
        }
        case 5: {
            // A store-local batch: added, then committed or rolled back.
            const int32_t batch = store.CreateTransactionID();
            auto item = StressItem(0, 0, "batch");
            if (!store.AddEntity(*item, batch)) {
                ++failures;
                store.RollbackTransaction(batch);
                break;
            }
            if (random() % 2 == 0) {
                if (!store.CommitTransaction(batch) || store.GetEntity("TBL_DataItem", item->GetKey()) == nullptr) {
                    ++failures;
                }
                store.DeleteEntityEx(*item, true);
            } else if (!store.RollbackTransaction(batch) ||
                       store.GetEntity("TBL_DataItem", item->GetKey()) != nullptr) {
                ++failures;
            }
            break;
        }
        case 6:
            store.LoadEntityList(random() % 2 == 0 ? "TBL_DataItem" : "TBL_DataGroup");
            break;
        case 7:
            store.UnloadEntityList(random() % 2 == 0 ? "TBL_DataItem" : "TBL_DataGroup");
            break;
        default: {
            EntityMap clones;
            store.GetEntityList("TBL_DataGroup", std::nullopt, clones);
            break;
        }
        }
        ++operations;
    }
}

}  // namespace

TEST(DataStoreStress, EightThreadsLoadReadAndWrite)
{
    ZEM_REQUIRE_MARIADB(server);
    TestDatabase db(Backend::MariaDB, server);
    ASSERT_TRUE(db.Open() && db.CreateTables()) << db.Error();
    ASSERT_NE(datatest::MariaCli(db, "INSERT INTO TBL_DataGroup (GroupID, Name, ParentID) VALUES "
                                     "(1, 'g1', 0), (2, 'g2', 0), (3, 'g3', 0), (4, 'g4', 0);"
                                     "INSERT INTO TBL_DataItem (ItemID, GroupID, OtherGroupID, Name) VALUES "
                                     "(10, 1, 0, 'x'), (11, 1, 0, 'x'), (20, 2, 0, 'x'), (21, 2, 0, 'x'), "
                                     "(30, 3, 0, 'x'), (31, 3, 0, 'x'), (40, 4, 0, 'x'), (41, 4, 0, 'x')"),
              "<failed>");
    CDBDataStore service;
    ASSERT_TRUE(service.Open(server.address.host, server.address.port, db.Name(), server.user, server.password));
    CDataStore store;
    store.SetDataService(&service);

    std::atomic<int> failures{0};
    std::atomic<int> operations{0};
    std::atomic<int> finished{0};
    std::mutex doneLock;
    std::condition_variable done;
    const auto end = std::chrono::steady_clock::now() + kStressDuration;
    std::vector<std::thread> workers;
    for (int t = 0; t < kStressThreads; ++t) {
        workers.emplace_back([&, t] {
            StressWorker(t, store, service, end, failures, operations);
            std::lock_guard<std::mutex> hold(doneLock);
            ++finished;
            done.notify_all();
        });
    }
    {
        std::unique_lock<std::mutex> hold(doneLock);
        if (!done.wait_for(hold, kStressDeadlock, [&] { return finished.load() == kStressThreads; })) {
            ADD_FAILURE() << "the workers did not finish: a deadlock";
            std::_Exit(1);
        }
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GE(operations.load(), kStressThreads * kStressMinOperations);

    // Afterwards the cache equals the database.
    store.UnloadEntityList("TBL_DataItem");
    EntityMap stored;
    ASSERT_TRUE(service.GetEntityList("TBL_DataItem", std::nullopt, stored));
    const EntityMap cached = store.GetEntityList("TBL_DataItem");
    ASSERT_EQ(cached.size(), stored.size());
    EXPECT_EQ(service.GetConnectionManager().GetConnectionCount(), 1u);  // the workers' own ones closed
}
