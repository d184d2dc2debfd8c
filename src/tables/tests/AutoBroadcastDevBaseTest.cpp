// The associations of an automatic broadcast device: the terminal key of a detail text, the maps loaded from the
// camera's store (of two rows for one served device the higher key), and a lookup that asks the store only for a
// served device it knows and answers nothing once the row has gone.

#include "TablesTestSupport.h"

#include "tables/client/AutoBroadcastDevBase.h"
#include "tables/devices/TBLAssociation.h"
#include "tables/devices/TBLCamera.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using tablestest::Backend;
using tablestest::TablesDatabase;

namespace {

// A store that counts the rows it is asked for.
class BroadcastCountingStore : public CDataStore {
public:
    EntityPtr GetEntity(const std::string& table, int32_t key) override
    {
        ++lookups;
        return CDataStore::GetEntity(table, key);
    }
    std::atomic<int> lookups{0};
};

// The derived device of the event monitor, with its maps in view.
class BroadcastDevice : public CAutoBroadcastDevBase {
public:
    using CAutoBroadcastDevBase::CAutoBroadcastDevBase;
    std::map<std::string, int32_t> ByTerminalKey()
    {
        CScopedLock hold(m_lock);
        return m_associationsByTerminalKey;
    }
};

}  // namespace

TEST(AutoBroadcastDevBaseTest, TerminalKeyOfADetailText)
{
    struct KeyCase {
        const char* detail;
        const char* key;
    };
    const KeyCase cases[] = {
        {"Port=3&TerminalKey=A12&Vol=5", "A12"},
        {"Zone=4", ""},          // a list without the item
        {"B7", "B7"},            // no "=": the whole text
        {"", ""},
        {"TerminalKey=", ""},
        {"terminalkey=C3", ""},  // the name is matched with case
        {"&&TerminalKey=D4&", "D4"},
        {"TerminalKey=E5&TerminalKey=E6", "E6"},
        {"TerminalKey=a=b", "a=b"},  // split at the first "="
    };
    for (const KeyCase& c : cases) {
        CTBLAssociation row;
        row.SetDetail1(c.detail);
        EXPECT_EQ(CAutoBroadcastDevBase::GetTerminalKey(&row), c.key) << c.detail;
    }
    EXPECT_EQ(CAutoBroadcastDevBase::GetTerminalKey(nullptr), "");
}

class AutoBroadcastStoreTest : public ::testing::TestWithParam<Backend> {};

TEST_P(AutoBroadcastStoreTest, AssociationsOfTheCameraAnswerTheirServedDevices)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    auto association = [&](int key, int device, int served, const char* detail) {
        return db.Insert("TBL_Associations", {{"AssociationID", std::to_string(key)}, {"DeviceID", std::to_string(device)},
                                              {"AssociatedDeviceID", std::to_string(served)}, {"Detail1", detail}});
    };
    ASSERT_TRUE(db.Insert("TBL_Camera", {{"no", "1"}, {"name", "Speaker"}, {"device_type", "Box"}, {"IsDeleted", "0"}}));
    ASSERT_TRUE(association(1, 1, 20, "Port=3&TerminalKey=A12&Vol=5"));
    ASSERT_TRUE(association(2, 1, 21, "B7"));
    ASSERT_TRUE(association(3, 1, 20, "TerminalKey=A13"));  // a second row for device 20: the higher key answers
    ASSERT_TRUE(association(4, 2, 22, "C1"));               // another broadcast device's
    BroadcastCountingStore store;
    store.SetDataService(&db.Service());
    auto camera = std::dynamic_pointer_cast<CTBLCamera>(store.GetEntity("TBL_Camera", 1));
    ASSERT_TRUE(camera);

    BroadcastDevice device(&store);
    device.LoadAssociations(*camera);
    EXPECT_EQ(device.GetCamera().GetNameColumn(), "Speaker");
    EXPECT_EQ(device.GetAssociations(20), "A13");
    EXPECT_EQ(device.GetAssociations(21), "B7");
    EXPECT_EQ(device.ByTerminalKey(), (std::map<std::string, int32_t>{{"A12", 1}, {"A13", 3}, {"B7", 2}}));

    const int lookups = store.lookups.load();
    EXPECT_EQ(device.GetAssociations(22), "") << "not this device's";
    EXPECT_EQ(device.GetAssociations(99), "");
    EXPECT_EQ(store.lookups.load(), lookups) << "a device without association is not looked up";

    // Deleted from the store: nothing answers until the next load, which finds the other row.
    auto row = store.GetEntity("TBL_Associations", 3);
    ASSERT_TRUE(row);
    ASSERT_TRUE(store.DeleteEntity(*row));
    EXPECT_EQ(device.GetAssociations(20), "");
    device.LoadAssociations(*camera);
    EXPECT_EQ(device.GetAssociations(20), "A12");

    // A camera row no store owns has no associations.
    CTBLCamera loose(*camera);
    loose.SetOwner(nullptr);
    device.LoadAssociations(loose);
    EXPECT_EQ(device.GetAssociations(21), "");
}

// A device given no store reads the terminal keys from the store that owns the row it was loaded from: its
// copy of the row belongs to no store.
TEST_P(AutoBroadcastStoreTest, ADeviceWithoutAStoreOfItsOwnAsksTheRowsStore)
{
    TABLES_OPEN_DATABASE(db, GetParam());
    ASSERT_TRUE(db.Insert("TBL_Camera", {{"no", "1"}, {"name", "Bell"}, {"device_type", "IP Emergency Bell"}}));
    ASSERT_TRUE(db.Insert("TBL_Associations", {{"AssociationID", "1"}, {"DeviceID", "1"}, {"AssociatedDeviceID", "20"},
                                               {"Detail1", "TerminalKey=A12"}}));
    BroadcastCountingStore store;
    store.SetDataService(&db.Service());
    auto camera = std::dynamic_pointer_cast<CTBLCamera>(store.GetEntity("TBL_Camera", 1));
    ASSERT_TRUE(camera);
    BroadcastDevice device;
    device.LoadAssociations(*camera);
    EXPECT_EQ(device.GetAssociations(20), "A12");
}

INSTANTIATE_TEST_SUITE_P(Backends, AutoBroadcastStoreTest, ::testing::Values(Backend::MariaDB, Backend::SQLite),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return tablestest::BackendName(info.param);
                         });
