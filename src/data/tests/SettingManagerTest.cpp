// The setting managers' machinery on test tables: rows of one owner through the owner's related rows, the
// owner filter, writes that need a store and an owner, new rows with the owner key (and temporary keys in a
// local-only store), reloads when the store's table version grows, and one manager used from several threads.

#include "DataTestSupport.h"

#include "data/DBDataStore.h"
#include "data/DataStore.h"
#include "data/SettingManager.h"
#include "data/tests/TBLDataDevice.h"
#include "data/tests/TBLDataSetting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using datatest::Backend;
using datatest::MariaCli;
using datatest::TestDatabase;

namespace {

// The settings of one TBL_DataDevice row, as the camera's manager serves TBL_DeviceSettings.
class DeviceRowSettingManager : public COwnedSettingManager {
public:
    explicit DeviceRowSettingManager(bool temporaryKeys = true)
        : COwnedSettingManager("TBL_DataSettings", "DeviceID", "TBL_DataDevice", temporaryKeys)
    {
    }
};

// Every row of TBL_DataSettings, as the system manager serves its table.
class AllRowsSettingManager : public CSettingManager {
public:
    const std::string& GetTableName() const override
    {
        static const std::string table = "TBL_DataSettings";
        return table;
    }
};

std::shared_ptr<CTBLDataSetting> SettingRow(int32_t key, int32_t owner, int32_t category, const std::string& name,
                                            const std::string& value)
{
    auto row = std::make_shared<CTBLDataSetting>();
    row->SetDataSettingID(key);
    row->SetDeviceID(owner);
    row->SetCategoryColumn(category);
    row->SetKeyColumn(name);
    row->SetSetting(value);
    return row;
}

std::shared_ptr<CTBLDataDevice> SettingOwner(int32_t key)
{
    auto device = std::make_shared<CTBLDataDevice>();
    device->SetDeviceID(key);
    return device;
}

// A store without a database: a store over a store without a source.
struct SettingLocalStore {
    CDataStore base;
    CDataStore store;
    SettingLocalStore()
    {
        datatest::RegisterTables();
        store.SetDataService(&base);
        for (int32_t owner : {1, 2}) {
            store.AddEntity(*SettingOwner(owner));
        }
        store.AddEntity(*SettingRow(10, 1, 1, "Mode", "one"));
        store.AddEntity(*SettingRow(11, 2, 1, "Mode", "two"));
        store.AddEntity(*SettingRow(12, 7, 1, "Mode", "seven"));
    }
};

struct SettingDatabase {
    TestDatabase db;
    CDBDataStore service;
    CDataStore store;

    explicit SettingDatabase(const zemtest::MariaDbService& server) : db(Backend::MariaDB, server) {}
    bool Open()
    {
        const zemtest::MariaDbService& server = *db.Server();
        if (!db.Open() || !db.CreateTables() ||
            !db.Adapter().Execute(CTBLDataSettingBase::CreateStatement(SqlDialect::MariaDB)) ||
            !service.Open(server.address.host, server.address.port, db.Name(), server.user, server.password)) {
            return false;
        }
        store.SetDataService(&service);
        return true;
    }
};

}  // namespace

TEST(SettingManager, OwnedManagerServesItsOwnersRowsOnly)
{
    SettingLocalStore local;
    DeviceRowSettingManager manager;
    manager.SetDataStore(&local.store);
    // No owner yet: nothing is loaded.
    EXPECT_EQ(manager.GetString(1, "Mode", "none"), "none");

    manager.SetOwnerKey(1);
    EXPECT_EQ(manager.GetString(1, "mode", "none"), "one");
    manager.SetOwnerKey(2);
    EXPECT_EQ(manager.GetString(1, "MODE", "none"), "two");
    // Owner 7 has a settings row but no owning row: nothing.
    manager.SetOwnerKey(7);
    EXPECT_EQ(manager.GetString(1, "Mode", "none"), "none");
    // Another category holds nothing.
    manager.SetOwnerKey(1);
    EXPECT_EQ(manager.GetString(2, "Mode", "none"), "none");
    EXPECT_EQ(manager.GetOwnerTable(), "TBL_DataDevice");
    EXPECT_EQ(manager.GetOwnerColumn(), "DeviceID");
}

TEST(SettingManager, OwnerFilterIgnoresRowsOfOtherOwners)
{
    SettingLocalStore local;
    AllRowsSettingManager manager;
    manager.SetDataStore(&local.store);
    EXPECT_EQ(manager.GetString(1, "Mode", "none"), "one");
    manager.SetOwnerFilter(7);
    EXPECT_EQ(manager.GetOwnerFilter(), 7);
    // The filter applies from the next load: binding the store again drops the rows.
    manager.SetDataStore(&local.store);
    EXPECT_EQ(manager.GetString(1, "Mode", "none"), "seven");
    manager.SetOwnerFilter(9);
    manager.SetDataStore(&local.store);
    EXPECT_EQ(manager.GetString(1, "Mode", "none"), "none");
}

TEST(SettingManager, WritesNeedAStoreAndAnOwner)
{
    SettingLocalStore local;
    DeviceRowSettingManager manager;
    // No store: the getters give their defaults and the setters fail.
    EXPECT_EQ(manager.GetInt(1, "Mode", 5), 5);
    EXPECT_FALSE(manager.SetInt(1, "Count", 3));
    // A store but no owner: the write fails and adds no row that belongs to nobody.
    manager.SetDataStore(&local.store);
    const int32_t before = local.store.GetEntityCount("TBL_DataSettings");
    EXPECT_FALSE(manager.SetInt(1, "Count", 3));
    EXPECT_EQ(local.store.GetEntityCount("TBL_DataSettings"), before);

    AllRowsSettingManager unbound;
    EXPECT_FALSE(unbound.SetString(1, "Mode", "x"));
    EXPECT_EQ(unbound.GetString(1, "Mode", "d"), "d");
}

TEST(SettingManager, NewRowsInALocalOnlyStoreGetTemporaryKeys)
{
    for (bool temporaryKeys : {true, false}) {
        SCOPED_TRACE(temporaryKeys);
        SettingLocalStore local;
        local.store.SetLocalOnly(true);
        DeviceRowSettingManager manager(temporaryKeys);
        manager.SetDataStore(&local.store);
        manager.SetOwnerKey(2);
        ASSERT_TRUE(manager.SetUInt(3, "Limit", 4294967295u));
        EXPECT_EQ(manager.GetUInt(3, "limit", 0), 4294967295u);
        std::shared_ptr<CTBLDataSetting> added;
        for (const auto& [key, row] : local.store.GetEntityList("TBL_DataSettings")) {
            auto setting = std::dynamic_pointer_cast<CTBLDataSetting>(row);
            if (setting && setting->GetKeyColumn() == "Limit") {
                added = setting;
            }
        }
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->GetDeviceID(), 2);
        EXPECT_EQ(added->GetCategoryColumn(), 3);
        EXPECT_EQ(added->GetSetting(), "4294967295");
        if (temporaryKeys) {
            EXPECT_LT(added->GetDataSettingID(), -1);
        } else {
            EXPECT_EQ(added->GetDataSettingID(), 0);
        }
    }
}

TEST(SettingManager, BindingKeepsTheRowsWhileStoreAndOwnerStay)
{
    SettingLocalStore local;
    DeviceRowSettingManager manager;
    manager.Bind(&local.store, 1);
    EntityPtr first = manager.FindSetting(1, "Mode");
    ASSERT_NE(first, nullptr);
    manager.Bind(&local.store, 1);
    EXPECT_EQ(manager.FindSetting(1, "Mode"), first);
    manager.Bind(&local.store, 2);
    EXPECT_EQ(manager.GetOwnerKey(), 2);
    EXPECT_EQ(manager.GetString(1, "Mode", ""), "two");
    manager.Bind(nullptr, 2);
    EXPECT_EQ(manager.GetString(1, "Mode", "unbound"), "unbound");
}

TEST(SettingManager, RebindingToAnotherStoreReloads)
{
    SettingLocalStore first;
    SettingLocalStore second;
    second.store.UpdateEntity(*SettingRow(10, 1, 1, "Mode", "changed"));
    DeviceRowSettingManager manager;
    manager.SetOwnerKey(1);
    manager.SetDataStore(&first.store);
    EXPECT_EQ(manager.GetString(1, "Mode", ""), "one");
    manager.SetDataStore(&second.store);
    EXPECT_EQ(manager.GetDataStore(), &second.store);
    EXPECT_EQ(manager.GetString(1, "Mode", ""), "changed");
}

TEST(SettingManager, OwnedManagerRoundTripsThroughMariaDB)
{
    ZEM_REQUIRE_MARIADB(server);
    SettingDatabase f(server);
    ASSERT_TRUE(f.Open()) << f.db.Error();
    auto owner = SettingOwner(0);
    ASSERT_TRUE(f.store.AddEntity(*owner));
    const int32_t ownerKey = owner->GetDeviceID();
    ASSERT_GT(ownerKey, 0);

    DeviceRowSettingManager manager;
    manager.SetDataStore(&f.store);
    manager.SetOwnerKey(ownerKey);
    ASSERT_TRUE(manager.SetDouble(1, "Gain", 0.1));
    ASSERT_TRUE(manager.SetInt(1, "Gain", -3));  // the same row, now as an integer
    ASSERT_TRUE(manager.SetBool(2, "Enabled", true));
    EXPECT_EQ(MariaCli(f.db, "SELECT DeviceID, Category, `Key`, Setting FROM TBL_DataSettings ORDER BY "
                             "DataSettingID"),
              std::to_string(ownerKey) + "\t1\tGain\t-3\n" + std::to_string(ownerKey) + "\t2\tEnabled\t1");
    // The database gave the new rows their keys.
    EXPECT_EQ(MariaCli(f.db, "SELECT COUNT(*) FROM TBL_DataSettings WHERE DataSettingID > 0"), "2");
    EXPECT_EQ(manager.GetInt(1, "gain", 0), -3);
    EXPECT_TRUE(manager.GetBool(2, "enabled", false));
}

// One manager shared by threads that read and write: its lock serialises them, and the store's locks are taken
// inside it.
TEST(SettingManager, OneManagerUsedFromSeveralThreads)
{
    SettingLocalStore local;
    local.store.SetLocalOnly(true);  // new rows get keys of their own without a database
    DeviceRowSettingManager manager;
    manager.SetDataStore(&local.store);
    manager.SetOwnerKey(1);
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string key = "Counter" + std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                if (!manager.SetInt(1, key, i) || manager.GetInt(1, key, -1) != i) {
                    ++failures[t];
                }
                manager.GetString(1, "Mode", "");
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << t;
        EXPECT_EQ(manager.GetInt(1, "counter" + std::to_string(t), -1), kRounds - 1);
    }
}
