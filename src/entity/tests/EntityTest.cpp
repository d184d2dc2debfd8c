#include "entity/DBEntity.h"
#include "entity/EntityFactory.h"
#include "entity/SerializationInfo.h"
#include "entity/tests/LTBLSampleStatus.h"
#include "entity/tests/RegisterSampleTables.h"
#include "entity/tests/TBLSampleDevice.h"
#include "entity/tests/TBLSampleMember.h"
#include "entity/tests/TBLSampleRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Records every notification it hears.
struct EntityHeard {
    std::vector<std::string> names;
    static void Callback(INotifyPropertyChanged* /*sender*/, const std::string& name, void* user)
    {
        static_cast<EntityHeard*>(user)->names.push_back(name);
    }
};

std::vector<std::pair<std::string, std::string>> EntityColumns(const CDBEntity& entity)
{
    std::vector<std::pair<std::string, std::string>> columns;
    for (const CColumnValue& value : entity.GetColumnValues()) {
        columns.emplace_back(value.GetName(), value.GetValue());
    }
    return columns;
}

class EntityOwnerStub : public IEntityOwner {
public:
    explicit EntityOwnerStub(int32_t id) : m_id(id) {}
    int32_t GetStoreID() const override { return m_id; }

private:
    int32_t m_id;
};

}  // namespace

TEST(Entity, NewRowListsItsDefaultsInColumnOrder)
{
    CTBLSampleDevice device;
    std::vector<CColumnValue> values = device.GetColumnValues();
    struct Expected {
        const char* name;
        const char* text;
        uint32_t kind;
    };
    const Expected expected[] = {
        {"DeviceID", "0", 1},   {"Name", "", 2},          {"enable", "1", 4},      {"port", "554", 1},
        {"Gain", "0.5", 3},     {"DateTimeAdded", "", 5}, {"StartDate", "", 6},    {"StartTime", "", 7},
        {"TotalBytes", "0", 8}, {"Bitrate", "0", 9},      {"Scale", "1.5", 10},    {"Memo", "O'Neil \"quoted\"", 2},
        {"isonline", "0", 4},   {"IsDeleted", "0", 4},
    };
    ASSERT_EQ(values.size(), std::size(expected));
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(values[i].GetName(), expected[i].name);
        EXPECT_EQ(values[i].GetValue(), expected[i].text);
        EXPECT_EQ(values[i].GetKind(), expected[i].kind);
    }
    EXPECT_EQ(device.GetTableName(), "TBL_SampleDevice");
    EXPECT_EQ(device.GetName(), "TBL_SampleDevice");
    EXPECT_EQ(device.GetKeyColumnName(), "DeviceID");
    EXPECT_TRUE(device.HasKeyColumn());
    EXPECT_TRUE(device.IsAutoIncrementKey());
    EXPECT_FALSE(device.IsUncached());
    EXPECT_FALSE(device.IsLocalStatus());
    EXPECT_FALSE(device.HasCompositeKey());
    EXPECT_FALSE(device.HasInt64Key());
    EXPECT_FALSE(device.IsModified());
    EXPECT_EQ(device.GetOwner(), nullptr);
    EXPECT_EQ(device.GetStoreNumber(), 0);
    EXPECT_STREQ(CTBLSampleDeviceBase::kSoftDeleteColumn, "IsDeleted");
    ASSERT_EQ(device.GetRelations().size(), 2u);
    EXPECT_EQ(device.GetRelations()[0].GetChildTable(), "LTBL_SampleStatus");
    EXPECT_EQ(device.GetRelations()[0].GetAction(), kRelationDelete);
    EXPECT_EQ(device.GetRelations()[1].GetChildColumn(), "device_no");
    EXPECT_EQ(device.GetRelations()[1].GetAction(), kRelationSetZero);
}

TEST(Entity, SettersRecordTheFirstOldValueAndNotify)
{
    CTBLSampleDevice device;
    EntityHeard heard;
    device.AddListener("test", &EntityHeard::Callback, &heard);

    // Equal values record nothing and tell nobody.
    device.SetPort(554);
    device.SetNameColumn("");
    device.SetGain(0.5);
    EXPECT_FALSE(device.IsModified());
    EXPECT_TRUE(heard.names.empty());

    device.SetPort(80);
    device.SetPort(81);
    EXPECT_EQ(device.GetPort(), 81);
    EXPECT_EQ(device.GetOriginalValue("port"), "554");
    EXPECT_TRUE(device.IsColumnModified("port"));
    EXPECT_FALSE(device.IsColumnModified("Port"));
    EXPECT_EQ(heard.names, (std::vector<std::string>{"port", "port"}));

    device.ClearModified();
    EXPECT_FALSE(device.IsModified());
    device.SetPort(82);
    EXPECT_EQ(device.GetOriginalValue("port"), "81");

    // Texts compare with case.
    device.SetNameColumn("gate");
    device.SetNameColumn("Gate");
    EXPECT_EQ(device.GetOriginalValue("Name"), "");
    EXPECT_EQ(device.GetNameColumn(), "Gate");

    // The change is recorded under the column's change name.
    device.SetIsOnline(1);
    EXPECT_TRUE(device.IsColumnModified("IsOnline"));
    EXPECT_FALSE(device.IsColumnModified("isonline"));
    EXPECT_EQ(heard.names.back(), "IsOnline");
    EXPECT_EQ(device.GetColumnValues()[12].GetName(), "isonline");

    // SetKey goes through the key column's setter.
    device.SetKey(9);
    EXPECT_EQ(device.GetDeviceID(), 9);
    EXPECT_EQ(device.GetOriginalValue("DeviceID"), "0");
    EXPECT_EQ(heard.names.back(), "DeviceID");
}

TEST(Entity, OldValueTextsOfEveryType)
{
    CTBLSampleDevice device;
    device.SetBitrate(4294967295u);
    device.SetTotalBytes(-1);
    device.SetGain(0.1);
    device.SetScale(0.25f);
    device.SetDateTimeAdded("2024-01-02 03:04:05");
    device.SetEnable(0);
    device.ClearModified();
    for (int round = 0; round < 2; ++round) {
        device.SetBitrate(round);
        device.SetTotalBytes(round);
        device.SetGain(round);
        device.SetScale(static_cast<float>(round));
        device.SetDateTimeAdded(round == 0 ? "" : "x");
        device.SetEnable(round + 1);
    }
    EXPECT_EQ(device.GetOriginalValue("Bitrate"), "4294967295");
    EXPECT_EQ(device.GetOriginalValue("TotalBytes"), "-1");
    EXPECT_EQ(device.GetOriginalValue("Gain"), "0.100000000000000006");
    EXPECT_EQ(device.GetOriginalValue("Scale"), "0.25");
    EXPECT_EQ(device.GetOriginalValue("DateTimeAdded"), "2024-01-02 03:04:05");
    EXPECT_EQ(device.GetOriginalValue("enable"), "0");
    EXPECT_EQ(device.GetOriginalValue("Memo"), "");
    EXPECT_FALSE(device.IsColumnModified("Memo"));
}

TEST(Entity, NaNAlwaysCountsAsAChange)
{
    CTBLSampleDevice device;
    EntityHeard heard;
    device.AddListenerByCallback(&EntityHeard::Callback, &heard);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    device.SetGain(nan);
    device.SetGain(nan);
    device.SetScale(std::numeric_limits<float>::quiet_NaN());
    device.SetScale(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(heard.names, (std::vector<std::string>{"Gain", "Gain", "Scale", "Scale"}));
    EXPECT_EQ(device.GetOriginalValue("Gain"), "0.5");
    EXPECT_EQ(device.GetOriginalValue("Scale"), "1.5");
    device.RemoveListenerByCallback(&EntityHeard::Callback);
    device.SetGain(1);
    EXPECT_EQ(heard.names.size(), 4u);
}

TEST(Entity, ListenersRunOutsideTheLocksAndMayCallBack)
{
    CLTBLSampleStatus status;
    struct Reentry {
        CLTBLSampleStatus* status;
        std::vector<std::string> seen;
        static void Callback(INotifyPropertyChanged* sender, const std::string& name, void* user)
        {
            auto* self = static_cast<Reentry*>(user);
            auto* entity = static_cast<CLTBLSampleStatus*>(static_cast<CDBEntity*>(sender));
            // Reading, writing and the change record from inside the callback must not block.
            self->seen.push_back(name + "=" + entity->GetCodec() + (entity->IsColumnModified(name) ? "*" : ""));
            if (name == "Codec") {
                entity->RemoveListener("reentry");
                entity->SetBps(7);
            }
        }
    } reentry{&status, {}};
    status.AddListener("reentry", &Reentry::Callback, &reentry);
    status.SetCodec("H264");
    EXPECT_EQ(reentry.seen, (std::vector<std::string>{"Codec=H264*"}));
    EXPECT_EQ(status.GetBps(), 7u);
}

TEST(Entity, ListenerRegistry)
{
    CTBLSampleDevice device;
    EntityHeard a, b;
    device.AddListener("a", &EntityHeard::Callback, &a);
    device.AddListener("b", &EntityHeard::Callback, &b);
    device.AddListener("a", &EntityHeard::Callback, &b);  // replaces a's entry
    device.SetPort(1);
    EXPECT_TRUE(a.names.empty());
    EXPECT_EQ(b.names.size(), 2u);
    device.RemoveListener("b");
    device.SetPort(2);
    EXPECT_EQ(b.names.size(), 3u);
    device.RemoveAllListeners();
    device.SetPort(3);
    EXPECT_EQ(b.names.size(), 3u);
    EXPECT_EQ(INotifyPropertyChanged::MakeCallbackKey(&EntityHeard::Callback).rfind("NONE_", 0), 0u);
}

TEST(Entity, FillFromARecordForEveryKind)
{
    struct Case {
        const char* key;     // lower-case fill key
        const char* text;    // value in the record, or none: the key is absent
        const char* column;  // column name in the value list
        const char* listed;  // the column's text afterwards
    };
    const Case cases[] = {
        {"deviceid", "12abc", "DeviceID", "12"},
        {"deviceid", "", "DeviceID", "0"},
        {"deviceid", nullptr, "DeviceID", "3"},
        {"name", "Gate", "Name", "Gate"},
        {"name", "", "Name", ""},
        {"name", nullptr, "Name", "old"},
        {"enable", "0", "enable", "0"},
        {"enable", "", "enable", "0"},
        {"enable", nullptr, "enable", "1"},
        {"port", "x", "port", "0"},
        {"port", "80abc", "port", "80"},
        {"port", "99999999999", "port", "2147483647"},
        {"gain", "2.5e1", "Gain", "25"},
        {"gain", "", "Gain", "0"},
        {"gain", nullptr, "Gain", "0.5"},
        {"datetimeadded", "2024-01-02 03:04:05", "DateTimeAdded", "2024-01-02 03:04:05"},
        {"datetimeadded", "", "DateTimeAdded", ""},
        {"startdate", "2024-01-02", "StartDate", "2024-01-02"},
        {"starttime", "23:59:59", "StartTime", "23:59:59"},
        {"totalbytes", "-1", "TotalBytes", "-1"},
        {"totalbytes", "9223372036854775807", "TotalBytes", "9223372036854775807"},
        {"totalbytes", "99999999999999999999", "TotalBytes", "9223372036854775807"},
        {"totalbytes", "", "TotalBytes", "0"},
        {"bitrate", "-1", "Bitrate", "4294967295"},
        {"bitrate", "4294967295", "Bitrate", "4294967295"},
        {"bitrate", "4294967296", "Bitrate", "0"},
        {"bitrate", nullptr, "Bitrate", "0"},
        {"scale", "0.25", "Scale", "0.25"},
        {"scale", "", "Scale", "0"},
        {"isonline", "1", "isonline", "1"},
        {"isdeleted", "1", "IsDeleted", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + (c.text ? c.text : "(absent)"));
        CTBLSampleDevice device;
        CKeyValueData setup;
        setup.Add("deviceid", "3");
        setup.Add("name", "old");
        device.SetColumnValues(setup);
        EntityHeard heard;
        device.AddListener("test", &EntityHeard::Callback, &heard);

        CKeyValueData record;
        record.Add("unknown", "ignored");
        if (c.text != nullptr) {
            record.Add(c.key, c.text);
        }
        device.SetColumnValues(record);
        for (const CColumnValue& value : device.GetColumnValues()) {
            if (value.GetName() == c.column) {
                EXPECT_EQ(value.GetValue(), c.listed);
            }
        }
        // The fill records nothing and tells nobody.
        EXPECT_FALSE(device.IsModified());
        EXPECT_TRUE(heard.names.empty());
    }
}

TEST(Entity, FillKeysAreExactLowerCase)
{
    CTBLSampleDevice device;
    CKeyValueData record;
    record.Add("Name", "Gate");
    record.Add("PORT", "80");
    device.SetColumnValues(record);
    EXPECT_EQ(device.GetNameColumn(), "");
    EXPECT_EQ(device.GetPort(), 554);

    CKeyValueData filled;
    device.FillKeyValueData(filled);
    EXPECT_EQ(filled.GetCount(), 14);
    ASSERT_NE(filled.FindValue("port"), nullptr);
    EXPECT_EQ(*filled.FindValue("port"), "554");
    ASSERT_NE(filled.FindValue("DeviceID"), nullptr);
}

TEST(Entity, CopyKeepsStateButNotListeners)
{
    EntityOwnerStub owner(5);
    CTBLSampleDevice device;
    EntityHeard heard;
    device.AddListener("test", &EntityHeard::Callback, &heard);
    device.SetOwner(&owner);
    device.SetNameColumn("Gate");

    CTBLSampleDevice copy(device);
    EXPECT_EQ(copy.GetNameColumn(), "Gate");
    EXPECT_EQ(copy.GetOwner(), &owner);
    EXPECT_EQ(copy.GetStoreNumber(), 5);
    EXPECT_TRUE(copy.IsColumnModified("Name"));
    copy.SetNameColumn("Other");
    EXPECT_EQ(heard.names, (std::vector<std::string>{"Name"}));  // only the original's change
    EXPECT_EQ(device.GetNameColumn(), "Gate");
}

TEST(Entity, CopyColumnValuesGoesIntoTheArgument)
{
    CTBLSampleDevice source;
    source.SetNameColumn("Gate");
    source.SetPort(80);
    source.ClearModified();

    EntityOwnerStub owner(3);
    CTBLSampleDevice target;
    target.SetOwner(&owner);
    target.SetGain(9);
    EntityHeard heard;
    target.AddListener("test", &EntityHeard::Callback, &heard);

    ASSERT_TRUE(source.CopyColumnValues(target));
    EXPECT_EQ(EntityColumns(target), EntityColumns(source));
    EXPECT_TRUE(heard.names.empty());
    EXPECT_TRUE(target.IsColumnModified("Gain"));   // the target's change record stays
    EXPECT_FALSE(target.IsColumnModified("Name"));
    EXPECT_EQ(target.GetOwner(), &owner);
    EXPECT_EQ(target.GetStoreNumber(), 3);
    EXPECT_EQ(source.GetNameColumn(), "Gate");

    CTBLSampleRecord other;
    EXPECT_FALSE(source.CopyColumnValues(other));
}

TEST(Entity, CloneIsAnIndependentRowWithoutOwner)
{
    RegisterSampleTables();
    EntityOwnerStub owner(4);
    CTBLSampleDevice device;
    device.SetOwner(&owner);
    device.SetNameColumn("Gate");
    EntityHeard heard;
    device.AddListener("test", &EntityHeard::Callback, &heard);

    EntityPtr clone = device.Clone();
    ASSERT_TRUE(clone);
    ASSERT_NE(dynamic_cast<CTBLSampleDevice*>(clone.get()), nullptr);
    EXPECT_EQ(EntityColumns(*clone), EntityColumns(device));
    EXPECT_EQ(clone->GetOwner(), nullptr);
    EXPECT_EQ(clone->GetStoreNumber(), 0);
    EXPECT_FALSE(clone->IsModified());
    static_cast<CTBLSampleDevice&>(*clone).SetNameColumn("Other");
    EXPECT_TRUE(heard.names.empty());
    EXPECT_EQ(device.GetNameColumn(), "Gate");
}

TEST(Entity, FactoryCreatesByExactName)
{
    RegisterSampleTables();
    EXPECT_NE(dynamic_cast<CTBLSampleDevice*>(CreateEntity("TBL_SampleDevice").get()), nullptr);
    EXPECT_NE(dynamic_cast<CLTBLSampleStatus*>(CreateEntity("LTBL_SampleStatus").get()), nullptr);
    EXPECT_NE(dynamic_cast<CTBLSampleMember*>(CreateEntity("TBL_SampleMember").get()), nullptr);
    EXPECT_NE(dynamic_cast<CTBLSampleRecord*>(CreateEntity("TBL_SampleRecord").get()), nullptr);
    EXPECT_EQ(CreateEntity("tbl_sampledevice"), nullptr);
    EXPECT_EQ(CreateEntity("TBL_Unknown"), nullptr);
    EXPECT_EQ(CreateEntity(""), nullptr);
    EXPECT_NE(CreateEntity("TBL_SampleDevice"), CreateEntity("TBL_SampleDevice"));

    // A later registration replaces the earlier one; no creator removes the name.
    RegisterEntity("TBL_SampleDevice", []() -> EntityPtr { return std::make_shared<CTBLSampleRecord>(); });
    EXPECT_NE(dynamic_cast<CTBLSampleRecord*>(CreateEntity("TBL_SampleDevice").get()), nullptr);
    RegisterEntity("TBL_SampleDevice", nullptr);
    EXPECT_EQ(CreateEntity("TBL_SampleDevice"), nullptr);
    // Without a registered class a clone cannot be made.
    EXPECT_EQ(CTBLSampleDevice().Clone(), nullptr);
    RegisterSampleTables();
}

TEST(Entity, InterfacesByExactName)
{
    CTBLSampleDevice device;
    device.SetNameColumn("Gate");
    EXPECT_NE(device.GetInterface("IEntityTreeNode"), nullptr);
    EXPECT_EQ(device.GetInterface("ientitytreenode"), nullptr);
    EXPECT_EQ(device.GetInterface("ILogicalStatusEntity"), nullptr);
    IEntityTreeNode* node = GetEntityInterface<IEntityTreeNode>(device);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetNodeText(), "Gate");
    EXPECT_EQ(node->GetNodeSortWeight(), 0);
    EXPECT_EQ(node->GetNodeState(), kNodeStateNormal);
    EXPECT_TRUE(node->GetParentNodes().empty());
    EXPECT_EQ(GetEntityInterface<ILogicalStatusEntity>(device), nullptr);

    CLTBLSampleStatus status;
    EXPECT_EQ(status.GetInterface("ilogicalstatusentity"), nullptr);
    ILogicalStatusEntity* logical = GetEntityInterface<ILogicalStatusEntity>(status);
    ASSERT_NE(logical, nullptr);
    EntityHeard heard;
    status.AddListener("test", &EntityHeard::Callback, &heard);
    logical->SetLogicalID(7);
    EXPECT_EQ(status.GetDeviceID(), 7);
    EXPECT_EQ(logical->GetLogicalID(), 7);
    EXPECT_EQ(heard.names, (std::vector<std::string>{"DeviceID"}));
}

TEST(Entity, StatusTableSpecialColumns)
{
    RegisterSampleTables();
    CLTBLSampleStatus status;
    EXPECT_TRUE(status.IsLocalStatus());
    EXPECT_FALSE(status.IsAutoIncrementKey());
    EntityHeard heard;
    status.AddListener("test", &EntityHeard::Callback, &heard);

    // The untracked setter stores only.
    status.SetEnabled(1);
    EXPECT_EQ(status.GetEnabled(), 1);
    EXPECT_FALSE(status.IsModified());
    EXPECT_TRUE(heard.names.empty());

    // A property is tracked but is no column.
    status.SetWarning(1);
    EXPECT_TRUE(status.IsColumnModified("Warning"));
    EXPECT_EQ(heard.names, (std::vector<std::string>{"Warning"}));
    std::vector<std::string> names;
    for (const CColumnValue& value : status.GetColumnValues()) {
        names.push_back(value.GetName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"StatusID", "DeviceID", "Codec", "Bps", "UsingRate", "Period",
                                               "Memory", "Enabled"}));

    // Copies carry the columns and the run-time member, not the property.
    status.SetCodec("H265");
    status.SetLastStatusTime(1700000000);
    EntityPtr clone = status.Clone();
    auto* copy = dynamic_cast<CLTBLSampleStatus*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetCodec(), "H265");
    EXPECT_EQ(copy->GetEnabled(), 1);
    EXPECT_EQ(copy->GetLastStatusTime(), 1700000000);
    EXPECT_EQ(copy->GetWarning(), 0);
    CLTBLSampleStatus target;
    target.SetWarning(3);
    status.CopyColumnValues(target);
    EXPECT_EQ(target.GetWarning(), 3);
}

TEST(Entity, TableWithoutKeyColumnUsesACompositeKey)
{
    CTBLSampleMember a;
    CTBLSampleMember b;
    EXPECT_FALSE(a.HasKeyColumn());
    EXPECT_EQ(a.GetKeyColumnName(), "");
    EXPECT_FALSE(a.IsAutoIncrementKey());
    EXPECT_GT(a.GetKey(), 0);
    EXPECT_NE(a.GetKey(), b.GetKey());
    EXPECT_EQ(EntityColumns(a), (std::vector<std::pair<std::string, std::string>>{
                                    {"group_no", "-1"}, {"device_no", "-1"}, {"_order_", "-1"}}));
    a.SetGroupNo(3);
    a.SetDeviceNo(17);
    EXPECT_TRUE(a.HasCompositeKey());
    CColumnValue first = a.GetCompositeKeyValue1();
    CColumnValue second = a.GetCompositeKeyValue2();
    EXPECT_EQ(first.GetName(), "group_no");
    EXPECT_EQ(first.GetValue(), "3");
    EXPECT_EQ(first.GetKind(), kColumnInt);
    EXPECT_EQ(second.GetName(), "device_no");
    EXPECT_EQ(second.GetValue(), "17");
    // The copy carries the in-memory key along.
    a.CopyColumnValues(b);
    EXPECT_EQ(b.GetKey(), a.GetKey());
    EXPECT_EQ(b.GetDeviceNo(), 17);

    CTBLSampleDevice device;
    EXPECT_EQ(device.GetCompositeKeyValue1().GetKind(), kColumnNone);
}

TEST(Entity, SixtyFourBitKey)
{
    CTBLSampleRecord record;
    EXPECT_TRUE(record.HasInt64Key());
    EXPECT_TRUE(record.IsUncached());
    record.SetKey64(0x100000005);
    EXPECT_EQ(record.GetRecordID(), 0x100000005);
    EXPECT_EQ(record.GetKey64(), 0x100000005);
    EXPECT_EQ(record.GetKey(), 5);
    EXPECT_EQ(record.GetOriginalValue("RecordID"), "0");
    record.SetKey(-2);
    EXPECT_EQ(record.GetKey64(), -2);

    // The base widens the 32-bit key with its sign.
    CTBLSampleDevice device;
    device.SetKey(-3);
    EXPECT_EQ(device.GetKey64(), -3);
    device.SetKey64(0x100000007);
    EXPECT_EQ(device.GetKey(), 7);
}

TEST(Entity, SerializeSkipsEmptyTextsAndDeserializeResetsMissingOnes)
{
    CTBLSampleDevice device;
    device.SetNameColumn("Gate");
    device.SetMemo("");
    CSerializationInfo node;
    device.Serialize(node);
    EXPECT_EQ(node.GetName(), "TBL_SampleDevice");
    EXPECT_EQ(node.FindValueIndex("Memo"), -1);
    EXPECT_EQ(node.FindValueIndex("DateTimeAdded"), -1);
    EXPECT_EQ(node.GetTextValue("Name"), "Gate");
    EXPECT_EQ(node.GetTextValue("port"), "554");

    CSerializationInfo read;
    read.AddValue("name", "Door");
    read.AddValue("port", "81");
    CTBLSampleDevice target;
    target.SetMemo("keep?");
    target.SetEnable(0);
    target.ClearModified();
    target.Deserialize(read);
    EXPECT_EQ(target.GetNameColumn(), "Door");
    EXPECT_EQ(target.GetPort(), 81);
    EXPECT_EQ(target.GetMemo(), "");
    EXPECT_EQ(target.GetEnable(), 0);
    EXPECT_EQ(target.GetGain(), 0);
    EXPECT_FALSE(target.IsModified());
}

// One row shared by threads (a cached store hands the same entity to many): setters, readers, the
// change record and the listeners each under their own lock. Run under ThreadSanitizer.
TEST(Entity, SharedRowTakesChangesFromSeveralThreads)
{
    CTBLSampleDevice device;
    std::atomic<int> heard{0};
    auto count = [](INotifyPropertyChanged*, const std::string&, void* user) {
        ++*static_cast<std::atomic<int>*>(user);
    };
    device.AddListener("counter", count, &heard);
    constexpr int kRounds = 500;
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 1; i <= kRounds; ++i) {
            device.SetPort(i);
        }
    });
    threads.emplace_back([&] {
        for (int i = 1; i <= kRounds; ++i) {
            device.SetNameColumn("name " + std::to_string(i));
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            device.IsColumnModified("port");
            device.GetOriginalValue("Name");
            device.GetColumnValues();
            if (i % 50 == 0) {
                device.ClearModified();
            }
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            device.AddListener("extra", count, &heard);
            device.RemoveListener("extra");
        }
    });
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(device.GetPort(), kRounds);
    EXPECT_EQ(device.GetNameColumn(), "name " + std::to_string(kRounds));
    EXPECT_GE(heard.load(), 2 * kRounds);
}
